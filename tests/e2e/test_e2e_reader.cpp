// End to end over a pseudo-terminal: readersim serves a deck, libreaderio.so is loaded by name
// and driven with the marking program's sequence; the card data strings and statuses that come
// back must be the deck's.
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <random>

namespace {

using Entry = int32_t (*)(char *);

struct ReaderLib {
    QLibrary lib;
    Entry ver = nullptr, send = nullptr, get = nullptr, statu = nullptr, value = nullptr;

    bool load()
    {
        lib.setFileName(QStringLiteral(MARKHALL_DIST "/libreaderio.so"));
        if (!lib.load())
            return false;
        ver = reinterpret_cast<Entry>(lib.resolve("OmrVer"));
        send = reinterpret_cast<Entry>(lib.resolve("OmrS"));
        get = reinterpret_cast<Entry>(lib.resolve("OmrG"));
        statu = reinterpret_cast<Entry>(lib.resolve("TmOmrGetStatu"));
        value = reinterpret_cast<Entry>(lib.resolve("TmOmrGetValue"));
        return ver && send && get && statu && value && lib.resolve("OmrSend") && lib.resolve("OmrGet");
    }
    ~ReaderLib()
    {
        if (lib.isLoaded())
            lib.unload();
    }

    int32_t call(Entry f, const QByteArray &text, QByteArray *out = nullptr)
    {
        QByteArray buf = text;
        buf.append('\0');
        const int32_t r = f(buf.data());
        if (out)
            *out = QByteArray(buf.constData());
        return r;
    }
    QByteArray fetch(Entry f, const QByteArray &text)
    {
        QByteArray out;
        call(f, text, &out);
        return out;
    }
};

class Sim {
public:
    QProcess proc;
    QString error;

    bool start(const QString &portDir, const QString &deckPath, const QStringList &extra = {})
    {
        const QString exe = QStringLiteral(MARKHALL_BINARY_DIR "/bin/readersim");
        if (!QFile::exists(exe)) {
            error = "readersim not built";
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("READER_PORT_DIR", portDir);
        proc.setProcessEnvironment(env);
        proc.start(exe, QStringList{"--port", "3", "--deck", deckPath} + extra);
        if (!proc.waitForStarted(10000)) {
            error = "readersim did not start";
            return false;
        }
        QByteArray out;
        while (!out.contains("ready ")) {
            if (!proc.waitForReadyRead(10000)) {
                error = "no ready line: " + QString::fromLocal8Bit(proc.readAllStandardError());
                return false;
            }
            out += proc.readAllStandardOutput();
        }
        return true;
    }
    ~Sim()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.terminate();
            if (!proc.waitForFinished(5000))
                proc.kill();
            proc.waitForFinished(2000);
        }
    }
};

// Field data of the 60-question card of def.fom: exam number, subject mark, subjective score,
// 60 answers.
QByteArray randomFields(std::mt19937 &rng)
{
    QByteArray f;
    for (int i = 0; i < 8; ++i)
        f.append(char('0' + rng() % 10));
    f.append(rng() % 5 == 0 ? '.' : char('0' + rng() % 10));
    for (int i = 0; i < 3; ++i)
        f.append(rng() % 7 == 0 ? '.' : char('0' + rng() % 10));
    const char answers[] = "ABCDABCDABCD.>";
    for (int i = 0; i < 60; ++i)
        f.append(answers[rng() % (sizeof answers - 1)]);
    return f;
}

class EndToEnd : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
    QString oldDir;
    Sim sim;
    ReaderLib reader;

    void SetUp() override
    {
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        qputenv("READER_PORT_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        QDir::setCurrent(oldDir);
        qunsetenv("READER_PORT_DIR");
    }

    // Starts readersim on the deck and loads the library; false when either is missing.
    bool bring(const QByteArray &deckText, const QStringList &extra = {})
    {
        const QString deck = dir.file("deck.txt");
        testsupport::writeAll(deck, deckText);
        if (!sim.start(dir.path(), deck, extra)) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << sim.error.toStdString();
            return false;
        }
        if (!reader.load()) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << reader.lib.errorString().toStdString();
            return false;
        }
        return true;
    }

    void programLibrary()
    {
        int32_t r = reader.call(reader.send, "S " + QByteArray(MARKHALL_DIST "/def.fom"));
        reader.fetch(reader.get, "S def.fom");
        EXPECT_EQ(r, 0);
    }

    void programLines()
    {
        QFile f(QStringLiteral(MARKHALL_DIST "/def.fom"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (QByteArray text : f.readAll().split('\n')) {
            const int quote = int(text.indexOf('"'));
            if (quote < 0)
                continue;
            QByteArray line = text.mid(quote + 1);
            line.truncate(int(line.indexOf('/')) + 1);
            line = line.trimmed();
            reader.call(reader.send, line);
            reader.fetch(reader.get, line);
        }
    }

    // The marking loop: statuses seen, and the card data of every good card.
    void readAll(QByteArrayList &statuses, QByteArrayList &cards, int limit = 1000)
    {
        const QByteArray request = "001" + QByteArray(250, ' ') + "/";
        for (int i = 0; i < limit; ++i) {
            reader.call(reader.send, "/ ");
            const QByteArray status = reader.fetch(reader.get, "/ ");
            statuses << status;
            if (status == "OK") {
                reader.call(reader.send, request);
                cards << reader.fetch(reader.get, request).trimmed();
            }
            reader.call(reader.send, "-/");
            if (status == "16" || status == "08")
                break;
        }
    }
};

bool simBuilt()
{
    return QFile::exists(QStringLiteral(MARKHALL_BINARY_DIR "/bin/readersim"));
}

} // namespace

