// The Item Analysis dialog's rules over a small scored subject: what it reads, what it leaves
// out, and what reaches paper and the spreadsheet.
#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "oracles.h"
#include "report/report.h"
#include "items/itemanalysisscreen.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"
#include "plainstats.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using items::ItemAnalysisScreen;
using ui::Answer;
using ui::ScriptedPrompter;

namespace {

// The strings are bare pointers and must outlive the card. Literals do; a test that builds its own
// has to keep them in lists of its own.
struct Card {
    const char *kh;
    const char *bjdm;
    char paper;
    const char *answers; // one code per question
};

// A program folder with csk, da (papers A and B), mrz and a scored cj: every question is worth
// two points, and a card scores them where its code equals its paper's key.
class Subject {
public:
    // The two keys must have the same length, since n comes from keyA alone and serves for both.
    // The tables are local to the constructor, so a test opens the files afresh.
    Subject(const QByteArray &keyA, const QByteArray &keyB, bool sameKey, const QList<Card> &cards)
    {
        QDir().mkpath(m_dir.file(QStringLiteral("data")));
        QDir().mkpath(m_dir.file(QStringLiteral("gsk")));
        const int n = int(keyA.size());
        auto csk = examdata::openOrCreateCsk(data("csk.dbf"));
        csk->setNumber(1, "kgts", textcodec::Fixed::fromInt(n));
        // This is the switch that says whether the papers share their key; both keys are written
        // to da whatever its value.
        csk->setNumber(1, "dax", textcodec::Fixed::fromInt(sameKey ? 1 : 0));
        csk->setNumber(1, "kws", textcodec::Fixed::fromInt(4));
        auto da = dbf::Table::create(data("da.dbf"), examdata::daFields());
        // Paper A's questions fill records 1 to n and paper B's records n + 1 to 2n, with th
        // starting from 1 again for B.
        for (const QByteArray &key : {keyA, keyB}) {
            for (int j = 0; j < n; ++j) {
                const int r = da->append();
                da->setNumber(r, "th", textcodec::Fixed::fromInt(j + 1));
                da->setText(r, "da", key.mid(j, 1));
                da->setNumber(r, "bf", textcodec::Fixed::fromInt(1));
                da->setNumber(r, "df", textcodec::Fixed::fromInt(2));
                da->setText(r, "sm", "S");
            }
        }
        auto mrz = dbf::Table::create(data("mrz.dbf"), examdata::mrzFields());
        mrz->append();
        auto cj = dbf::Table::create(data("cj.dbf"), examdata::cjFields(n, 1));
        // The question score fields T1 to Tn are not part of cjFields. Without them the table
        // counts as not yet scored, which RefusesWhatItCannotAnalyse relies on.
        for (int j = 1; j <= n; ++j)
            cj->addField(examdata::cjQuestionField(j));
        for (const Card &c : cards) {
            const int r = cj->append();
            cj->setText(r, "kh", c.kh);
            cj->setText(r, "bjdm", c.bjdm);
            cj->setText(r, "da", examdata::cjAnswers(c.paper, c.answers));
            // A card is scored by its own paper's key, so with separate keys DCBA is worth 8
            // points on paper B, and with the shared key ABCD it is worth 0.
            const QByteArray &key = c.paper == 'A' ? keyA : keyB;
            int total = 0;
            for (int j = 0; j < n; ++j) {
                // Codes are compared as they stand, so a blank, an error mark or a code for a set
                // of letters scores 0 against a single-letter key.
                const int s = c.answers[j] == key[j] ? 2 : 0;
                total += s;
                cj->setNumber(r, examdata::cjQuestionField(j + 1).name, textcodec::Fixed::fromInt(s, 1));
            }
            cj->setNumber(r, "kgf", textcodec::Fixed::fromInt(total, 1));
            cj->setNumber(r, "zcj", textcodec::Fixed::fromInt(total, 1));
        }
    }
    QString dir() const { return m_dir.path(); }
    QString data(const char *name) const { return m_dir.file(QStringLiteral("data/") + QLatin1String(name)); }
    QString file(const QString &name) const { return m_dir.file(name); }

private:
    testsupport::ScratchDir m_dir;
};

// Paper A has seven cards, one of them blank, and paper B has three. Class 1 sat only paper A;
// class 2 has three B cards and two A cards. The '>' of card 2005 is an error mark, not a blank,
// so that card still counts. Many counts in the tests below rest on this list, so a change here
// means working them out again.
const QList<Card> kCards{
    {"1001", "1", 'A', "ABCD"}, {"1002", "1", 'A', "ABCA"}, {"1003", "1", 'A', "ABBA"},
    {"1004", "1", 'A', "ACBA"}, {"1005", "1", 'A', "...."}, {"2001", "2", 'B', "DCBA"},
    {"2002", "2", 'B', "DCBB"}, {"2003", "2", 'B', "DAAB"}, {"2004", "2", 'A', "BBCD"},
    {"2005", "2", 'A', "A>CD"},
};

class ItemAnalysisScreenTest : public ::testing::Test {
protected:
    // Printing needs the folder of the report layouts. The demo tests do not use this fixture, so
    // the one that prints sets the folder itself.
    void SetUp() override { report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report")); }
};

TEST_F(ItemAnalysisScreenTest, PapersAreMergedOnlyWhenTheyShareTheKeyAndAbsentCardsAreLeftOut)
{
    Subject separate("ABCD", "DCBA", false, kCards);
    items::ItemLoad load = items::loadItems(separate.dir());
    ASSERT_TRUE(load.error.isEmpty()) << load.error.toStdString();
    // Card 1005 has no mark at all. It is counted here and left out of paper A's candidates, which
    // makes six of seven.
    EXPECT_EQ(load.blankCards, 1);
    ASSERT_EQ(load.passes.size(), 2);
    EXPECT_EQ(load.passes[0].paper, "A");
    EXPECT_EQ(load.passes[0].candidates(), 6);
    EXPECT_EQ(load.passes[1].paper, "B");
    EXPECT_EQ(load.passes[1].candidates(), 3);
    EXPECT_EQ(load.passes[1].key.value(0), "D");
    // Without a card format the options run from A to D at least.
    EXPECT_EQ(load.passes[0].options.value(0), "ABCD");

    Subject same("ABCD", "ABCD", true, kCards);
    load = items::loadItems(same.dir());
    ASSERT_EQ(load.passes.size(), 1);
    // One key for both papers gives a single pass, named after both, with the 6 + 3 cards that
    // have marks.
    EXPECT_EQ(load.passes[0].paper, "AB");
    EXPECT_EQ(load.passes[0].candidates(), 9);

    // The class number is matched without its surrounding spaces. Class 2 has five cards and none
    // is blank, so both papers count in full.
    load = items::loadItems(same.dir(), " 2 ");
    ASSERT_EQ(load.passes.size(), 1);
    EXPECT_EQ(load.passes[0].candidates(), 5);

    // Without a format the options reach the last letter in use: E marked alone, E within a set
    // (T is C+E), or nothing past D; an error mark adds none.
    Subject wide("ABCD", "ABCD", true, {{"3001", "3", 'A', "ETC>"}, {"3002", "3", 'B', "AB.D"}});
    load = items::loadItems(wide.dir());
    ASSERT_EQ(load.passes.size(), 1);
    EXPECT_EQ(load.passes[0].options, (QList<QByteArray>{"ABCDE", "ABCDE", "ABCD", "ABCD"}));
    // The marks are held by question, then by card in record order. T is C and E, 0x04 + 0x10 =
    // 0x14, and B on the second card is 0x02.
    EXPECT_EQ(load.passes[0].marks[1], (std::vector<uint16_t>{0x14, 0x02}));
    EXPECT_EQ(load.passes[0].marks[3], (std::vector<uint16_t>{items::kErrorBit, 0x08}));
}

// More cards than one block of the reader, papers A and B interleaved, with blank cards among
// them: every column holds its paper's cards in record order, whatever the block boundaries.
// A score stored in another program's form (left-aligned) is read through the general parser.
TEST_F(ItemAnalysisScreenTest, ColumnsKeepRecordOrderAcrossBlocksOfBothPapers)
{
    const QByteArray keyA = "ABCD", keyB = "DCBA";
    QList<QByteArray> numbers, answers;
    // Answers walk through six codes, blank and error mark included. Neighbouring questions are
    // three codes apart, so a generated card is never wholly blank: card 1 is ADAD. Only the cards
    // at multiples of 11, 28 in all, are blank.
    for (int i = 0; i < 300; ++i) {
        numbers.append(QByteArray::number(5000 + i));
        QByteArray a;
        for (int j = 0; j < 4; ++j)
            a.append(".ABCD>"[(i * 7 + j * 3 + i / 5) % 6]);
        answers.append(i % 11 == 0 ? QByteArray("....") : a);
    }
    QList<Card> cards;
    // The papers change after every three cards. The cards point into numbers and answers, so both
    // lists are finished first and have to live as long as the cards.
    for (int i = 0; i < 300; ++i)
        cards.append({numbers[i].constData(), "1", (i / 3) % 2 ? 'B' : 'A', answers[i].constData()});
    Subject s(keyA, keyB, false, cards);
    {
        // Record 2's first score as another program may leave it: "2.0 " instead of " 2.0".
        auto cj = dbf::Table::open(s.data("cj.dbf"));
        ASSERT_TRUE(cj);
        // The bytes looked for below are those of a full score, so this card must have question 1
        // right.
        ASSERT_EQ(cards[1].answers[0], keyA[0]);
        const int at = cj->spans()[cj->fieldIndex("T1")].offset;
        QFile file(s.data("cj.dbf"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(12);
        // A dbf header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and
        // 11, low byte first. The shift binds tighter than the |, so the high byte is moved before
        // the two are joined.
        const int headerLength = uchar(head[8]) | uchar(head[9]) << 8, recordLength = uchar(head[10]) | uchar(head[11]) << 8;
        // Record 2 begins one record length after the header. The read that follows proves the
        // place is right before anything is overwritten.
        ASSERT_TRUE(file.seek(headerLength + recordLength + at));
        ASSERT_EQ(file.read(4), " 2.0");
        // Reading moved the position on by four bytes, so it has to be set back before the write.
        ASSERT_TRUE(file.seek(headerLength + recordLength + at));
        ASSERT_EQ(file.write("2.0 "), 4);
    }
    // The expected columns are built straight from the cards in their order, by paper and then
    // question, without going through the tables.
    std::vector<int16_t> scores[2][4];
    std::vector<uint16_t> marks[2][4];
    int blank = 0;
    for (const Card &c : cards) {
        if (QByteArray(c.answers) == "....") {
            ++blank;
            continue;
        }
        const int p = c.paper == 'A' ? 0 : 1;
        for (int j = 0; j < 4; ++j) {
            const char code = c.answers[j];
            // Loaded scores are whole tenths of a point, so 2.0 is 20. The altered field of record
            // 2 must come out as 20 as well.
            scores[p][j].push_back(code == (p ? keyB : keyA)[j] ? 20 : 0);
            marks[p][j].push_back(code == '.' ? 0 : code == '>' ? items::kErrorBit : uint16_t(1u << (code - 'A')));
        }
    }
    const items::ItemLoad load = items::loadItems(s.dir());
    ASSERT_TRUE(load.error.isEmpty()) << load.error.toStdString();
    EXPECT_EQ(load.blankCards, blank);
    ASSERT_EQ(load.passes.size(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        // Paper A has 137 cards with marks and paper B 135. Should the list ever be shortened too
        // far, this stops the test before it passes without reaching a second block.
        ASSERT_GT(scores[p][0].size(), 64u);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(load.passes[p].scores[j], scores[p][j]) << "question " << j + 1;
            EXPECT_EQ(load.passes[p].marks[j], marks[p][j]) << "question " << j + 1;
        }
    }
}

// A damaged score table is said, with nothing analysed.
TEST_F(ItemAnalysisScreenTest, ADamagedScoreTableIsAnErrorAndNoPass)
{
    for (const testsupport::Damage d : testsupport::kDamages) {
        SCOPED_TRACE(testsupport::damageName(d));
        // Each kind of damage gets a subject of its own, since the score table cannot be used
        // again afterwards.
        Subject s("ABCD", "ABCD", true, kCards);
        ASSERT_TRUE(testsupport::damageTable(s.data("cj.dbf"), d));
        const items::ItemLoad load = items::loadItems(s.dir());
        // Only the beginning of the message is compared, as what follows it is not fixed here.
        EXPECT_TRUE(load.error.startsWith(QStringLiteral("数据表无法打开："))) << load.error.toStdString();
        EXPECT_TRUE(load.passes.isEmpty());
    }
}

TEST_F(ItemAnalysisScreenTest, RefusesWhatItCannotAnalyse)
{
    Subject s("ABCD", "ABCD", true, kCards);
    // Cards read but not scored: no question scores in cj.
    auto cj = dbf::Table::create(s.data("cj.dbf"), examdata::cjFields(4, 1));
    // The table is let go before the screen opens the same file.
    cj.reset();
    {
        // What the prompter is to expect is set before the call that shows it. This one ends with
        // the block, so the missing file below is tested with a fresh prompter.
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("成绩库尚未判分，请先判分再做试题分析"), 64, QStringLiteral("提示信息"));
        ItemAnalysisScreen screen(s.dir(), prompter);
        EXPECT_FALSE(screen.open());
    }
    // A score table that is absent gets a different message from one that is there without scores.
    QFile::remove(s.data("cj.dbf"));
    ScriptedPrompter prompter;
    prompter.expectMessage(QStringLiteral("成绩库不存在"), 64, QStringLiteral("提示信息"));
    ItemAnalysisScreen screen(s.dir(), prompter);
    EXPECT_FALSE(screen.open());
}

// The analysis is a job the person may stop: a stop leaves the figures of the choice before, and the next request works them out again.
TEST_F(ItemAnalysisScreenTest, AStoppedAnalysisKeepsTheFiguresShownBefore)
{
    Subject s("ABCD", "DCBA", false, kCards);
    ScriptedPrompter prompter;
    ItemAnalysisScreen screen(s.dir(), prompter);
    ASSERT_TRUE(screen.open());
    // The analysis already runs inside open(), so the results read next cost no second job.
    EXPECT_EQ(prompter.works(), QStringList{QStringLiteral("正在分析试题…")});
    const QList<items::PaperResult> year = screen.results();
    ASSERT_EQ(year.size(), 2);

    // From here a job is stopped at once. Class 1 has only paper A, so finding two results
    // afterwards shows that they are the old ones and not a half-finished set.
    prompter.setStopWorkAfter(0);
    screen.setClassIndex(1);
    const QList<items::PaperResult> kept = screen.results();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].candidates, year[0].candidates);
    EXPECT_EQ(kept[1].candidates, year[1].candidates);

