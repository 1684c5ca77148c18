// Revising the key after the marking, on a subject of six cards worked by hand: a changed key, a
// second answer accepted, two voidings, two undos; every total, rank and record row checked, and
// the final cj equal byte for byte to scoring the same cards from scratch with the final key.
#include "answerkey/answerkey.h"
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "items/itemanalysisscreen.h"
#include "items/keyfix.h"
#include "reader/scoring.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using items::FixKind;
using items::FixPreview;
using items::KeyFix;
using items::VoidMode;
using textcodec::Fixed;

namespace {

struct Card {
    const char *kh;
    const char *bjdm;
    char paper;
    const char *answers;
    int zgf;
};

// Four questions, the same key on both papers (kept apart, csk.dax 0): 1 B, 2 C, 4 A single
// choice worth 2; 3 AD multiple choice worth 4, 2 for A or D alone.
//            Q1 Q2 Q3 Q4  kgf  zgf  zcj   year rank
// 1001 1  A  B  C  I  A   10   10   20    1
// 1002 1  A  D  C  A  A    6   12   18    2
// 1003 1  A  B  B  .  B    2    8   10    6
// 2001 2  B  D  C  I  A    8    9   17    3
// 2002 2  B  B  >  D  C    4   11   15    5
// 2003 2  A  D  .  J  A    2   14   16    4
const QList<Card> kCards{
    {"1001", "1", 'A', "BCIA", 10}, {"1002", "1", 'A', "DCAA", 12}, {"1003", "1", 'A', "BB.B", 8},
    {"2001", "2", 'B', "DCIA", 9},  {"2002", "2", 'B', "B>DC", 11}, {"2003", "2", 'A', "D.JA", 14},
};

// Writes csk, da (typed and saved as the Standard Answer screen does), daf and an unscored cj.
void makeSubject(const QString &dir)
{
    QDir().mkpath(dir + "/data");
    auto csk = examdata::openOrCreateCsk(examdata::dataPath(dir, "csk.dbf"));
    csk->setNumber(1, "kgts", Fixed::fromInt(4));
    csk->setNumber(1, "kws", Fixed::fromInt(4));
    csk->setNumber(1, "zfs", Fixed::fromInt(30));
    auto da = dbf::Table::create(examdata::dataPath(dir, "da.dbf"), examdata::daFields());
    for (int r = 0; r < 8; ++r) {
        const int rec = da->append();
        da->setNumber(rec, "th", Fixed::fromInt(r % 4 + 1));
    }
    da.reset();
    csk.reset();
    dbf::Table::create(examdata::dataPath(dir, "daf.dbf"), examdata::dafFields());
    ASSERT_TRUE(answerkey::setScores(dir, {1, 4, Fixed::fromInt(2), Fixed::fromInt(0), 1}).ok());
    ASSERT_TRUE(answerkey::setScores(dir, {3, 3, Fixed::fromInt(4), Fixed::fromInt(2), 1}).ok());
    ASSERT_TRUE(answerkey::typeAnswers(dir, {"B", "C", "AD", "A", "B", "C", "AD", "A"}).ok());
    ASSERT_TRUE(answerkey::saveTypedAnswers(dir).ok());

    auto cj = dbf::Table::create(examdata::dataPath(dir, "cj.dbf"), examdata::cjFields(4, 1));
    for (const Card &c : kCards) {
        const int r = cj->append();
        cj->setText(r, "kh", c.kh);
        cj->setText(r, "bjdm", c.bjdm);
        cj->setText(r, "da", examdata::cjAnswers(c.paper, c.answers));
        cj->setNumber(r, "zgf", Fixed::fromInt(c.zgf));
    }
}

QMap<QByteArray, int> totals(const QString &dir)
{
    QMap<QByteArray, int> out;
    auto cj = dbf::Table::open(examdata::dataPath(dir, "cj.dbf"));
    for (int r = 1; r <= cj->recordCount(); ++r) {
        EXPECT_EQ(cj->numberOr0(r, "zcj").raw, cj->numberOr0(r, "kgf").raw + cj->numberOr0(r, "zgf").raw);
        out.insert(cj->text(r, "kh"), int(cj->numberOr0(r, "zcj").rescaled(0).raw));
    }
    return out;
}

QMap<QByteArray, int> expected(std::initializer_list<int> zcj)
{
    QMap<QByteArray, int> out;
    auto it = zcj.begin();
    for (const Card &c : kCards)
        out.insert(c.kh, *it++);
    return out;
}

// The bytes of every file of data/, to show that a preview wrote nothing.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> out;
    const QDir data(dir + "/data");
    for (const QString &name : data.entryList(QDir::Files))
        out.insert(name, testsupport::readAll(data.filePath(name)));
    return out;
}

