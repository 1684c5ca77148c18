// A marking program killed in the middle of a paced run leaves the line as it had set it and the
// reader half-way through an exchange; the next start must read cards all the same.
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace {

QProcessEnvironment portEnvironment(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("READER_PORT_DIR"), dir);
    return env;
}

// Waits for the next line of a process's output; empty when none came in time.
QByteArray nextLine(QProcess &p, int ms)
{
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(ms))
            return p.canReadLine() ? p.readLine().trimmed() : QByteArray();
    }
    return p.readLine().trimmed();
}

} // namespace

TEST(ReaderIoKill, EveryStartAfterAKilledRunReadsACard)
{
    testsupport::ScratchDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(MARKHALL_SOURCE_DIR "/install/dsp_test/def.fom"),
                            dir.file(QStringLiteral("def.fom"))));
    {
        QFile deck(dir.file(QStringLiteral("deck.txt")));
        ASSERT_TRUE(deck.open(QIODevice::WriteOnly));
        deck.write("repeat 5000 A {n:8}1000ABCDDCBAABCDBAACC.ACADBCDABCCAADDDBCABCDACBDBDACDBCCABDACDCA\n");
    }
    QProcess sim;
    sim.setProcessEnvironment(portEnvironment(dir.path()));
    sim.start(QStringLiteral(READERSIM_PATH),
              {QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--deck"),
               dir.file(QStringLiteral("deck.txt")), QStringLiteral("--pace"), QStringLiteral("--feed-ms"),
               QStringLiteral("150")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(nextLine(sim, 10000).startsWith("ready "));

    QRandomGenerator random(20270102);
    for (int run = 0; run < 21; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        QProcess client;
        client.setWorkingDirectory(dir.path());
        client.setProcessEnvironment(portEnvironment(dir.path()));
        client.start(QStringLiteral(CARDLOOP_PATH), {});
        ASSERT_TRUE(client.waitForStarted(10000));
        // Every start reads; the kill then falls anywhere in the card cycle (feed, status,
        // data), or for some runs while the format library is still going out.
        const bool early = run % 4 == 3;
        if (!early) {
            const QByteArray first = nextLine(client, 15000);
            EXPECT_TRUE(first.startsWith("card 1 A")) << first.constData();
        }
        if (run == 20)
            break;
        QThread::msleep(random.bounded(early ? 400 : 600));
        ::kill(pid_t(client.processId()), run % 2 ? SIGTERM : SIGKILL);
        ASSERT_TRUE(client.waitForFinished(10000));
    }
    sim.terminate();
    sim.waitForFinished(5000);
}
