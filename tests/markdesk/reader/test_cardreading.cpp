// The Card Reading screen's rules through a scripted person and a scripted reader: the order of
// commands and questions of the reading loop, exam numbers, the name library, subjective scores,
// repeated exam numbers, the counters, durability, and the delete and class-code actions.
#include "data/carddata.h"
#include "data/tables.h"
#include "examfixture.h"
#include "reader/cardreading.h"
#include "reader/readerclient.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using fixture::Card;
using fixture::KeyQuestion;
using ui::Answer;

namespace {

// Two different bf values, 1 and 2, give the key two sections, so the fixtures call writeCards
// with 4 questions and 2 sections. The four entries also fix the length of an answer string: a
// full card here carries four codes. The tests pass the same key for paper A and paper B.
const QList<KeyQuestion> kKey = {{'A', 'S', 1}, {'B', 'S', 1}, {'C', 'M', 2}, {'D', 'S', 2}};
const QString kInfo = QStringLiteral("提示信息");

// One reply of the reader to "/ ": a status, and the card data string after "OK".
struct Fed {
    // The reply to "/ ". The data below matters only with "OK"; for the other statuses the cards
    // leave it empty.
    QByteArray status;
    QByteArray data;
};
// Builds the card string column by column: paper, six exam-number columns, a ".", three
// subjective-score columns, then the answers. good("202301") gives "A202301....ABCD", which is 1 +
// 6 + 1 + 3 + 4 = 15 characters, the length the format asks for. The columns are found by
// position, so kh6 has to be six characters and zgf three, with "." where nothing is marked.
Fed good(const QByteArray &kh6, const QByteArray &answers = "ABCD", const QByteArray &zgf = "...",
         char paper = 'A')
{
    return {"OK", QByteArray(1, paper) + kh6 + "." + zgf + answers};
}

// A reader that feeds the given cards and then reports an empty feeder; `onStatus` runs at every
// "/ " before the status goes back (to look at the disk between cards).
class Feeder {
public:
    // The responder captures this, so a Feeder has to stay where it was built: a copy or move
    // would leave the reader calling into the old object.
    explicit Feeder(QList<Fed> cards) : m_cards(std::move(cards))
    {
        reader.setResponder([this](const QByteArray &sent, const QByteArray &buffer) {
            if (sent == "/ ") {
                // Runs before the next card is taken, so a hook that looks at the disk finds the
                // result of the cards before this one and nothing of the card about to be
                // announced.
                if (onStatus)
                    onStatus();
                // The card is kept in m_now because its data is asked for in a later exchange.
                // Once the list is empty each further "/ " gets "16" again, so a test that answers
                // Yes to the empty-feeder question meets the same question a second time.
                m_now = m_cards.isEmpty() ? Fed{"16", {}} : m_cards.takeFirst();
                return m_now.status;
            }
            if (sent.startsWith("001"))
                return m_now.data;
            // Format lines and "-/" get their own buffer back, which leaves the loop nothing to
            // act on.
            return buffer;
        });
    }
    reader::ScriptedReaderClient reader;
    std::function<void()> onStatus;

    // The lines sent after the format, as "S:<line>" / "G:<reply>" for the loop's exchanges.
    QList<QByteArray> loopLines() const
    {
        QList<QByteArray> out;
        // Stays false through the format lines, so that the list begins at the first "/ " whatever
        // the length of the format.
        bool loop = false;
        for (const auto &c : reader.calls()) {
            if (c.kind == reader::ScriptedReaderClient::Kind::Send && c.buffer == "/ ")
                loop = true;
            if (!loop)
                continue;
            // Sends alone go into the list; fetches are passed over. The long "001" line is
            // shortened to its size less four, so a line of 254 bytes appears as "S:001+250/" and
            // the tests still notice a change of its length.
            if (c.kind == reader::ScriptedReaderClient::Kind::Send)
                out << (c.buffer.startsWith("001")
                            ? QByteArray("S:001+") + QByteArray::number(c.buffer.size() - 4) + "/"
                            : "S:" + c.buffer);
        }
        return out;
    }

private:
    QList<Fed> m_cards;
    // The card announced last; its data answers the "001" request that follows an "OK".
    Fed m_now;
};

// Gives each test its own scratch folder with exam, key and format file, and a prompter holding
// the expected questions. A test queues the questions, calls read(), then checks the tables on
// disk and the counters that read() copied out of the screen.
class CardReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The parameters name fmt.dbf as the format file, so the next line must write a file of
        // that same name. The false means that the subjective score does not come from the card,
        // which is why the "..." that good() puts in those columns passes without a message here.
        fixture::writeExam(dir.path(), kKey, kKey, 6, false, 150, 100, "fmt.dbf");
        fixture::writeFormat(dir.path(), "fmt.dbf", {"B", "T A 040 01", "F 001 02 D S 01 06 R"});
    }
    // Opens the screen and reads with the feeder; expectations are set by the caller first.
    void read(Feeder &feeder, const std::function<void(reader::CardReading &)> &setup = {})
    {
        reader::CardReading screen(dir.path(), prompter, feeder.reader);
        screen.open();
        // A fatal assertion leaves read() but not the test that called it. The counters then keep
        // their starting -1, so the test's own checks on them fail as well.
        ASSERT_TRUE(screen.isReady());
        // Options are set between open() and readCards(): the screen is ready by then, and no card
        // has been asked for.
        if (setup)
            setup(screen);
        screen.readCards();
        // The screen ends with this function, so whatever the tests want to know of it is copied
        // out first.
        cardsRead = screen.cardsRead();
        cardsThisRun = screen.cardsThisRun();
        current = screen.currentRecord();
    }
    // Answering No to this question ends the loop. It is queued after the questions about the
    // cards, because it comes up once the feeder has run empty.
    void expectEmptyFeederEnds() { prompter.expectMessage("是否继续读卡？", 548, kInfo, Answer::No); }
    // Opens the file anew at each call, so a test sees what is stored and not what the screen
    // holds in memory.
    std::unique_ptr<dbf::Table> cj() { return fixture::openData(dir.path(), "cj.dbf"); }
    QList<QByteArray> examNumbers()
    {
        QList<QByteArray> out;
        auto t = cj();
        // Records count from 1. A table that cannot be opened gives an empty list instead of a
        // crash.
        for (int r = 1; t && r <= t->recordCount(); ++r)
            out << t->text(r, "kh");
        return out;
    }

    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
    // No count or record number can be -1, so a value that read() never set stands out.
    int cardsRead = -1, cardsThisRun = -1, current = -1;
};

} // namespace

