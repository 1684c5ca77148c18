/*
 * Lets a later start of a program reach the first over a local socket. Both sides work out the
 * same socket name from the program's path; the later start sends one line and waits for a line
 * with a process id, while the first shows its window, emits raiseRequested and then replies. The
 * listening side is driven by signals, so it answers only while its event loop runs.
 */
#include "ui/singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace ui {

namespace {

const QByteArray kRaise = "raise\n";

} // namespace

QString instanceName(const QString &programPath)
{
    // Links are resolved, so a start through a link gets the same name. The result is empty for a
    // file that does not exist, hence the absolute path.
    QString path = QFileInfo(programPath).canonicalFilePath();
    if (path.isEmpty())
        path = QFileInfo(programPath).absoluteFilePath();
    const QByteArray user = qgetenv("USER") + ':' + qgetenv("USERNAME");
    // Neither part can contain a zero byte, so user and path cannot run into each other. Cutting
    // to 20 hex digits keeps the name short, as Unix limits socket paths.
    const QByteArray hash =
        QCryptographicHash::hash(user + '\0' + path.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return QStringLiteral("markhall-") + QFileInfo(programPath).completeBaseName() + QLatin1Char('-') +
           QString::fromLatin1(hash);
}

// The timeout applies to each wait separately, so the whole call can take several times timeoutMs.
qint64 raiseRunning(const QString &programPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(instanceName(programPath));
    if (!socket.waitForConnected(timeoutMs))
        return 0;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(timeoutMs))
        return 0;
    // The running copy answers with its process id once it has come forward.
    QByteArray reply;
    // The reply may come in pieces; the newline marks its end.
    while (!reply.endsWith('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return 0;
        reply += socket.readAll();
    }
    return reply.trimmed().toLongLong();
}

SingleInstance::SingleInstance(const QString &programPath, QObject *parent)
    : QObject(parent), m_name(instanceName(programPath))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    if (!m_server->listen(m_name)) {
        // The name is taken: by a copy that runs, or left behind by one that crashed.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(1000))
            return false;
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return true; // no way to be found; run alone all the same
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // The server owns its sockets, so without this they would pile up until it is
            // destroyed.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the newline counts; the word before it is not checked.
                if (!socket->readAll().contains('\n'))
                    return;
                answer();
                socket->write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

void SingleInstance::answer()
{
    // The pointer turns null when the window is destroyed; the signal is still emitted then.
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    emit raiseRequested();
}

} // namespace ui
