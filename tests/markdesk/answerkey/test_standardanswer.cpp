// The Standard Answer screen's logic through a scripted person: what each button asks and
// shows, the fields it hands on and the state it leaves for the window.
#include "answerkey/detailedscores.h"
#include "answerkey/standardanswer.h"
#include "data/tables.h"
#include "keyfixture.h"
#include "ui/scriptedprompter.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using answerkey::StandardAnswer;
using textcodec::Fixed;
using ui::Answer;

namespace {

// The fixture leaves the screen unopened, so each test calls open() first and can look at a fresh
// folder. The members screen is built from have to be declared above it.
class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(keytest::writeFormat(dir.path(), "small.dbf", keytest::smallFormat()));
        // The format list the drop-down shows: a second format before ours.
        auto gsk = dbf::Table::create(examdata::gskPath(dir.path(), "gsk.dbf"), examdata::gskFields());
        // Our format comes second so that its index, 1, differs from both the first entry and the
        // -1 that means no choice.
        for (const char *name : {"other.dbf", "small.dbf"}) {
            const int r = gsk->append();
            gsk->setText(r, "gsdm", QByteArray::number(r).rightJustified(2, '0'));
            gsk->setString(r, "gsmc", QStringLiteral("卡") + QString::fromLatin1(name));
            gsk->setText(r, "gswj", name);
        }
        ASSERT_TRUE(keytest::writeFormat(dir.path(), "other.dbf", {"F 001 02 D S 01 07 R"}));
    }
    // Each call opens a new handle, so the tests read what is on disk and not what the screen
    // holds in memory. The result is null if the table can't be opened.
    std::unique_ptr<dbf::Table> table(const char *name) const
    {
        return dbf::Table::open(examdata::dataPath(dir.path(), QString::fromLatin1(name)));
    }
    // The parameters as a person sets them: format "small.dbf", n questions, total 100.
    void saveParameters(int n)
    {
        screen.formatIndex = 1;
        screen.questionCount = n;
        screen.total = Fixed::fromInt(100, 1);
        screen.saveParameters();
    }
    // The section is left as it stands, so consecutive calls go on with the section number the
    // previous save advanced to.
    void scores(const char *first, const char *last, const char *full, const char *partial)
    {
        screen.range.first = QString::fromLatin1(first);
        screen.range.last = QString::fromLatin1(last);
        screen.range.full = QString::fromLatin1(full);
        screen.range.partial = QString::fromLatin1(partial);
        screen.saveScores();
    }

    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
    keytest::KeyCardReader reader{{}};
    StandardAnswer screen{dir.path(), prompter, reader};
};

TEST_F(Screen, OpensAFreshFolderAndSavesTheParameters)
{
    ASSERT_TRUE(screen.open());
    for (const char *name : {"csk.dbf", "da.dbf", "daf.dbf"})
        EXPECT_TRUE(table(name)) << name;
    EXPECT_EQ(screen.formatItems(), (QStringList{"卡other.dbf", "卡small.dbf"}));
    EXPECT_EQ(screen.formatIndex, -1);
    EXPECT_EQ(screen.questionCount, 0);
    EXPECT_EQ(screen.currentTotal(), "0.00");
    EXPECT_FALSE(screen.manualInput());
    EXPECT_FALSE(screen.typedSaveEnabled());
    EXPECT_EQ(screen.range.section, 1);
    // Taking the grid record also clears it: a second take gives 0 until some action asks the grid
    // to move again.
    EXPECT_EQ(screen.takeGridRecord(), 1);

    prompter.expectMessage("请选择格式文件并输入总分数", 64, "提示信息");
    // No format is chosen and no total entered yet, so the save is refused and the stored format
    // name stays blank.
    screen.saveParameters();
    EXPECT_EQ(table("csk.dbf")->text(1, "gswj"), "");

    saveParameters(15); // the first save asks nothing
    EXPECT_EQ(table("csk.dbf")->text(1, "gswj"), "small.dbf");
    EXPECT_EQ(screen.key()->recordCount(), 30);
    EXPECT_EQ(screen.currentTotal(), "0");

    // Opened again, the screen shows what was stored.
    StandardAnswer again(dir.path(), prompter, reader);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.formatIndex, 1);
    EXPECT_EQ(again.questionCount, 15);
    EXPECT_EQ(again.total, Fixed::fromInt(100, 1));
}

