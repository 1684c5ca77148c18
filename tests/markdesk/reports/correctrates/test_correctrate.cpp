// Correct-answer rates: the answer groups, the rates, the answer kind, the whole-year print's
// cases and a random deck counted again the plain way.
#include "oracles.h"
#include "ratefixture.h"
#include "reports/correctrates/correctrate.h"
#include "reports/correctrates/correctratescreen.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QMap>
#include <QRandomGenerator>
#include <map>
#include <string>

using namespace reports;
using ratetest::Card;
using ratetest::KeyRow;
using ratetest::LayoutRun;
using ratetest::SmallSubject;

namespace {

// The tests drive the correct-rate code on two levels. The first three call its functions directly
// with codes, counts and key rows; the others write a small subject folder, open a
// CorrectRateScreen on it and call its count or a print. A scripted prompter stands in for the
// dialogs and a recording runner for the layout printing, so what is asserted is the prompts, the
// rows handed to each layout, the DBF tables and the XLS exports. Expectations are queued before
// the call that triggers them. The two plain helpers recompute letters and rates without the
// tested functions, so the random deck has a second opinion.
const QString kInfo = QStringLiteral("提示信息");

// The letters of a code written out from the table of the answer codes, on its own.
std::string lettersPlain(char code, char sm)
{
    // Each pair holds the letters for a single-choice row first and for a multiple-choice row
    // second. They differ only for F to O: H is option H on a single-choice row but the set AB on
    // a multiple-choice one. From P on, both halves name the same set.
    static const std::map<char, std::pair<std::string, std::string>> table = {
        {'A', {"A", "A"}},       {'B', {"B", "B"}},       {'C', {"C", "C"}},         {'D', {"D", "D"}},
        {'E', {"E", "E"}},       {'F', {"F", "BC"}},      {'G', {"G", "ABC"}},       {'H', {"H", "AB"}},
        {'I', {"I", "AD"}},      {'J', {"J", "BD"}},      {'K', {"K", "ABD"}},       {'L', {"L", "CD"}},
        {'M', {"M", "ACD"}},     {'N', {"N", "BCD"}},     {'O', {"O", "ABCD"}},      {'P', {"AC", "AC"}},
        {'Q', {"AE", "AE"}},     {'R', {"BE", "BE"}},     {'S', {"ABE", "ABE"}},     {'T', {"CE", "CE"}},
        {'U', {"ACE", "ACE"}},   {'V', {"BCE", "BCE"}},   {'W', {"ABCE", "ABCE"}},   {'X', {"DE", "DE"}},
        {'Y', {"ADE", "ADE"}},   {'Z', {"BDE", "BDE"}},   {'\\', {"CDE", "CDE"}},    {'[', {"ABDE", "ABDE"}},
        {']', {"ACDE", "ACDE"}}, {'^', {"BCDE", "BCDE"}}, {'_', {"ABCDE", "ABCDE"}},
    };
    const auto it = table.find(code);
    // A code outside the table, such as '.', '>' or a blank, gives an empty string, which the
    // random deck test takes as "counted in no group".
    if (it == table.end())
        return {};
    // Only 'M' selects the multiple-choice letters; any other sm value reads as single choice.
    return sm == 'M' ? it->second.second : it->second.first;
}

// count/n x 100 at one decimal, halves upward, by long division.
QByteArray ratePlain(int count, int n)
{
    // Works in tenths of a percent and stays in integers until the rounding is settled, so a half
    // can't be lost to binary fractions. For 1 of 16: 1000 / 16 is 62 with rest 8, twice 8 reaches
    // 16, so 63 tenths print as "  6.3". n must not be zero.
    const int whole = count * 1000 / n, rest = count * 1000 % n;
    const int tenths = whole + (2 * rest >= n ? 1 : 0);
    return QByteArray(QString::asprintf("%5.1f", tenths / 10.0).toLatin1());
}

} // namespace

