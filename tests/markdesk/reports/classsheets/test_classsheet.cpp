// The Class Sheet dialog's rules: the sheet's reading of the codes, the grid's layout in display
// columns, the counts per paper and merged, the summary, the absent pupils and the order, the
// refusals, and the dialog's binding.
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "recorder.h"
#include "reports/classsheets/classsheet.h"
#include "reports/classsheets/classsheetdialog.h"
#include "reports/shared/paperchoicebox.h"
#include "tempdir.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using reports::SheetQuestion;
using textcodec::Fixed;

namespace {

// Checks the class sheet from its smallest pieces up to the dialog. SheetCounter turns answer
// strings into SheetQuestion rows, sheetCell renders one row, and statisticsGrid lays the cells
// out as the text that a print hands over under kkk and kkk1. The later tests run whole prints on
// DBF tables that Folder writes into a scratch directory. There a recorder stands in for the
// report engine and a scripted prompter takes the messages, so a test sets up its expected
// messages before it starts the print.
const QString kInfo = QStringLiteral("提示信息");

// The lines of a grid text without their carriage returns.
QStringList gridLines(const QString &grid)
{
    // The last line ends in a carriage return too, so the split leaves an empty tail for
    // removeLast to drop. Without that final return removeLast would take a real line, hence the
    // check first.
    EXPECT_TRUE(grid.endsWith(QLatin1Char('\r')));
    QStringList lines = grid.split(QLatin1Char('\r'));
    lines.removeLast();
    return lines;
}

// Builds a row directly, without a counter. The members single and merged are not set here; a test
// that needs them assigns them afterwards.
SheetQuestion question(int th, const char *key = "A", int correct = 0, int cards = 0)
{
    SheetQuestion q;
    q.th = th;
    q.key = key;
    q.correct = correct;
    q.cards = cards;
    return q;
}

// A program folder with a key, a name library and a zcjtmp of the hand-over's nine fields.
struct Pupil {
    // Plain pointers to the literals in the tests. The name is decoded from UTF-8 when it is
    // stored, while kh and bjdm are written as they stand.
    const char *kh, *xm, *bjdm;
    double kgf, zcj;
    int bjmc, njmc;
    QByteArray da; // "A" or "B" then the codes; empty for no card
};

// Writes the tables a print reads and hands out their location as a Prepared. That Prepared holds
// only paths and values, so the Folder has to stay in scope while a print or dialog uses it.
class Folder {
public:
    // keyA and keyB: one code per question; sm: one kind per question (both papers).
    Folder(const QByteArray &keyA, const QByteArray &keyB, const QByteArray &sm, const QList<Pupil> &pupils,
           const QList<Pupil> &nameList = {})
    {
        QDir(dir.path()).mkpath("data");
        // A new table has no records, so append comes first; record numbers start at 1.
        auto mrz = dbf::Table::create(examdata::dataPath(dir.path(), "mrz.dbf"), examdata::mrzFields());
        EXPECT_TRUE(mrz && mrz->append() && mrz->setNumber(1, "dtz", Fixed::fromInt(2)));
        auto da = dbf::Table::create(examdata::dataPath(dir.path(), "da.dbf"), examdata::daFields());
        // Paper A's rows come first, then paper B's, and th starts again at 1 for each. With "AH"
        // twice th runs 1, 2, 1, 2. Nothing else written here tells the papers apart, so the order
        // of the two loops matters.
        for (const QByteArray &key : {keyA, keyB}) {
            for (int q = 0; q < key.size(); ++q) {
                const int r = da->append();
                EXPECT_TRUE(da->setNumber(r, "th", Fixed::fromInt(q + 1)) &&
                            da->setText(r, "da", key.mid(q, 1)) && da->setText(r, "sm", sm.mid(q, 1)));
            }
        }
        // Everybody goes into the name library, but nameList goes nowhere else. A pupil given
        // there has no record in zcjtmp, which is what makes him absent in the tests.
        auto xmk = dbf::Table::create(examdata::dataPath(dir.path(), "xmk.dbf"), examdata::xmkFields());
        for (const Pupil &p : pupils + nameList) {
            const int r = xmk->append();
            EXPECT_TRUE(xmk->setText(r, "kh", p.kh) && xmk->setString(r, "xm", QString::fromUtf8(p.xm)) &&
                        xmk->setText(r, "bjdm", p.bjdm));
        }
        // The width of da follows paper A's key, with four bytes to spare for the paper's label.
        // The codes of a paper B card go into the same field, so both keys should have the same
        // length.
        auto t = dbf::Table::create(dir.file("zcjtmp.dbf"),
                                    {dbf::Field::character("kh", 15), dbf::Field::character("xm", 9),
                                     dbf::Field::character("bjdm", 30), dbf::Field::numeric("zgf", 5, 1),
                                     dbf::Field::numeric("kgf", 5, 1), dbf::Field::numeric("zcj", 5, 1),
                                     dbf::Field::numeric("bjmc", 5), dbf::Field::numeric("njmc", 5),
                                     dbf::Field::character("da", int(keyA.size()) + 4)});
        // zgf is not given by the test but derived as zcj less kgf: 85.5 and 30.0 store 55.5.
        for (const Pupil &p : pupils) {
            const int r = t->append();
            bool ok = t->setText(r, "kh", p.kh) && t->setString(r, "xm", QString::fromUtf8(p.xm)) &&
                      t->setText(r, "bjdm", p.bjdm) && t->setNumber(r, "kgf", Fixed::fromDouble(p.kgf, 1)) &&
                      t->setNumber(r, "zcj", Fixed::fromDouble(p.zcj, 1)) &&
                      t->setNumber(r, "zgf", Fixed::fromDouble(p.zcj - p.kgf, 1)) &&
                      t->setNumber(r, "bjmc", Fixed::fromInt(p.bjmc)) &&
                      t->setNumber(r, "njmc", Fixed::fromInt(p.njmc));
            // Without a card da stays blank although the record and its marks exist. This differs
            // from an absent pupil, who has no record at all.
            if (!p.da.isEmpty())
                ok = ok && t->setText(r, "da", examdata::cjAnswers(p.da[0], p.da.mid(1)));
            EXPECT_TRUE(ok) << p.kh;
        }
    }
    // The arguments steer the print, as the tests below show: qb 1 merges papers that share a key;
    // pxfs 1 orders by exam number and 2 by class rank; pp 1 lists the absent pupils. The marks 80
    // and 60 are the bounds behind the rates of excellent and passing pupils in the summary.
    reports::Prepared prepared(int qb, int pxfs, int pp) const
    {
        return {dir.file("zcjtmp.dbf"),
                {{"yxf", 80.0}, {"jgf", 60.0}, {"dff", 30.0}, {"qb", qb}, {"pxfs", pxfs}, {"pp", pp}},
                dir.path()};
    }
    // Public because tests also reach into the folder, to remove the key table or to read the
    // stored paper position.
    testsupport::ScratchDir dir;
};

} // namespace