TEST_F(Screen, ACountChangeAsksWithNoAsDefaultAndClearsTheScoresOnlyOnYes)
{
    ASSERT_TRUE(screen.open());
    saveParameters(15);
    scores("1", "15", "2", "1");
    EXPECT_EQ(screen.currentTotal(), "30.00");
    // The contents don't matter here; the two files just have to exist so that their removal can
    // be seen.
    testsupport::writeAll(examdata::dataPath(dir.path(), "cj.dbf"), "x");
    testsupport::writeAll(examdata::dataPath(dir.path(), "cj.cdx"), "x");

    prompter.expectMessage("本次设置题数与成绩库原有题数不同，是否清除原成绩库？", 292, "", Answer::No);
    // Answering No drops the whole save: the key keeps its 30 records, the score files stay and
    // kgts stays 15. That is why the next attempt with 10 asks again.
    saveParameters(10);
    EXPECT_EQ(screen.key()->recordCount(), 30);
    EXPECT_TRUE(QFileInfo::exists(examdata::dataPath(dir.path(), "cj.dbf")));
    EXPECT_EQ(table("csk.dbf")->numberOr0(1, "kgts"), Fixed::fromInt(15));

    prompter.expectMessage("本次设置题数与成绩库原有题数不同，是否清除原成绩库？", 292, "", Answer::Yes);
    saveParameters(10);
    // After Yes the key is rebuilt for 10 questions on two papers, and the score table goes
    // together with its index file.
    EXPECT_EQ(screen.key()->recordCount(), 20);
    EXPECT_FALSE(QFileInfo::exists(examdata::dataPath(dir.path(), "cj.dbf")));
    EXPECT_FALSE(QFileInfo::exists(examdata::dataPath(dir.path(), "cj.cdx")));
    EXPECT_EQ(screen.currentTotal(), "0") << "the key was emptied";
}

TEST_F(Screen, ScoreRangesCheckTheFieldsThenAdvance)
{
    ASSERT_TRUE(screen.open());
    saveParameters(15);
    struct Refusal {
        const char *first, *last, *full, *partial, *message;
    };
    // Each row breaks one rule against a key of 15 questions: blank, non-numeric, reversed, zero
    // or too large question numbers, a partial score above the full one, then a full score with
    // two decimals, with letters or left blank.
    const Refusal refusals[] = {
        {"", "5", "2", "0", "题号错误"},
        {"x", "5", "2", "0", "题号错误"},
        {"6", "5", "2", "0", "题号错误"},
        {"0", "5", "2", "0", "题号错误"},
        {"1", "16", "2", "0", "题号错误"},
        {"1", "5", "2", "3", "部分分不能大于每题分数"},
        {"1", "5", "2.25", "0", "分数应在0到99.9之间，最多一位小数"},
        {"1", "5", "abc", "0", "分数应在0到99.9之间，最多一位小数"},
        {"1", "5", "", "0", "分数应在0到99.9之间，最多一位小数"},
    };
    // A byte-for-byte copy of the key table shows that a refused range writes nothing, not even
    // part of the range.
    const QByteArray before = testsupport::readAll(examdata::dataPath(dir.path(), "da.dbf"));
    for (const Refusal &r : refusals) {
        prompter.expectMessage(QString::fromUtf8(r.message), 64, "提示");
        scores(r.first, r.last, r.full, r.partial);
        EXPECT_EQ(screen.range.section, 1) << r.first << ".." << r.last;
        EXPECT_EQ(screen.takeFocus(), StandardAnswer::Focus::Unchanged);
    }
    EXPECT_EQ(testsupport::readAll(examdata::dataPath(dir.path(), "da.dbf")), before);

    scores("1", "10", "2", "2"); // equal scores are accepted
    EXPECT_EQ(screen.range.first, "11");
    EXPECT_EQ(screen.range.section, 2);
    // The next first question, 11, is already filled in, so the cursor goes to the field for the
    // last one.
    EXPECT_EQ(screen.takeFocus(), StandardAnswer::Focus::LastQuestion);
    EXPECT_EQ(screen.currentTotal(), "20.00");
    EXPECT_EQ(screen.key()->numberOr0(15 + 3, "df"), Fixed::fromInt(2, 1)) << "block B too";
    // Question 11 lies outside the saved range and still has section 0, which the next save
    // changes.
    EXPECT_EQ(screen.key()->numberOr0(11, "bf").raw, 0);

    scores("15", "15", "4.5", "1"); // reaches N: the first field stays, every bf 0 becomes 1
    EXPECT_EQ(screen.range.first, "15");
    EXPECT_EQ(screen.range.section, 3);
    // 10 questions at 2 points and one at 4.5 make 24.50. Questions 11 to 14 have no score yet but
    // still receive section 1.
    EXPECT_EQ(screen.currentTotal(), "24.50");
    EXPECT_EQ(screen.key()->numberOr0(11, "bf"), Fixed::fromInt(1));
    EXPECT_EQ(screen.key()->numberOr0(15, "bf"), Fixed::fromInt(2));
}

