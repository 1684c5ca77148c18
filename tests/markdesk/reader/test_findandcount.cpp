// The Find Exam Number search and the Card Counting screen through a scripted person and a
// scripted reader: what is announced for which card, the count and its reset, and the format
// file whose "T A" line is changed for the run and put back (also after a killed run).
#include "data/tables.h"
#include "dbf/table.h"
#include "examfixture.h"
#include "reader/cardcounting.h"
#include "reader/findexamnumber.h"
#include "reader/readerclient.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using ui::Answer;

namespace {

const QString kInfo = QStringLiteral("提示信息");

// A reader that answers "/ " with the statuses in turn (then "16"), and a data request with the
// card string of the last "OK" (exam number columns first).
class StatusFeeder {
public:
    explicit StatusFeeder(QList<QByteArray> statuses, QList<QByteArray> cards = {})
        : m_statuses(std::move(statuses)), m_cards(std::move(cards))
    {
        reader.setResponder([this](const QByteArray &sent, const QByteArray &buffer) -> QByteArray {
            if (sent == "/ ") {
                ++statusAsked;
                if (onStatus)
                    onStatus();
                return m_statuses.isEmpty() ? QByteArray("16") : m_statuses.takeFirst();
            }
            if (sent.startsWith("001")) {
                ++dataAsked;
                return m_cards.isEmpty() ? QByteArray("A") : m_cards.takeFirst();
            }
            if (onLine)
                onLine(sent);
            return buffer;
        });
    }
    reader::ScriptedReaderClient reader;
    int statusAsked = 0, dataAsked = 0;
    std::function<void()> onStatus;
    std::function<void(const QByteArray &)> onLine;

private:
    QList<QByteArray> m_statuses;
    QList<QByteArray> m_cards;
};

QList<QByteArray> formatLinesOnDisk(const QString &path)
{
    QList<QByteArray> out;
    auto t = dbf::Table::open(path);
    for (int r = 1; t && r <= t->recordCount(); ++r)
        out << t->text(r, 0);
    return out;
}

} // namespace

TEST(FindExamNumber, AnnouncesTheCardsOfTheGivenNumbers)
{
    testsupport::ScratchDir dir;
    fixture::writeFormat(dir.path(), "fmt.dbf", {"B", "F 001 02 D S 01 06 R"});
    // 202315 matches the first field (2023) before the third (20231); 2023 alone again; a card
    // without marks after a good one; a number with a gap; a double sheet; one that is not wanted.
    StatusFeeder feeder(
        {"OK", "OK", "OK", "OK", "03", "OK", "OK"},
        {"A202315ABCD", "B2023..ABCD", "A......ABCD", "A20.315AB", "A999999ABCD", "A120315AB"});
    ui::ScriptedPrompter p;
    p.expectMessage("本张卡为考号2023的卡，请取出", 64, kInfo);
    p.expectMessage("本张卡为考号2023的卡，请取出", 64, kInfo);
    p.expectMessage("考号未涂", 64, kInfo);
    p.expectMessage("考号涂错，录入无效", 64, "错误");
    p.expectMessage("双张错,确定!", 64, kInfo);
    p.expectMessage("本张卡为考号12的卡，请取出", 64, kInfo);
    reader::FindExamNumber find(dir.path(), "FMT.DBF", 6, p, feeder.reader);
    find.find({" 2023 ", "", "20231", "", "12"});
    // The format table went first; the empty feeder ended the search without a word.
    EXPECT_EQ(feeder.reader.sentLines().mid(0, 2), QList<QByteArray>({"B", "F 001 02 D S 01 06 R"}));
    EXPECT_EQ(feeder.statusAsked, 8);
    EXPECT_EQ(feeder.reader.sentLines().count("-/"), 7);
}

TEST(FindExamNumber, NeedsOneNumberAndSendsALibraryByName)
{
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter p;
    {
        StatusFeeder feeder({});
        p.expectMessage("请输入要查找的考号，至少一个", 64, kInfo);
        reader::FindExamNumber find(dir.path(), "def.fom", 6, p, feeder.reader);
        find.find({"", " ", "", "", ""});
        EXPECT_TRUE(feeder.reader.calls().isEmpty());
    }
    StatusFeeder feeder({"01"});
    p.expectMessage("无格式错,退出!", 64, kInfo);
    reader::FindExamNumber find(dir.path(), "def.fom", 6, p, feeder.reader);
    find.find({"1", "", "", "", ""});
    EXPECT_EQ(feeder.reader.sentLines(), QList<QByteArray>({"S gsk/def.fom", "/ ", "-/"}));
}

class CardCountingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkpath("gsk");
        auto list = dbf::Table::create(examdata::gskPath(dir.path(), "gsk.dbf"), examdata::gskFields());
        ASSERT_TRUE(list);
        const int r = list->append();
        list->setText(r, "gsdm", "01");
        list->setString(r, "gsmc", QStringLiteral("六十题卡"));
        list->setText(r, "gswj", "count.dbf");
        fixture::writeFormat(dir.path(), "count.dbf", kLines);
        formatPath = examdata::gskPath(dir.path(), "count.dbf");
    }
    const QList<QByteArray> kLines = {"B", "M 040 2", "T A 123 01/", "F 001 02 D S 01 06 R", "T A 999 01/"};
    testsupport::ScratchDir dir;
    QString formatPath;
    ui::ScriptedPrompter prompter;
};