TEST_F(CardReadingTest, CommandsComeInTheReadingOrderAndEveryCardIsStored)
{
    // With the "16" that ends the stack there are five status requests: OK, 03, OK, 02, 16. The
    // second card is of paper B and has "." and ">" among its answers; unlike in an exam number,
    // these are stored without a question.
    Feeder feeder({good("202301"), {"03", {}}, good("202302", "D.>P", "...", 'B'), {"02", {}}});
    prompter.expectMessage("双张错,确定!", 64, kInfo);
    // A status the table does not know goes on with the next card, but is said.
    prompter.expectMessage("阅读机状态02，本张卡未读入，请重新放入", 64, kInfo);
    expectEmptyFeederEnds();
    read(feeder);
    // The format first, each line followed by a fetch.
    const auto &calls = feeder.reader.calls();
    // Three format lines with a fetch after each make six calls before the loop starts.
    ASSERT_GE(calls.size(), 6);
    EXPECT_EQ(calls[0].buffer, "B");
    EXPECT_EQ(calls[1].kind, reader::ScriptedReaderClient::Kind::Get);
    EXPECT_EQ(calls[2].buffer, "T A 040 01");
    // An "OK" alone leads to the "001" request. "-/" follows a stored card and also the failed
    // ones (03 and 02), but not the "16" of the empty feeder, so the list ends with a bare "/ ".
    const QList<QByteArray> want = {"S:/ ",       "S:001+250/", "S:-/", "S:/ ", "S:-/", "S:/ ",
                                    "S:001+250/", "S:-/",       "S:/ ", "S:-/", "S:/ "};
    EXPECT_EQ(feeder.loopLines(), want);
    EXPECT_EQ(examNumbers(), QList<QByteArray>({"202301", "202302"}));
    auto t = cj();
    EXPECT_EQ(t->text(2, "da"), examdata::cjAnswers('B', "D.>P"));
    // cj was empty at the start, so the total and the count of this run agree; RepeatTest shows
    // them apart.
    EXPECT_EQ(cardsRead, 2);
    EXPECT_EQ(cardsThisRun, 2);
    EXPECT_EQ(current, 2);
}

TEST_F(CardReadingTest, EachCardIsOnDiskBeforeTheNextIsAskedFor)
{
    Feeder feeder({good("100001"), good("100002"), good("100003")});
    QList<int> onDisk;
    // Counts the records through a second, fresh opening of the file while the screen is still in
    // its loop. A card held back in memory would make the count fall behind.
    feeder.onStatus = [&] { onDisk << int(cj()->recordCount()); };
    expectEmptyFeederEnds();
    read(feeder);
    // Three cards take four status requests. The first finds no record, and the fourth, answered
    // with "16", finds the third card stored.
    EXPECT_EQ(onDisk, QList<int>({0, 1, 2, 3}));
}

TEST_F(CardReadingTest, StatusesThatEndTheLoopAndOnesThatGoOn)
{
    struct Case {
        QByteArray status;
        const char *message; // empty: none
        // True when the run is over at this status: the empty-feeder question does not come, and
        // the good card behind it stays in the feeder.
        bool ends;
    };
    const Case cases[] = {
        {"01", "无格式错,退出!", true},
        {"04", "格式标志错,确定!", false},
        {"05", "检测点线错,确定!", false},
        {"06", "命令参数错,确定!", true},
        {"07", "卡纸同步错,确定!", false},
        {"08", "通讯错，未联机，请检查串口线及电源线！", true},
        {"21", "阅读机状态21，本张卡未读入，请重新放入", false},
        {"x?", "阅读机的应答无法识别：“x?”，读卡结束", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.constData());
        // A fresh folder for each case, so that a card stored in one case is not a repeated number
        // in the next.
        testsupport::ScratchDir d;
        fixture::writeExam(d.path(), kKey, kKey, 6, false, 150, 100, "fmt.dbf");
        fixture::writeFormat(d.path(), "fmt.dbf", {"B"});
        ui::ScriptedPrompter p;
        // The good card behind the status tells whether the loop went on: it is stored when the
        // status lets reading continue and left alone when it does not.
        Feeder feeder({{c.status, {}}, good("300001")});
        if (*c.message)
            p.expectMessage(QString::fromUtf8(c.message), 64, kInfo);
        if (!c.ends)
            p.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);
        reader::CardReading screen(d.path(), p, feeder.reader);
        screen.open();
        screen.readCards();
        EXPECT_EQ(screen.cardsThisRun(), c.ends ? 0 : 1);
        EXPECT_EQ(feeder.reader.sentLines().mid(1, 2), QList<QByteArray>({"/ ", "-/"}));
    }
}