// The year ranks of a preview's top rows by exam number.
QMap<QByteArray, int> ranks(const QList<items::RankRow> &rows, bool after)
{
    QMap<QByteArray, int> out;
    for (const items::RankRow &r : rows)
        out.insert(r.kh.trimmed(), after ? r.rankAfter : r.rankBefore);
    return out;
}

// Previews, then applies, and checks that the preview told what the tables then hold.
FixPreview applied(const QString &dir, const KeyFix &fix)
{
    FixPreview preview, done;
    const QMap<QString, QByteArray> before = snapshot(dir);
    const answerkey::Result p = items::previewFix(dir, fix, &preview);
    EXPECT_TRUE(p.ok()) << p.message.toStdString();
    EXPECT_EQ(snapshot(dir), before);
    const answerkey::Result a = items::applyFix(dir, fix, &done);
    EXPECT_TRUE(a.ok()) << a.message.toStdString();
    EXPECT_EQ(done.year.changed, preview.year.changed);
    QMap<QByteArray, int> predicted;
    for (const items::RankRow &r : preview.topAfter)
        predicted.insert(r.kh.trimmed(), int(r.after / 10));
    EXPECT_EQ(predicted, totals(dir));
    return preview;
}

class KeyFixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeSubject(m_dir.path());
        m_unscored = testsupport::readAll(examdata::dataPath(m_dir.path(), "cj.dbf"));
        ASSERT_EQ(reader::scoreCardTables(m_dir.path()).outcome, reader::ScoringOutcome::Scored);
        ASSERT_EQ(totals(dir()), expected({20, 18, 10, 17, 15, 16}));
    }
    QString dir() const { return m_dir.path(); }

    testsupport::ScratchDir m_dir;
    QByteArray m_unscored;
};