    // Stopping is switched off and the class is not set again: asking for the results is enough to
    // repeat the work that was stopped.
    prompter.setStopWorkAfter(-1);
    const QList<items::PaperResult> one = screen.results();
    ASSERT_FALSE(one.isEmpty());
    // Paper A has four candidates with marks in class 1 against six in the whole year.
    EXPECT_LT(one[0].candidates, year[0].candidates);
    // The three jobs are the one of open(), the stopped one and its repeat. The other calls of
    // results() used the figures already there.
    EXPECT_EQ(prompter.works().size(), 3);
    EXPECT_TRUE(prompter.done());
}

TEST_F(ItemAnalysisScreenTest, PdfShowsEveryQuestionWithItsFiguresAndTheSpreadsheetOneRowEach)
{
    Subject s("ABCD", "ABCD", true, kCards);
    ScriptedPrompter prompter;
    ItemAnalysisScreen screen(s.dir(), prompter);
    ASSERT_TRUE(screen.open());
    // Index 0 is the whole year and the classes follow it, so setClassIndex(1) is class 1.
    EXPECT_EQ(screen.classChoices(), (QStringList{"全部", "1", "2"}));

    // Position 0 means that no paper is chosen, so the save is refused before a file name is asked
    // for.
    screen.setPaper(0);
    prompter.expectMessage(QStringLiteral("请先选择打印纸"), 64, QStringLiteral("提示信息"));
    EXPECT_FALSE(screen.savePdf());

    screen.setPaper(2);
    const QString pdf = s.file(QStringLiteral("items.pdf"));
    prompter.expectSaveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"), pdf);
    ASSERT_TRUE(screen.savePdf()) << screen.lastError().toStdString();
    const QString text = testsupport::pdfText(pdf);
    const QList<items::PaperResult> results = screen.results();
    ASSERT_EQ(results.size(), 1);
    for (const items::ItemResult &item : results[0].items) {
        SCOPED_TRACE(item.question);
        // The row: number, key, full score, p, D, band, r, alpha without it, in that order on one line.
        const QString row = QStringLiteral("(?m)^\\s*%1\\s+%2\\s+2\\s+%3\\s+%4\\s+%5\\s+%6\\s+%7\\s")
                                .arg(item.question)
                                .arg(QString::fromLatin1(item.key), items::figure(item.p), items::figure(item.d),
                                     items::bandOf(item.d), items::figure(item.rpb), items::figure(item.alphaIfDeleted));
        EXPECT_TRUE(text.contains(QRegularExpression(row))) << text.toStdString();
        // Only the first reason is looked for, and only on questions that are flagged.
        if (item.flagged) {
            EXPECT_TRUE(text.contains(item.reasons.first()));
        }
    }
    // Nine candidates: the figures come with the warning of a small group. The blank card is
    // named for what it is.
    EXPECT_TRUE(text.contains(QStringLiteral("考生不足10人"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("考生 9 人（另有空白卡 1 张未计）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("总分分布")));
    EXPECT_TRUE(text.contains(QStringLiteral("难度p与区分度D"))) << text.toStdString();

    const QString xls = s.file(QStringLiteral("items.xls"));
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("试题分析"), QStringLiteral("XLS"), xls);
    ASSERT_TRUE(screen.exportSheet());
    const QJsonArray rows = testsupport::xlrdRows(xls);
    const std::string dump = QJsonDocument(rows).toJson().toStdString();
    const items::PaperResult &r = results[0];
    // The paper's figures, then a blank row, the item table, the distractor tables and the counts.
    const int items = 3, distractors = items + 1 + 4 + 1, bins = distractors + 1 + 4 * 5 + 1;
    ASSERT_EQ(rows.size(), bins + 1 + r.histogram.size()) << dump;
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("试卷"));
    const QJsonArray paper = rows[1].toArray();
    EXPECT_EQ(paper[1].toDouble(), 9);
    // The tolerance of 0.005 leaves room for a figure given to two decimals.
    EXPECT_NEAR(paper[3].toDouble(), r.mean, 0.005);
    EXPECT_EQ(paper[5].toDouble(), r.median);
    EXPECT_EQ(paper[11].toDouble(), r.groupSize);
    EXPECT_EQ(paper[12].toDouble(), r.middleSize);
    EXPECT_EQ(paper[13].toDouble(), r.groupSize);
    EXPECT_EQ(paper[16].toDouble(), 1); // the blank card
    const QJsonArray head = rows[items].toArray();
    EXPECT_EQ(head[1].toString(), QStringLiteral("题号"));
    EXPECT_EQ(head[4].toString(), QStringLiteral("难度"));
    EXPECT_EQ(head[8].toString(), QStringLiteral("删除后α"));
    for (int j = 1; j <= 4; ++j) {
        const QJsonArray row = rows[items + j].toArray();
        EXPECT_EQ(row[1].toDouble(), j);
        EXPECT_NEAR(row[4].toDouble(), r.items[j - 1].p, 0.005);
        EXPECT_EQ(row[6].toString(), items::bandOf(r.items[j - 1].d));
    }
    EXPECT_EQ(rows[distractors].toArray()[4].toString(), QStringLiteral("高分组"));
    for (int j = 0; j < 4; ++j) {
        for (int o = 0; o < 5; ++o) {
            const QJsonArray row = rows[distractors + 1 + j * 5 + o].toArray();
            // A question has five rows, the options A to D and then the unanswered one, which the
            // result keeps apart from its options.
            const items::OptionRow &want = o < 4 ? r.items[j].options[o] : r.items[j].blank;
            EXPECT_EQ(row[1].toDouble(), j + 1);
            EXPECT_EQ(row[2].toString(), o < 4 ? QString(QLatin1Char(want.letter)) : QStringLiteral("未答"));
            EXPECT_EQ(row[4].toDouble(), want.upper);
            EXPECT_EQ(row[5].toDouble(), want.middle);
            EXPECT_EQ(row[6].toDouble(), want.lower);
        }
    }
    // The counts of the bins must add up to the nine candidates, so nobody is lost or counted
    // twice.
    int counted = 0;
    for (int b = 0; b < r.histogram.size(); ++b)
        counted += int(rows[bins + 1 + b].toArray()[4].toDouble());
    EXPECT_EQ(counted, 9);

    // The paper chosen is kept when the dialog is left.
    screen.exit();
    // Position 2 was the last one set; the 0 tried at the start is not what is kept.
    EXPECT_EQ(examdata::readPaperPosition(s.dir()).value_or(0), 2);
}


// Every figure of the small subject's paper A against the definitions written out over the cards
// themselves; papers keyed apart go into two files, and the person is told their names.
TEST_F(ItemAnalysisScreenTest, PapersKeyedApartGiveTwoFilesNamedToThePersonAndTheFiguresOfTheirCards)
{
    Subject s("ABCD", "DCBA", false, kCards);
    ScriptedPrompter prompter;
    ItemAnalysisScreen screen(s.dir(), prompter);
    ASSERT_TRUE(screen.open());
    const QList<items::PaperResult> results = screen.results();
    ASSERT_EQ(results.size(), 2);

    std::vector<std::vector<double>> x;
    std::vector<std::vector<uint16_t>> marks;
    for (const Card &c : kCards) {
        // The same cards are left out as in the loader: paper B and the blank one. Six remain,
        // with totals 8, 6, 4, 2, 6 and 6.
        if (c.paper != 'A' || QByteArray(c.answers) == "....")
            continue;
        std::vector<double> row;
        std::vector<uint16_t> m;
        for (int j = 0; j < 4; ++j) {
            const char a = c.answers[j];
            row.push_back(a == "ABCD"[j] ? 2 : 0);
            // An error mark has its own bit. It is neither one of the four letters nor an empty
            // mask, so it must not count as unanswered.
            m.push_back(a >= 'A' && a <= 'D' ? uint16_t(1u << (a - 'A')) : a == '>' ? items::kErrorBit : 0);
        }
        x.push_back(row);
        marks.push_back(m);
    }
    const plainstats::Paper plain = plainstats::compute(x, marks, {2, 2, 2, 2}, 4);
    const items::PaperResult &a = results[0];
    EXPECT_EQ(a.candidates, int(x.size()));
    EXPECT_NEAR(a.mean, plain.mean, 1e-9);
    EXPECT_NEAR(a.sd, plain.sd, 1e-9);
    EXPECT_NEAR(a.median, plain.median, 1e-9);
    EXPECT_NEAR(a.lowest, plain.lowest, 1e-9);
    EXPECT_NEAR(a.highest, plain.highest, 1e-9);
    EXPECT_EQ(a.groupSize, plain.group);
    EXPECT_NEAR(a.meanP, plain.meanP, 1e-9);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j + 1);
        EXPECT_NEAR(a.items[j].p, plain.items[j].p, 1e-9);
        EXPECT_EQ(bool(a.items[j].alphaIfDeleted), bool(plain.items[j].alphaIfDeleted));
        if (a.items[j].alphaIfDeleted) {
            EXPECT_NEAR(*a.items[j].alphaIfDeleted, *plain.items[j].alphaIfDeleted, 1e-9);
        }
        for (int o = 0; o <= 4; ++o) {
            // Index 4 of the plain figures is the unanswered row, after the four letters.
            const items::OptionRow &mine = o < 4 ? a.items[j].options[o] : a.items[j].blank;
            EXPECT_EQ(mine.upper, plain.items[j].options[o].upper);
            EXPECT_EQ(mine.middle, plain.items[j].options[o].middle);
            EXPECT_EQ(mine.lower, plain.items[j].options[o].lower);
        }
    }

    screen.setPaper(1);
    const QString pdf = s.file(QStringLiteral("stfx.pdf"));
    // The name chosen is only the pattern for the two real ones: the paper's letter goes in before
    // the extension, and no file of the chosen name itself may appear.
    prompter.expectSaveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"), pdf);
    prompter.expectMessage(QStringLiteral("A卷和B卷的答案不同，分别存为 stfx-A.pdf 和 stfx-B.pdf"), 64,
                           QStringLiteral("提示信息"));
    ASSERT_TRUE(screen.savePdf()) << screen.lastError().toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(testsupport::pdfText(s.file(QStringLiteral("stfx-A.pdf"))).contains(QStringLiteral("试题分析（A卷）")));
    EXPECT_TRUE(testsupport::pdfText(s.file(QStringLiteral("stfx-B.pdf"))).contains(QStringLiteral("试题分析（B卷）")));
}
} // namespace

