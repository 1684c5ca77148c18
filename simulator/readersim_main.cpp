// readersim: serves a ReaderDevice on a pseudo-terminal.
int main() { return 0; }
