// Scoring the read cards: the look-up by paper and code, the sums written into cj, the columns
// scoring adds, its stopping cases and the two Excel 2.0 exports as xlrd reads them.
#include "data/carddata.h"
#include "data/scorelookup.h"
#include "data/tables.h"
#include "examfixture.h"
#include "oracle.h"
#include "reader/recordwrite.h"
#include "reader/scoring.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using fixture::Card;
using fixture::KeyQuestion;
using reader::ScoringOutcome;
using textcodec::Fixed;

namespace {

// Four questions: paper A single/multiple choice over sections 1, 1, 2 and 0 (which counts as 1);
// paper B has other kinds, so a wrong block shows in the scores.
const QList<KeyQuestion> kA = {{'A', 'S', 1}, {'F', 'M', 1}, {'K', 'S', 2}, {'P', 'M', 0}};
const QList<KeyQuestion> kB = {{'B', 'M', 2}, {'F', 'S', 2}, {'K', 'M', 1}, {'P', 'S', 1}};

// A row as JSON text, so that a failed comparison shows it.
std::string json(const QJsonValue &row)
{
    return QJsonDocument(row.toArray()).toJson(QJsonDocument::Compact).toStdString();
}

int tenths(const dbf::Table &t, int recno, const QByteArray &field)
{
    const auto v = t.number(recno, field);
    EXPECT_TRUE(v) << field.constData() << " of record " << recno;
    return v ? int(v->rescaled(1).raw) : -1;
}

} // namespace

TEST(ScoreLookup, CodeAndKindChooseTheFieldAndPaperChoosesTheBlock)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kA, kB);
    auto da = fixture::openData(dir.path(), "da.dbf");
    auto daf = fixture::openData(dir.path(), "daf.dbf");
    ASSERT_TRUE(da && daf);
    const examdata::ScoreLookup lookup(*da, *daf);
    ASSERT_EQ(lookup.questionCount(), 4);
    // Every code on every question of both papers, against the table written out in the fixture.
    const QByteArray codes = ".ABCDEFGHIJKLMNOPQRSTUVWXYZ\\[]^_>? a";
    for (char paper : {'A', 'B', 'C'}) {
        for (int j = 1; j <= 4; ++j) {
            for (char c : codes) {
                const int want = fixture::expectedTenths(kA, kB, paper, j, c);
                EXPECT_EQ(lookup.score(paper, j, c).raw, want) << paper << j << c;
                EXPECT_EQ(examdata::questionScore(*da, *daf, 4, paper, j, c).raw, want) << paper << j << c;
            }
        }
    }
    // Outside the questions, and a daf shorter than the key: nothing.
    EXPECT_EQ(lookup.score('A', 0, 'A').raw, 0);
    EXPECT_EQ(lookup.score('A', 5, 'A').raw, 0);
    daf->remove(8);
    EXPECT_EQ(examdata::questionScore(*da, *daf, 4, 'B', 4, 'A').raw, 0);
}