TEST_F(CardReadingTest, EmptyFeederAnsweredYesAsksAgainWithTheSameCounts)
{
    Feeder feeder({good("100001")});
    int asked = 0;
    feeder.onStatus = [&] { ++asked; };
    prompter.expectMessage("是否继续读卡？", 548, kInfo, Answer::Yes);
    prompter.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);
    read(feeder);
    // One request for the card, one that finds the feeder empty, and one more after the Yes.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(cardsRead, 1);
    EXPECT_EQ(cardsThisRun, 1);
    const QList<QByteArray> want = {"S:/ ", "S:001+250/", "S:-/", "S:/ ", "S:/ "};
    EXPECT_EQ(feeder.loopLines(), want);
}

TEST_F(CardReadingTest, ExamNumberCases)
{
    // Dots at the ends are dropped before the number is judged: ".2023." is taken as 2023 with no
    // question, while ".20.3." leaves "20.3" and asks. With four fixed digits the cut comes after
    // that: ".20231" becomes "20231" and then "2023", and "2.2310" becomes "2.23", which still has
    // a dot and asks. A card with no mark offers the previous card's number as stored, 777777 or,
    // when cut, 7777.
    struct Case {
        const char *name;
        bool fixedDigits;        // "考号位数" ticked with 4 digits
        QByteArray e;            // the six exam-number columns of the second card
        bool asks;               // the misread question
        const char *dialogStart; // the Enter Exam Number dialog's starting value (when asked)
        const char *typed;       // what the operator types ("" cancels)
        QByteArray stored;       // the second record's kh; empty: the card is skipped
    };
    // The first card, 777777, is the previous card of the second.
    const Case cases[] = {
        {"dot, digits, dot", false, ".2023.", false, "", "", "2023"},
        {"a dot inside", false, ".20.3.", true, "20.3", "2093", "2093"},
        {"a dot inside, cancelled", false, ".20.3.", true, "20.3", "", ""},
        {"two marks", false, "20>301", true, "20>301", "203301", "203301"},
        {"no mark: the previous number", false, "......", true, "777777", "777778", "777778"},
        {"digit count", true, ".20231", false, "", "", "2023"},
        {"digit count with a dot", true, "2.2310", true, "2.23", "2123", "2123"},
        {"digit count, no mark", true, "......", true, "7777", "4444", "4444"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir d;
        fixture::writeExam(d.path(), kKey, kKey, 6, false, 150, 100, "fmt.dbf");
        fixture::writeFormat(d.path(), "fmt.dbf", {"B"});
        ui::ScriptedPrompter p;
        Feeder feeder({good("777777"), good(c.e)});
        // A misread number takes two steps, the question and then the dialog. The Yes is fixed
        // here; MisreadNumberAnsweredNoSkipsTheCard covers the No.
        if (c.asks) {
            p.expectMessage("考号涂错，录入无效, 是否手工修改考号?", 292, kInfo, Answer::Yes);
            p.expectExamNumber(QString::fromUtf8(c.dialogStart), QString::fromUtf8(c.typed));
        }
        p.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);
        reader::CardReading screen(d.path(), p, feeder.reader);
        screen.open();
        screen.options().fixedDigits = c.fixedDigits;
        screen.options().digits = 4;
        screen.readCards();
        auto t = fixture::openData(d.path(), "cj.dbf");
        // A cancelled dialog drops the card, so only the first card's record is there.
        ASSERT_EQ(t->recordCount(), c.stored.isEmpty() ? 1 : 2);
        // The digit count applies to well-marked numbers too, so the first card is stored as 7777.
        EXPECT_EQ(t->text(1, "kh"), c.fixedDigits ? "7777" : "777777");
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(t->text(2, "kh"), c.stored);
        }
    }
}

TEST_F(CardReadingTest, MisreadNumberAnsweredNoSkipsTheCard)
{
    Feeder feeder({good(".20.3."), good("100002")});
    // No dialog is queued after this No: the card is dropped at once and reading goes on with
    // 100002.
    prompter.expectMessage("考号涂错，录入无效, 是否手工修改考号?", 292, kInfo, Answer::No);
    expectEmptyFeederEnds();
    read(feeder);
    EXPECT_EQ(examNumbers(), QList<QByteArray>({"100002"}));
    EXPECT_EQ(cardsThisRun, 1);
}

TEST_F(CardReadingTest, ShortCardDataStoresNothing)
{
    // The string has 1 + 6 + 1 + 3 + 2 = 13 characters, two answers short of the 15 needed. The
    // card is refused whole and not stored with blanks, and the next card is read as usual.
    Feeder feeder({{"OK", "A100001.000AB"}, good("100002")});
    prompter.expectMessage("卡的数据不完整（读到13个字符，格式需要15个），本张卡未录入", 64, "错误");
    expectEmptyFeederEnds();
    read(feeder);
    EXPECT_EQ(examNumbers(), QList<QByteArray>({"100002"}));
}