TEST_F(EndToEnd, TwoHundredCardsComeBackAsTheDeck)
{
    if (!simBuilt())
        GTEST_SKIP() << "readersim not built";
    std::mt19937 rng(2027);
    QByteArray deck = "feed-ms 0\n";
    QByteArrayList expected;
    for (int i = 0; i < 200; ++i) {
        const char paper = i % 7 == 3 ? 'B' : 'A';
        const QByteArray fields = randomFields(rng);
        deck += QByteArray(1, paper) + ' ' + fields + '\n';
        expected << QByteArray(1, paper) + fields;
    }
    ASSERT_TRUE(bring(deck));
    QByteArray version;
    reader.call(reader.ver, QByteArray(30, ' '), &version);
    ASSERT_FALSE(version.isEmpty());
    EXPECT_TRUE(version[0] >= '0' && version[0] <= '9') << version.constData();
    EXPECT_EQ(testsupport::readAll(dir.file("commprot.txt")).trimmed(), QByteArray("3"));

    programLibrary();
    QByteArrayList statuses, cards;
    readAll(statuses, cards);
    EXPECT_EQ(statuses.size(), 201);
    EXPECT_EQ(statuses.last(), QByteArray("16"));
    EXPECT_EQ(statuses.count("OK"), 200);
    ASSERT_EQ(cards.size(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(cards[i], expected[i]) << "card " << i + 1;
}

TEST_F(EndToEnd, FormatLinesOneByOneAndFaultStatuses)
{
    if (!simBuilt())
        GTEST_SKIP() << "readersim not built";
    std::mt19937 rng(5);
    struct Card {
        const char *option;
        QByteArray status;
    };
    const Card plan[] = {{"", "OK"},          {"double", "03"},   {"status=4", "04"}, {"", "OK"},
                         {"status=5", "05"},  {"status=6", "06"}, {"jam", "07"},      {"status=1", "01"},
                         {"status=21", "21"}, {"status=9", "09"}, {"", "OK"}};
    QByteArray deck;
    QByteArrayList good;
    for (const Card &c : plan) {
        const QByteArray fields = randomFields(rng);
        deck += "A " + fields + " " + c.option + "\n";
        if (c.status == "OK")
            good << "A" + fields;
    }
    ASSERT_TRUE(bring(deck));
    programLines();
    QByteArrayList statuses, cards;
    readAll(statuses, cards);
    QByteArrayList want;
    for (const Card &c : plan)
        want << c.status;
    want << "16";
    EXPECT_EQ(statuses, want);
    EXPECT_EQ(cards, good);
}

TEST_F(EndToEnd, SilentReaderGives08AndBarcodesDecode)
{
    if (!simBuilt())
        GTEST_SKIP() << "readersim not built";
    std::mt19937 rng(9);
    const QByteArray f1 = randomFields(rng), f2 = randomFields(rng);
    ASSERT_TRUE(bring("A " + f1 + " barcode=20270001\nA " + f2 + " barcode=20270002 dir=2\nA " +
                      randomFields(rng) + " silence=0\n"));
    programLibrary();
    for (const QByteArray &digits : {QByteArray("20270001"), QByteArray("20270002")}) {
        reader.call(reader.send, "/ ");
        ASSERT_EQ(reader.fetch(reader.get, "/ "), QByteArray("OK"));
        EXPECT_EQ(reader.fetch(reader.statu, QByteArray(10, ' ')), QByteArray("OK"));
        EXPECT_EQ(reader.fetch(reader.value, QByteArray(30, ' ')), digits);
    }
    reader.call(reader.send, "/ ");
    EXPECT_EQ(reader.fetch(reader.get, "/ "), QByteArray("08"));
}