TEST(Scoring, WritesObjectiveTotalSectionAndQuestionScores)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kA, kB);
    // The screen made cj with the two sections it found (0, 1, 2 are three distinct values, but a
    // cj made before the key changed may hold fewer).
    const QList<Card> cards = {{"202301", 'A', "AFKP", 125}, {"202302", 'B', "BFKP", 0},
                               {"202303", 'A', "..>?", 30},  {"202304", 'D', "HIJ", 0}};
    fixture::writeCards(dir.path(), 4, 2, cards);

    const reader::ScoringResult r = reader::scoreCardTables(dir.path(), 2);
    ASSERT_EQ(r.outcome, ScoringOutcome::Scored) << r.message.toStdString();
    EXPECT_EQ(r.message, "判分完毕");
    EXPECT_EQ(r.title, "提示");
    EXPECT_EQ(r.cards, 4);

    auto cj = fixture::openData(dir.path(), "cj.dbf");
    ASSERT_TRUE(cj);
    ASSERT_EQ(cj->recordCount(), 4);
    // Added: T1..T4 N(4,1); bf1, bf2 stay N(6,1) as created.
    for (int j = 1; j <= 4; ++j) {
        const int f = cj->fieldIndex("T" + QByteArray::number(j));
        ASSERT_GE(f, 0);
        EXPECT_EQ(cj->fields()[f], examdata::cjQuestionField(j));
    }
    EXPECT_EQ(cj->fields()[cj->fieldIndex("bf1")].width, 6);
    for (int r = 1; r <= 4; ++r) {
        const Card &c = cards[r - 1];
        int kgf = 0, bf1 = 0, bf2 = 0;
        for (int j = 1; j <= 4; ++j) {
            const char code = j <= c.answers.size() ? c.answers[j - 1] : '.';
            const int t = fixture::expectedTenths(kA, kB, c.paper, j, code);
            kgf += t;
            // The section is that of paper A's key record j, for paper B too; 0 counts as 1.
            (kA[j - 1].bf == 2 ? bf2 : bf1) += t;
            EXPECT_EQ(tenths(*cj, r, "T" + QByteArray::number(j)), t) << r << " " << j;
        }
        EXPECT_EQ(tenths(*cj, r, "kgf"), kgf) << r;
        EXPECT_EQ(tenths(*cj, r, "zcj"), kgf + c.zgfTenths) << r;
        EXPECT_EQ(tenths(*cj, r, "bf1"), bf1) << r;
        EXPECT_EQ(tenths(*cj, r, "bf2"), bf2) << r;
        EXPECT_EQ(cj->text(r, "kh"), c.kh);
        EXPECT_EQ(tenths(*cj, r, "zgf"), c.zgfTenths);
    }
    // The key's section 0 became 1.
    auto da = fixture::openData(dir.path(), "da.dbf");
    EXPECT_EQ(da->numberOr0(4, "bf").raw, 1);
    EXPECT_EQ(da->numberOr0(5, "bf").raw, 2);

    // Scoring again changes nothing: the columns exist now and the scores are the same.
    const QByteArray before = testsupport::readAll(examdata::dataPath(dir.path(), "cj.dbf"));
    ASSERT_EQ(reader::scoreCardTables(dir.path(), 2).outcome, ScoringOutcome::Scored);
    EXPECT_EQ(testsupport::readAll(examdata::dataPath(dir.path(), "cj.dbf")).mid(32), before.mid(32));
}

TEST(Scoring, SectionsAreNumberedByCountAndMissingColumnsAreAdded)
{
    testsupport::ScratchDir dir;
    // Sections 1 and 3 only: section 3 is the second column.
    const QList<KeyQuestion> a = {{'A', 'S', 3}, {'B', 'S', 1}};
    fixture::writeExam(dir.path(), a, a);
    // A cj as the subjective-score screen makes it: bf1 only, no mc1.
    QString err;
    auto cj = dbf::Table::create(examdata::dataPath(dir.path(), "cj.dbf"), examdata::cjSubjectiveFields(2), &err);
    ASSERT_TRUE(cj) << err.toStdString();
    cj->append();
    cj->setText(1, "da", examdata::cjAnswers('A', "AB"));
    cj.reset();

    ASSERT_EQ(reader::scoreCardTables(dir.path()).outcome, ScoringOutcome::Scored);
    cj = fixture::openData(dir.path(), "cj.dbf");
    ASSERT_TRUE(cj);
    EXPECT_EQ(cj->fields()[cj->fieldIndex("bf2")], examdata::cjAddedSectionField(2));
    EXPECT_EQ(cj->fields()[cj->fieldIndex("mc1")], examdata::cjRankField(1));
    EXPECT_EQ(cj->fields()[cj->fieldIndex("mc2")], examdata::cjRankField(2));
    EXPECT_EQ(tenths(*cj, 1, "bf1"), fixture::expectedTenths(a, a, 'A', 2, 'B'));
    EXPECT_EQ(tenths(*cj, 1, "bf2"), fixture::expectedTenths(a, a, 'A', 1, 'A'));
}

