// The answer lists beside the correct rates: the individual comparison with its 16-character
// entries, 240-character pieces and spreadsheet, the wrong-answer pupils per question and the
// wrong answers by option, over small subjects.
#include "oracles.h"
#include "ratefixture.h"
#include "reports/correctrates/answerlistactions.h"
#include "reports/correctrates/answerlists.h"
#include "reports/correctrates/correctratescreen.h"
#include "tempdir.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <gtest/gtest.h>

using ratetest::Card;
using ratetest::KeyRow;
using ratetest::SmallSubject;

namespace {

// Caption expected with the messages of this file, those with the number 64 as well as those with
// 48.
const QString kInfo = QStringLiteral("提示信息");

// What a layout was given: its name, values and the cells of the fields asked for.
struct Printed {
    QString layout;
    report::Values values;
    QList<QMap<QString, QString>> rows;
    // Gives one string per row, empty where the cell is missing, so the length of the result also
    // checks the number of rows.
    QStringList column(const QString &f) const
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.value(f);
        return out;
    }
};

// Returns a runner that copies the cells while the row source is at hand and reports success. It
// keeps the pointer, so the list has to outlive the AnswerLists that uses it.
reports::RunReport capture(QList<Printed> *out)
{
    return [out](const QString &layout, const report::RowSource &rows, const report::Values &values,
                 const report::Output &, int) {
        Printed p{layout, values, {}};
        // The fields of both layouts together; columns a layout does not have are left out of the
        // row map.
        QStringList fields{"kh", "xm", "bjdm", "jb", "th", "da", "dcs", "dtms"};
        for (int i = 1; i <= reports::kPieceFields; ++i)
            fields << QStringLiteral("dtms%1").arg(i);
        for (int r = 0; r < rows.rowCount(); ++r) {
            QMap<QString, QString> row;
            for (const QString &f : fields) {
                const int c = rows.columnIndex(f);
                // Fields starting with "d" keep their blanks, because the tests compare the
                // padding of the lists exactly. The others are trimmed, so expected values can be
                // written plainly.
                if (c >= 0)
                    row.insert(f, f.startsWith("d") ? rows.text(r, c) : rows.text(r, c).trimmed());
            }
            p.rows << row;
        }
        out->append(p);
        report::Result ok;
        ok.ok = true;
        return ok;
    };
}

// A small subject with a name for every card ("生1", "生2" ... in card order).
void writeNamed(const QString &dir, const SmallSubject &s)
{
    ratetest::writeSubject(dir, s);
    // Opened again after writeSubject has finished with it, as the fixture itself sets no names.
    auto cj = dbf::Table::open(examdata::dataPath(dir, "cj.dbf"));
    ASSERT_TRUE(cj);
    for (int r = 1; r <= cj->recordCount(); ++r)
        ASSERT_TRUE(cj->setString(r, "xm", QStringLiteral("生%1").arg(r)));
}

// Expected entry: the text padded with blanks to the full entry width. Plain Latin characters
// only.
QString entry(const char *text)
{
    return QString::fromLatin1(QByteArray(text).leftJustified(reports::kEntryWidth, ' '));
}

} // namespace