TEST(ClassSheetCodes, TheSheetReadsHToOAsOptionSetsOnEveryQuestion)
{
    struct Case {
        char code, sm;
        const char *letters;
    } cases[] = {
        {'A', 'S', "A"},    {'E', 'M', "E"},    {'F', 'S', "F"},    {'G', 'S', "G"},    {'F', 'M', "BC"},
        {'G', 'M', "ABC"},  {'H', 'S', "AB"},   {'H', 'M', "AB"},   {'I', 'S', "AD"},   {'K', 'S', "ABD"},
        {'O', 'S', "ABCD"}, {'P', 'S', "AC"},   {'Q', 'M', "AE"},   {'T', 'S', "CE"},   {'Z', 'M', "BDE"},
        {'\\', 'S', "CDE"}, {'[', 'M', "ABDE"}, {']', 'S', "ACDE"}, {'^', 'M', "BCDE"}, {'_', 'S', "ABCDE"},
        {'.', 'S', ""},     {'>', 'S', ""},     {' ', 'M', ""},     {'a', 'S', ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reports::classSheetLetters(c.code, c.sm), c.letters) << c.code << c.sm;
}

TEST(ClassSheetGrid, PercentagesAreWholeNumbersRoundedHalvesUpward)
{
    // The text is right-aligned in three columns. 1 of 8 is 12.5 and becomes 13, 1 of 200 is 0.5
    // and becomes 1, and 1 of 201 falls just short of a half and becomes 0. No cards at all give
    // an empty text instead of a division by zero.
    struct Case {
        int count, cards;
        const char *text;
    } cases[] = {{2, 3, " 67"}, {1, 3, " 33"},   {3, 3, "100"},   {0, 3, "  0"},
                 {1, 8, " 13"}, {1, 200, "  1"}, {1, 201, "  0"}, {0, 0, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(reports::wholePercent(c.count, c.cards), QString::fromLatin1(c.text))
            << c.count << "/" << c.cards;
}

// The narrow width adds up as 4 + 4 + 4 + 5 columns for number, key, count and percentage, four
// options of 3, and seven bars of 2 columns each: 17 + 12 + 14 = 43. The wide grid gives each
// option one column more, hence 47.
TEST(ClassSheetGrid, ACellIsFortyThreeColumnsOrFortySevenInTheWideGrid)
{
    SheetQuestion q = question(7, "AB", 2, 3);
    // Options nobody chose stay blank rather than showing 0, so B and D are empty in both expected
    // cells.
    q.single = {1, 0, 12, 0};
    EXPECT_EQ(reports::sheetCell(q, false), QStringLiteral("   7│  AB│   2│   67│  1│   │ 12│   "));
    EXPECT_EQ(reports::sheetCell(q, true), QStringLiteral("   7│  AB│   2│   67│   1│    │  12│    "));

    struct Case {
        SheetQuestion q;
        const char *cell;
    } cases[] = {
        {question(12, "ABCDE", 0, 5),
         "  12│ A-E│    │    0│   │   │   │   "},                        // five letters; count 0 is empty
        {question(3, "", 4, 5), "   3│    │    │     │   │   │   │   "}, // no key: no count, no percentage
        {question(100, "C", 5, 5), " 100│   C│   5│  100│   │   │   │   "},
    };
    for (const Case &c : cases) {
        const QString cell = reports::sheetCell(c.q, false);
        EXPECT_EQ(cell, QString::fromUtf8(c.cell));
        // Measured in display columns, not characters: a bar is one QChar but two columns, so a
        // narrow cell is 36 characters long. Padding by QString length would put the bars out of
        // line.
        EXPECT_EQ(textcodec::byteWidth(cell), 43);
        EXPECT_EQ(textcodec::byteWidth(reports::sheetCell(c.q, true)), 47);
    }
    // A merged row prints its zero count, where the unmerged question 12 above leaves the count
    // blank. The percentage shows 0 in both.
    SheetQuestion merged = question(4, "B", 0, 9);
    merged.merged = true;
    EXPECT_EQ(reports::sheetCell(merged, false), QStringLiteral("   4│   B│   0│    0│   │   │   │   "));
}

TEST(ClassSheetGrid, TenQuestionsRunDownTheFirstColumnFirst)
{
    QList<SheetQuestion> ten;
    for (int th = 1; th <= 10; ++th)
        ten << question(th);
    // Closes one cell and opens the next. It takes 2 + 3 + 2 = 7 columns, which the line widths at
    // the end of this test include.
    const QString gap = QStringLiteral("┃   ┃");
    // A place without a question is blank throughout, bars included, and must still fill the full
    // 43 columns to keep the closing bar in line.
    const QString blank43(43, QLatin1Char(' '));
    const auto cell = [&](int th, bool wide) { return reports::sheetCell(ten[th - 1], wide); };

    const QStringList kkk = gridLines(reports::statisticsGrid(ten, false));
    ASSERT_EQ(kkk.size(), 5); // the header and 4 lines
    EXPECT_EQ(kkk[0],
              QStringLiteral("│题号│答案│人数│正答%│A  │B  │C  │D  ┃   ┃题号│答案│人数│正答%│A  │B  │C  │D  "
                             "┃   ┃题号│答案│人数│正答%│A  │B  │C  │D  ┃"));
    // Question numbers by line and column, with 0 for a place left over. Ten questions in three
    // columns need four lines, so the last column holds only 9 and 10.
    const int rows[4][3] = {{1, 5, 9}, {2, 6, 10}, {3, 7, 0}, {4, 8, 0}};
    for (int i = 0; i < 4; ++i) {
        QString expected = QStringLiteral("│");
        for (int c = 0; c < 3; ++c)
            expected +=
                (rows[i][c] ? cell(rows[i][c], false) : blank43) + (c < 2 ? gap : QStringLiteral("┃"));
        EXPECT_EQ(kkk[i + 1], expected) << "line " << i + 1;
    }

    const QStringList kkk1 = gridLines(reports::statisticsGrid(ten, true));
    ASSERT_EQ(kkk1.size(), 6); // the header and 5 lines
    EXPECT_EQ(kkk1[0],
              QStringLiteral(
                  "│题号│答案│人数│正答%│A   │B   │C   │D   ┃   ┃题号│答案│人数│正答%│A   │B   │C   │D   ┃"));
    // Two columns of five come out even, so question i stands beside question 5 + i and no place
    // stays blank.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(kkk1[i],
                  QStringLiteral("│") + cell(i, true) + gap + cell(5 + i, true) + QStringLiteral("┃"));

    // Every line of a grid is as wide as its header, in display columns.
    for (int n : {1, 2, 3, 4, 7, 80}) {
        QList<SheetQuestion> qs;
        for (int th = 1; th <= n; ++th)
            qs << question(th);
        for (bool wide : {false, true}) {
            const QStringList lines = gridLines(reports::statisticsGrid(qs, wide));
            // One header plus the questions divided by the columns, rounded up. Four questions
            // give 1 + (4 + 2) / 3 = 3 lines in the narrow grid and 1 + (4 + 1) / 2 = 3 in the
            // wide one.
            EXPECT_EQ(lines.size(), 1 + (n + (wide ? 1 : 2)) / (wide ? 2 : 3)) << n;
            // A narrow line is 2 + 3 * 43 + 2 * 7 + 2 = 147 columns, a wide one 2 + 2 * 47 + 7 + 2
            // = 105. With one question this also covers lines that are mostly blank places.
            for (const QString &line : lines)
                EXPECT_EQ(textcodec::byteWidth(line), wide ? 105 : 147) << n;
        }
    }
}

TEST(ClassSheetCounts, PapersAloneSideBySideAndMerged)
{
    // Question 1 single choice key A, question 2 multiple choice key AB ("H"); paper B's key is
    // C and AB, or the same as paper A's where the papers share it.
    reports::SheetKey key;
    // Replaces the key for the next case, paper A's two rows before paper B's, each numbered from
    // 1. The rows must be cleared first, or the keys of earlier cases would pile up.
    const auto setKey = [&](const char *a, const char *b) {
        key.rows.clear();
        for (const char *paper : {a, b})
            for (int q = 0; q < 2; ++q)
                key.rows.append({q + 1, paper[q], q == 0 ? 'S' : 'M'});
    };
    // The first character names the paper and the rest are its codes: "BCH" is a paper B card with
    // C on question 1 and H on question 2.
    const auto card = [](const char *codes) { return examdata::cjAnswers(codes[0], QByteArray(codes + 1)); };

    struct Expect {
        int th;
        const char *key;
        int correct, cards;
        std::array<int, 4> single;
    };
    struct Case {
        const char *name;
        const char *keyA, *keyB;
        bool merge;
        QList<const char *> cards;
        QList<Expect> rows;
    };
    // In the first case the codes on question 1 are C, C and A, so key C scores 2 of 3 and single
    // becomes {1, 0, 2, 0}. On question 2 F means BC and misses AB. Multiple-choice rows keep
    // single at zero, and so does a combined code on a single-choice question: H in the third case
    // counts as a card but under no option. A paper without cards contributes no rows.
    const Case cases[] = {
        {"only paper B: its questions over RSB",
         "AH",
         "CH",
         false,
         {"BCH", "BCF", "BAH"},
         {{1, "C", 2, 3, {1, 0, 2, 0}}, {2, "AB", 2, 3, {0, 0, 0, 0}}}},
        {"two papers without a shared key: A's questions, then B's",
         "AH",
         "CH",
         false,
         {"AAH", "AB.", "BCH"},
         {{1, "A", 1, 2, {1, 1, 0, 0}},
          {2, "AB", 1, 2, {}},
          {1, "C", 1, 1, {0, 0, 1, 0}},
          {2, "AB", 1, 1, {}}}},
        {"H counts as AB also on a single-choice question",
         "AH",
         "AH",
         false,
         {"AHH", "AAH", "AA>"},
         {{1, "A", 2, 3, {2, 0, 0, 0}}, {2, "AB", 2, 3, {}}}},
        {"shared key: both papers in paper A's rows",
         "AH",
         "AH",
         true,
         {"AAH", "ABH", "BAH", "BA.", "BC."},
         {{1, "A", 3, 5, {3, 1, 1, 0}}, {2, "AB", 3, 5, {}}}},
        {"shared key with cards of one paper only: no merge",
         "AH",
         "AH",
         true,
         {"BBH", "BAH", "BC."},
         {{1, "A", 1, 3, {1, 1, 1, 0}}, {2, "AB", 2, 3, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setKey(c.keyA, c.keyB);
        reports::SheetCounter counter(key);
        for (const char *codes : c.cards)
            counter.add(card(codes));
        // The flag only asks for a merge. The last case passes true and still gets paper B's own
        // rows, because no paper A card was added.
        const QList<SheetQuestion> got = counter.questions(c.merge);
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(got.size(), c.rows.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].th, c.rows[i].th) << i;
            EXPECT_EQ(got[i].key, c.rows[i].key) << i;
            EXPECT_EQ(got[i].correct, c.rows[i].correct) << i;
            EXPECT_EQ(got[i].cards, c.rows[i].cards) << i;
            EXPECT_EQ(got[i].single, c.rows[i].single) << i;
        }
    }

    // A card labelled neither A卷 nor B卷 is counted nowhere, as in the correct rates.
    setKey("AH", "AH");
    reports::SheetCounter counter(key);
    counter.add(examdata::cjAnswers('C', "AH"));
    // An empty answer string, as from a pupil without a card, must be passed over in the same way.
    counter.add(QByteArray());
    EXPECT_EQ(counter.cardsA() + counter.cardsB(), 0);
    // The key has four rows, yet without counted cards there are no questions to show.
    EXPECT_TRUE(counter.questions(false).isEmpty());
}

TEST(ClassSheetPrint, OneSheetPerClassWithSummaryGridAbsentPupilsAndOrder)
{
    // The records are in neither rank nor number order within class 1, so a sheet in table order
    // would fail below. Class 1 is also a prefix of class 10, which catches a comparison that
    // matches only the beginning.
    const QList<Pupil> pupils = {
        {"2026010003", "王芳", "1", 30.0, 85.5, 1, 1, "AAH"},
        {"2026010001", "李雷", "1", 20.0, 62.0, 2, 3, "ABH"},
        {"2026010002", "韩梅", "1", 25.5, 59.5, 3, 4, "ACF"},
        {"2026100001", "张伟", "10", 28.0, 80.0, 1, 2, "BAH"},
        {"2026100002", "赵敏", "10", 12.0, 40.0, 2, 5, "B.."},
    };
    // Not among the cards: one of class 1 and one of class 10, which must not join class 1.
    const QList<Pupil> absent = {{"2026010009", "周杰", "1", 0, 0, 0, 0, {}},
                                 {"2026100009", "孙丽", "10 ", 0, 0, 0, 0, {}}};
    // The second absent pupil's class is given with a trailing blank and must still end up on
    // class 10's sheet.
    Folder folder("AH", "AH", "SM", pupils, absent);
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    reports::ClassSheetPrint print(folder.prepared(0, 2, 1), prompter, rec.function());
    EXPECT_EQ(print.title, QStringLiteral("成绩单"));
    EXPECT_EQ(print.layoutName(), QStringLiteral("a4ddd"));
    // Fixed so that the heading's date, 26.12.31, does not depend on the day the test runs.
    print.today = QDate(2026, 12, 31);
    print.copies = 2;
    ASSERT_TRUE(print.printByClass());
    ASSERT_EQ(rec.runs.size(), 2);

    const recorder::Run &one = rec.runs[0];
    EXPECT_EQ(one.layout, QStringLiteral("a4ddd"));
    EXPECT_EQ(one.target, report::Target::Print);
    EXPECT_EQ(one.copies, 2);
    EXPECT_EQ(one.value("xxbj"), QStringLiteral("成绩单1班成绩单    26.12.31"));
    // The absent pupil does not enter the figures: 75.5 / 3 = 25.17 for kgf and 207 / 3 = 69.00
    // for zcj. Of 85.5, 62 and 59.5, two reach 60 and one reaches 80, hence 66.67% and 33.33%.
    EXPECT_EQ(one.value("ks1"),
              QStringLiteral("参考人数:3人    客观平均分：25.17    客观最高分：30.00    客观最低分：20.00\r"
                             "总分平均分：69.00    最高分：85.50    最低分：59.50    "
                             "及格率：66.67%  优秀率：33.33%\r\r"));
    // These three values carry the highest, lowest and average kgf, not zcj. The value zgf is
    // therefore something other than the zcjtmp field of that name, which Folder fills with zcj
    // less kgf.
    EXPECT_EQ(one.value("zgf"), QStringLiteral("30.00"));
    EXPECT_EQ(one.value("zdf"), QStringLiteral("20.00"));
    EXPECT_EQ(one.value("pjf"), QStringLiteral("25.17"));
    EXPECT_EQ(one.value("jgl"), QStringLiteral("66.67%"));
    EXPECT_EQ(one.value("yxl"), QStringLiteral("33.33%"));
    // By class rank; the absent pupil (blank rank) first.
    EXPECT_EQ(one.column("kh"), (QStringList{"2026010009", "2026010003", "2026010001", "2026010002"}));
    EXPECT_EQ(one.rows[0].value("xm"), QStringLiteral("周杰"));
    // An absent pupil's mark is blank, not 0, which would read as a result.
    EXPECT_TRUE(one.rows[0].value("zcj").isEmpty());
    const QStringList grid = gridLines(one.value("kkk"));
    // Both questions fit on one line below the header. Paper B has no cards in this class and adds
    // no cells.
    ASSERT_EQ(grid.size(), 2);
    // Question 1, key A: 1 of 3 (A, B, C chosen once each); question 2, key AB: 2 of 3 ("F" is BC).
    EXPECT_TRUE(
        grid[1].startsWith(QStringLiteral("│   1│   A│   1│   33│  1│  1│  1│   ┃   ┃   2│  AB│   2│   67│")))
        << grid[1].toStdString();

    // The sheets come in class order, 1 before 10.
    const recorder::Run &ten = rec.runs[1];
    EXPECT_EQ(ten.value("xxbj"), QStringLiteral("成绩单10班成绩单    26.12.31"));
    EXPECT_EQ(ten.column("kh"), (QStringList{"2026100009", "2026100001", "2026100002"}));
    // Paper B only: its questions over its two cards.
    EXPECT_TRUE(
        gridLines(ten.value("kkk1"))[1].startsWith(QStringLiteral("│   1│   A│   1│   50│   1│    │")));

    // Without absent pupils, by exam number; the question range keeps question 2 only.
    rec.runs.clear();
    // The recorder keeps adding runs, so it is emptied before this second print. A new
    // ClassSheetPrint also starts with its own defaults, which is why the copies are back at 1
    // below.
    reports::ClassSheetPrint byNumber(folder.prepared(0, 1, 0), prompter, rec.function());
    byNumber.someQuestions = true;
    byNumber.fromQuestion = "2";
    byNumber.toQuestion = "2";
    ASSERT_TRUE(byNumber.previewByClass());
    ASSERT_EQ(rec.runs.size(), 2);
    EXPECT_EQ(rec.runs[0].target, report::Target::Preview);
    EXPECT_EQ(rec.runs[0].copies, 1);
    EXPECT_EQ(rec.runs[0].column("kh"), (QStringList{"2026010001", "2026010002", "2026010003"}));
    const QStringList part = gridLines(rec.runs[0].value("kkk"));
    // One question still takes a full line: its cell, then two blank places. The check on the
    // line's end covers the last of them.
    ASSERT_EQ(part.size(), 2);
    EXPECT_TRUE(part[1].startsWith(QStringLiteral("│   2│  AB│")));
    EXPECT_TRUE(part[1].endsWith(QString(43, QLatin1Char(' ')) + QStringLiteral("┃")));
}

TEST(ClassSheetPrint, PapersMergeOnlyWhenTheyShareTheirKey)
{
    const QList<Pupil> pupils = {{"01", "甲", "1", 10, 70, 1, 1, "AA"},
                                 {"02", "乙", "1", 10, 70, 1, 1, "AB"},
                                 {"03", "丙", "1", 10, 70, 1, 1, "BA"}};
    Folder folder("A", "A", "S", pupils);
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    // Key and cards are the same for both prints; only qb differs. Merged, the answers A, B and A
    // give 2 right of 3, or 67%, with A chosen twice and B once.
    reports::ClassSheetPrint merged(folder.prepared(1, 1, 0), prompter, rec.function());
    ASSERT_TRUE(merged.previewByClass());
    reports::ClassSheetPrint apart(folder.prepared(0, 1, 0), prompter, rec.function());
    ASSERT_TRUE(apart.previewByClass());
    ASSERT_EQ(rec.runs.size(), 2);
    const QStringList one = gridLines(rec.runs[0].value("kkk1"));
    ASSERT_EQ(one.size(), 2);
    EXPECT_TRUE(one[1].startsWith(QStringLiteral("│   1│   A│   2│   67│   2│   1│")))
        << one[1].toStdString();
    const QStringList two = gridLines(rec.runs[1].value("kkk1"));
    ASSERT_EQ(two.size(), 2);
    // Apart, paper A has 1 right of 2 and paper B 1 of 1. Paper B's question follows in the next
    // cell and is again numbered 1.
    EXPECT_TRUE(two[1].startsWith(
        QStringLiteral("│   1│   A│   1│   50│   1│   1│    │    ┃   ┃   1│   A│   1│  100│")))
        << two[1].toStdString();
}

TEST(ClassSheetPrint, RefusalsStopWithTheirMessages)
{
    // The second pupil has marks but no card, and is the only one in class 2, so that class has
    // nothing to count.
    const QList<Pupil> pupils = {{"01", "甲", "1", 10, 70, 1, 1, "AA"}, {"02", "乙", "2", 10, 70, 1, 1, {}}};
    recorder::Recorder rec;
    {
        Folder folder("A", "A", "S", pupils);
        ui::ScriptedPrompter prompter;
        reports::ClassSheetPrint print(folder.prepared(0, 1, 0), prompter, rec.function());
        // Position 0 means no paper is chosen. The print is refused before any sheet goes out.
        print.paper().setPosition(0);
        prompter.expectMessage(QStringLiteral("请先选择打印纸"), 64, kInfo);
        EXPECT_FALSE(print.previewByClass());
        EXPECT_TRUE(rec.runs.isEmpty());
        // Class 2 has no card: class 1's sheet has gone out, then the refusal.
        print.paper().setPosition(3);
        prompter.expectMessage(QStringLiteral("没有该班的数据"), 64, kInfo);
        // False does not mean that nothing was printed: sheets go out class by class, and those
        // before the refused class are already recorded.
        EXPECT_FALSE(print.printByClass());
        ASSERT_EQ(rec.runs.size(), 1);
        EXPECT_EQ(rec.runs[0].layout, QStringLiteral("a3ddd"));
    }
    {
        Folder folder("A", "A", "S", pupils);
        // Removed before the print object is built, so the key is missing whenever the print looks
        // for it.
        ASSERT_TRUE(QFile::remove(examdata::dataPath(folder.dir.path(), "da.dbf")));
        ui::ScriptedPrompter prompter;
        reports::ClassSheetPrint print(folder.prepared(0, 1, 0), prompter, rec.function());
        prompter.expectMessage(QStringLiteral("请您先输入标准答案。"), 48, kInfo);
        EXPECT_FALSE(print.previewByClass());
        // The recorder is shared with the block above, so the one run is class 1's sheet from
        // there and this print added none.
        EXPECT_EQ(rec.runs.size(), 1);
    }
}

TEST(ClassSheetDialog, ControlsReachTheRulesAndCancelKeepsThePaper)
{
    const QList<Pupil> pupils = {{"01", "甲", "1", 10, 70, 1, 1, "AA"},
                                 {"02", "乙", "1", 10, 70, 2, 2, "AB"}};
    Folder folder("AB", "AB", "SS", pupils);
    recorder::Recorder rec;
    ui::ScriptedPrompter prompter;
    {
        reports::ClassSheetDialog dialog(folder.prepared(0, 1, 0), prompter, nullptr, rec.function());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("单科打印设置"));
        EXPECT_EQ(dialog.findChild<QLineEdit *>("text_bt")->text(), QStringLiteral("成绩单"));
        auto *copies = dialog.findChild<QSpinBox *>("spi_fs");
        EXPECT_EQ(copies->value(), 1);
        EXPECT_EQ(copies->minimum(), 1);
        EXPECT_EQ(copies->maximum(), 999);
        EXPECT_FALSE(dialog.findChild<QLineEdit *>("text_th1")->isEnabled());
        dialog.findChild<QLineEdit *>("text_bt")->setText(QStringLiteral("期中"));
        copies->setValue(3);
        // The combo counts from 0 while paper positions count from 1, so index 3 is position 4.
        dialog.findChild<reports::PaperChoiceBox *>()->combo()->setCurrentIndex(3); // B4
        dialog.button("Command_yl")->click();
        ASSERT_EQ(rec.runs.size(), 1);
        EXPECT_EQ(rec.runs[0].layout, QStringLiteral("b4ddd"));
        EXPECT_EQ(rec.runs[0].copies, 3);
        EXPECT_TRUE(rec.runs[0].value("xxbj").startsWith(QStringLiteral("期中1班成绩单    ")));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // A print does not store the paper.
        EXPECT_EQ(examdata::readPaperPosition(folder.dir.path()).value_or(0), 2);
    }
    reports::ClassSheetDialog dialog(folder.prepared(0, 1, 0), prompter, nullptr, rec.function());
    dialog.findChild<reports::PaperChoiceBox *>()->combo()->setCurrentIndex(4);
    // Leaving by this button does store the choice: index 4 is saved as position 5.
    dialog.button("Command_qx")->click();
    EXPECT_EQ(examdata::readPaperPosition(folder.dir.path()).value_or(0), 5);
    // Still the single run of the first dialog, so this button printed nothing.
    EXPECT_EQ(rec.runs.size(), 1);
}
