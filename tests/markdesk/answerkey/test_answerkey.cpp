// The answer key without a window: exam parameters, score ranges, typed answers, key cards and
// the detailed-score rebuild, over the tables of a scratch program folder.
#include "answerkey/answerkey.h"
#include "data/answercodes.h"
#include "data/scorelookup.h"
#include "data/tables.h"
#include "keyfixture.h"
#include "ui/scriptedprompter.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using answerkey::Result;
using textcodec::Fixed;

namespace {

// Turns text into a score with one decimal, so "4" compares equal to a stored 4.0, whose raw value
// is 40. The result is dereferenced at once, so the text must be a valid number.
Fixed score(const char *text)
{
    return *Fixed::parse(text, 1);
}

// Gives every test its own scratch program folder that holds nothing but gsk/small.dbf. The tables
// csk, da and daf appear when the code under test creates them, which lets tests check that a
// refusal wrote nothing. The usual order is parameters, then scores, then answers, because score
// ranges are checked against the saved question count and the detailed scores need both scores and
// answers.
class AnswerKey : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its format
    // file.
    void SetUp() override { ASSERT_TRUE(keytest::writeFormat(dir(), "small.dbf", keytest::smallFormat())); }

    QString dir() const { return m_dir.path(); }
    QString data(const char *name) const { return examdata::dataPath(dir(), QString::fromLatin1(name)); }
    // Opens the table anew on each call, so a check made after a write reads the stored state and
    // not an older handle.
    std::unique_ptr<dbf::Table> table(const char *name) const { return dbf::Table::open(data(name)); }

    // Parameters for n questions, scores 2 (partial 1) on every question.
    void setUp(int n)
    {
        // A fatal assertion in a helper ends the helper, not the calling test; the failure is
        // still recorded.
        ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", n, Fixed::fromInt(100)}).ok());
        // The members are first question, last question, full score, partial score and section.
        // Ending at n makes the range cover the whole paper.
        ASSERT_TRUE(answerkey::setScores(dir(), {1, n, score("2"), score("1"), 1}).ok());
    }

    testsupport::ScratchDir m_dir;
};

TEST_F(AnswerKey, FirstSaveWritesTheParametersAndTwoBlocksOfQuestions)
{
    // The first F line carries 05 in characters 17-18, the length of the exam number. The stunted
    // second F line must not upset the reading.
    ASSERT_TRUE(keytest::writeFormat(dir(), "five.dbf", {"D 01 0123456789", "F 001 02 D S 01 05 R", "F 9 99"}));
    int asked = 0;
    // The comma expression counts the call and then answers yes, so the counter shows whether the
    // question was asked at all.
    const Result r = answerkey::saveExamParameters(dir(), {"five.dbf", 3, score("75.5")}, [&] { return ++asked, true; });
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(asked, 0); // stored count 0: nothing to clear

    auto csk = table("csk.dbf");
    ASSERT_TRUE(csk);
    ASSERT_EQ(csk->recordCount(), 1);
    EXPECT_EQ(csk->text(1, "gswj"), "five.dbf");
    EXPECT_EQ(csk->numberOr0(1, "kgts"), Fixed::fromInt(3));
    EXPECT_EQ(csk->numberOr0(1, "kgfs"), Fixed::fromInt(3));
    EXPECT_EQ(csk->numberOr0(1, "zfs"), score("75.5"));
    // The positions follow from the number's length: the number starts at 1, after the paper
    // letter; 1 + 5 = 6 is the next field, one character wide; 6 + 1 = 7 starts the last one,
    // which is 3 long.
    EXPECT_EQ(csk->numberOr0(1, "kws"), Fixed::fromInt(5));
    EXPECT_EQ(csk->numberOr0(1, "khq"), Fixed::fromInt(1));
    EXPECT_EQ(csk->numberOr0(1, "kmq"), Fixed::fromInt(6));
    EXPECT_EQ(csk->numberOr0(1, "zgfq"), Fixed::fromInt(7));
    EXPECT_EQ(csk->numberOr0(1, "zws"), Fixed::fromInt(3));
    EXPECT_EQ(csk->logical(1, "kmf"), true);
    EXPECT_EQ(csk->logical(1, "zgff"), true);
    EXPECT_EQ(csk->logical(1, "zgf"), false);

    auto da = table("da.dbf");
    ASSERT_TRUE(da);
    ASSERT_EQ(da->recordCount(), 6);
    // Three questions give two blocks in one table: records 1-3 are block A and 4-6 block B, so
    // record 5 is question 2 again.
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(da->numberOr0(r, "th"), Fixed::fromInt(r <= 3 ? r : r - 3)) << r;
    EXPECT_TRUE(QFileInfo::exists(data("daf.dbf")));
}