TEST_F(CardCountingTest, TheRunSendsTheChangedTimingLineAndTheFileGetsItsOwnBack)
{
    StatusFeeder feeder(QList<QByteArray>(30, "OK"));
    QList<QByteArray> duringSend;
    feeder.onLine = [&](const QByteArray &line) {
        if (line.startsWith("T A 040"))
            duringSend = formatLinesOnDisk(formatPath);
    };
    reader::CardCounting screen(dir.path(), prompter, feeder.reader);
    EXPECT_EQ(screen.formatDescriptions(), QStringList({QStringLiteral("六十题卡")}));
    EXPECT_TRUE(screen.count(0));
    // Only the first "T A" line is changed, and only while the format goes out.
    const QList<QByteArray> changed = {"B", "M 040 2", "T A 040 05/", "F 001 02 D S 01 06 R", "T A 999 01/"};
    EXPECT_EQ(feeder.reader.sentLines().mid(0, 5), changed);
    EXPECT_EQ(duringSend, changed);
    EXPECT_EQ(formatLinesOnDisk(formatPath), kLines);
    EXPECT_FALSE(QFile::exists(reader::countingBackupPath(formatPath)));
    // The 30th card ends the run and the count starts again at 0.
    EXPECT_EQ(feeder.dataAsked, 30);
    EXPECT_EQ(feeder.statusAsked, 30);
    EXPECT_EQ(screen.current(), 0);
    EXPECT_TRUE(feeder.reader.sentLines().contains(reader::dataRequest(5)));
}

// A list entry that points outside gsk/ is neither sent, changed nor backed up.
TEST_F(CardCountingTest, AListedNameOutsideTheFormatFolderIsRefused)
{
    {
        auto list = dbf::Table::open(examdata::gskPath(dir.path(), "gsk.dbf"));
        ASSERT_TRUE(list && list->setText(1, "gswj", "../x.dbf"));
    }
    fixture::writeFormat(dir.path(), "../x.dbf", kLines);
    const QString outside = dir.file("x.dbf");
    ASSERT_TRUE(QFile::exists(outside));
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    StatusFeeder feeder(QList<QByteArray>(3, "OK"));
    prompter.expectMessage(QStringLiteral("格式文件名“../x.dbf”不是 gsk 文件夹中的文件名"), 16,
                           QStringLiteral("错误"));
    reader::CardCounting screen(dir.path(), prompter, feeder.reader);
    EXPECT_TRUE(screen.count(0));
    EXPECT_TRUE(feeder.reader.sentLines().isEmpty());
    EXPECT_FALSE(QFile::exists(reader::countingBackupPath(outside)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(CardCountingTest, EmptyFeederKeepsTheCountAndErrorsDoNotCount)
{
    // 12 cards with a double sheet among them, the feeder empty, then a full stack.
    QList<QByteArray> statuses(12, "OK");
    statuses.insert(5, "03");
    statuses << "16" << QList<QByteArray>(40, "OK");
    StatusFeeder feeder(statuses);
    prompter.expectMessage("双张错,确定!", 64, kInfo);
    reader::CardCounting screen(dir.path(), prompter, feeder.reader);
    EXPECT_TRUE(screen.count(0));
    EXPECT_EQ(screen.current(), 12);
    // The next run goes on from 12 and stops after 18 more.
    EXPECT_TRUE(screen.count(0));
    EXPECT_EQ(screen.current(), 0);
    EXPECT_EQ(feeder.dataAsked, 30);
    EXPECT_EQ(feeder.statusAsked, 32);
}

TEST_F(CardCountingTest, SwitchedOffOrNoFormatChosen)
{
    StatusFeeder feeder({});
    feeder.reader.setVersion("");
    prompter.expectMessage("请您打开光标阅读机。", 64, kInfo);
    reader::CardCounting screen(dir.path(), prompter, feeder.reader);
    EXPECT_FALSE(screen.count(0));
    EXPECT_TRUE(feeder.reader.sentLines().isEmpty());
    feeder.reader.setVersion("2.10");
    prompter.expectMessage("请先选择格式文件", 64, kInfo);
    EXPECT_TRUE(screen.count(-1));
    EXPECT_TRUE(feeder.reader.sentLines().isEmpty());
}

TEST_F(CardCountingTest, AFormatLeftChangedByAKilledRunIsRestoredAtTheNextStart)
{
    // What a run killed while the format went out leaves: the backup and the changed file.
    ASSERT_TRUE(QFile::copy(formatPath, reader::countingBackupPath(formatPath)));
    dbf::Table::open(formatPath)->setText(3, 0, "T A 040 05/");
    ASSERT_NE(formatLinesOnDisk(formatPath), kLines);
    QString err;
    EXPECT_EQ(reader::restoreCountingFormats(dir.path(), &err), QStringList({"count.dbf"}));
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(formatLinesOnDisk(formatPath), kLines);
    EXPECT_FALSE(QFile::exists(reader::countingBackupPath(formatPath)));
    // A damaged backup is never used: the file stays as it is and the reason is given.
    ASSERT_TRUE(testsupport::writeAll(reader::countingBackupPath(formatPath), "not a table"));
    EXPECT_TRUE(reader::restoreCountingFormats(dir.path(), &err).isEmpty());
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(formatLinesOnDisk(formatPath), kLines);
}