TEST(CorrectRate, CodesFallIntoTheGroupsOfTheirLetters)
{
    // The positions are pinned because the export tests compute column numbers from them: the
    // single letters A to O fill 0 to 14, the sets without E start at 15, and the sets with E run
    // from 26 to ABCDE at 40.
    ASSERT_EQ(answerGroups().size(), 41);
    EXPECT_EQ(answerGroups()[15], "AB");
    EXPECT_EQ(answerGroups()[26], "AE");
    EXPECT_EQ(answerGroups().last(), "ABCDE");
    struct Case {
        char code, sm;
        const char *group; // "" counted nowhere
        const char *key;   // as the key letters of the statistics
    };
    // The same code is tried with both sm values where its meaning depends on them (H, F, O). The
    // '.' row shows that a key can have text and still belong to no group, while '>' and a blank
    // have neither.
    const Case cases[] = {
        {'A', 'S', "A", "A"},      {'E', 'M', "E", "E"},         {'H', 'S', "H", "H"},
        {'H', 'M', "AB", "AB"},    {'F', 'S', "F", "F"},         {'F', 'M', "BC", "BC"},
        {'O', 'S', "O", "O"},      {'O', 'M', "ABCD", "ABCD"},   {'P', 'S', "AC", "AC"},
        {'\\', 'S', "CDE", "CDE"}, {'_', 'M', "ABCDE", "ABCDE"}, {'.', 'S', "", "."},
        {'>', 'M', "", ""},        {' ', 'S', "", ""},           {'a', 'S', "", ""},
        {'`', 'M', "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.code) + c.sm);
        // A negative index means the code has no group; it must be tested before indexing the
        // list, and it is mapped to an empty name here so that one comparison covers both
        // outcomes.
        const int g = answerGroupOf(c.code, c.sm);
        EXPECT_EQ(g < 0 ? QByteArray() : answerGroups()[g], QByteArray(c.group));
        EXPECT_EQ(keyLetters(c.code, c.sm), QByteArray(c.key));
    }
}

TEST(CorrectRate, RatesHaveFiveCharactersAndRoundHalvesUpward)
{
    // 1/16 is exactly 6.25 and must become 6.3, which rounding halves to even would turn into 6.2.
    // 1/2000 is exactly 0.05 and goes up to 0.1, while 1/2001 lies just under the half and stays
    // 0.0. The padding to five characters is part of the expected text.
    const std::pair<std::pair<int, int>, const char *> cases[] = {
        {{2, 3}, " 66.7"}, {{1, 3}, " 33.3"},  {{3, 3}, "100.0"},    {{0, 7}, "  0.0"},
        {{1, 8}, " 12.5"}, {{1, 16}, "  6.3"}, {{1, 2000}, "  0.1"}, {{1, 2001}, "  0.0"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(correctRateText(in.first, in.second), QByteArray(out)) << in.first << "/" << in.second;
    // Without a divisor the result is empty, not "  0.0", so "no cards" stays distinct from
    // "nobody was right".
    EXPECT_TRUE(correctRateText(0, 0).isEmpty());
}

TEST(CorrectRate, AnswerKindPicksTheLayoutFamilies)
{
    struct Case {
        QList<KeyQuestion> key;
        char bbbz;
        bool e;
        QStringList families;
    };
    // With the E flag the follow-up family zdlbbdx1 comes second, after the main one; the order
    // matters because the layouts run in list order.
    const QStringList dx = {"zdlbbdx"}, dxE = {"zdlbbdx", "zdlbbdx1"}, tj = {"zdltjbb1"},
                      tjE = {"zdltjbb1", "zdlbbdx1"};
    // With a keyed multiple-choice row the kind is 1, or 4 once a single-choice key is one of the
    // options past E, such as G. Without such a row it is 2 or 3 by the same distinction. A set
    // with E raises the flag only for kinds 1 and 4, and then a single-choice row can raise it
    // too.
    const Case cases[] = {
        {{{1, 'A', 'S'}, {2, 'H', 'M'}}, '1', false, dx},
        {{{1, 'A', 'S'}, {2, 'Q', 'M'}}, '1', true, dxE},
        {{{1, '_', 'S'}, {2, 'H', 'M'}}, '1', true, dxE}, // a set with E in a single-choice row
        {{{1, 'G', 'S'}, {2, 'H', 'M'}}, '4', false, tj},
        {{{1, 'G', 'S'}, {2, '^', 'M'}}, '4', true, tjE},
        {{{1, 'A', 'S'}, {2, 'E', 'S'}}, '2', false, {"zdlbbdx2"}},
        {{{1, 'A', 'S'}, {2, 'Q', 'S'}}, '2', false, {"zdlbbdx2"}}, // no E flag without multiple choice
        {{{1, 'K', 'S'}, {2, 'B', 'S'}}, '3', false, {"zdlbb71"}},
        {{{1, 'K', 'S'}, {2, '.', 'M'}, {3, ' ', 'M'}}, '3', false, {"zdlbb71"}}, // M rows without a key
    };
    for (const Case &c : cases) {
        const AnswerKind kind = answerKind(c.key);
        SCOPED_TRACE(c.bbbz);
        EXPECT_EQ(kind.bbbz, c.bbbz);
        EXPECT_EQ(kind.eCombination, c.e);
        EXPECT_EQ(kind.families(), c.families);
    }
    // A layout name is prefix, paper code and family joined together: "y" + "a4" + "zdlbbdx". The
    // prefix may be empty, as the second check shows.
    EXPECT_EQ(rateLayouts("y", "a4", answerKind({{1, 'A', 'S'}, {2, 'Q', 'M'}})),
              (QStringList{"ya4zdlbbdx", "ya4zdlbbdx1"}));
    EXPECT_EQ(rateLayouts("", "lx", answerKind({{1, 'G', 'S'}, {2, 'H', 'M'}})), (QStringList{"lxzdltjbb1"}));
}

// The whole-year print over small subjects: which passes run, with which rows, and the messages.
TEST(CorrectRate, WholeYearPrintCases)
{
    const QList<KeyRow> abc = {{'A', 'S'}, {'B', 'S'}, {'C', 'S'}};
    const QList<KeyRow> bca = {{'B', 'S'}, {'C', 'S'}, {'A', 'S'}};
    // One row describes a whole print: the subject to write, the sort option, then what is
    // expected. Layouts and passes run in parallel, one entry per layout run, so a paper printed
    // on two layouts appears twice with the same rows.
    struct Case {
        const char *name;
        SmallSubject subject;
        bool byErrorRate = false;
        QStringList layouts;
        QList<QStringList> passes; // rows "TH:ZDL" per layout run
        int exports = 1;
        QString refusal = {};
    };
    const QString b5 = QStringLiteral("约张太小，无法打印，请选择其他纸型。");
    // A worked case is the one with qd 1. On question 1 both paper A cards chose A and the paper B
    // card chose B, so 2 of 3 cards are right and the row reads 66.7. The divisor is the cards of
    // both papers, not an average of two rates.
    const Case cases[] = {
        {"two papers, qd 0: paper A then paper B",
         {abc, bca, 0, {{"1", 'A', "ABC"}, {"1", 'A', "ABD"}, {"2", 'B', "BCA"}}},
         false,
         {"ya4zdlbbdx2", "ya4zdlbbdx2"},
         {{"1:100.0", "2:100.0", "3: 50.0"}, {"1:100.0", "2:100.0", "3:100.0"}},
         2},
        {"two papers, qd 1: one pass, (A correct + B correct) / (RSA + RSB)",
         {abc, abc, 1, {{"1", 'A', "ABC"}, {"1", 'A', "A.D"}, {"2", 'B', "BBC"}}},
         false,
         {"ya4zdlbbdx2"},
         {{"1: 66.7", "2: 66.7", "3: 66.7"}}},
        {"only paper B: its questions 1 to 3",
         {abc, bca, 0, {{"1", 'B', "BCA"}, {"1", 'B', "BCB"}}},
         false,
         {"ya4zdlbbdx2"},
         {{"1:100.0", "2:100.0", "3: 50.0"}}},
        {"a key '.' is left out, a key nobody chose shows 0.0",
         {{{'A', 'S'}, {'.', 'S'}, {'C', 'S'}}, abc, 0, {{"1", 'A', "AAB"}, {"1", 'A', "ABB"}}},
         false,
         {"ya4zdlbbdx2"},
         {{"1:100.0", "3:  0.0"}}},
        {"no mark, an error mark and a blank count in the divisor only",
         {abc, abc, 0, {{"1", 'A', "AB."}, {"1", 'A', "A>C"}, {"1", 'A', "A C"}}},
         false,
         {"ya4zdlbbdx2"},
         {{"1:100.0", "2: 33.3", "3: 66.7"}}},
        {"by error rate: lowest correct rate first, ties in question order",
         {abc, abc, 0, {{"1", 'A', "ABD"}, {"1", 'A', "ACD"}, {"1", 'A', "DBC"}}},
         true,
         {"ya4zdlbbdx2"},
         {{"3: 33.3", "1: 66.7", "2: 66.7"}}},
        {"H on a single-choice question is option H, on a multiple-choice one AB",
         {{{'H', 'S'}, {'H', 'M'}}, {{'H', 'S'}, {'H', 'M'}}, 0, {{"1", 'A', "HH"}, {"1", 'A', "HA"}}},
         false,
         {"ya4zdltjbb1"},
         {{"1:100.0", "2: 50.0"}}},
        {"B5 with BBBZ 4: the export is offered, the print refused",
         {{{'H', 'S'}, {'H', 'M'}}, {{'H', 'S'}, {'H', 'M'}}, 0, {{"1", 'A', "HH"}}, 1},
         false,
         {},
         {},
         1,
         b5},
        {"E combinations: the follow-up layout runs after the first",
         {{{'A', 'S'}, {'Q', 'M'}}, {{'A', 'S'}, {'Q', 'M'}}, 0, {{"1", 'A', "AQ"}, {"1", 'B', "BQ"}}},
         false,
         {"ya4zdlbbdx", "ya4zdlbbdx1", "ya4zdlbbdx", "ya4zdlbbdx1"},
         {{"1:100.0", "2:100.0"}, {"1:100.0", "2:100.0"}, {"1:  0.0", "2:100.0"}, {"1:  0.0", "2:100.0"}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        ratetest::writeSubject(dir.path(), c.subject);
        ui::ScriptedPrompter prompter;
        CorrectRateScreen screen(dir.path(), prompter);
        QList<LayoutRun> runs;
        // The runner is replaced before any print, so layouts are recorded in runs instead of
        // being printed.
        screen.setRunner(ratetest::recorder(&runs));
        screen.open();
        screen.setOrderByErrorRate(c.byErrorRate);
        // Papers apart: one workbook each, named apart.
        for (int i = 0; i < c.exports; ++i)
            prompter.expectSaveFile("EXCEL",
                                    c.exports == 1 ? "正答率统计表" : i == 0 ? "正答率统计表A卷" : "正答率统计表B卷",
                                    "XLS", {});
        // Queued after the export expectations because the export is offered first; a paper that
        // is too small stops the layouts but not the export.
        if (!c.refusal.isEmpty())
            prompter.expectMessage(c.refusal, 64, kInfo);
        screen.printYear();
        QStringList layouts;
        QList<QStringList> passes;
        for (const LayoutRun &r : runs) {
            layouts << r.layout;
            passes << r.rows;
            // The title and the qd flag travel to the layout as named values next to the rows, so
            // they are checked for each run.
            EXPECT_EQ(r.values.value("njbj").toString(), QStringLiteral("正答率统计表"));
            EXPECT_EQ(r.values.value("qd").toInt(), c.subject.dax);
        }
        EXPECT_EQ(layouts, c.layouts);
        EXPECT_EQ(passes, c.passes);
        EXPECT_TRUE(prompter.done());
    }
}

TEST(CorrectRate, MergedPapersSumTheirCountsOverBothDivisors)
{
    testsupport::ScratchDir dir;
    const QList<KeyRow> key = {{'A', 'S'}, {'H', 'M'}};
    // Question 2 of paper B has no key: that question stays paper A's own.
    ratetest::writeSubject(dir.path(),
                           {key,
                            {{'A', 'S'}, {'.', 'M'}},
                            1,
                            {{"1", 'A', "AH"}, {"1", 'A', "BA"}, {"1", 'B', "AH"}, {"1", 'B', "C_"}}});
    ui::ScriptedPrompter prompter;
    CorrectRateScreen screen(dir.path(), prompter);
    QList<LayoutRun> runs;
    screen.setRunner(ratetest::recorder(&runs));
    screen.open();
    prompter.expectSaveFile("EXCEL", "正答率统计表", "XLS", {});
    screen.printYear();
    ASSERT_EQ(runs.size(), 1);
    // Question 1 was answered A, B, A, C over the two papers, so 2 of 4 cards are right. Question
    // 2 is not merged: paper A's answers are AB and A, so 1 of 2 is right, which also gives 50.0
    // but by another divisor.
    EXPECT_EQ(runs[0].rows, (QStringList{"1: 50.0", "2: 50.0"}));
    // A count stands under the group's letters and its rate under D, the letters, L: "A" with
    // "DAL", "AB" with "DABL". "DA" is the key of the question, not a count or a rate.
    const QMap<QString, QString> q1 = runs[0].cells[0], q2 = runs[0].cells[1];
    EXPECT_EQ(q1.value("A"), "2");
    EXPECT_EQ(q1.value("DAL"), " 50.0");
    EXPECT_EQ(q1.value("B"), "1");
    EXPECT_EQ(q1.value("DBL"), " 25.0");
    EXPECT_EQ(q1.value("C"), "1");
    EXPECT_EQ(q2.value("DA"), "AB");
    EXPECT_EQ(q2.value("AB"), "1"); // paper A's counts over RSA alone
    EXPECT_EQ(q2.value("DABL"), " 50.0");
    // Paper B's '_' on question 2 would be ABCDE. Its absence proves that the cards of a paper
    // without a key for the question are not mixed into the other paper's row.
    EXPECT_FALSE(q2.contains("ABCDE"));

    // The statistics table holds the rows that stayed.
    auto zdltj = dbf::Table::open(dir.file("ZDLTJ.dbf"));
    ASSERT_TRUE(zdltj);
    ASSERT_EQ(zdltj->recordCount(), 2);
    EXPECT_EQ(zdltj->text(1, "ZDL"), " 50.0");
    EXPECT_EQ(zdltj->text(1, "A"), "2");
    // Nobody chose D on question 1, and a zero count is stored as an empty field rather than as 0.
    EXPECT_EQ(zdltj->text(1, "D"), "");
    EXPECT_TRUE(zdltj->hasField("dcs"));
}

TEST(CorrectRate, RefusalsOfTheWholeYearPrint)
{
    const QList<KeyRow> abc = {{'A', 'S'}, {'B', 'S'}, {'C', 'S'}};
    struct Case {
        const char *name;
        std::function<void(const QString &)> spoil;
        bool byClass;
        QString message;
    };
    // The texts for a missing cj and for cards without a label are the other way round in the
    // by-class prints. Compare the table in RefusalsOfTheByClassPrints before sharing the wording
    // between the two.
    const Case cases[] = {
        {"no class chosen", [](const QString &) {}, true, "请您选择您要统计的班级。"},
        {"no cj", [](const QString &d) { QFile::remove(examdata::dataPath(d, "cj.dbf")); }, false,
         "该科目成绩不存在,请您先阅卷后再做正答率统计。"},
        {"no da", [](const QString &d) { QFile::remove(examdata::dataPath(d, "da.dbf")); }, false,
         "请您先输入标准答案。"},
        {"no card with a paper label",
         [](const QString &d) {
             auto cj = dbf::Table::open(examdata::dataPath(d, "cj.dbf"));
             // Overwrites the first card with blanks where the paper label stands. The second card
             // of the subject has no label from the start, so no card is left to count for either
             // paper.
             cj->setText(1, "da", "    ABC");
         },
         false, "成绩不存在,请您先阅卷后再做正答率统计。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        ratetest::writeSubject(dir.path(), {abc, abc, 0, {{"1", 'A', "ABC"}, {"2", 0, {}}}});
        ui::ScriptedPrompter prompter;
        CorrectRateScreen screen(dir.path(), prompter);
        QList<LayoutRun> runs;
        screen.setRunner(ratetest::recorder(&runs));
        screen.open();
        // The folder is spoiled after open(), which proves that printYear checks the files itself
        // and doesn't rely on what opening found.
        c.spoil(dir.path());
        screen.setByClass(c.byClass);
        prompter.expectMessage(c.message, 48, kInfo);
        screen.printYear();
        EXPECT_TRUE(runs.isEmpty());
    }
}

TEST(CorrectRate, OpeningReadsTheParametersAndTheClasses)
{
    const QList<KeyRow> abc = {{'A', 'S'}, {'B', 'S'}, {'C', 'S'}};
    {
        testsupport::ScratchDir dir;
        ratetest::writeSubject(dir.path(),
                               {abc, abc, 1, {{"2 ", 'A', "ABC"}, {"10", 'A', "ABC"}, {"2", 'B', "A"}}, 4});
        ui::ScriptedPrompter prompter;
        CorrectRateScreen screen(dir.path(), prompter);
        screen.open();
        // "2 " and "2" are one class once the blank is trimmed, and the order is that of text, not
        // of numbers: "10" comes before "2".
        EXPECT_EQ(screen.classes(), (QList<QByteArray>{"10", "2"}));
        EXPECT_TRUE(screen.qd());
        EXPECT_TRUE(screen.printsEnabled());
        EXPECT_EQ(screen.paper().position(), 4);
        EXPECT_EQ(screen.title(), "正答率统计表");
        screen.setByClass(true);
        screen.chooseClass("10");
        // The chosen class goes in front of the title, and switching by-class off again drops it.
        EXPECT_EQ(screen.title(), "10班正答率统计表");
        screen.setByClass(false);
        EXPECT_EQ(screen.title(), "正答率统计表");
        screen.paper().setPosition(3);
        EXPECT_TRUE(screen.exit());
        // The paper position is written back to the subject folder on exit; 4 was read at opening,
        // 3 must be found afterwards.
        EXPECT_EQ(examdata::readPaperPosition(dir.path()), 3);
    }
    struct Case {
        const char *name;
        std::function<void(const QString &)> spoil;
        QStringList messages;
        bool printsEnabled;
    };
    // Only the missing cj disables the prints. An empty cj or missing parameters give a message
    // but leave them enabled, so the prints need refusals of their own.
    const Case cases[] = {
        {"no csk",
         [](const QString &d) { QFile::remove(examdata::dataPath(d, "csk.dbf")); },
         {"请先做参数设置"},
         true},
        {"csk without a row",
         [](const QString &d) { dbf::Table::open(examdata::dataPath(d, "csk.dbf"))->zap(); },
         {"请先做阅卷参数设置"},
         true},
        {"no cj",
         [](const QString &d) { QFile::remove(examdata::dataPath(d, "cj.dbf")); },
         {"该成绩库不存在"},
         false},
        {"cj without rows",
         [](const QString &d) { dbf::Table::open(examdata::dataPath(d, "cj.dbf"))->zap(); },
         {"成绩库中无数据"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        ratetest::writeSubject(dir.path(), {abc, abc, 0, {{"1", 'A', "ABC"}}});
        // Here the damage comes before the screen opens, since opening itself is under test.
        c.spoil(dir.path());
        ui::ScriptedPrompter prompter;
        for (const QString &m : c.messages)
            prompter.expectMessage(m, 64, kInfo);
        CorrectRateScreen screen(dir.path(), prompter);
        screen.open();
        // Holds for the two csk cases as well, although cj still contains class 1 there: no
        // classes are listed when the parameters can't be read.
        EXPECT_TRUE(screen.classes().isEmpty());
        EXPECT_EQ(screen.printsEnabled(), c.printsEnabled);
        EXPECT_EQ(screen.title(), "正答率统计表");
    }
}

// 2,000 random cards over every kind of code, counted again from the table of the answer codes.
TEST(CorrectRate, RandomDeckMatchesAPlainCount)
{
    // The fixed seed makes the deck the same on each run, so a failure can be repeated. Adding,
    // removing or reordering draws changes everything drawn after them.
    QRandomGenerator rnd(19);
    const int n = 25;
    // 31 answer codes followed by four marks that count nowhere. Answers are drawn from all 35
    // characters, keys only from the first 31.
    const QByteArray codes = QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_") + ".>. ";
    QList<KeyRow> keyA, keyB;
    for (int q = 0; q < n; ++q) {
        for (QList<KeyRow> *key : {&keyA, &keyB}) {
            const char sm = rnd.bounded(2) ? 'M' : 'S';
            // Question 4 gets the key '.' on both papers, so the deck always contains a question
            // without a key, in the merged and in the separate count.
            key->append({q == 3 ? '.' : codes[int(rnd.bounded(31))], sm});
        }
    }
    for (int dax : {0, 1}) {
        SCOPED_TRACE(dax);
        SmallSubject s{keyA, keyB, dax, {}};
        for (int i = 0; i < 2000; ++i) {
            const int kind = int(rnd.bounded(20));
            // Of 20 equally likely values, 0 leaves the card without a label, 1 to 12 make it
            // paper A and 13 to 19 paper B. The uneven split makes a mix-up of the two divisors
            // show.
            const char paper = kind == 0 ? 0 : kind < 13 ? 'A' : 'B';
            QByteArray answers;
            for (int q = 0; q < n - (i % 50 == 0 ? 5 : 0); ++q) // a few short answer strings
                answers += codes[int(rnd.bounded(codes.size()))];
            s.cards.append({QByteArray::number(1 + i % 7), paper, answers});
        }
        testsupport::ScratchDir dir;
        ratetest::writeSubject(dir.path(), s);

        // The plain count: per paper and question, a map from letters to cards.
        std::map<std::string, int> plain[2][n];
        int cards[2] = {0, 0};
        for (const Card &c : s.cards) {
            if (!c.paper)
                continue;
            const int p = c.paper == 'A' ? 0 : 1;
            // A labelled card enters the divisor before its answers are looked at, so blanks,
            // error marks and the questions beyond a short answer string still lower the rates.
            ++cards[p];
            for (int q = 0; q < c.codes.size(); ++q) {
                // The letters depend on the S or M of the card's own paper: with different rows,
                // the same H may count as H on paper A and as AB on paper B.
                const std::string letters = lettersPlain(c.codes[q], (p ? keyB : keyA)[q].sm);
                if (!letters.empty())
                    ++plain[p][q][letters];
            }
        }

        ui::ScriptedPrompter prompter;
        CorrectRateScreen screen(dir.path(), prompter);
        screen.open();
        const auto y = screen.buildStatistics();
        ASSERT_TRUE(y);
        EXPECT_EQ(y->stats.rsa, cards[0]);
        EXPECT_EQ(y->stats.rsb, cards[1]);
        // With dax the result has one row per question, otherwise one per question and paper. Rows
        // with the key '.' are still present at this stage; the print leaves them out.
        ASSERT_EQ(y->stats.rows.size(), dax ? n : 2 * n);
        for (const RateRow &row : y->stats.rows) {
            const int q = row.th - 1, p = row.paperA ? 0 : 1;
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(p).arg(row.th).toStdString());
            const KeyRow &k = (p ? keyB : keyA)[q];
            // A question is merged only if paper B has a key for it. For question 4 this is false
            // even with dax, so its row keeps paper A's counts and paper A's divisor.
            const bool merged = dax && lettersPlain(keyB[q].code, keyB[q].sm) != "" && keyB[q].code != '.';
            const int divisor = merged ? cards[0] + cards[1] : cards[p];
            // '.' needs its own branch because lettersPlain returns nothing for it, while the row
            // shows it as the key.
            const std::string keyText = k.code == '.' ? "." : lettersPlain(k.code, k.sm);
            const bool rated = merged || keyText != "."; // a row without a key gets no rates
            for (int g = 0; g < kAnswerGroups; ++g) {
                const std::string name = answerGroups()[g].toStdString();
                int count = plain[p][q].count(name) ? plain[p][q].at(name) : 0;
                if (merged)
                    count += plain[1][q].count(name) ? plain[1][q].at(name) : 0;
                EXPECT_EQ(row.counts[g], count) << name;
                // A group nobody chose has an empty rate, not "  0.0". A row without a key keeps
                // its counts but shows no rates for them.
                EXPECT_EQ(row.rates[g], count && rated ? ratePlain(count, divisor) : QByteArray()) << name;
            }
            EXPECT_EQ(row.da.toStdString(), keyText);
            if (keyText.empty() || keyText == ".") {
                if (!merged) {
                    EXPECT_TRUE(row.zdl.isEmpty());
                }
                continue;
            }
            int correct = plain[p][q].count(keyText) ? plain[p][q].at(keyText) : 0;
            if (merged) {
                // Each paper is judged by its own key, and the two may differ. The correct count
                // of a merged row is therefore a sum of two groups in general, and can't be read
                // from the row's count for paper A's key.
                const std::string keyB2 = lettersPlain(keyB[q].code, keyB[q].sm);
                correct += plain[1][q].count(keyB2) ? plain[1][q].at(keyB2) : 0;
            }
            // Unlike the group rates, the correct rate of a keyed question is filled in even at
            // zero: ratePlain(0, divisor) is "  0.0".
            EXPECT_EQ(row.zdl, ratePlain(correct, divisor));
        }
    }
}

// The by-class prints: classes ascending, each class's export, one run over all classes.
TEST(CorrectRate, ByClassPrintsRunEveryClassAndExportEach)
{
    const QList<KeyRow> abc = {{'A', 'S'}, {'B', 'S'}, {'C', 'S'}};
    // A class code longer than eight characters keeps its rows and its export.
    const SmallSubject subject{
        abc,
        abc,
        0,
        {{"2", 'A', "ABC"}, {"ABCDEFGHIJ", 'A', "AAA"}, {"1", 'A', "ABD"}, {"2", 'B', "ABC"}, {"3", 0, {}}}};
    testsupport::ScratchDir dir;
    ratetest::writeSubject(dir.path(), subject);
    ui::ScriptedPrompter prompter;
    CorrectRateScreen screen(dir.path(), prompter);
    QList<LayoutRun> runs;
    screen.setRunner(ratetest::recorder(&runs));
    screen.open();
    // Class 3 has one card, without a label. It gets a message and no rows or export, and the
    // other classes go on.
    prompter.expectMessage("该科目成绩不存在,请您先阅卷后再做正答率统计。", 48, kInfo); // class 3: no card
    prompter.expectSaveFile("EXCEL", "正答率统计表1班", "XLS", dir.file("class1.xls"));
    prompter.expectSaveFile("EXCEL", "正答率统计表2班", "XLS", {});
    prompter.expectSaveFile("EXCEL", "正答率统计表ABCDEFGHIJ班", "XLS", dir.file("long.xls"));
    screen.printByClass(false);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].layout, "sa4zdlbbdx2");
    EXPECT_FALSE(runs[0].preview);
    // Within a class paper A's questions come before paper B's, which is why class 2 shows 1 to 3
    // twice. Class 1 answered ABD, so its question 3 is at 0.0.
    EXPECT_EQ(runs[0].rows, (QStringList{"1/1:100.0", "1/2:100.0", "1/3:  0.0", "2/1:100.0", "2/2:100.0",
                                         "2/3:100.0", "2/1:100.0", "2/2:100.0", "2/3:100.0",
                                         "ABCDEFGHIJ/1:100.0", "ABCDEFGHIJ/2:  0.0", "ABCDEFGHIJ/3:  0.0"}));
    auto zdltj1 = dbf::Table::open(dir.file("ZDLTJ1.dbf"));
    ASSERT_TRUE(zdltj1);
    // Four sets of three questions: class 1, class 2 on paper A, class 2 on paper B, and the long
    // class code. Records are numbered from 1, so 12 is the last.
    EXPECT_EQ(zdltj1->recordCount(), 12);
    EXPECT_EQ(zdltj1->text(12, "bjdm"), "ABCDEFGHIJ");

    // The direct print's export leaves out L, M, N and O; xlrd reads it.
    const QJsonArray rows = testsupport::xlrdRows(dir.file("class1.xls"));
    ASSERT_EQ(rows.size(), 4);
    const QJsonArray head = rows[0].toArray();
    // Four leading columns, then a count and a rate for each of 37 groups, the 41 less the four
    // left out.
    ASSERT_EQ(head.size(), 4 + 37 * 2);
    EXPECT_EQ(head[0].toString(), "班级代码");
    EXPECT_EQ(head[1].toString(), "题号");
    EXPECT_EQ(head[3].toString(), "正答率");
    EXPECT_EQ(head[4].toString(), "A");
    EXPECT_EQ(head[5].toString(), "答a率");
    EXPECT_EQ(head[25].toString(), "答k率");
    // K is group 10 and sits in columns 24 and 25. With L to O gone, AB follows at 26 instead of
    // 34.
    EXPECT_EQ(head[26].toString(), "AB");
    EXPECT_EQ(head.last().toString(), "答abcde率");
    const QJsonArray q3 = rows[3].toArray();
    EXPECT_EQ(q3[0].toString(), "1");
    EXPECT_EQ(q3[1].toDouble(), 3);
    EXPECT_EQ(q3[2].toString(), "C");
    EXPECT_EQ(q3[3].toDouble(), 0.0);
    // D is group 3, so its count is in column 4 + 2 x 3 = 10 and its rate in 11. The class's one
    // card chose D here, hence 1 and 100.0.
    EXPECT_EQ(q3[10].toDouble(), 1); // D
    EXPECT_EQ(q3[11].toDouble(), 100.0);
    EXPECT_EQ(testsupport::xlrdRows(dir.file("long.xls")).size(), 4);

    // Normal layouts with a preview, one chosen class, part of the questions: all columns exported.
    runs.clear();
    screen.setPaperSaving(false);
    screen.setByClass(true);
    screen.chooseClass("2");
    screen.setQuestionRange(true, 2, 3);
    // The file name is the title followed by the class, and the title already begins with the
    // chosen class, so "2班" appears at both ends.
    prompter.expectSaveFile("EXCEL", "2班正答率统计表2班", "XLS", dir.file("class2.xls"));
    screen.printByClass(true);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].layout, "a4zdlbbdx2");
    EXPECT_TRUE(runs[0].preview);
    EXPECT_EQ(runs[0].rows, (QStringList{"2/2:100.0", "2/3:100.0", "2/2:100.0", "2/3:100.0"}));
    const QJsonArray rows2 = testsupport::xlrdRows(dir.file("class2.xls"));
    // A header, then questions 2 and 3 for each of the two papers.
    ASSERT_EQ(rows2.size(), 5);
    EXPECT_EQ(rows2[0].toArray().size(), 4 + 41 * 2);
    EXPECT_TRUE(prompter.done());
}

// Counting class by class is a job the person can stop: every file of the folder stays byte for
// byte as it was, and nothing is printed or offered for export.
TEST(CorrectRate, AStoppedByClassCountLeavesEveryTableAsItWas)
{
    const QList<KeyRow> abc = {{'A', 'S'}, {'B', 'S'}, {'C', 'S'}};
    const SmallSubject subject{abc, abc, 0, {{"2", 'A', "ABC"}, {"1", 'A', "ABD"}, {"10", 'A', "AAA"}}};
    testsupport::ScratchDir dir;
    ratetest::writeSubject(dir.path(), subject);
    ui::ScriptedPrompter prompter;
    CorrectRateScreen screen(dir.path(), prompter);
    QList<LayoutRun> runs;
    screen.setRunner(ratetest::recorder(&runs));
    screen.open();
    // An earlier count left its table.
    for (const char *name : {"正答率统计表1班", "正答率统计表10班", "正答率统计表2班"})
        prompter.expectSaveFile("EXCEL", QString::fromUtf8(name), "XLS", {});
    // One completed print first, so that ZDLTJ1.dbf exists with content. Without it the comparison
    // below could not show whether a stopped count damages an earlier result.
    screen.printByClass(true);
    ASSERT_EQ(runs.size(), 1);
    // Reads the whole folder tree into a map from path to bytes, so a changed, added or deleted
    // file makes two snapshots differ, stray temporary files included.
    auto contents = [&] {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                files.insert(it.filePath(), f.readAll());
        }
        return files;
    };
    const auto before = contents();
    ASSERT_TRUE(before.contains(dir.file("ZDLTJ1.dbf")));

    // Both limits lie below the three classes of the subject: 0 stops before the first step, 1
    // after some work is done, where a count writing as it goes would leave traces.
    for (int steps : {0, 1}) {
        SCOPED_TRACE(steps);
        ui::ScriptedPrompter stopping;
        stopping.setStopWorkAfter(steps);
        CorrectRateScreen again(dir.path(), stopping);
        runs.clear();
        again.setRunner(ratetest::recorder(&runs));
        again.open();
        again.printByClass(true);
        // The work must have been started exactly once; otherwise unchanged files would prove
        // nothing about stopping.
        EXPECT_EQ(stopping.works(), QStringList{QStringLiteral("正在统计各班正答率…")});
        EXPECT_TRUE(runs.isEmpty());
        EXPECT_EQ(contents(), before);
        EXPECT_TRUE(stopping.done());
    }
    EXPECT_TRUE(prompter.done());
}

TEST(CorrectRate, WholeYearExportHasTheColumnsOfEveryGroup)
{
    testsupport::ScratchDir dir;
    ratetest::writeSubject(dir.path(), {{{'A', 'S'}, {'Q', 'M'}},
                                        {{'A', 'S'}, {'Q', 'M'}},
                                        1,
                                        {{"1", 'A', "AQ"}, {"1", 'B', "B_"}, {"1", 'B', "AQ"}}});
    ui::ScriptedPrompter prompter;
    CorrectRateScreen screen(dir.path(), prompter);
    QList<LayoutRun> runs;
    screen.setRunner(ratetest::recorder(&runs));
    screen.open();
    // The blanks around the typed title must be gone both from the suggested file name and from
    // the value handed to the layouts.
    screen.setTitle("  高一期中  ");
    prompter.expectSaveFile("EXCEL", "高一期中", "XLS", dir.file("year.xls"));
    screen.printYear();
    // The papers are merged into one pass, and the two runs come from the key AE, which adds the
    // follow-up layout.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].values.value("njbj").toString(), "高一期中");
    const QJsonArray rows = testsupport::xlrdRows(dir.file("year.xls"));
    ASSERT_EQ(rows.size(), 3);
    const QJsonArray head = rows[0].toArray();
    // The whole-year export has no class column, so the groups start at 3 and all 41 are present:
    // group g has its count at 3 + 2g and its rate at 4 + 2g.
    ASSERT_EQ(head.size(), 3 + 41 * 2);
    EXPECT_EQ(head[0].toString(), "题号");
    EXPECT_EQ(head[1].toString(), "答案");
    EXPECT_EQ(head[2].toString(), "正答率");
    EXPECT_EQ(head[3 + 2 * 26].toString(), "AE");
    EXPECT_EQ(head[4 + 2 * 26].toString(), "答ae率");
    const QJsonArray q2 = rows[2].toArray();
    EXPECT_EQ(q2[1].toString(), "AE");
    // Two of the three cards chose AE, the key, so the correct rate and the rate of group AE agree
    // at 66.7. The third card's '_' is ABCDE, group 40, with 1 of 3.
    EXPECT_EQ(q2[2].toDouble(), 66.7);
    EXPECT_EQ(q2[3 + 2 * 26].toDouble(), 2);
    EXPECT_EQ(q2[4 + 2 * 26].toDouble(), 66.7);
    EXPECT_EQ(q2[3 + 2 * 40].toDouble(), 1); // ABCDE
    EXPECT_EQ(q2[4 + 2 * 40].toDouble(), 33.3);
}

TEST(CorrectRate, RefusalsOfTheByClassPrints)
{
    const QList<KeyRow> abc = {{'A', 'S'}, {'B', 'S'}, {'C', 'S'}};
    struct Case {
        const char *name;
        std::function<void(const QString &)> spoil;
        bool byClass;
        QString message;
        int style;
    };
    // The style is part of each row because the refusals don't share one: a da without rows is
    // reported with 64, the others with 48.
    const Case cases[] = {
        {"no class chosen", [](const QString &) {}, true, "请您选择您要统计的班级。", 48},
        {"no cj", [](const QString &d) { QFile::remove(examdata::dataPath(d, "cj.dbf")); }, false,
         "成绩不存在,请您先阅卷后再做正答率统计。", 48},
        {"no da", [](const QString &d) { QFile::remove(examdata::dataPath(d, "da.dbf")); }, false,
         "请您先输入标准答案。", 48},
        {"da without rows",
         [](const QString &d) { dbf::Table::open(examdata::dataPath(d, "da.dbf"))->zap(); }, false,
         "注意：本科目没有客观分，请不要进行正答率统计。", 64},
        {"no card of the class with a paper label",
         [](const QString &d) {
             dbf::Table::open(examdata::dataPath(d, "cj.dbf"))->setText(1, "da", "    ABC");
         },
         false, "该科目成绩不存在,请您先阅卷后再做正答率统计。", 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        ratetest::writeSubject(dir.path(), {abc, abc, 0, {{"1", 'A', "ABC"}}});
        ui::ScriptedPrompter prompter;
        CorrectRateScreen screen(dir.path(), prompter);
        QList<LayoutRun> runs;
        screen.setRunner(ratetest::recorder(&runs));
        screen.open();
        c.spoil(dir.path());
        screen.setByClass(c.byClass);
        prompter.expectMessage(c.message, c.style, kInfo);
        screen.printByClass(true);
        EXPECT_TRUE(runs.isEmpty());
    }
    // B5 with BBBZ 4: every class's export first, then the refusal.
    testsupport::ScratchDir dir;
    // The trailing 1 is the paper position, here B5. The H on a single-choice row makes the key
    // BBBZ 4, the kind this paper refuses.
    ratetest::writeSubject(
        dir.path(),
        {{{'H', 'S'}, {'H', 'M'}}, {{'H', 'S'}, {'H', 'M'}}, 0, {{"1", 'A', "HH"}, {"2", 'A', "HH"}}, 1});
    ui::ScriptedPrompter prompter;
    CorrectRateScreen screen(dir.path(), prompter);
    QList<LayoutRun> runs;
    screen.setRunner(ratetest::recorder(&runs));
    screen.open();
    prompter.expectSaveFile("EXCEL", "正答率统计表1班", "XLS", {});
    prompter.expectSaveFile("EXCEL", "正答率统计表2班", "XLS", {});
    prompter.expectMessage("约张太小，无法打印，请选择其他纸型。", 64, kInfo);
    screen.printByClass(true);
    EXPECT_TRUE(runs.isEmpty());
    // No paper chosen: nothing at all.
    screen.paper().setPosition(0);
    prompter.expectMessage("请先选择打印纸", 64, kInfo);
    screen.printByClass(true);
    prompter.expectMessage("请先选择打印纸", 64, kInfo);
    screen.printYear();
}