TEST_F(AnswerKey, ParametersThatCannotBeSavedChangeNothing)
{
    // This format has a digit line and a T line but no F line, so there is nothing to take the
    // exam number's length from.
    ASSERT_TRUE(keytest::writeFormat(dir(), "nof.dbf", {"D 01 0123456789", "T A 040 01"}));
    // A file that exists but is no table takes a different path from a missing one; both must be
    // refused.
    QFile broken(QDir(dir()).filePath("gsk/broken.dbf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a table");
    broken.close();
    // 201 and 1001 lie just past the limits of 200 and 1000. A null message means that the refusal
    // is checked but its wording is not.
    const struct {
        answerkey::ExamParameters params;
        const char *message;
    } cases[] = {
        {{"", 10, Fixed::fromInt(100)}, "请选择格式文件并输入总分数"},
        {{"small.dbf", 201, Fixed::fromInt(100)}, "客观题数应在0到200之间"},
        {{"small.dbf", 10, Fixed::fromInt(1001)}, "总分分数应在0到1000之间"},
        {{"missing.dbf", 10, Fixed::fromInt(100)}, nullptr},
        {{"broken.dbf", 10, Fixed::fromInt(100)}, nullptr},
        {{"nof.dbf", 10, Fixed::fromInt(100)}, "格式文件nof.dbf中没有考号字段（第一条F行第17-18位）"},
    };
    for (const auto &c : cases) {
        const Result r = answerkey::saveExamParameters(dir(), c.params);
        EXPECT_EQ(r.outcome, Result::Outcome::Refused) << c.params.gswj.constData();
        if (c.message) {
            EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        }
        // The cases share one folder, so this also shows that no earlier case left a parameter
        // table behind.
        EXPECT_FALSE(QFileInfo::exists(data("csk.dbf"))) << c.params.gswj.constData();
    }
}

TEST_F(AnswerKey, ChangingTheQuestionCountAsksThenEmptiesTheKeyAndRemovesTheScores)
{
    // Four questions make eight records, with question 2 in records 2 and 6.
    setUp(4);
    ASSERT_TRUE(answerkey::typeAnswers(dir(), {"A", "B", "C", "D"}).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir()).ok());
    // Empty files are enough, since the test looks only at whether they exist. The last name is
    // the control: it must survive the clearing that removes the other three.
    for (const char *name : {"cj.dbf", "cj.cdx", "各题目得分情况表.xls", "keep.txt"}) {
        QFile f(data(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // The same count asks nothing and keeps answers and scores.
    int asked = 0;
    // The total goes from 100 to 90 while the count stays 4, so a changed total alone must not
    // trigger the question.
    ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", 4, Fixed::fromInt(90)}, [&] {
                    return ++asked, true;
                }).ok());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(table("da.dbf")->text(2, "daa"), ".B.....");
    // Record 6 is question 2 of block B, so the scores are shown to survive in the second block
    // too.
    EXPECT_EQ(table("da.dbf")->numberOr0(6, "df"), score("2"));

    // No: nothing is written and nothing deleted.
    const Result no = answerkey::saveExamParameters(dir(), {"small.dbf", 5, Fixed::fromInt(90)}, [&] {
        return ++asked, false;
    });
    EXPECT_EQ(no.outcome, Result::Outcome::Declined);
    EXPECT_EQ(asked, 1);
    // The refused change asked for 5 questions; the stored count is still 4 and the key still has
    // 2 x 4 records.
    EXPECT_EQ(table("csk.dbf")->numberOr0(1, "kgts"), Fixed::fromInt(4));
    EXPECT_EQ(table("da.dbf")->recordCount(), 8);
    EXPECT_TRUE(QFileInfo::exists(data("cj.dbf")));

    // Yes: the score table and the exports go, the key is rebuilt blank.
    ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", 5, Fixed::fromInt(90)}, [&] {
                    return ++asked, true;
                }).ok());
    // The counter runs on from the declined call, so 2 means one question for each of the two
    // changes of count.
    EXPECT_EQ(asked, 2);
    for (const char *name : {"cj.dbf", "cj.cdx", "各题目得分情况表.xls"})
        EXPECT_FALSE(QFileInfo::exists(data(name))) << name;
    EXPECT_TRUE(QFileInfo::exists(data("keep.txt")));
    auto da = table("da.dbf");
    ASSERT_EQ(da->recordCount(), 10);
    // A full score of 0 shows that the rebuilt records carry no scores, so they have to be set
    // again after a change of count.
    EXPECT_EQ(examdata::keyFullScore(*da).raw, 0);
    for (int r = 1; r <= 10; ++r) {
        EXPECT_EQ(da->text(r, "da"), "") << r;
        EXPECT_EQ(da->numberOr0(r, "th"), Fixed::fromInt(r <= 5 ? r : r - 5)) << r;
    }
}

