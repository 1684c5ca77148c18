// markdesk's reader client over the suite's readerio, talking to readersim on a pseudo-terminal:
// the installed 60-question format sent line by line, then cards read as the reading screens do.
#include "reader/formats.h"
#include "reader/readerclient.h"
#include "tempdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// readersim with its deck on port 1, in a folder that is also the current folder (readerio reads
// its port file from there).
class Simulator {
public:
    explicit Simulator(const QByteArray &deck)
    {
        testsupport::writeAll(m_dir.file(QStringLiteral("deck.txt")), deck);
        testsupport::writeAll(m_dir.file(QStringLiteral("commprot.txt")), "1\n");
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        qputenv("READER_PORT_DIR", m_dir.path().toLocal8Bit());
        m_sim.start(QStringLiteral(READERSIM_PATH),
                    {QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--deck"),
                     m_dir.file(QStringLiteral("deck.txt"))});
        QElapsedTimer clock;
        clock.start();
        while (!m_out.contains("ready") && clock.elapsed() < 10000 && m_sim.state() != QProcess::NotRunning) {
            m_sim.waitForReadyRead(200);
            m_out += m_sim.readAllStandardOutput();
        }
    }
    ~Simulator()
    {
        m_sim.terminate();
        if (!m_sim.waitForFinished(3000)) {
            m_sim.kill();
            m_sim.waitForFinished(3000);
        }
        QDir::setCurrent(m_oldCurrent);
        qunsetenv("READER_PORT_DIR");
    }
    bool ready() const { return m_out.contains("ready"); }
    std::string why() { return (m_out + m_sim.readAllStandardError()).toStdString(); }

private:
    testsupport::ScratchDir m_dir;
    QString m_oldCurrent;
    QProcess m_sim;
    QByteArray m_out;
};

QByteArray status(reader::ReaderClient &r)
{
    return reader::exchange(r, "/ ").left(2);
}

QByteArray cardData(reader::ReaderClient &r)
{
    return reader::exchange(r, "001" + QByteArray(250, ' ') + "/").trimmed();
}

} // namespace

TEST(ReaderEndToEnd, InstalledFormatThenTwoCardsThenAnEmptyFeeder)
{
    const QByteArray answers = QByteArray("ABCD").repeated(15);
    Simulator sim("A 202300155087" + answers + "\nB 202300163092" + answers + "\n");
    ASSERT_TRUE(sim.ready()) << sim.why();

    const QString dist = QStringLiteral(MARKHALL_DIST);
    QString error;
    const auto formats = reader::formatList(QDir(dist).filePath(QStringLiteral("gsk/gsk.dbf")), &error);
    ASSERT_FALSE(formats.isEmpty()) << error.toStdString();

    reader::LibraryReaderClient client(dist);
    ASSERT_TRUE(reader::sendFormat(client, formats.first().gswj, &error, dist)) << error.toStdString();

    ASSERT_EQ(status(client), QByteArray("OK"));
    EXPECT_EQ(cardData(client), "A202300155087" + answers);
    ASSERT_TRUE(client.send("-/"));
    ASSERT_EQ(status(client), QByteArray("OK"));
    EXPECT_EQ(cardData(client), "B202300163092" + answers);
    ASSERT_TRUE(client.send("-/"));
    EXPECT_EQ(status(client), QByteArray("16"));
    EXPECT_TRUE(QChar::fromLatin1(client.version().at(0)).isDigit());
}