TEST_F(CardReadingTest, NameLibraryGivesNameAndClassAndItsCheckAsksForANumber)
{
    // Rows are kh, name, class. The longer number 2023077 is there to show that a typed prefix is
    // enough to find a pupil.
    fixture::writeNames(dir.path(), {{"100001", "张三", "0301"}, {"2023077", "李四", "0302"}});
    Feeder feeder({good("100001"), good("999999"), good("888888")});
    // 999999 is not in the library: the operator types 99 (not there either), then 2023 (the
    // prefix of 2023077).
    prompter.expectMessage("姓名库中没有本考号，请检查是否考号涂错", 64, kInfo);
    prompter.expectMessage("是否录入本考号？", 292, kInfo, Answer::Yes);
    prompter.expectExamNumber("", "99");
    prompter.expectMessage("姓名库中没有本考号，请重新录入考号", 64, kInfo);
    prompter.expectExamNumber("", "2023");
    // 888888: not entered.
    prompter.expectMessage("姓名库中没有本考号，请检查是否考号涂错", 64, kInfo);
    prompter.expectMessage("是否录入本考号？", 292, kInfo, Answer::No);
    expectEmptyFeederEnds();
    // With this option on, a number missing from the library raises a question. With it off such a
    // card is stored with a blank name, as the overwrite test of RepeatTest shows.
    read(feeder, [](reader::CardReading &s) { s.options().checkNameLibrary = true; });
    auto t = cj();
    ASSERT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->string(1, "xm"), "张三");
    EXPECT_EQ(t->string(1, "bjdm"), "0301");
    // The record keeps the number as typed, 2023, and not the library's 2023077; only name and
    // class are taken from the entry found.
    EXPECT_EQ(t->text(2, "kh"), "2023");
    EXPECT_EQ(t->string(2, "xm"), "李四");
    EXPECT_EQ(t->string(2, "bjdm"), "0302");
}

TEST_F(CardReadingTest, SubjectiveScoreRules)
{
    // Two digits side by side at either end, or three digits, make a score: ".45" and "45." are
    // both 45. A dot between digits ("4.5"), a lone digit (".4.", "..5"), a ">" or no mark at all
    // counts as misread. "050" equals the limit of 50 and passes, "051" is one over and gets the
    // other message.
    struct Case {
        QByteArray z;
        int stored; // -1: refused with the misread message, -2: refused as too large
    };
    // zfs 150 - kgfs 100: at most 50.
    const Case cases[] = {{".45", 45}, {"45.", 45}, {"050", 50}, {"...", -1}, {"4>5", -1},
                          {"4.5", -1}, {".4.", -1}, {"..5", -1}, {"051", -2}, {"123", -2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.z.constData());
        testsupport::ScratchDir d;
        // The true makes the screen take the subjective score from the card, so the three columns
        // that the other tests leave as "..." now have to hold a number.
        fixture::writeExam(d.path(), kKey, kKey, 6, true, 150, 100, "fmt.dbf");
        fixture::writeFormat(d.path(), "fmt.dbf", {"B"});
        ui::ScriptedPrompter p;
        Feeder feeder({good("100001", "ABCD", c.z)});
        if (c.stored == -1)
            p.expectMessage("主观分涂错，录入无效", 64, "错误");
        if (c.stored == -2)
            p.expectMessage("主观分大于总分减客观分，录入无效", 64, "错误");
        p.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);
        reader::CardReading screen(d.path(), p, feeder.reader);
        screen.open();
        screen.readCards();
        auto t = fixture::openData(d.path(), "cj.dbf");
        ASSERT_EQ(t->recordCount(), c.stored >= 0 ? 1 : 0);
        if (c.stored >= 0) {
            // The raw value counts tenths, so 45 points are stored as 450.
            EXPECT_EQ(t->numberOr0(1, "zgf").raw, c.stored * 10);
        }
    }
}

TEST_F(CardReadingTest, FormatWithoutSubjectivePositionsEndsTheLoop)
{
    fixture::writeExam(dir.path(), kKey, kKey, 6, true, 150, 100, "fmt.dbf");
    auto csk = fixture::openData(dir.path(), "csk.dbf");
    // With both flags off the card string has neither the "." column nor the three score columns:
    // "A100001ABCD" is 1 + 6 + 4 = 11 characters. The parameters still ask for the score from the
    // card, and that contradiction is what the run has to report.
    csk->setLogical(1, "zgff", false);
    csk->setLogical(1, "kmf", false);
    // Closes the table before the screen opens the same file.
    csk.reset();
    Feeder feeder({{"OK", "A100001ABCD"}, good("100002")});
    prompter.expectMessage("格式文件中没有定义主观分位，请修改参数设置", 64, kInfo);
    // The empty-feeder question is not queued, because the first card ends the run and 100002 is
    // never taken.
    read(feeder);
    EXPECT_TRUE(examNumbers().isEmpty());
}