TEST_F(KeyFixTest, ChangeAcceptVoidAndUndoMoveTheTotalsAsWorkedByHandAndEndAsAFreshScoring)
{
    // 1. Question 1 keyed D: B loses 2, D gains 2; everyone moves.
    FixPreview p = applied(dir(), {FixKind::Change, 1, "AB", "D"});
    EXPECT_EQ(totals(dir()), expected({18, 20, 8, 19, 13, 18}));
    EXPECT_EQ(p.year.candidates, 6);
    EXPECT_EQ(p.year.changed, 6);
    EXPECT_EQ(p.year.rise, 20);
    EXPECT_EQ(p.year.fall, 20);
    EXPECT_EQ(p.year.rankMoves, 4); // 1001 1->3, 1002 2->1, 2001 3->2, 2003 4->3
    EXPECT_EQ(ranks(p.topBefore, false),
              (QMap<QByteArray, int>{
                  {"1001", 1}, {"1002", 2}, {"2001", 3}, {"2003", 4}, {"2002", 5}, {"1003", 6}}));
    EXPECT_EQ(ranks(p.topAfter, true),
              (QMap<QByteArray, int>{
                  {"1001", 3}, {"1002", 1}, {"2001", 2}, {"2003", 3}, {"2002", 5}, {"1003", 6}}));
    EXPECT_EQ(p.topAfter.first().kh.trimmed(), "1002");
    ASSERT_EQ(p.classes.size(), 2);
    EXPECT_EQ(p.classes[0].bjdm, "1");
    EXPECT_EQ(p.classes[0].changed, 3);
    EXPECT_EQ(p.classes[0].rankMoves, 2); // 1001 and 1002 change places
    EXPECT_EQ(p.classes[1].rankMoves, 0); // 19, 13, 18 keep the order of 17, 15, 16
    auto key = items::questionKey(dir(), 1);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->a.letters(), "D");
    EXPECT_EQ(key->b.letters(), "D");

    // 2. B accepted beside D: those who wrote B have their 2 back.
    p = applied(dir(), {FixKind::Accept, 1, "AB", "B"});
    EXPECT_EQ(totals(dir()), expected({20, 20, 10, 19, 15, 18}));
    EXPECT_EQ(p.year.changed, 3);
    EXPECT_EQ(p.year.fall, 0);
    key = items::questionKey(dir(), 1);
    EXPECT_EQ(key->a.code, "D"); // the key stays; daf scores both
    EXPECT_EQ(key->a.scoreOf('B'), 20);
    EXPECT_EQ(key->a.scoreOf('D'), 20);

    // 3. Question 2 void on both papers, full marks to all: the blank and the wrong answer gain;
    // the error mark of 2002 still scores nothing, and the preview says so.
    p = applied(dir(), {FixKind::Void, 2, "AB", {}, VoidMode::FullMarks});
    EXPECT_EQ(totals(dir()), expected({20, 20, 12, 19, 15, 20}));
    EXPECT_EQ(p.year.changed, 2);
    EXPECT_TRUE(p.notes.join("").contains(QStringLiteral("有1位考生"))) << p.notes.join("|").toStdString();

    // 4. Question 4 of paper B leaves the total: 2001 loses its 2; the key's total drops a point.
    p = applied(dir(), {FixKind::Void, 4, "B", {}, VoidMode::Removed});
    EXPECT_EQ(totals(dir()), expected({20, 20, 12, 17, 15, 20}));
    EXPECT_EQ(p.year.changed, 1);
    EXPECT_TRUE(p.notes.join("").contains(QStringLiteral("由 10 变为 9"))) << p.notes.join("|").toStdString();

    // 5. The change of the key cannot be put back while the acceptance made after it stands.
    FixPreview refusedPreview;
    const QMap<QString, QByteArray> before = snapshot(dir());
    answerkey::Result r = items::previewFix(dir(), {FixKind::Undo, 0, {}, {}, {}, 1}, &refusedPreview);
    EXPECT_EQ(r.outcome, answerkey::Result::Outcome::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("又有改动"))) << r.message.toStdString();
    r = items::applyFix(dir(), {FixKind::Undo, 0, {}, {}, {}, 1});
    EXPECT_EQ(r.outcome, answerkey::Result::Outcome::Refused);
    EXPECT_EQ(snapshot(dir()), before);

    // 6. Undo the acceptance, then the change: question 1 is keyed B again.
    p = applied(dir(), {FixKind::Undo, 0, {}, {}, {}, 2});
    EXPECT_EQ(totals(dir()), expected({18, 20, 10, 17, 13, 20}));
    EXPECT_EQ(p.year.changed, 3);
    p = applied(dir(), {FixKind::Undo, 0, {}, {}, {}, 1});
    //            Q1 Q2 Q3 Q4(B: 0)  kgf + zgf
    // 1001 A     2  2  4  2         10 + 10 = 20
    // 1002 A     0  2  2  2          6 + 12 = 18
    // 1003 A     2  2  0  0          4 +  8 = 12
    // 2001 B     0  2  4  0          6 +  9 = 15
    // 2002 B     2  0  2  0          4 + 11 = 15
    // 2003 A     0  2  0  2          4 + 14 = 18
    EXPECT_EQ(totals(dir()), expected({20, 18, 12, 15, 15, 18}));
    EXPECT_EQ(p.year.changed, 6);
    EXPECT_EQ(ranks(p.topAfter, true),
              (QMap<QByteArray, int>{
                  {"1001", 1}, {"1002", 2}, {"2003", 2}, {"2001", 4}, {"2002", 4}, {"1003", 6}}));
    ASSERT_EQ(p.classes.size(), 2);
    EXPECT_EQ(p.classes[0].rise, 20);     // 1001 and 1003 have their 2 back
    EXPECT_EQ(p.classes[0].fall, 20);     // 1002 loses its 2
    EXPECT_EQ(p.classes[1].rankMoves, 1); // 17, 13, 20 -> 15, 15, 18: only 2002 moves (3rd to 2nd)
    EXPECT_EQ(items::questionKey(dir(), 1)->a.letters(), "B");
    r = items::previewFix(dir(), {FixKind::Undo, 0, {}, {}, {}, 1}, &refusedPreview);
    EXPECT_TRUE(r.message.contains(QStringLiteral("已撤销"))) << r.message.toStdString();

    // The record: every change with its figures, the undone ones marked.
    const QList<items::FixRecord> records = items::readFixRecords(dir());
    ASSERT_EQ(records.size(), 6);
    struct Row {
        const char *paper;
        int question;
        const char *kind, *oldKey, *newKey;
        int moved, undoOf;
        bool undone;
    };
    const Row rows[] = {
        {"AB", 1, "改答案", "B", "D", 6, 0, true},
        {"AB", 1, "同时接受", "D", "D或B", 3, 0, true},
        {"AB", 2, "作废", "C", "作废，全体得2分", 2, 0, false},
        {"B", 4, "作废", "A", "作废，不计入总分", 1, 0, false},
        {"AB", 1, "撤销", "D", "撤销第2条，恢复D", 3, 2, false},
        {"AB", 1, "撤销", "D", "撤销第1条，恢复B", 6, 1, false},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(records[i].xh, i + 1);
        EXPECT_EQ(records[i].rq.size(), 16);
        EXPECT_EQ(records[i].paper, rows[i].paper);
        EXPECT_EQ(records[i].question, rows[i].question);
        EXPECT_EQ(records[i].kind, QString::fromUtf8(rows[i].kind));
        EXPECT_EQ(records[i].oldKey, QString::fromUtf8(rows[i].oldKey));
        EXPECT_EQ(records[i].newKey, QString::fromUtf8(rows[i].newKey));
        EXPECT_EQ(records[i].moved, rows[i].moved);
        EXPECT_EQ(records[i].undoOf, rows[i].undoOf);
        EXPECT_EQ(records[i].undone, rows[i].undone);
    }
    EXPECT_EQ(items::undoableFixes(records).size(), 2);
    const QStringList lines = items::fixRecordLines(records);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(
        lines[1].contains(QStringLiteral("A卷和B卷第1题  改答案  原答案 B → D  总分变动6人（已撤销）")))
        << lines[1].toStdString();

    // The same cards scored from scratch with the final key give the same cj, byte for byte.
    testsupport::ScratchDir fresh;
    QDir().mkpath(fresh.file("data"));
    for (const char *name : {"csk.dbf", "da.dbf", "daf.dbf"})
        ASSERT_TRUE(QFile::copy(examdata::dataPath(dir(), name), examdata::dataPath(fresh.path(), name)));
    ASSERT_TRUE(testsupport::writeAll(examdata::dataPath(fresh.path(), "cj.dbf"), m_unscored));
    ASSERT_EQ(reader::scoreCardTables(fresh.path()).outcome, reader::ScoringOutcome::Scored);
    EXPECT_EQ(testsupport::readAll(examdata::dataPath(fresh.path(), "cj.dbf")),
              testsupport::readAll(examdata::dataPath(dir(), "cj.dbf")));
    for (const QString &name : {reader::scoresExportName(), reader::answersExportName()})
        EXPECT_EQ(testsupport::readAll(examdata::dataPath(fresh.path(), name)),
                  testsupport::readAll(examdata::dataPath(dir(), name)));
}

