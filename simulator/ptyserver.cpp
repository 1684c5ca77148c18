// pty server.