// cj with ten cards 100001..100010; the card read again is that of record 4.
class RepeatTest : public CardReadingTest {
protected:
    // The base SetUp has to come first: it writes the exam whose folder the names and cards then
    // go into. Record r holds number 100000 + r, and record 4 alone has a name and a class, so the
    // repeat question has something to show.
    void SetUp() override
    {
        CardReadingTest::SetUp();
        fixture::writeNames(dir.path(), {{"555555", "王五", "0305"}});
        QList<Card> cards;
        for (int i = 1; i <= 10; ++i)
            cards.append(
                {QByteArray::number(100000 + i), 'A', "AAAA", 0, i == 4 ? "0304" : "", i == 4 ? "赵六" : ""});
        fixture::writeCards(dir.path(), 4, 2, cards);
    }
    // Record 4 of `records`: 7 cards back when there are 10.
    void expectRepeatQuestion(Answer a, int records = 10)
    {
        // The name and class as stored, with their trailing blanks (xm C(8), bjdm C(30)).
        prompter.expectMessage(QStringLiteral("考号出现重复,在前%1张，姓名赵六    班级0304%2，是否覆盖？")
                                   .arg(records - 4 + 1)
                                   .arg(QString(26, ' ')),
                               292, kInfo, a);
    }
};

TEST_F(RepeatTest, OverwriteWithoutCorrectionKeepsCountAndCounters)
{
    Feeder feeder({good("100004", "DCBA")});
    expectRepeatQuestion(Answer::Yes);
    prompter.expectMessage("是否手工修改前面错卡的考号?", 292, kInfo, Answer::No);
    expectEmptyFeederEnds();
    read(feeder);
    auto t = cj();
    ASSERT_EQ(t->recordCount(), 10);
    EXPECT_EQ(t->text(4, "da"), examdata::cjAnswers('A', "DCBA"));
    EXPECT_EQ(t->text(4, "kh"), "100004");
    // The name and class are those of this card (not in the library: blank).
    EXPECT_EQ(t->text(4, "xm"), "");
    // Overwriting adds no record, so the total stays at 10 and the count of this run at 0, while
    // the current record moves to the one overwritten.
    EXPECT_EQ(cardsRead, 10);
    EXPECT_EQ(cardsThisRun, 0);
    EXPECT_EQ(current, 4);
}

TEST_F(RepeatTest, OverwriteWithCorrectionRenumbersTheEarlierCardAndAddsOne)
{
    // The earlier card was the one with the wrong number: it keeps its answers under a new number,
    // and the card just read goes in as record 11 under 100004.
    Feeder feeder({good("100004", "DCBA")});
    expectRepeatQuestion(Answer::Yes);
    prompter.expectMessage("是否手工修改前面错卡的考号?", 292, kInfo, Answer::Yes);
    // A number already in cj is refused, and the dialog opens again with the same starting value
    // until a free one is typed.
    prompter.expectExamNumber("100004", "100007"); // already entered
    prompter.expectMessage("本考号已经录入，请重新输入", 64, kInfo);
    prompter.expectExamNumber("100004", "555555");
    expectEmptyFeederEnds();
    read(feeder);
    auto t = cj();
    ASSERT_EQ(t->recordCount(), 11);
    EXPECT_EQ(t->text(4, "kh"), "555555");
    EXPECT_EQ(t->string(4, "xm"), "王五");
    EXPECT_EQ(t->string(4, "bjdm"), "0305");
    EXPECT_EQ(t->text(4, "da"), examdata::cjAnswers('A', "AAAA"));
    EXPECT_EQ(t->text(11, "kh"), "100004");
    EXPECT_EQ(t->text(11, "da"), examdata::cjAnswers('A', "DCBA"));
    EXPECT_EQ(cardsRead, 11);
    EXPECT_EQ(cardsThisRun, 1);
}

TEST_F(RepeatTest, CorrectionCancelledChangesNothing)
{
    Feeder feeder({good("100004", "DCBA")});
    expectRepeatQuestion(Answer::Yes);
    prompter.expectMessage("是否手工修改前面错卡的考号?", 292, kInfo, Answer::Yes);
    prompter.expectExamNumber("100004", "");
    expectEmptyFeederEnds();
    // Taken before the screen opens, so the comparison below covers open() as well as the
    // cancelled correction, down to the table's header.
    const QByteArray before = testsupport::readAll(examdata::dataPath(dir.path(), "cj.dbf"));
    read(feeder);
    EXPECT_EQ(testsupport::readAll(examdata::dataPath(dir.path(), "cj.dbf")), before);
}

TEST_F(RepeatTest, KeepingTheEarlierCardCorrectsOrDropsTheCurrentOne)
{
    // The first card gets a new number and becomes record 11; the second meets the same repeat and
    // is dropped.
    Feeder feeder({good("100004", "DCBA"), good("100004", "BBBB")});
    expectRepeatQuestion(Answer::No);
    prompter.expectMessage("是否手工修改当前卡的考号?", 292, kInfo, Answer::Yes);
    prompter.expectExamNumber("100004", "100001");
    prompter.expectMessage("本考号已经录入，请重新输入", 64, kInfo);
    prompter.expectExamNumber("100004", "555555");
    // The table has grown by the first card, so record 4 now lies 11 - 4 + 1 = 8 cards back.
    expectRepeatQuestion(Answer::No, 11);
    prompter.expectMessage("是否手工修改当前卡的考号?", 292, kInfo, Answer::No);
    expectEmptyFeederEnds();
    read(feeder);
    auto t = cj();
    ASSERT_EQ(t->recordCount(), 11);
    EXPECT_EQ(t->text(4, "da"), examdata::cjAnswers('A', "AAAA"));
    EXPECT_EQ(t->text(11, "kh"), "555555");
    EXPECT_EQ(t->string(11, "xm"), "王五");
    EXPECT_EQ(t->text(11, "da"), examdata::cjAnswers('A', "DCBA"));
    EXPECT_EQ(cardsThisRun, 1);
}

