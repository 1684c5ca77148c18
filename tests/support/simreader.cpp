/*
 * Runs the simulator as a child process tied to an object's lifetime. The constructor writes the
 * input files, sets the environment, starts the child and collects its output until it reports
 * ready; the destructor stops it and then undoes the process-wide settings. Because the current
 * folder and READER_PORT_DIR belong to the whole process, two such objects must not overlap.
 */
#include "simreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString readersimProgram()
{
    const QString fromEnv = qEnvironmentVariable("READERSIM");
    return fromEnv.isEmpty() ? QStringLiteral(MARKHALL_BINARY_DIR "/bin/readersim") : fromEnv;
}

bool readersimBuilt()
{
    return QFileInfo(readersimProgram()).isExecutable();
}

SimulatedReader::SimulatedReader(const QString &folder, const QByteArray &deck, const QStringList &extraArgs,
                                 bool enterFolder)
{
    const QDir dir(folder);
    writeAll(dir.filePath(QStringLiteral("deck.txt")), deck);
    writeAll(dir.filePath(QStringLiteral("commprot.txt")), "1\n");
    if (enterFolder) {
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(folder);
    }
    // Set before the start because the child takes its environment at that moment.
    qputenv("READER_PORT_DIR", QFile::encodeName(folder));
    if (!readersimBuilt())
        return;
    m_sim.start(readersimProgram(),
                QStringList{QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--deck"),
                            dir.filePath(QStringLiteral("deck.txt"))} +
                    extraArgs);
    QElapsedTimer clock;
    clock.start();
    // Short waits let the loop notice an early exit or the 10 second limit. Output is accumulated
    // since "ready" may arrive split over two reads.
    while (!ready() && clock.elapsed() < 10000 && m_sim.state() != QProcess::NotRunning) {
        m_sim.waitForReadyRead(200);
        m_out += m_sim.readAllStandardOutput();
    }
}

SimulatedReader::~SimulatedReader()
{
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.terminate();
        if (!m_sim.waitForFinished(3000)) {
            m_sim.kill();
            m_sim.waitForFinished(3000);
        }
    }
    // Empty means the constructor never changed the current folder.
    if (!m_oldCurrent.isEmpty())
        QDir::setCurrent(m_oldCurrent);
    qunsetenv("READER_PORT_DIR");
}

std::string SimulatedReader::why()
{
    return (m_out + m_sim.readAllStandardError()).toStdString();
}

} // namespace testsupport