#include "items/itemanalysisdialog.h"

#include "items/itemtablemodel.h"
#include "widgetcheck.h"

#include "answerkey/answerkey.h"
#include "items/keyfixdialog.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

namespace {

TEST_F(ItemAnalysisScreenTest, DialogShowsTheItemTableSortedByAnyColumnAndTheDistractorsOfAQuestion)
{
    Subject s("ABCD", "ABCD", true, kCards);
    ScriptedPrompter prompter;
    items::ItemAnalysisDialog dialog(s.dir(), prompter);
    ASSERT_TRUE(dialog.ready());
    auto *classes = testsupport::child<QComboBox>(dialog, "combo_bj");
    auto *summary = testsupport::child<QLabel>(dialog, "label_summary");
    auto *table = testsupport::child<QTableView>(dialog, "grid_items");
    ASSERT_TRUE(classes && summary && table);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("考生 9 人（另有空白卡 1 张未计）"))) << summary->text().toStdString();
    EXPECT_TRUE(summary->text().contains(QStringLiteral("中位数")));
    QAbstractItemModel *model = table->model();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->headerData(items::ItemTableModel::Band, Qt::Horizontal).toString(), QStringLiteral("评价"));

    // Sorted by D, highest first: undefined figures last; every flagged row has its colour.
    table->sortByColumn(items::ItemTableModel::D, Qt::DescendingOrder);
    // D is at most 1, so the first row always passes the comparison.
    double last = 2;
    for (int row = 0; row < model->rowCount(); ++row) {
        // The user role gives the number behind the cell; comparing the displayed text would not
        // test the order of the numbers.
        const double d = model->index(row, items::ItemTableModel::D).data(Qt::UserRole).toDouble();
        EXPECT_LE(d, last);
        last = d;
        const bool flagged = !model->index(row, items::ItemTableModel::Flags).data().toString().isEmpty();
        EXPECT_EQ(model->index(row, 0).data(Qt::BackgroundRole).isValid(), flagged) << row;
    }
    table->sortByColumn(items::ItemTableModel::Question, Qt::AscendingOrder);
    EXPECT_EQ(model->index(0, items::ItemTableModel::Question).data().toString(), QStringLiteral("1"));
    table->sortByColumn(items::ItemTableModel::Question, Qt::DescendingOrder);
    EXPECT_EQ(model->index(0, items::ItemTableModel::Question).data().toString(), QStringLiteral("4"));

    // The first row is now question 4 (key D): its distractor table by group, the key in bold.
    QDialog *box = dialog.showDistractors(0);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("第4题选项分析"));
    auto *grid = testsupport::child<QTableView>(*box, "grid_xxfx");
    ASSERT_TRUE(grid);
    QAbstractItemModel *options = grid->model();
    ASSERT_EQ(options->rowCount(), 5); // A to D and no mark
    int everyone = 0;
    // Columns 2 to 4 are the counts of the three groups. The sum is nine only because no card with
    // marks has a '>' on question 4; question 2 has one, on card 2005.
    for (int o = 0; o < 5; ++o)
        for (int c = 2; c <= 4; ++c)
            everyone += options->index(o, c).data().toInt();
    EXPECT_EQ(everyone, 9); // single choice: every candidate once
    // Row 3 is option D, the key of question 4.
    EXPECT_EQ(options->index(3, 1).data().toString(), QStringLiteral("★"));
    EXPECT_EQ(options->index(4, 0).data().toString(), QStringLiteral("未答"));
    testsupport::shoot(*box, "item-analysis-distractors");
    box->close();

    // Index 2 is class 2, whose five cards all have marks, so the summary has five candidates
    // where the year had nine.
    classes->setCurrentIndex(2);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("考生 5 人"))) << summary->text().toStdString();
    EXPECT_EQ(model->rowCount(), 4);
    testsupport::shoot(dialog, "item-analysis-small");
}