TEST_F(RepeatTest, WithAClassTypedOnlyThatClassRepeats)
{
    // 100004 is stored under class 0304: read with class 0303 it is a new card of class 0303
    // (record 11); 100005, stored under 0303 in record 5, repeats 7 cards back.
    Feeder feeder({good("100004", "DCBA"), good("100005", "CCCC")});
    // Record 5 has no name, so the text shows the eight blanks of xm, then the class padded from 4
    // to 30 characters. The first card was added as record 11 by then, which gives 11 - 5 + 1 = 7
    // cards back.
    prompter.expectMessage(
        QStringLiteral("考号出现重复,在前7张，姓名        班级0303%1，是否覆盖？").arg(QString(26, ' ')), 292,
        kInfo, Answer::No);
    prompter.expectMessage("是否手工修改当前卡的考号?", 292, kInfo, Answer::No);
    expectEmptyFeederEnds();
    // 100005 has class 0303 in cj, so it repeats; give it that class first.
    fixture::openData(dir.path(), "cj.dbf")->setText(5, "bjdm", "0303");
    // The typed class goes into new records and also narrows the search for a repeated number to
    // that class.
    read(feeder, [](reader::CardReading &s) {
        s.options().enterClass = true;
        s.options().className = QStringLiteral("0303");
    });
    auto t = cj();
    ASSERT_EQ(t->recordCount(), 11);
    EXPECT_EQ(t->text(11, "kh"), "100004");
    EXPECT_EQ(t->text(11, "bjdm"), "0303");
}

TEST_F(CardReadingTest, PreparationRefusals)
{
    // A class to be entered but none typed.
    {
        Feeder feeder({});
        prompter.expectMessage("输入要录入的班级", 64, kInfo);
        read(feeder, [](reader::CardReading &s) { s.options().enterClass = true; });
        // The refusal comes before the format is sent, so the reader sees nothing of this run.
        EXPECT_TRUE(feeder.reader.calls().isEmpty());
    }
    // No format file in the parameters.
    fixture::openData(dir.path(), "csk.dbf")->setText(1, "gswj", "");
    // A prompter of its own keeps this part's single message apart from the script above.
    ui::ScriptedPrompter p;
    Feeder feeder({});
    p.expectMessage("请设置格式文件，客观题数", 0, "提示");
    reader::CardReading screen(dir.path(), p, feeder.reader);
    screen.open();
    screen.readCards();
    EXPECT_FALSE(screen.isReady());
}

// Every file of data/ with its bytes.
QMap<QString, QByteArray> dataFiles(const QString &programDir)
{
    QMap<QString, QByteArray> out;
    const QDir data(QDir(programDir).filePath(QStringLiteral("data")));
    // Takes the files directly in data/ and does not go into folders below it.
    for (const QString &name : data.entryList(QDir::Files))
        out.insert(name, testsupport::readAll(data.filePath(name)));
    return out;
}

TEST_F(CardReadingTest, TheRunsEndLooksThroughTheYearAsAJobAStopLeavesEveryTableAsItWas)
{
    // A year of 2,100 cards in five classes (three steps of the job); record 7 holds 1234567, whose
    // first six digits are the exam number read, so the new card is no repeat but record 7 comes
    // first for it.
    QList<Card> year;
    // Seven-digit numbers and a six-digit card: 123456 is equal to none of them but is the start
    // of record 7's. The remainder i % 5 spreads the cards evenly, 420 to each class.
    for (int i = 1; i <= 2100; ++i)
        year.append({i == 7 ? QByteArray("1234567") : QByteArray::number(2000000 + i), 'A', "ABCD", 0,
                     "030" + QByteArray::number(i % 5)});
    const QStringList before = {"0300", "0301", "0302", "0303", "0304"};
    struct Case {
        int stopAfter; // steps the job runs before the person's 取消 (-1: never)
        int current;
        QStringList classes;
    };
    fixture::writeCards(dir.path(), 4, 2, year);
    // Left to finish, the job makes record 7 current and adds the typed class 0309 to the list.
    // Stopped after one step, it leaves the new card's record 2101 current and the class list as
    // it was.
    const Case cases[] = {{-1, 7, before + QStringList{"0309"}}, {1, 2101, before}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stopAfter);
        testsupport::ScratchDir d;
        // The large table is written once and copied for each case, so that both start from the
        // same bytes.
        ASSERT_TRUE(testsupport::copyTree(dir.path(), d.path()));
        ui::ScriptedPrompter p;
        p.setStopWorkAfter(c.stopAfter);
        p.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);
        Feeder feeder({good("123456")});
        // At the second status the card is stored and the loop about to end.
        QMap<QString, QByteArray> atLoopEnd;
        // Overwritten at each status request, so what remains is the state at the last one: the
        // card stored, the closing job not yet begun.
        feeder.onStatus = [&] { atLoopEnd = dataFiles(d.path()); };
        reader::CardReading screen(d.path(), p, feeder.reader);
        screen.open();
        EXPECT_EQ(screen.classCodes(), before);
        screen.options().enterClass = true;
        screen.options().className = QStringLiteral("0309");
        screen.readCards();
        EXPECT_EQ(p.works(), QStringList{QStringLiteral("正在整理本次读卡结果…")});
        EXPECT_EQ(screen.currentRecord(), c.current);
        EXPECT_EQ(screen.classCodes(), c.classes);
        EXPECT_EQ(screen.cardsThisRun(), 1);
        const QMap<QString, QByteArray> after = dataFiles(d.path());
        // Equal keys show that the job neither adds nor removes a file; the loop below then
        // compares the contents. The == inside EXPECT_TRUE makes a failure print the file's name
        // and not the bytes of a whole table.
        EXPECT_EQ(after.keys(), atLoopEnd.keys());
        for (auto it = atLoopEnd.cbegin(); it != atLoopEnd.cend(); ++it)
            EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString();
    }
}