TEST_F(AnswerKey, ScoreRanges)
{
    // Ten questions, so valid ranges lie within 1 to 10 and the key has 20 records.
    ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", 10, Fixed::fromInt(100)}).ok());
    // In turn: reversed ends, an end past 10, a start at 0, a range in order but wholly below 1, a
    // partial score above the full one, and a negative partial score.
    const struct {
        answerkey::ScoreRange range;
        const char *refusal;
    } refused[] = {
        {{5, 4, score("2"), score("0"), 1}, "题号错误"},
        {{1, 11, score("2"), score("0"), 1}, "题号错误"},
        {{0, 3, score("2"), score("0"), 1}, "题号错误"},
        {{-2, -1, score("2"), score("0"), 1}, "题号错误"},
        {{1, 3, score("2"), score("2.5"), 1}, "部分分不能大于每题分数"},
        {{1, 3, score("2"), score("-1"), 1}, "分数应在0到99.9之间"},
    };
    for (const auto &c : refused) {
        const Result r = answerkey::setScores(dir(), c.range);
        EXPECT_EQ(r.outcome, Result::Outcome::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(c.refusal));
        EXPECT_EQ(r.title, QStringLiteral("提示"));
        // The key's full score is still 0, so a refused range has not been written in part.
        EXPECT_EQ(examdata::keyFullScore(*table("da.dbf")).raw, 0);
    }

    // Equal full and partial scores are accepted; both blocks get the range.
    ASSERT_TRUE(answerkey::setScores(dir(), {2, 4, score("3"), score("3"), 2}).ok());
    auto da = table("da.dbf");
    // Both ends of the range in both blocks: questions 2 and 4 are records 2 and 4, and 10 + 2 and
    // 10 + 4.
    for (const int r : {2, 4, 12, 14}) {
        EXPECT_EQ(da->numberOr0(r, "df"), score("3")) << r;
        EXPECT_EQ(da->numberOr0(r, "bdf"), score("3")) << r;
        EXPECT_EQ(da->numberOr0(r, "bf"), Fixed::fromInt(2)) << r;
    }
    // Questions 1 and 5 are the neighbours just outside the range 2 to 4.
    EXPECT_EQ(da->numberOr0(1, "df").raw, 0);
    EXPECT_EQ(da->numberOr0(5, "df").raw, 0);
    // number() is used here and not numberOr0(), because a blank section has to be told apart from
    // a stored 0.
    EXPECT_FALSE(da->number(1, "bf")) << "a range short of N leaves the other sections alone";

    // A range ending at N turns every section 0 or blank into 1, and keeps section 2.
    ASSERT_TRUE(answerkey::setScores(dir(), {8, 10, score("1.5"), score("0"), 3}).ok());
    da = table("da.dbf");
    for (int r = 1; r <= 20; ++r) {
        const int q = r <= 10 ? r : r - 10;
        // Questions 8-10 have just been given section 3, 2-4 keep their 2, and 1 and 5-7 were
        // blank and become 1.
        const int expected = q >= 8 ? 3 : (q >= 2 && q <= 4 ? 2 : 1);
        EXPECT_EQ(da->numberOr0(r, "bf"), Fixed::fromInt(expected)) << r;
    }
    // Three questions at 3 and three at 1.5 make 9 + 4.5 = 13.5. Block B holds the same scores but
    // is not added, since a candidate answers one paper.
    EXPECT_EQ(examdata::keyFullScore(*da), *Fixed::parse("13.5", 2));
}