// Checks the building blocks alone, without a subject: entry, key, cutting into pieces and
// breaking into lines.
TEST(AnswerComparison, EntriesAreSixteenCharactersWithTheKeyInBrackets)
{
    // The question number takes three columns, then come the chosen letters and the key in
    // brackets. The longest case, "100ABCDE(ABCD)", has 3 + 5 + 6 = 14 characters and still fits
    // into 16.
    struct Case {
        int th;
        const char *letters, *key, *text;
    } cases[] = {
        {7, "AB", "A", "7  AB(A)"},
        {7, "A", "AB", "7  A(AB)"},
        {3, ".", "C", "3  .(C)"},
        {12, "", "B", "12 (B)"},
        {100, "ABCDE", "ABCD", "100ABCDE(ABCD)"},
    };
    for (const Case &c : cases) {
        const QByteArray e = reports::comparisonEntry(c.th, c.letters, c.key);
        EXPECT_EQ(e, QByteArray(c.text).leftJustified(16, ' '));
        EXPECT_EQ(e.size(), 16);
    }
    // 'H' is spelled out as AB for multiple choice but stays a plain letter for single choice. A
    // blank key shows as a dot, and '>' stays as it is even with 'M'.
    struct KeyCase {
        char code, sm;
        const char *shown;
    } keys[] = {{'A', 'S', "A"}, {'H', 'M', "AB"}, {'H', 'S', "H"},
                {'.', 'S', "."}, {' ', 'S', "."},  {'>', 'M', ">"}};
    for (const KeyCase &k : keys)
        EXPECT_EQ(reports::comparisonKey(k.code, k.sm), k.shown) << k.code;

    // 16 entries of 16 characters make 256, one entry more than the 240 of a piece. The cut falls
    // after entry 15, so no entry is split.
    QByteArray sixteen;
    for (int q = 1; q <= 16; ++q)
        sixteen += reports::comparisonEntry(q, "B", "A");
    const QList<QByteArray> pieces = reports::comparisonPieces(sixteen);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].size(), 240);
    EXPECT_TRUE(pieces[0].endsWith(reports::comparisonEntry(15, "B", "A")));
    EXPECT_EQ(pieces[1], reports::comparisonEntry(16, "B", "A"));
    EXPECT_TRUE(reports::comparisonPieces({}).isEmpty());
    // 48 characters are three entries. At two per line the third starts a new line after a
    // carriage return, and the blanks at the end of each line are gone.
    EXPECT_EQ(reports::comparisonLines(sixteen.left(48), 2), "1  B(A)         2  B(A)\r3  B(A)");
}

// Follows the same comparison through the print, the work table lscjk and the spreadsheet, which
// have to agree on content and order.
TEST(AnswerComparison, EveryPupilsDifferingAnswersInClassOrderAndTheSpreadsheet)
{
    testsupport::ScratchDir dir;
    // 1: multiple choice, key A; 2: multiple choice, key AB; 3: single choice, key C.
    SmallSubject s;
    s.keyA = {{'A', 'M'}, {'H', 'M'}, {'C', 'S'}};
    s.keyB = {{'B', 'M'}, {'H', 'M'}, {'C', 'S'}};
    s.cards = {{"2", 'A', "AHC"},  // 1001: all right
               {"10", 'A', "HA."}, // 1002: AB(A), A(AB), an unanswered question
               {"2", 'B', "AH>"},  // 1003: paper B against its own key; no letters for ">"
               {"1", 0, {}}};      // 1004: no card, not listed
    writeNamed(dir.path(), s);
    ui::ScriptedPrompter prompter;
    reports::CorrectRateScreen screen(dir.path(), prompter);
    screen.open();
    QList<Printed> printed;
    reports::AnswerLists lists(prompter, capture(&printed));
    const QString xls = dir.file("out.xls");
    // Answers with a real path, so the spreadsheet is written and can be read back below.
    prompter.expectSaveFile("EXCEL", QStringLiteral("个人答题对照表"), "XLS", xls);
    lists.comparison(screen);
    ASSERT_EQ(printed.size(), 1);
    const Printed &p = printed[0];
    EXPECT_EQ(p.layout, QStringLiteral("a4zdldr"));
    // Classes in the text order of the class list: "10" before "2".
    EXPECT_EQ(p.column("kh"), (QStringList{"1002", "1001", "1003"}));
    // A pupil without a mistake is still listed, with an empty field.
    EXPECT_EQ(p.rows[1].value("dtms1"), QString());
    // The card "AH>" against the key of paper B: A for B is wrong, H is right and left out, and
    // ">" yields no letters, so the brackets follow the number directly.
    EXPECT_EQ(p.rows[2].value("dtms1").trimmed(), (entry("1  A(B)") + entry("3  (C)")).trimmed());
    // The card "HA." against the key of paper A: H stands for AB where A is right, A where AB is
    // right, and the unanswered third question keeps its dot.
    const QString mixed = entry("1  AB(A)") + entry("2  A(AB)") + entry("3  .(C)");
    EXPECT_EQ(p.rows[0].value("dtms1").trimmed(), mixed.trimmed());
    // The print shows four entries a line on A4, so no entry is split across lines.
    EXPECT_EQ(p.rows[0].value("dtms"), mixed.trimmed());

    auto lscjk = dbf::Table::open(dir.file("lscjk.dbf"));
    ASSERT_TRUE(lscjk);
    // The memo is stored in GBK and keeps the blanks after the last entry, so it is compared with
    // the full 48 characters and not the trimmed text. Record 1 is the first pupil of the print
    // order.
    EXPECT_EQ(textcodec::fromGbk(lscjk->memo(1, "dtms")), mixed);

    const QJsonArray rows = testsupport::xlrdRows(xls);
    // A heading row, a row explaining the brackets and three pupils; the pupils therefore start at
    // index 2, in the order of the print.
    ASSERT_EQ(rows.size(), 5) << QJsonDocument(rows).toJson().toStdString();
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"考号", "姓名", "班级代码", "客观分", "错题情况1"}));
    EXPECT_EQ(rows[1].toArray(),
              (QJsonArray{"", "", "", "", QStringLiteral("括号内是标准答案，括号外是学生所涂答案")}));
    EXPECT_EQ(rows[3].toArray()[0].toString(), "1001");
    EXPECT_EQ(rows[2].toArray()[0].toString(), "1002");
    EXPECT_EQ(rows[2].toArray()[1].toString(), QStringLiteral("生2"));
    EXPECT_EQ(rows[2].toArray()[2].toString(), "10");
    EXPECT_EQ(rows[2].toArray()[4].toString(), mixed);
}