TEST(Scoring, StopsWithTheMessageOfEachMissingPiece)
{
    struct Case {
        const char *name;
        bool key, cards, records, daf;
        ScoringOutcome outcome;
        const char *message;
        const char *title;
    };
    const Case cases[] = {
        {"no key", false, true, true, true, ScoringOutcome::NoKey, "没有答案库", "提示"},
        {"no score table", true, false, false, true, ScoringOutcome::NoScoreTable, "没有成绩库", "提示"},
        {"no cards", true, true, false, true, ScoringOutcome::NoCards, "成绩库中没有数据，请先录入试卷再判分", "提示信息"},
        {"empty daf", true, true, true, false, ScoringOutcome::NoDetailedScores, "请先读标准答案", "提示信息"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        fixture::writeExam(dir.path(), kA, kB);
        if (!c.key)
            QFile::remove(examdata::dataPath(dir.path(), "da.dbf"));
        if (!c.daf) {
            ASSERT_TRUE(fixture::openData(dir.path(), "daf.dbf")->zap());
        }
        if (c.cards)
            fixture::writeCards(dir.path(), 4, 2, c.records ? QList<Card>{{"1", 'A', "AAAA"}} : QList<Card>{});
        const reader::ScoringResult r = reader::scoreCardTables(dir.path());
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
        EXPECT_EQ(r.leavesNotReady(), c.outcome != ScoringOutcome::NoDetailedScores);
        EXPECT_FALSE(QFile::exists(examdata::dataPath(dir.path(), reader::scoresExportName())));
        if (c.cards && c.key) {
            // The columns come first, scores only with detailed scores.
            auto cj = fixture::openData(dir.path(), "cj.dbf");
            ASSERT_TRUE(cj);
            EXPECT_TRUE(cj->hasField("T4"));
            if (c.records) {
                EXPECT_FALSE(cj->number(1, "kgf").has_value());
            }
        }
    }
}

TEST(Scoring, DamagedScoreTableIsReportedAndLeftAsItWas)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kA, kB);
    const QString cjPath = examdata::dataPath(dir.path(), "cj.dbf");
    ASSERT_TRUE(testsupport::writeAll(cjPath, QByteArray("\x03garbage", 8)));
    const reader::ScoringResult r = reader::scoreCardTables(dir.path());
    EXPECT_EQ(r.outcome, ScoringOutcome::Failed);
    EXPECT_TRUE(r.message.startsWith("成绩库 data/cj.dbf 无法打开")) << r.message.toStdString();
    EXPECT_EQ(testsupport::readAll(cjPath), QByteArray("\x03garbage", 8));
}