TEST(TypedAnswers, Conversion)
{
    using Kind = answerkey::TypedAnswer::Kind;
    // A pattern has seven places, for A, B, C, D, E, F and K. Case and outer blanks do not matter,
    // but a set must be in rising order without repeats and use A to E; F and K count only when
    // typed alone. Thus "ace" gives U and "A.C.E..", while "BA", "AA" and "AF" are not converted.
    const struct {
        const char *typed;
        Kind kind;
        char code;
        const char *pattern;
    } cases[] = {
        {"AB", Kind::Set, 'H', "AB....."},   {"ab", Kind::Set, 'H', "AB....."},
        {" ace ", Kind::Set, 'U', "A.C.E.."}, {"ABCDE", Kind::Set, '_', "ABCDE.."},
        {"BD", Kind::Set, 'J', ".B.D..."},   {"c", Kind::Single, 'C', "..C...."},
        {"F", Kind::Single, 'F', ".....F."}, {"k", Kind::Single, 'K', "......K"},
        {"", Kind::Empty, '.', "......."},   {"  ", Kind::Empty, '.', "......."},
        {"BA", Kind::Unchanged, 0, ""},      {"AB.....", Kind::Unchanged, 0, ""},
        {"AA", Kind::Unchanged, 0, ""},      {"AF", Kind::Unchanged, 0, ""},
        {"P", Kind::Unchanged, 0, ""},       {"ABCDEF", Kind::Unchanged, 0, ""},
    };
    for (const auto &c : cases) {
        const answerkey::TypedAnswer t = answerkey::convertTypedAnswer(c.typed);
        EXPECT_EQ(t.kind, c.kind) << c.typed;
        // For input that is not converted, code and pattern carry no result, so they are not
        // compared.
        if (c.kind != Kind::Unchanged) {
            EXPECT_EQ(t.code, c.code) << c.typed;
            EXPECT_EQ(t.pattern, c.pattern) << c.typed;
        }
    }
}

TEST_F(AnswerKey, SavingTypedAnswersConvertsEachRecordThenRebuildsTheDetailedScores)
{
    ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", 3, Fixed::fromInt(100)}).ok());
    // Six answers for three questions: the first three go to block A, the last three to block B.
    ASSERT_TRUE(answerkey::typeAnswers(dir(), {"ab", "BA", "", "AB.....", "k", "A"}).ok());

    // Without scores the conversion stays stored and the rebuild waits.
    const Result noScores = answerkey::saveTypedAnswers(dir());
    EXPECT_EQ(noScores.message, QStringLiteral("请先设置分数"));
    EXPECT_EQ(noScores.title, QStringLiteral("提示信息"));
    auto da = table("da.dbf");
    // "BA" and "AB....." are not converted: the text stays as it was and code and S/M mark stay
    // blank. An empty answer does convert, to seven dots with code '.', but gets no mark. "k" is
    // raised to upper case and put in the seventh place.
    const struct {
        const char *daa, *code, *sm;
    } expected[] = {
        {"AB.....", "H", "M"}, {"BA", "", ""}, {".......", ".", ""},
        {"AB.....", "", ""},   {"......K", "K", "S"}, {"A......", "A", "S"},
    };
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(da->text(r, "daa"), expected[r - 1].daa) << r;
        EXPECT_EQ(da->text(r, "da"), expected[r - 1].code) << r;
        EXPECT_EQ(da->text(r, "sm"), expected[r - 1].sm) << r;
    }
    // The refused rebuild has not written any detailed scores, although the converted answers
    // above are already stored.
    EXPECT_EQ(table("daf.dbf")->recordCount(), 0);

    // Once scores exist, saving again is enough; the answers need not be typed a second time.
    ASSERT_TRUE(answerkey::setScores(dir(), {1, 3, score("4"), score("1"), 1}).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir()).ok());
    auto daf = table("daf.dbf");
    ASSERT_EQ(daf->recordCount(), 6);
    // The key AB earns the full 4, and its two proper subsets, A and B, earn the partial 1.
    EXPECT_EQ(daf->numberOr0(1, "ab"), score("4"));
    EXPECT_EQ(daf->numberOr0(1, "a"), score("1"));
    EXPECT_EQ(daf->numberOr0(1, "b"), score("1"));
    // "BA" stays as typed, is no code and earns nothing anywhere.
    for (const QByteArray &f : examdata::dafOptionFieldNames())
        EXPECT_EQ(daf->numberOr0(2, f).raw, 0) << f.constData();
    EXPECT_EQ(daf->numberOr0(5, "k"), score("4"));
    // K is also the code of the set ABD. The answer was typed as a single letter, so the score
    // goes to field k and abd stays 0.
    EXPECT_EQ(daf->numberOr0(5, "abd").raw, 0);
}