TEST(CardReadingOpen, ChecksParametersAndKeyAndCreatesScores)
{
    struct Case {
        const char *name;
        // Spoils a complete exam in one place, so each case fails for a single reason.
        std::function<void(const QString &)> damage;
        const char *message;
    };
    const Case cases[] = {
        {"no parameters", [](const QString &d) { QFile::remove(examdata::dataPath(d, "csk.dbf")); },
         "请先进行参数设置"},
        {"no parameter record", [](const QString &d) { fixture::openData(d, "csk.dbf")->zap(); },
         "请先录入标准答案"},
        {"no questions",
         [](const QString &d) {
             fixture::openData(d, "csk.dbf")->setNumber(1, "kgts", textcodec::Fixed::fromInt(0));
         },
         "请先录入标准答案。"},
        {"no key", [](const QString &d) { QFile::remove(examdata::dataPath(d, "da.dbf")); },
         "请先录入标准答案"},
        {"empty key", [](const QString &d) { fixture::openData(d, "da.dbf")->zap(); }, "请先录入标准答案"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir d;
        fixture::writeExam(d.path(), kKey, kKey);
        c.damage(d.path());
        ui::ScriptedPrompter p;
        reader::ScriptedReaderClient r;
        p.expectMessage(QString::fromUtf8(c.message), 64, kInfo);
        reader::CardReading screen(d.path(), p, r);
        screen.open();
        EXPECT_FALSE(screen.isReady());
        // Refused actions say so.
        p.expectMessage("请先录入答案", 64, kInfo);
        // On a screen that is not ready an action stops at this message; the confirmation that
        // deleteAll() otherwise asks for does not come.
        screen.deleteAll();
    }
    // A good key of sections 1 and 2: cj comes with bf1, mc1, bf2, mc2.
    testsupport::ScratchDir d;
    fixture::writeExam(d.path(), kKey, kKey);
    ui::ScriptedPrompter p;
    reader::ScriptedReaderClient r;
    reader::CardReading screen(d.path(), p, r);
    screen.open();
    EXPECT_TRUE(screen.isReady());
    EXPECT_EQ(screen.sectionCount(), 2);
    auto cj = fixture::openData(d.path(), "cj.dbf");
    ASSERT_TRUE(cj);
    // writeExam leaves cj out, so the table found here was made by open(), with the fields for 4
    // questions and 2 sections.
    EXPECT_EQ(cj->fields(), examdata::cjFields(4, 2));
}

TEST_F(RepeatTest, DeletingCardsClassesAndAll)
{
    reader::ScriptedReaderClient r;
    reader::CardReading screen(dir.path(), prompter, r);
    screen.open();
    // Nine of the ten cards have a blank class, and the blank is not listed as a class.
    EXPECT_EQ(screen.classCodes(), QStringList({"0304"}));
    // One card: two confirmations; a No keeps it.
    prompter.expectMessage("确定删除考号为100002的记录吗？", 292, kInfo, Answer::Yes);
    prompter.expectMessage("请再次确认删除考号为100002的记录", 292, kInfo, Answer::No);
    // The argument is a record number, not an exam number: record 2 holds 100002.
    screen.deleteCard(2);
    prompter.expectMessage("确定删除考号为100002的记录吗？", 292, kInfo, Answer::Yes);
    prompter.expectMessage("请再次确认删除考号为100002的记录", 292, kInfo, Answer::Yes);
    screen.deleteCard(2);
    EXPECT_EQ(cj()->recordCount(), 9);
    // The records behind a deleted one move up, so the same number 2 now means 100003. A record
    // number kept from before a deletion points to another card.
    EXPECT_EQ(cj()->text(2, "kh"), "100003");
    // A class: none chosen, then 0304 (exactly, blanks removed).
    prompter.expectMessage("选择要删除的班级", 64, kInfo);
    screen.deleteClass({});
    prompter.expectMessage("确认删除吗？", 292, kInfo, Answer::Yes);
    screen.deleteClass("0304");
    EXPECT_EQ(cj()->recordCount(), 8);
    // All, with the spreadsheets of data/.
    ASSERT_TRUE(testsupport::writeAll(examdata::dataPath(dir.path(), "各题目得分情况表.xls"), "x"));
    ASSERT_TRUE(testsupport::writeAll(examdata::dataPath(dir.path(), "other.txt"), "x"));
    prompter.expectMessage("确认删除吗？", 292, kInfo, Answer::Yes);
    screen.deleteAll();
    // Deleting everything empties the table but keeps the file, which can still be opened.
    EXPECT_EQ(cj()->recordCount(), 0);
    EXPECT_FALSE(QFile::exists(examdata::dataPath(dir.path(), "各题目得分情况表.xls")));
    // The spreadsheet went with the cards, while a file of another kind in the same folder is left
    // alone.
    EXPECT_TRUE(QFile::exists(examdata::dataPath(dir.path(), "other.txt")));
}

TEST_F(RepeatTest, GeneratingClassCodes)
{
    reader::ScriptedReaderClient r;
    reader::CardReading screen(dir.path(), prompter, r);
    screen.open();
    // Record 4 has a class: asked first; No stops.
    prompter.expectMessage("部分考生班级代码已存在，是否更改？", 292, kInfo, Answer::No);
    screen.generateClassCodes("3", "4");
    EXPECT_EQ(cj()->text(1, "bjdm"), "");
    prompter.expectMessage("部分考生班级代码已存在，是否更改？", 292, kInfo, Answer::Yes);
    prompter.expectMessage("请填写班级代码在考号中的起始位数", 64, kInfo);
    // A blank position is refused, but the question about existing classes comes before that
    // check, so it has to be answered here too.
    screen.generateClassCodes("3", " ");
    prompter.expectMessage("部分考生班级代码已存在，是否更改？", 292, kInfo, Answer::Yes);
    // The positions are the first and last digit, counted from 1 and both included: digits 4 to 6
    // of 100001 are 001, and of 100010 they are 010.
    screen.generateClassCodes("4", "6");
    EXPECT_EQ(cj()->text(1, "bjdm"), "001");
    EXPECT_EQ(cj()->text(10, "bjdm"), "010");
}

TEST_F(CardReadingTest, ScoringFromTheScreenShowsItsMessageAndKeepsTheGridTable)
{
    fixture::writeCards(dir.path(), 4, 2, {{"100001", 'B', "ABCD"}});
    reader::ScriptedReaderClient r;
    reader::CardReading screen(dir.path(), prompter, r);
    int changes = 0;
    screen.setChanged([&] { ++changes; });
    screen.open();
    prompter.expectMessage("判分完毕", 64, "提示");
    QList<int> progress;
    screen.score([&](int done, int total) { progress << done << total; });
    // One card gives one report, 1 of 1.
    EXPECT_EQ(progress, QList<int>({1, 1}));
    ASSERT_TRUE(screen.scores());
    EXPECT_TRUE(screen.scores()->hasField("T4"));
    EXPECT_GT(changes, 0);
    // The expected score is summed from the fixture's own reading of the answer-code table, so it
    // does not repeat a mistake of the scoring code. The card is of paper B, which reads the
    // second half of the key.
    int want = 0;
    for (int j = 1; j <= 4; ++j)
        want += fixture::expectedTenths(kKey, kKey, 'B', j, "ABCD"[j - 1]);
    EXPECT_EQ(screen.scores()->numberOr0(1, "kgf").raw, want);
}

TEST_F(CardReadingTest, DamagedTablesAreReportedAndLeftAsTheyWere)
{
    // The hex escape ends at the "g", which is no hex digit, so the array holds the byte 3 and
    // seven letters, eight bytes in all.
    const QByteArray garbage("\x03garbage", 8);
    QString why;
    // Makes sure first that the table code refuses these bytes; otherwise the cases below would
    // prove nothing.
    ASSERT_FALSE(dbf::Table::fromBytes(garbage, {}, &why));
    // A damaged name library ends the run at the first card; the cards stored stay.
    {
        fixture::writeCards(dir.path(), 4, 2, {{"100001", 'A', "AAAA"}});
        const QString xmk = examdata::dataPath(dir.path(), "xmk.dbf");
        ASSERT_TRUE(testsupport::writeAll(xmk, garbage));
        const QByteArray before = testsupport::readAll(examdata::dataPath(dir.path(), "cj.dbf"));
        Feeder feeder({good("100002"), good("100003")});
        QString reason;
        // Opened only for the reason text, so that the expected message carries the same wording
        // as the screen's.
        dbf::Table::open(xmk, &reason);
        prompter.expectMessage(QStringLiteral("姓名库 data/xmk.dbf 无法打开：%1").arg(reason), 16, "错误");
        // Neither card is stored and the empty-feeder question does not come: the damaged library
        // ends the run at the first card.
        read(feeder);
        EXPECT_EQ(testsupport::readAll(examdata::dataPath(dir.path(), "cj.dbf")), before);
        EXPECT_EQ(testsupport::readAll(xmk), garbage);
        // Removed so that the part below meets a single damaged table.
        QFile::remove(xmk);
    }
    // A damaged score table: the screen is not ready and reading refuses to touch it.
    const QString cjPath = examdata::dataPath(dir.path(), "cj.dbf");
    ASSERT_TRUE(testsupport::writeAll(cjPath, garbage));
    QString reason;
    dbf::Table::open(cjPath, &reason);
    ui::ScriptedPrompter p;
    Feeder feeder({good("100002")});
    p.expectMessage(QStringLiteral("成绩库 data/cj.dbf 无法打开：%1").arg(reason), 16, "错误");
    // Queued twice because open() reports the table and readCards() reports it again.
    p.expectMessage(QStringLiteral("成绩库 data/cj.dbf 无法打开：%1").arg(reason), 16, "错误");
    reader::CardReading screen(dir.path(), p, feeder.reader);
    screen.open();
    EXPECT_FALSE(screen.isReady());
    screen.readCards();
    EXPECT_EQ(testsupport::readAll(cjPath), garbage);
    // No "/ " was sent, so no card left the feeder for a table that could not take it.
    EXPECT_FALSE(feeder.reader.sentLines().contains("/ "));
}