// What daf cannot score, or a change that changes nothing, is refused in Chinese and leaves
// every table as it was.
TEST_F(KeyFixTest, RefusalsChangeNothing)
{
    const struct {
        KeyFix fix;
        const char *says;
    } cases[] = {
        // BD on a single-choice question is the code J, which daf scores as the option J.
        {{FixKind::Accept, 1, "AB", "BD"}, "单选题"},
        // G on a multiple-choice question is the code of A+B+C.
        {{FixKind::Accept, 3, "A", "G"}, "多选题"},
        {{FixKind::Accept, 1, "A", "B"}, "已得满分"},
        {{FixKind::Accept, 1, "A", "BB"}, "不是答案"},
        {{FixKind::Change, 2, "B", "C"}, "已是C"},
        {{FixKind::Change, 2, "A", "DB"}, "不是答案"},
        {{FixKind::Change, 5, "A", "D"}, "题号错误"},
        {{FixKind::Undo, 0, {}, {}, {}, 1}, "没有第1条"},
    };
    const QMap<QString, QByteArray> before = snapshot(dir());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        FixPreview p;
        const answerkey::Result r = items::previewFix(dir(), c.fix, &p);
        EXPECT_EQ(r.outcome, answerkey::Result::Outcome::Refused);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith(QStringLiteral("没有改动。")));
        EXPECT_EQ(items::applyFix(dir(), c.fix).outcome, answerkey::Result::Outcome::Refused);
    }
    EXPECT_EQ(snapshot(dir()), before);

    // A set that has its own code is accepted on a multiple-choice question: AB scores full.
    FixPreview p = applied(dir(), {FixKind::Accept, 3, "A", "AB"});
    EXPECT_EQ(items::questionKey(dir(), 3)->a.scoreOf('H'), 40);
    EXPECT_EQ(p.year.changed, 0); // nobody wrote AB
}