TEST_F(AnswerKey, RebuildGivesTheKeyFullAndEveryProperSubsetPartial)
{
    ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", 4, Fixed::fromInt(100)}).ok());
    // Three calls give the questions different rules: question 1 has a partial score, question 2
    // has none, and 3-4 form section 2.
    ASSERT_TRUE(answerkey::setScores(dir(), {1, 1, score("4"), score("2"), 1}).ok());
    ASSERT_TRUE(answerkey::setScores(dir(), {2, 2, score("4"), score("0"), 1}).ok());
    ASSERT_TRUE(answerkey::setScores(dir(), {3, 4, score("3"), score("1"), 2}).ok());
    // Eight answers are two blocks of four, so the "C" is record 5, question 1 of block B.
    ASSERT_TRUE(answerkey::typeAnswers(dir(), {"ABC", "ABC", "", "ABCDE", "C", "", "", ""}).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir()).ok());
    // A hand setting is discarded by the next rebuild.
    ASSERT_TRUE(table("daf.dbf")->setNumber(1, "wt", score("9")));
    ASSERT_TRUE(answerkey::rebuildDetailedScores(dir()).ok());

    auto daf = table("daf.dbf");
    ASSERT_EQ(daf->recordCount(), 8);
    // Collects the fields of one record that are not 0, as raw tenths: 40 is a score of 4.
    // Comparing whole maps also proves that every field left out holds 0, among them wt, which was
    // set to 9 above, and df.
    auto scores = [&](int r) {
        QMap<QByteArray, int64_t> out;
        for (const QByteArray &f : examdata::dafOptionFieldNames() + QList<QByteArray>{"wt", "df"}) {
            const auto v = daf->number(r, f);
            EXPECT_TRUE(v.has_value()) << r << f.constData(); // written as 0, never blank
            if (v && v->raw != 0)
                out[f] = v->raw;
        }
        return out;
    };
    using M = QMap<QByteArray, int64_t>;
    // ABC has 2^3 - 2 = 6 proper non-empty subsets, each at 2 points, beside the full key at 4.
    EXPECT_EQ(scores(1), (M{{"abc", 40}, {"a", 20}, {"b", 20}, {"c", 20}, {"ab", 20}, {"ac", 20}, {"bc", 20}}));
    // With a partial score of 0 the subsets are written as 0 and drop out of the map.
    EXPECT_EQ(scores(2), (M{{"abc", 40}}));
    EXPECT_EQ(scores(3), M{});
    const M four = scores(4);
    // Five letters have 2^5 - 1 = 31 non-empty sets: the key itself at 3 points and 30 smaller
    // ones at 1.
    EXPECT_EQ(four.size(), 31);
    EXPECT_EQ(four.value("abcde"), 30);
    EXPECT_EQ(four.value("bcde"), 10);
    EXPECT_EQ(scores(5), (M{{"c", 40}})); // block B, question 1
    EXPECT_EQ(daf->text(1, "daa"), "ABC....");
    EXPECT_EQ(daf->text(1, "da"), "G");
    // Section and question number are carried over from the key; record 8 is question 4 of block
    // B.
    EXPECT_EQ(daf->numberOr0(4, "bf"), Fixed::fromInt(2));
    EXPECT_EQ(daf->numberOr0(8, "th"), Fixed::fromInt(4));
}