// 1001 has all 16 questions wrong, 1002 has none wrong and 1003 lies outside the accepted range.
TEST(AnswerComparison, SixteenWrongAnswersStartASecondPieceAndTheRangeIsChecked)
{
    testsupport::ScratchDir dir;
    SmallSubject s;
    for (int q = 0; q < 16; ++q) {
        s.keyA.append({'A', 'S'});
        s.keyB.append({'A', 'S'});
    }
    s.cards = {
        {"1", 'A', QByteArray(16, 'B')}, {"1", 'A', QByteArray(16, 'A')}, {"1", 'A', QByteArray(16, 'C')}};
    writeNamed(dir.path(), s);
    ui::ScriptedPrompter prompter;
    reports::CorrectRateScreen screen(dir.path(), prompter);
    screen.open();
    QList<Printed> printed;
    reports::AnswerLists lists(prompter, capture(&printed));

    // An open end, an open start and a start after the end are each refused. No file prompt is
    // queued for them, since the refusal has to come first.
    for (const auto &[from, to] : {std::pair{"1001", ""}, {"", "1002"}, {"1003", "1001"}}) {
        screen.setExamNumberRange(true, from, to);
        prompter.expectMessage(QStringLiteral("请先输入要打印的学生学号范围"), 64, kInfo);
        lists.comparison(screen);
    }
    EXPECT_TRUE(printed.isEmpty());

    // Both ends belong to the range, so 1001 and 1002 are listed.
    screen.setExamNumberRange(true, "1001", "1002");
    const QString xls = dir.file("sixteen.xls");
    prompter.expectSaveFile("EXCEL", QStringLiteral("个人答题对照表"), "XLS", xls);
    lists.comparison(screen);
    ASSERT_EQ(printed.size(), 1);
    ASSERT_EQ(printed[0].column("kh"), (QStringList{"1001", "1002"}));
    // Questions 1 to 15 fill the first piece exactly; question 16 is expected alone in the second
    // field.
    QString first;
    for (int q = 1; q <= 15; ++q)
        first += entry(QByteArray::number(q).leftJustified(3, ' ').append("B(A)").constData());
    EXPECT_EQ(printed[0].rows[0].value("dtms1"), first.trimmed()); // the table trims trailing blanks
    EXPECT_EQ(printed[0].rows[0].value("dtms2"), QStringLiteral("16 B(A)"));
    EXPECT_TRUE(printed[0].rows[0].value("dtms3").isEmpty());

    const QJsonArray rows = testsupport::xlrdRows(xls);
    // Heading, explanation and two pupils. The heading grows with the longest list: two pieces
    // here need a second column, where the shorter lists of the previous test had one.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toArray(),
              (QJsonArray{"考号", "姓名", "班级代码", "客观分", "错题情况1", "错题情况2"}));
    EXPECT_EQ(rows[2].toArray()[4].toString(), first);
    EXPECT_EQ(rows[2].toArray()[5].toString(), entry("16 B(A)"));
    // A cancelled save writes nothing.
    prompter.expectSaveFile("EXCEL", QStringLiteral("个人答题对照表"), "XLS", QString());
    // Removes the file of the first run, so its absence afterwards says something about the
    // cancelled save.
    QFile::remove(xls);
    lists.comparison(screen);
    EXPECT_FALSE(QFile::exists(xls));
}