TEST(Scoring, ExportsHoldTheColumnsScoresAndSpelledOutAnswers)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kA, kB);
    fixture::writeCards(dir.path(), 4, 2,
                        {{"202301", 'A', "FFT.", 125, "0301", "张三"}, {"202302", 'B', "FF>P", 0, "0302", "李四"}});
    ASSERT_EQ(reader::scoreCardTables(dir.path()).outcome, ScoringOutcome::Scored);
    auto cj = fixture::openData(dir.path(), "cj.dbf");

    const QJsonObject scores = oracle::xlrd(examdata::dataPath(dir.path(), reader::scoresExportName()));
    ASSERT_FALSE(scores.contains("error")) << scores["error"].toString().toStdString();
    ASSERT_TRUE(cj);
    EXPECT_EQ(scores["biff"].toInt(), 20);
    const QJsonArray srows = scores["sheets"].toArray()[0].toObject()["rows"].toArray();
    ASSERT_EQ(srows.size(), 3);
    EXPECT_EQ(json(srows[0]), json(QJsonArray({"考号", "姓名", "班级代码", "得分", "卷型", "题1", "题2", "题3", "题4"})));
    for (int r = 1; r <= 2; ++r) {
        const QJsonArray row = srows[r].toArray();
        ASSERT_EQ(row.size(), 9);
        EXPECT_EQ(row[0].toString(), cj->string(r, "kh"));
        EXPECT_EQ(row[1].toString(), cj->string(r, "xm"));
        EXPECT_EQ(row[2].toString(), cj->string(r, "bjdm"));
        EXPECT_DOUBLE_EQ(row[3].toDouble(), cj->number(r, "zcj")->toDouble());
        EXPECT_EQ(row[4].toString(), r == 1 ? "A" : "B");
        for (int j = 1; j <= 4; ++j)
            EXPECT_DOUBLE_EQ(row[4 + j].toDouble(), cj->number(r, "T" + QByteArray::number(j))->toDouble());
    }

    const QJsonObject answers = oracle::xlrd(examdata::dataPath(dir.path(), reader::answersExportName()));
    const QJsonArray arows = answers["sheets"].toArray()[0].toObject()["rows"].toArray();
    ASSERT_EQ(arows.size(), 3);
    EXPECT_EQ(json(arows[0]),
              json(QJsonArray({"考号", "姓名", "班级代码", "得分", "卷型", "答题", "题1", "题2", "题3", "题4"})));
    // Paper A: F is a single F on question 1 (S) and B+C on question 2 (M); T is always C+E; "."
    // is empty. Paper B is read by its own block: F is B+C on question 1 (M), F on question 2 (S).
    EXPECT_EQ(json(arows[1]), json(QJsonArray({"202301", "张三", "0301", cj->number(1, "zcj")->toDouble(), "A",
                                              "FFT.", "F", "BC", "CE", ""})));
    EXPECT_EQ(json(arows[2]), json(QJsonArray({"202302", "李四", "0302", cj->number(2, "zcj")->toDouble(), "B",
                                              "FF>P", "BC", "F", ">", "AC"})));
}

TEST(Scoring, AnExportThatCannotBeWrittenLeavesNeitherButKeepsTheScores)
{
    // A folder in the place of one export: cj is scored all the same, the other export (old or
    // just written) is removed, and the message says why.
    for (const QString &blocked : {reader::scoresExportName(), reader::answersExportName()}) {
        SCOPED_TRACE(blocked.toStdString());
        testsupport::ScratchDir dir;
        fixture::writeExam(dir.path(), kA, kB);
        fixture::writeCards(dir.path(), 4, 2, {{"202301", 'A', "FFT.", 125}, {"202302", 'B', "FF>P", 0}});
        const QString other =
            blocked == reader::scoresExportName() ? reader::answersExportName() : reader::scoresExportName();
        ASSERT_TRUE(QDir().mkpath(examdata::dataPath(dir.path(), blocked) + "/inside"));
        ASSERT_TRUE(testsupport::writeAll(examdata::dataPath(dir.path(), other), "old"));

        const reader::ScoringResult r = reader::scoreCardTables(dir.path());
        EXPECT_EQ(r.outcome, ScoringOutcome::ExportsRefused);
        EXPECT_TRUE(r.scored());
        EXPECT_TRUE(r.message.contains("无法导出")) << r.message.toStdString();
        EXPECT_FALSE(QFile::exists(examdata::dataPath(dir.path(), other)));
        auto cj = fixture::openData(dir.path(), "cj.dbf");
        ASSERT_TRUE(cj);
        EXPECT_EQ(tenths(*cj, 1, "zcj"), tenths(*cj, 1, "kgf") + 125);
        // No temporary file of an export is left behind.
        EXPECT_EQ(QDir(examdata::dataPath(dir.path(), "")).entryList({"*.xls.*"}, QDir::Files),
                  QStringList());
    }
}