// What scoring makes of the rebuilt table: the look-up a card's answers go through.
TEST_F(AnswerKey, ScoringLooksTheRebuiltScoresUpByPaperQuestionAndCode)
{
    ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", 11, Fixed::fromInt(100)}).ok());
    ASSERT_TRUE(answerkey::setScores(dir(), {1, 11, score("4"), score("2"), 1}).ok());
    // Question 1: ABC on both papers. Question 11: the letter K typed on paper A (a single
    // answer), the set ABD on paper B, whose code is K as well.
    QList<QByteArray> typed(22);
    typed[0] = typed[11] = "ABC";
    typed[10] = "K";
    typed[21] = "ABD";
    ASSERT_TRUE(answerkey::typeAnswers(dir(), typed).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir()).ok());
    auto da = table("da.dbf");
    auto daf = table("daf.dbf");
    // '.' and '>' are codes in themselves and not sets of letters, so they go past the conversion.
    // The 11 passed on is the question count, which separates the two blocks.
    const auto look = [&](char paper, int question, QByteArrayView letters) {
        const char code = letters == "." ? '.' : letters == ">" ? '>' : examdata::codeForOptions(letters);
        return examdata::questionScore(*da, *daf, 11, paper, question, code);
    };
    for (const char paper : {'A', 'B'}) {
        EXPECT_EQ(look(paper, 1, "ABC"), score("4")) << paper;
        for (const char *partial : {"A", "B", "C", "AB", "AC", "BC"})
            EXPECT_EQ(look(paper, 1, partial), score("2")) << paper << partial;
        // One letter too many loses everything: ABCD contains the whole key ABC and still scores
        // 0, like the wrong letter D.
        for (const char *none : {"ABCD", "D", ".", ">"})
            EXPECT_EQ(look(paper, 1, none).raw, 0) << paper << none;
    }
    // The same code K: the single option on A's single-choice question, the set ABD on B's.
    EXPECT_EQ(examdata::questionScore(*da, *daf, 11, 'A', 11, 'K'), score("4"));
    EXPECT_EQ(daf->numberOr0(11, "k"), score("4"));
    EXPECT_EQ(examdata::questionScore(*da, *daf, 11, 'B', 11, 'K'), score("4"));
    EXPECT_EQ(daf->numberOr0(22, "abd"), score("4"));
    // AB is part of the set ABD and earns the partial score on paper B. On paper A the key is the
    // single letter K, so AB earns nothing.
    EXPECT_EQ(examdata::questionScore(*da, *daf, 11, 'B', 11, examdata::codeForOptions("AB")), score("2"));
    EXPECT_EQ(examdata::questionScore(*da, *daf, 11, 'A', 11, examdata::codeForOptions("AB")).raw, 0);

    // A hand-set score for the unmarked answer reaches every candidate who left it unmarked,
    // on that paper only.
    ASSERT_TRUE(daf->setNumber(1, "wt", score("1")));
    EXPECT_EQ(look('A', 1, "."), score("1"));
    EXPECT_EQ(look('B', 1, ".").raw, 0);
}

TEST(SingleOrMultiple, FromTheFormatsLetterLines)
{
    // The key table is built by hand, so the two functions run without saved parameters or scores
    // and can be given codes that typing would not produce.
    testsupport::ScratchDir dir;
    auto da = dbf::Table::create(dir.file("da.dbf"), examdata::daFields());
    ASSERT_TRUE(da);
    // 15 questions of smallFormat (10 of ABCD, 5 of ABCDEF) plus one the format has no field for.
    const int n = 16;
    // Sixteen codes, one per question; the second literal holds questions 15 and 16. The blank at
    // question 8 is a missing code.
    const QByteArray codes = "AFH..>B FFFKAK" "FA";
    for (int r = 1; r <= 2 * n; ++r) {
        ASSERT_NE(da->append(), 0);
        // The modulo starts the codes over for block B: record 17 takes index 16 % 16 = 0, the
        // code of question 1.
        da->setText(r, "da", QByteArray(1, codes[(r - 1) % n]));
    }
    da->setText(n + 1, "da", "F"); // block B may differ from block A
    answerkey::decideSingleOrMultiple(*da, keytest::smallFormat(), n);
    // S is given when the code is one of the letters listed for the question's type, otherwise M.
    // F is M at question 2, where the type has A to D, and S at 11, where F is listed. K at 12 is
    // not listed and so means a set. Question 16 has no field in the format and gets M in spite of
    // its A.
    const QByteArray expectedA = "SMMMMMSMMMSMSMSM";
    for (int q = 1; q <= n; ++q) {
        EXPECT_EQ(da->text(q, "sm"), QByteArray(1, expectedA[q - 1])) << "question " << q;
    }
    EXPECT_EQ(da->text(n + 1, "sm"), "M") << "F on the four-option type is BC";
    EXPECT_EQ(da->text(n + 11, "sm"), "S") << "F on the type whose D line lists F";

    // Takes record numbers, and needs the S/M marks decided first: F becomes ".BC...." under M but
    // ".....F." under S, and K under M becomes ABD.
    answerkey::writePatterns(*da, {1, 2, 3, 4, 6, 8, 11, 12, n + 1});
    EXPECT_EQ(da->text(1, "daa"), "A......");
    EXPECT_EQ(da->text(2, "daa"), ".BC....");
    EXPECT_EQ(da->text(3, "daa"), "AB.....");
    // The code '.' writes seven dots, whereas '>' and a blank code write nothing.
    EXPECT_EQ(da->text(4, "daa"), ".......");
    EXPECT_EQ(da->text(6, "daa"), "") << "'>' leaves the pattern as it was";
    EXPECT_EQ(da->text(8, "daa"), "") << "a blank code leaves the pattern as it was";
    EXPECT_EQ(da->text(11, "daa"), ".....F.");
    EXPECT_EQ(da->text(12, "daa"), "AB.D...");
    EXPECT_EQ(da->text(n + 1, "daa"), ".BC....");
}