// The key revised from the dialog: the buttons wait for a question, the preview shows the year
// and each class, "应用" changes and scores again, and the report's foot shows the record.
TEST_F(ItemAnalysisScreenTest, DialogRevisesTheKeyOfTheSelectedQuestionAfterItsPreview)
{
    Subject s("ABCD", "ABCD", true, kCards);
    {
        // The key's patterns, as the Standard Answer screen writes them, then its detailed scores.
        auto da = dbf::Table::open(s.data("da.dbf"));
        // The eight values belong to the eight records of da, four questions for each of the two
        // papers. The table is let go at the end of the block, before the scores are rebuilt from
        // it.
        answerkey::writePatterns(*da, {1, 2, 3, 4, 5, 6, 7, 8});
    }
    // The subject writes its scores itself, so the detailed scores have to be built once before a
    // change of key can start from them.
    ASSERT_TRUE(answerkey::rebuildDetailedScores(s.dir()).ok());
    ScriptedPrompter prompter;
    items::ItemAnalysisDialog dialog(s.dir(), prompter);
    ASSERT_TRUE(dialog.ready());
    auto *table = testsupport::child<QTableView>(dialog, "grid_items");
    auto *change = testsupport::child<QPushButton>(dialog, "Command_gda");
    ASSERT_TRUE(table && change);
    // No question is selected yet, so there is nothing the button could change.
    EXPECT_FALSE(change->isEnabled());
    table->sortByColumn(items::ItemTableModel::Question, Qt::AscendingOrder);
    table->selectRow(0);
    EXPECT_TRUE(change->isEnabled());

    // Question 1 keyed B instead of A: the five A's lose 2, the one B gains 2.
    QDialog *preview = dialog.showFixPreview({items::FixKind::Change, 1, "AB", "B"});
    ASSERT_TRUE(preview);
    auto *classes = testsupport::child<QTableWidget>(*preview, "grid_bj");
    auto *after = testsupport::child<QTableWidget>(*preview, "grid_hou");
    ASSERT_TRUE(classes && after);
    ASSERT_EQ(classes->rowCount(), 3); // the year, classes 1 and 2
    // The first row is the whole year, where 5 + 1 totals change.
    EXPECT_EQ(classes->item(0, 2)->text(), QStringLiteral("6"));
    EXPECT_EQ(after->rowCount(), 10);
    testsupport::shoot(*preview, "item-analysis-keyfix");
    // Accepting the preview is what applies the change, and the message appears during that call,
    // so it has to be expected beforehand.
    prompter.expectMessage(
        QStringLiteral("A卷和B卷第1题：答案由 A 改为 B\n已记入修改记录第1条，重新判分完毕，总分变动6人。"),
        64, QStringLiteral("提示信息"));
    preview->accept();

    // A second screen reads the tables again, so the new key is seen as stored and not as the
    // dialog remembers it.
    ItemAnalysisScreen screen(s.dir(), prompter);
    ASSERT_TRUE(screen.open());
    // value(0) gives an empty result where there is none, so a failed load shows as a wrong key
    // and not as a crash.
    EXPECT_EQ(screen.results().value(0).items.value(0).key, "B");
    screen.setPaper(2);
    const QString pdf = s.file(QStringLiteral("items.pdf"));
    prompter.expectSaveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"), pdf);
    ASSERT_TRUE(screen.savePdf()) << screen.lastError().toStdString();
    // Line breaks and runs of spaces become single spaces, so the record is found even where the
    // page lays it out over several lines.
    const QString text = testsupport::pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("答案修改记录（共1条）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("改答案 原答案 A → B 总分变动6人"))) << text.toStdString();
}

} // namespace