TEST(Scoring, MoreCardsThanAWorksheetHoldsAreScoredButNotExported)
{
    testsupport::ScratchDir dir;
    const QList<KeyQuestion> one = {{'A', 'S', 1}};
    fixture::writeExam(dir.path(), one, one);
    QList<Card> cards;
    for (int i = 0; i < 16384; ++i)
        cards.append({QByteArray::number(100000 + i), 'A', i % 2 ? "A" : "B"});
    fixture::writeCards(dir.path(), 1, 1, cards);
    // An older export would no longer match the scores.
    ASSERT_TRUE(testsupport::writeAll(examdata::dataPath(dir.path(), reader::scoresExportName()), "old"));

    const reader::ScoringResult r = reader::scoreCardTables(dir.path());
    EXPECT_EQ(r.outcome, ScoringOutcome::ExportsRefused);
    EXPECT_TRUE(r.scored());
    EXPECT_TRUE(r.message.contains("16383")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("16384张卡")) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(examdata::dataPath(dir.path(), reader::scoresExportName())));
    EXPECT_FALSE(QFile::exists(examdata::dataPath(dir.path(), reader::answersExportName())));
    QString error;
    EXPECT_FALSE(reader::scoreCards(dir.path(), {}, &error));
    EXPECT_EQ(error, r.message);
    auto cj = fixture::openData(dir.path(), "cj.dbf");
    EXPECT_EQ(cj->recordCount(), 16384);
    EXPECT_EQ(tenths(*cj, 16384, "kgf"), fixture::expectedTenths(one, one, 'A', 1, 'A'));
}

// A killed scoring leaves its copy of cj and the engine's temporaries of it in data/: the next
// scoring removes what dead processes left and never what a running one is writing.
TEST(Scoring, TheNextScoringRemovesWhatAKilledOneLeftAndNothingOfARunningOne)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kA, kB);
    fixture::writeCards(dir.path(), 4, 2, {{"10000001", 'A', "AFKP"}, {"10000002", 'B', "BFKP"}});
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    const QString live = QString::number(running.processId());
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(ended.waitForStarted());
    const QString dead = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    const QDir data(examdata::dataPath(dir.path(), {}));
    const QStringList left = {QStringLiteral("cj.dbf.new"), "cj.dbf.new." + dead + ".mhtmp", "cj.dbf." + dead + ".mhtmp",
                              "cj.dbf.new." + live + ".mhtmp"};

    // While another program holds the copy, scoring waits its turn and leaves it alone.
    {
        reader::RewriteCopy other(examdata::dataPath(dir.path(), "cj.dbf"));
        ASSERT_TRUE(other.acquire(nullptr));
        other.keep();
        for (const QString &name : left)
            ASSERT_TRUE(testsupport::writeAll(data.filePath(name), "left"));
        const reader::ScoringResult r = reader::scoreCardTables(dir.path());
        EXPECT_EQ(r.outcome, ScoringOutcome::Failed);
        EXPECT_TRUE(r.message.contains("另一个程序正在改写 cj.dbf")) << r.message.toStdString();
        EXPECT_TRUE(data.exists("cj.dbf.new"));
        EXPECT_TRUE(data.exists("cj.dbf.new." + live + ".mhtmp"));
        EXPECT_FALSE(data.exists("cj.dbf.new." + dead + ".mhtmp"));
    }
    EXPECT_FALSE(data.exists("cj.dbf.new.lck")); // the lock goes with its holder
    const reader::ScoringResult r = reader::scoreCardTables(dir.path());
    EXPECT_TRUE(r.scored()) << r.message.toStdString();
    EXPECT_EQ(data.entryList({"cj.dbf.*"}, QDir::Files | QDir::Hidden), QStringList{"cj.dbf.new." + live + ".mhtmp"});
    running.kill();
    running.waitForFinished();
}