// Adds card lines to the scratch folder of the base fixture. The head is 1 + 5 + 1 + 3 = 10
// characters, so the answer to question q stands at index 9 + q.
class KeyCard : public AnswerKey {
protected:
    // The card line for the small format: paper, 5-digit number, subject mark, 3 score digits.
    static QByteArray card(char paper, const QByteArray &answers) { return paper + QByteArray("12345" "1" "000") + answers; }
};

TEST_F(KeyCard, PaperBFillsBlockBOnlyAndTheDetailedScores)
{
    // Fifteen questions use up the small format: 10 with four options, then 5 whose type also
    // lists F.
    setUp(15);
    ui::ScriptedPrompter prompter;
    prompter.expectMessage("双张错,确定!", 64, "提示信息");
    prompter.expectMessage("读卡完毕", 64, "提示");
    // The queue gives two rounds without a card before the good one. Status 03 brings a message,
    // 99 passes without one, and reading goes on after both.
    keytest::KeyCardReader reader({{"03", ""}, {"99", ""}, {"OK", card('B', "ABCDHIJKLO" "FFABP")}});
    const Result r = answerkey::readKeyCard(dir(), reader, prompter);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();

    auto da = table("da.dbf");
    for (int q = 1; q <= 15; ++q)
        EXPECT_EQ(da->text(q, "da"), "") << "block A untouched, question " << q;
    // Record 15 + 5 is question 5 of block B. Its code H is the set AB, hence the pattern and the
    // mark M.
    EXPECT_EQ(da->text(15 + 5, "da"), "H");
    EXPECT_EQ(da->text(15 + 5, "daa"), "AB.....");
    EXPECT_EQ(da->text(15 + 5, "sm"), "M");
    // Question 11 is of the type that lists F, so the code F is a single answer here and not the
    // set BC.
    EXPECT_EQ(da->text(15 + 11, "sm"), "S");
    EXPECT_EQ(da->text(15 + 11, "daa"), ".....F.");
    EXPECT_EQ(da->text(15 + 15, "daa"), "A.C....");
    auto daf = table("daf.dbf");
    // The card also led to a rebuild of the detailed scores: 2 for the key F, and the partial 1
    // for A out of AB.
    EXPECT_EQ(daf->numberOr0(15 + 11, "f"), score("2"));
    EXPECT_EQ(daf->numberOr0(15 + 5, "a"), score("1"));
    EXPECT_EQ(daf->numberOr0(1, "a").raw, 0);

    // Every line of the format went out first, then "/ " with "-/" after each card.
    QList<QByteArray> sent = reader.sentLines();
    EXPECT_EQ(sent.mid(0, 9), keytest::smallFormat());
    // The data request follows the status OK and no other, while "-/" ends all three rounds.
    EXPECT_EQ(sent.mid(9), (QList<QByteArray>{"/ ", "-/", "/ ", "-/", "/ ", reader::dataRequest(), "-/"}));
}