// Papers that share their key (csk.dax) are changed together; the screen says what it did.
TEST_F(KeyFixTest, TheScreenTellsTheOutcomeAndPapersMarkedAlikeChangeTogether)
{
    {
        auto csk = dbf::Table::open(examdata::dataPath(dir(), "csk.dbf"));
        csk->setNumber(1, "dax", Fixed::fromInt(1));
    }
    ui::ScriptedPrompter prompter;
    items::ItemAnalysisScreen screen(dir(), prompter);
    FixPreview p;
    prompter.expectMessage(QStringLiteral("本科目AB卷答案相同，请同时修改A卷和B卷，没有改动。"), 48,
                           QStringLiteral("提示信息"));
    EXPECT_FALSE(screen.previewFix({FixKind::Change, 1, "A", "D"}, &p));
    ASSERT_TRUE(screen.previewFix({FixKind::Change, 1, "AB", "D"}, &p));
    EXPECT_EQ(items::previewLines(p).value(1),
              QStringLiteral("全年级：6人，总分变动6人，最大升2分，最大降2分，年级名次变动4人"));
    prompter.expectMessage(
        QStringLiteral("A卷和B卷第1题：答案由 B 改为 D\n已记入修改记录第1条，重新判分完毕，总分变动6人。"),
        64, QStringLiteral("提示信息"));
    EXPECT_TRUE(screen.applyFix({FixKind::Change, 1, "AB", "D"}));
    EXPECT_EQ(screen.fixRecords().size(), 1);
    EXPECT_EQ(totals(dir()), expected({18, 20, 8, 19, 13, 18}));
}

} // namespace