#include "demosubject.h"

namespace {

// The demo subject on every paper: each layout shows every question with the figures computed,
// and the paper's reliability and mean.
TEST(ItemAnalysisDemo, EveryPaperShowsEveryQuestionOfTheDemoSubject)
{
    report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report"));
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    QString error;
    ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error)) << error.toStdString();
    ScriptedPrompter prompter;
    ItemAnalysisScreen screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open()) << screen.lastError().toStdString();
    const QList<items::PaperResult> results = screen.results();
    ASSERT_FALSE(results.isEmpty());
    for (int paper = 1; paper <= 5; ++paper) {
        screen.setPaper(paper);
        SCOPED_TRACE(screen.layoutName().toStdString());
        const QString pdf = dir.file(QStringLiteral("demo%1.pdf").arg(paper));
        prompter.expectSaveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"), pdf);
        // The message about two names appears only when the papers are keyed apart; expecting it
        // for a single result would leave the script out of step with the screen.
        if (results.size() > 1)
            prompter.expectMessage(QStringLiteral("A卷和B卷的答案不同，分别存为 demo%1-A.pdf 和 demo%1-B.pdf").arg(paper), 64,
                                   QStringLiteral("提示信息"));
        ASSERT_TRUE(screen.savePdf()) << screen.lastError().toStdString();
        for (const items::PaperResult &r : results) {
            // A single result is in the file that was chosen, and two are in the files named after
            // their papers.
            const QString file = results.size() == 1 ? pdf
                                                     : dir.file(QStringLiteral("demo%1-%2.pdf")
                                                                    .arg(paper)
                                                                    .arg(QString::fromLatin1(r.paper)));
            const QString text = testsupport::pdfText(file);
            ASSERT_FALSE(text.isEmpty()) << file.toStdString();
            EXPECT_TRUE(text.contains(items::figure(r.reliability)));
            EXPECT_TRUE(text.contains(items::figure(r.mean)));
            for (const items::ItemResult &item : r.items) {
                // The full score may be any text without spaces, as it is not fixed at 2 here. The
                // key is escaped so that none of its characters acts as part of the pattern.
                const QString row = QStringLiteral("(?m)^\\s*%1\\s+%2\\s+\\S+\\s+%3\\s+%4\\s+%5\\s+%6\\s+%7\\s")
                                        .arg(item.question)
                                        .arg(QRegularExpression::escape(QString::fromLatin1(item.key)),
                                             items::figure(item.p), items::figure(item.d), items::bandOf(item.d),
                                             items::figure(item.rpb), items::figure(item.alphaIfDeleted));
                EXPECT_TRUE(text.contains(QRegularExpression(row))) << item.question << "\n" << text.toStdString();
                if (item.flagged) {
                    EXPECT_TRUE(text.contains(item.reasons.first())) << item.question;
                }
            }
        }
    }
}

} // namespace