TEST_F(KeyCard, SameAnswersFillBothBlocksFromOneCardAndAShortCardLeavesBlanks)
{
    setUp(15);
    // Both blocks start out filled with D, so a field the card overwrote can be told from one it
    // left alone.
    ASSERT_TRUE(answerkey::typeAnswers(dir(), QList<QByteArray>(30, "D")).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir()).ok());
    ASSERT_TRUE(answerkey::setSameAnswers(dir(), true).ok());
    EXPECT_EQ(table("csk.dbf")->numberOr0(1, "dax"), Fixed::fromInt(1));

    ui::ScriptedPrompter prompter;
    prompter.expectMessage("读卡完毕", 64, "提示");
    // Seven answers for fifteen questions: the card ends before question 8. It is a paper A card,
    // yet both blocks are to be filled.
    keytest::KeyCardReader reader({{"OK", card('A', "ABCDHIJ")}});
    ASSERT_TRUE(answerkey::readKeyCard(dir(), reader, prompter).ok());
    auto da = table("da.dbf");
    for (const int base : {0, 15}) {
        EXPECT_EQ(da->text(base + 5, "da"), "H");
        EXPECT_EQ(da->text(base + 5, "daa"), "AB.....");
        // The old code D is replaced by a blank, and a blank code counts as M. The pattern is not
        // rewritten for a blank code, so pattern and code differ from here on.
        EXPECT_EQ(da->text(base + 8, "da"), "") << "past the card's end";
        EXPECT_EQ(da->text(base + 8, "sm"), "M");
        EXPECT_EQ(da->text(base + 8, "daa"), "...D...") << "pattern left as it was";
    }
    // Its daf record scores nothing: the code is blank.
    EXPECT_EQ(table("daf.dbf")->numberOr0(8, "d").raw, 0);
}

TEST_F(KeyCard, RefusalsAndReaderErrorsLeaveTheKeyAsItWas)
{
    {
        // No message is scripted, because these refusals come back in the result and not through
        // the prompter.
        ui::ScriptedPrompter none;
        keytest::KeyCardReader reader({});
        EXPECT_EQ(answerkey::readKeyCard(dir(), reader, none).message,
                  QStringLiteral("没有本科目的答案库，请先进行阅卷参数设置"));
        // With the parameters saved the first refusal is gone, and the missing scores are the next
        // obstacle.
        ASSERT_TRUE(answerkey::saveExamParameters(dir(), {"small.dbf", 15, Fixed::fromInt(100)}).ok());
        EXPECT_EQ(answerkey::readKeyCard(dir(), reader, none).message, QStringLiteral("请先设置分数"));
        // Both checks come before any contact with the reader, so no card is drawn in for nothing.
        EXPECT_TRUE(reader.calls().isEmpty());
    }
    setUp(15);
    ASSERT_TRUE(answerkey::typeAnswers(dir(), QList<QByteArray>(30, "B")).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir()).ok());
    // Taken after the last intended change. Comparing the whole file byte by byte would also show
    // a record rewritten with different content outside the answer fields.
    const QByteArray before = testsupport::readAll(data("da.dbf"));

    // 01 ends the loop: no card, the key stays, and the rebuild and "读卡完毕" still come.
    ui::ScriptedPrompter prompter;
    prompter.expectMessage("无格式错,退出!", 64, "提示信息");
    prompter.expectMessage("读卡完毕", 64, "提示");
    // A good card waits behind the 01; if the loop went on, its A answers would replace the B key
    // and the comparison would fail.
    keytest::KeyCardReader reader({{"01", ""}, {"OK", card('A', QByteArray(15, 'A'))}});
    ASSERT_TRUE(answerkey::readKeyCard(dir(), reader, prompter).ok());
    EXPECT_EQ(testsupport::readAll(data("da.dbf")), before);

    // A library that cannot be reached reports it and claims nothing.
    ui::ScriptedPrompter failing;
    failing.expectMessage("找不到读卡机接口库", 16, "错误");
    keytest::KeyCardReader dead({});
    dead.setFailure("找不到读卡机接口库");
    // Unlike status 01, which still ends in an ok result, a failing library makes the call itself
    // fail, without the closing message.
    EXPECT_FALSE(answerkey::readKeyCard(dir(), dead, failing).ok());
    EXPECT_EQ(testsupport::readAll(data("da.dbf")), before);
}

} // namespace