// Runs the same five cards with separate and shared keys, so the differences between the lists
// come from the settings alone.
TEST(WrongAnswerPupils, EachQuestionListsWhoMissedTheKeyAgainstTheirOwnPaper)
{
    // In the shared case question 1 is right on 2 of 5 cards and question 2 on 1 of 5, so ordering
    // by error rate puts question 2 first. With separate keys, question 2 of paper B is missing
    // from the list because nobody got it wrong.
    struct Case {
        const char *name;
        int dax;
        bool byClass, byErrorRate;
        QStringList rows; // "TH DA: list"
        const char *bt;
    } cases[] = {
        {"two papers, each against its own key: A's questions then B's",
         0,
         false,
         false,
         {"A卷 1 A: 生2(B)  生3(.)  ", "A卷 2 C: 生2(D)  生3(D)  ", "B卷 1 B: 生4(A)  "},
         "答错学生统计"},
        {"a shared key: every card against paper A's",
         1,
         false,
         false,
         {"1 A: 生2(B)  生3(.)  生5(B)  ", "2 C: 生2(D)  生3(D)  生4(D)  生5(D)  "},
         "答错学生统计"},
        {"by error rate: the lowest correct rate first",
         1,
         false,
         true,
         {"2 C: 生2(D)  生3(D)  生4(D)  生5(D)  ", "1 A: 生2(B)  生3(.)  生5(B)  "},
         "答错学生统计"},
        {"one class", 0, true, false, {"1 A: 生2(B)  生3(.)  ", "2 C: 生2(D)  生3(D)  "}, "1班答错学生统计"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        SmallSubject s;
        s.dax = c.dax;
        s.keyA = {{'A', 'S'}, {'C', 'S'}};
        // With a shared key paper B gets the same key as A; otherwise its own, B and D. The card
        // "AD" of paper B thus misses question 1 under its own key, but question 2 under the
        // shared one.
        s.keyB = {{c.dax ? 'A' : 'B', 'S'}, {c.dax ? 'C' : 'D', 'S'}};
        s.cards = {{"1", 'A', "AC"}, {"1", 'A', "BD"}, {"1", 'A', ".D"}, {"2", 'B', "AD"}, {"2", 'B', "BD"}};
        writeNamed(dir.path(), s);
        ui::ScriptedPrompter prompter;
        reports::CorrectRateScreen screen(dir.path(), prompter);
        screen.open();
        if (c.byClass) {
            // The class is chosen after the filter is switched on. The title then begins with the
            // class, and the rows in this case carry no paper label.
            screen.setByClass(true);
            screen.chooseClass("1");
        }
        screen.setOrderByErrorRate(c.byErrorRate);
        QList<Printed> printed;
        reports::AnswerLists lists(prompter, capture(&printed));
        lists.wrongPupils(screen);
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(printed[0].layout, QStringLiteral("a4ct"));
        EXPECT_EQ(printed[0].values.value("bt").toString(), QString::fromUtf8(c.bt));
        // Puts the paper label in front only when there is one, so a label that should not be
        // there shows up as a difference too.
        QStringList got;
        for (const auto &r : printed[0].rows)
            got << (r.value("jb").isEmpty() ? QString() : r.value("jb") + " ") + r.value("th") + " " + r.value("da") +
                       ": " + r.value("dcs");
        EXPECT_EQ(got, c.rows);
    }
}

// Groups the pupils by the wrong letter they chose, one line per letter.
TEST(WrongAnswersByOption, EachWrongSingleOptionWithThePupilsWhoChoseIt)
{
    // Letters nobody chose get no line: with key C and the answers A, C, E, G, A, H there are
    // lines for A, E, G and H only. A question whose key is a dot produces no row.
    struct Case {
        const char *name;
        int dax;
        QList<KeyRow> key;
        QList<Card> cards;
        QStringList rows;     // "th da|line|line"
        QByteArray bjdm = {}; // "按班打印" with this class
    } cases[] = {
        {"single choice, key C: A, B, D, E and F..O where chosen",
         0,
         {{'C', 'S'}},
         {{"1", 'A', "A"},
          {"1", 'A', "C"},
          {"1", 'A', "E"},
          {"1", 'A', "G"},
          {"1", 'A', "A"},
          {"1", 'A', "H"}},
         {"1 C|答A：生1      生5      |答E：生3      |答G：生4      |答H：生6      "}},
        {"multiple choice lists single letters only; a question without a key is left out",
         0,
         {{'H', 'M'}, {'.', 'S'}},
         {{"1", 'A', "AA"}, {"1", 'A', "HB"}, {"1", 'A', "CC"}},
         {"1 AB|答A：生1      |答C：生3      "}},
        {"a shared key: one row per question of paper A, with both papers' pupils",
         1,
         {{'B', 'S'}},
         {{"1", 'A', "A"}, {"1", 'B', "A"}, {"1", 'B', "B"}, {"1", 'B', "D"}},
         {"1 B|答A：生1      生2      |答D：生4      "}},
        {"two papers apart: each paper's rows with its own cards",
         0,
         {{'B', 'S'}},
         {{"1", 'A', "A"}, {"1", 'B', "A"}, {"1", 'B', "B"}},
         {"A卷 1 B|答A：生1      ", "B卷 1 B|答A：生2      "}},
        {"one class with a shared key: that class's pupils of both papers",
         1,
         {{'B', 'S'}},
         {{"1", 'A', "A"}, {"10", 'B', "A"}, {"1", 'B', "C"}, {"10", 'A', "C"}},
         {"1 B|答A：生1      |答C：生3      "},
         "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        SmallSubject s;
        s.dax = c.dax;
        // Both papers get the same key, so the cases differ by dax, the cards and the class alone.
        s.keyA = c.key;
        s.keyB = c.key;
        s.cards = c.cards;
        writeNamed(dir.path(), s);
        ui::ScriptedPrompter prompter;
        reports::CorrectRateScreen screen(dir.path(), prompter);
        screen.open();
        // In the class case, cards 1 and 3 belong to class 1 and are listed although they are of
        // different papers; the two cards of class 10 drop out.
        if (!c.bjdm.isEmpty()) {
            screen.setByClass(true);
            screen.chooseClass(c.bjdm);
        }
        QList<Printed> printed;
        reports::AnswerLists lists(prompter, capture(&printed));
        lists.wrongByOption(screen);
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(printed[0].layout, QStringLiteral("a4ct"));
        // The class code is held in GBK and has to be decoded before it is joined to the title.
        EXPECT_EQ(printed[0].values.value("bt").toString(),
                  (c.bjdm.isEmpty() ? QString() : textcodec::fromGbk(c.bjdm) + QStringLiteral("班")) +
                      QStringLiteral("答错学生分类统计"));
        QStringList got;
        // The carriage returns between the option lines become bars, so that each expected row
        // fits into one string.
        for (const auto &r : printed[0].rows)
            got << (r.value("jb").isEmpty() ? QString() : r.value("jb") + " ") + r.value("th") + " " + r.value("da") +
                       "|" + r.value("dcs").split('\r').join('|');
        EXPECT_EQ(got, c.rows);
    }
}

// Each stage removes the cause of the previous refusal and sets up the next, so the expected
// messages also fix the order of the checks: paper, then class, then the data files.
TEST(AnswerLists, RefusalsComeBeforeAnyPrint)
{
    testsupport::ScratchDir dir;
    SmallSubject s;
    s.keyA = {{'A', 'S'}};
    s.keyB = {{'A', 'S'}};
    s.cards = {{"1", 'A', "B"}};
    writeNamed(dir.path(), s);
    ui::ScriptedPrompter prompter;
    reports::CorrectRateScreen screen(dir.path(), prompter);
    screen.open();
    QList<Printed> printed;
    reports::AnswerLists lists(prompter, capture(&printed));

    screen.paper().setPosition(0);
    for (auto action : {&reports::AnswerLists::comparison, &reports::AnswerLists::wrongPupils,
                        &reports::AnswerLists::wrongByOption}) {
        prompter.expectMessage(QStringLiteral("请先选择打印纸"), 64, kInfo);
        (lists.*action)(screen, nullptr);
    }
    // A paper is chosen again, and the class filter is on with no class picked.
    screen.paper().setPosition(1);
    screen.setByClass(true);
    for (auto action : {&reports::AnswerLists::comparison, &reports::AnswerLists::wrongPupils,
                        &reports::AnswerLists::wrongByOption}) {
        prompter.expectMessage(QStringLiteral("请您选择您要统计的班级。"), 48, kInfo);
        (lists.*action)(screen, nullptr);
    }
    screen.setByClass(false);
    // Deleted after the screen was opened, so the key has to be looked for when the action runs.
    // The assertion makes sure the file is really gone.
    ASSERT_TRUE(QFile::remove(examdata::dataPath(dir.path(), "da.dbf")));
    for (auto action : {&reports::AnswerLists::comparison, &reports::AnswerLists::wrongPupils,
                        &reports::AnswerLists::wrongByOption}) {
        prompter.expectMessage(QStringLiteral("请您先输入标准答案。"), 48, kInfo);
        (lists.*action)(screen, nullptr);
    }
    // Now both files are missing and the message names the scores, so that check has to come
    // before the one for the key.
    ASSERT_TRUE(QFile::remove(examdata::dataPath(dir.path(), "cj.dbf")));
    prompter.expectMessage(QStringLiteral("该科目成绩不存在,请您先阅卷后再做正答率统计。"), 48, kInfo);
    lists.wrongByOption(screen, nullptr);
    EXPECT_TRUE(printed.isEmpty());
}

// Clicks the real buttons, to show that answerListActions connects each name to its own list and
// in working order.
TEST(AnswerLists, TheCorrectRateDialogsThreeButtonsRunThem)
{
    testsupport::ScratchDir dir;
    SmallSubject s;
    s.keyA = {{'A', 'S'}};
    s.keyB = {{'A', 'S'}};
    s.cards = {{"1", 'A', "B"}, {"1", 'A', "A"}};
    writeNamed(dir.path(), s);
    ui::ScriptedPrompter prompter;
    QList<Printed> printed;
    // Declared before the dialog, whose actions refer to it, so that it is destroyed after it.
    reports::AnswerLists lists(prompter, capture(&printed));
    reports::CorrectRateDialog dialog(dir.path(), prompter, reports::answerListActions(lists));
    // One prompt is enough for the three clicks, as only the comparison asks for a file name.
    prompter.expectSaveFile("EXCEL", QStringLiteral("个人答题对照表"), "XLS", QString());
    for (const char *button : {"Command_drdz", "Command_dcxs", "Command_dcfx"}) {
        ASSERT_TRUE(dialog.button(button)->isEnabled()) << button;
        dialog.button(button)->click();
    }
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed[0].layout, QStringLiteral("a4zdldr"));
    EXPECT_EQ(printed[1].layout, QStringLiteral("a4ct"));
    EXPECT_EQ(printed[2].layout, QStringLiteral("a4ct"));
    // Of the two pupils only the first missed the key A. value(0) gives an empty row when nothing
    // was printed, so the test then fails instead of reading past the end.
    EXPECT_EQ(printed[1].rows.value(0).value("dcs"), QStringLiteral("生1(B)  "));
}