namespace {

// The demo subject's figures against the definitions, over cj read field by field: the scores
// of T1..TN and the marks of the answer codes.
TEST(ItemAnalysisDemo, EveryFigureOfTheDemoSubjectMatchesTheDefinitions)
{
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    QString error;
    ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error)) << error.toStdString();
    ScriptedPrompter prompter;
    ItemAnalysisScreen screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open()) << screen.lastError().toStdString();
    const QList<items::PaperResult> results = screen.results();

    auto cj = dbf::Table::open(dir.file(QStringLiteral("data/cj.dbf")));
    auto da = dbf::Table::open(dir.file(QStringLiteral("data/da.dbf")));
    ASSERT_TRUE(cj && da);
    const int k = demo.options.questions;
    for (const items::PaperResult &r : results) {
        SCOPED_TRACE(r.paper.toStdString());
        std::vector<std::vector<double>> x;
        std::vector<std::vector<uint16_t>> marks;
        std::vector<double> full;
        // Only a pass of paper B alone takes its full scores from B's records; a merged pass uses
        // those of paper A.
        const bool paperB = r.paper == "B";
        for (int j = 1; j <= k; ++j)
            full.push_back(da->numberOr0(examdata::keyRecord(j, !paperB, k), "df").toDouble());
        for (int rec = 1; rec <= cj->recordCount(); ++rec) {
            const QByteArray answers = cj->text(rec, "da");
            // The first character of the stored answers is the card's paper. A merged pass takes
            // both papers, a single one only its own.
            if (answers.isEmpty() || (r.paper != "AB" && answers[0] != r.paper[0]))
                continue;
            std::vector<double> row;
            std::vector<uint16_t> m;
            bool any = false;
            for (int j = 1; j <= k; ++j) {
                row.push_back(cj->numberOr0(rec, "T" + QByteArray::number(j)).toDouble());
                const char code = examdata::cjAnswerCode(answers, j);
                // The kind of question is looked up under the card's own paper, even in a merged
                // pass, since the answer code is read according to it. An empty kind counts as
                // 'S'.
                const QByteArray kind = da->text(examdata::keyRecord(j, answers[0] == 'A', k), "sm");
                const char sm = kind.isEmpty() ? 'S' : kind[0];
                uint16_t bits = code == examdata::kErrorMark ? items::kErrorBit : 0;
                // One code may stand for several letters, and each sets its bit, so A and C
                // together give 0x1 | 0x4 = 0x5.
                for (char c : examdata::optionLetters(code, sm))
                    bits |= uint16_t(1u << (c - 'A'));
                m.push_back(bits);
                any = any || code != examdata::kNoMark;
            }
            // A card without a mark on any question is not a candidate. One that has nothing but
            // error marks stays in, because those differ from no mark.
            if (!any)
                continue;
            x.push_back(row);
            marks.push_back(m);
        }
        const plainstats::Paper plain = plainstats::compute(x, marks, full, 4);
        ASSERT_EQ(r.candidates, int(x.size()));
        EXPECT_NEAR(r.mean, plain.mean, 1e-9);
        EXPECT_NEAR(r.sd, plain.sd, 1e-9);
        EXPECT_NEAR(r.median, plain.median, 1e-9);
        EXPECT_NEAR(r.lowest, plain.lowest, 1e-9);
        EXPECT_NEAR(r.highest, plain.highest, 1e-9);
        EXPECT_EQ(r.groupSize, plain.group);
        EXPECT_NEAR(r.meanP, plain.meanP, 1e-9);
        ASSERT_EQ(bool(r.meanD), bool(plain.meanD));
        // Both sides were just shown to be present or absent together, so two missing values
        // compare as 0 with 0 and pass.
        EXPECT_NEAR(r.meanD.value_or(0), plain.meanD.value_or(0), 1e-9);
        ASSERT_TRUE(r.reliability && plain.alpha);
        EXPECT_NEAR(*r.reliability, *plain.alpha, 1e-9);
        for (int j = 0; j < k; ++j) {
            SCOPED_TRACE(j + 1);
            const items::ItemResult &item = r.items[j];
            EXPECT_NEAR(item.p, plain.items[j].p, 1e-9);
            ASSERT_EQ(bool(item.d), bool(plain.items[j].d));
            EXPECT_NEAR(item.d.value_or(0), plain.items[j].d.value_or(0), 1e-9);
            ASSERT_EQ(bool(item.alphaIfDeleted), bool(plain.items[j].alphaIfDeleted));
            EXPECT_NEAR(item.alphaIfDeleted.value_or(0), plain.items[j].alphaIfDeleted.value_or(0), 1e-9);
            // The plain figures were asked for four letters only; a question with more options
            // would have rows that are compared with nothing.
            ASSERT_LE(item.options.size(), 4);
            for (int o = 0; o <= 4; ++o) {
                // Rows are matched by letter and not by position, so a question that offers fewer
                // than four options is still compared with the right figures. A letter without a
                // row is passed over.
                const items::OptionRow *mine = o == 4 ? &item.blank : nullptr;
                for (const items::OptionRow &row : item.options)
                    if (o < 4 && row.letter == 'A' + o)
                        mine = &row;
                if (!mine)
                    continue;
                const plainstats::Option &want = plain.items[j].options[o];
                EXPECT_EQ(mine->upper, want.upper) << o;
                EXPECT_EQ(mine->middle, want.middle) << o;
                EXPECT_EQ(mine->lower, want.lower) << o;
                ASSERT_EQ(bool(mine->rpb), bool(want.rpb)) << o;
                EXPECT_NEAR(mine->rpb.value_or(0), want.rpb.value_or(0), 1e-9) << o;
            }
            // The flags that follow from the figures.
            const bool positiveDistractor = std::any_of(item.options.begin(), item.options.end(), [](const items::OptionRow &o) {
                // The limit of 0.005 is where a correlation first rounds to 0.01 at two decimals;
                // a smaller positive one would read 0.00 and is no reason for a flag.
                return !o.inKey && o.rpb && *o.rpb >= 0.005;
            });
            // The reason begins with the letter of the option, so the reasons are joined and
            // searched for the part that does not change.
            EXPECT_EQ(item.reasons.join(QString()).contains(QStringLiteral("项相关为正")), positiveDistractor);
            // This reason has no letter in it and can be matched whole. The tiny margin keeps a
            // rounding difference between two equal alphas from counting as a rise.
            EXPECT_EQ(item.reasons.contains(QStringLiteral("删除后信度升高")),
                      item.alphaIfDeleted && *item.alphaIfDeleted > *plain.alpha + 1e-12);
        }
    }
}

} // namespace