TEST_F(Screen, TypedAnswersSameAnswersAndTheDetailedSettingsButtons)
{
    ASSERT_TRUE(screen.open());
    prompter.expectMessage("没有答案库，请先进行阅卷参数设置", 64, "提示信息");
    // daf is removed after open() has created it, so that the button meets a folder without a
    // scoring table and has to refuse.
    QFile::remove(examdata::dataPath(dir.path(), "daf.dbf"));
    EXPECT_FALSE(screen.detailedSettings());

    saveParameters(3);
    // The record pending from opening is thrown away here; otherwise the later check for 0 would
    // not show that the failed save leaves the grid where it is.
    screen.takeGridRecord();
    screen.manualInputChanged(true);
    EXPECT_TRUE(screen.typedSaveEnabled());
    // As the grid stores them: a, b typed as "ab", a pattern left in stored form, BA as typed.
    const QList<QByteArray> typed = {"ab", "AB.....", "BA", "c", "", "ACE"};
    for (int r = 1; r <= 6; ++r)
        ASSERT_TRUE(screen.key()->setText(r, "daa", typed[r - 1]));
    prompter.expectMessage("请先设置分数", 64, "提示信息");
    screen.saveTypedAnswers();
    // Typed "ab" has become the multiple-choice code H before the missing scores stop the work, so
    // the answers needn't be typed again.
    EXPECT_EQ(screen.key()->text(1, "da"), "H") << "converted although scores are missing";
    EXPECT_EQ(screen.takeGridRecord(), 0);

    scores("1", "3", "4", "2");
    screen.saveTypedAnswers();
    EXPECT_EQ(screen.takeGridRecord(), 1);
    // "c" goes to the third place, a blank becomes seven dots and "ACE" spreads over places 1, 3
    // and 5. "BA" isn't in letter order and stays as typed.
    const QList<QByteArray> daa = {"AB.....", "AB.....", "BA", "..C....", ".......", "A.C.E.."};
    // The type is set just for entries converted from letters: one letter gives S, several give M.
    // The stored pattern, "BA" and the blank have none.
    const QList<QByteArray> sm = {"M", "", "", "S", "", "M"};
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(screen.key()->text(r, "daa"), daa[r - 1]) << r;
        EXPECT_EQ(screen.key()->text(r, "sm"), sm[r - 1]) << r;
    }
    auto daf = table("daf.dbf");
    EXPECT_EQ(daf->numberOr0(1, "ab"), Fixed::fromInt(4, 1));
    EXPECT_EQ(daf->numberOr0(1, "a"), Fixed::fromInt(2, 1));
    EXPECT_EQ(daf->numberOr0(3, "ab").raw, 0) << "BA earns nothing";

    screen.sameAnswersChanged(true);
    EXPECT_EQ(table("csk.dbf")->numberOr0(1, "dax"), Fixed::fromInt(1));
    screen.sameAnswersChanged(false);
    EXPECT_EQ(table("csk.dbf")->numberOr0(1, "dax"), Fixed::fromInt(0));

    // A hand-set score goes when the table is reassigned.
    daf->setNumber(2, "wt", Fixed::fromInt(1, 1));
    EXPECT_TRUE(screen.reassignScoringTable());
    // The table is opened anew because daf is a handle from before the rebuild.
    EXPECT_EQ(table("daf.dbf")->numberOr0(2, "wt").raw, 0);
    answerkey::DetailedScores settings(dir.path());
    ASSERT_TRUE(settings.open());
    EXPECT_EQ(settings.table()->recordCount(), 6);
    EXPECT_EQ(answerkey::detailedScoreColumns().size(), 44);
    // The settings close their table first, and then the screen is told, which sends the grid back
    // to record 1.
    settings.exit();
    screen.detailedSettingsClosed();
    EXPECT_EQ(screen.takeGridRecord(), 1);
}

TEST_F(Screen, AKeyCardOfPaperBThroughTheReadButton)
{
    ASSERT_TRUE(screen.open());
    saveParameters(15);
    scores("1", "15", "2", "1");
    // Ten characters lead, beginning with the paper letter B, and 15 answer codes follow, one for
    // each question.
    keytest::KeyCardReader card({{QByteArray("OK"), QByteArray("B12345"
                                                               "1"
                                                               "000"
                                                               "ABCDHIJKLOFFABP")}});
    // The reader is fixed at construction, so a second screen with the loaded reader opens the
    // folder that the first one prepared.
    StandardAnswer reading(dir.path(), prompter, card);
    ASSERT_TRUE(reading.open());
    prompter.expectMessage("读卡完毕", 64, "提示");
    reading.readAnswers();
    // The fifth code is H, the pair AB. It goes to record 20, question 5 of block B, while the
    // same question of paper A stays empty.
    EXPECT_EQ(reading.key()->text(15 + 5, "daa"), "AB.....");
    EXPECT_EQ(reading.key()->text(5, "daa"), "");
    // The eleventh code, F, could mean option F or the pair BC. The full score in field f shows
    // that it was taken as the single option.
    EXPECT_EQ(table("daf.dbf")->numberOr0(15 + 11, "f"), Fixed::fromInt(2, 1));
}

} // namespace
