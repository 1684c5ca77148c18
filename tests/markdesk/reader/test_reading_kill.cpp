// Kills the reading loop and the scoring at random moments, 100 times each: cj always opens and
// holds every card stored before the kill, each record whole.
#include "data/carddata.h"
#include "data/tables.h"
#include "examfixture.h"
#include "killcards.h"
#include "reader/scoring.h"
#include "tempdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QList<fixture::KeyQuestion> kKey = {{'A', 'S', 1}, {'B', 'S', 1}, {'C', 'M', 2}, {'D', 'S', 2}};

// Starts the worker and waits for its "R"; the output so far in *out.
bool startWorker(QProcess &worker, const QStringList &args, QByteArray *out)
{
    worker.start(QStringLiteral(KILL_WORKER), args);
    if (!worker.waitForStarted())
        return false;
    QElapsedTimer wait;
    wait.start();
    while (!out->contains('\n') && wait.elapsed() < 10000) {
        worker.waitForReadyRead(100);
        *out += worker.readAllStandardOutput();
    }
    return out->startsWith("R\n");
}

} // namespace

TEST(ReadingKill, KilledWhileReadingCjKeepsEveryStoredCardWhole)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kKey, kKey, 8, false, 150, 100, "fmt.dbf");
    fixture::writeFormat(dir.path(), "fmt.dbf", {"B"});
    QRandomGenerator rng(20261231);
    QList<QByteArray> stored; // announced by the worker, in reading order
    for (int run = 1; run <= 100; ++run) {
        SCOPED_TRACE(run);
        QProcess worker;
        QByteArray out;
        ASSERT_TRUE(startWorker(worker, {"read", dir.path(), QString::number(run)}, &out))
            << out.constData() << worker.readAllStandardError().constData();
        QThread::usleep(rng.bounded(20000));
        worker.kill();
        ASSERT_TRUE(worker.waitForFinished());
        out += worker.readAllStandardOutput();
        QList<QByteArray> lines = out.split('\n');
        lines.removeLast(); // empty, or cut by the kill
        for (const QByteArray &l : lines) {
            if (l.startsWith("A "))
                stored << l.mid(2);
        }
        QString err;
        auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"), &err);
        ASSERT_TRUE(cj) << err.toStdString();
        // Every announced card is there in order; at most the card being stored comes on top.
        ASSERT_GE(cj->recordCount(), stored.size());
        ASSERT_LE(cj->recordCount(), stored.size() + 1);
        for (int r = 1; r <= cj->recordCount(); ++r) {
            const QByteArray kh = cj->text(r, "kh");
            if (r <= stored.size()) {
                ASSERT_EQ(kh, stored[r - 1]) << r;
            }
            ASSERT_EQ(cj->text(r, "da"), examdata::cjAnswers('A', answersFor(kh))) << r;
        }
        // The card on top was stored before its announcement: it counts as stored.
        if (cj->recordCount() > stored.size())
            stored << cj->text(cj->recordCount(), "kh");
    }
    EXPECT_GT(stored.size(), 100);
}

TEST(ReadingKill, KilledWhileScoringCjKeepsEveryCard)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kKey, kKey, 8, false, 150, 100, "fmt.dbf");
    QList<fixture::Card> cards;
    for (int i = 1; i <= 3000; ++i) {
        const QByteArray kh = QByteArray::number(20000000 + i);
        cards.append({kh, i % 2 ? 'A' : 'B', answersFor(kh), i % 400});
    }
    fixture::writeCards(dir.path(), 4, 2, cards);
    QRandomGenerator rng(4711);
    int scored = 0;
    for (int run = 1; run <= 100; ++run) {
        SCOPED_TRACE(run);
        QProcess worker;
        QByteArray out;
        ASSERT_TRUE(startWorker(worker, {"score", dir.path()}, &out))
            << out.constData() << worker.readAllStandardError().constData();
        QThread::usleep(rng.bounded(300000));
        worker.kill();
        ASSERT_TRUE(worker.waitForFinished());
        QString err;
        auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"), &err);
        ASSERT_TRUE(cj) << err.toStdString();
        ASSERT_EQ(cj->recordCount(), cards.size());
        for (int r = 1; r <= cj->recordCount(); ++r) {
            const fixture::Card &c = cards[r - 1];
            ASSERT_EQ(cj->text(r, "kh"), c.kh) << r;
            ASSERT_EQ(cj->text(r, "da"), examdata::cjAnswers(c.paper, c.answers)) << r;
            ASSERT_EQ(cj->numberOr0(r, "zgf").raw, c.zgfTenths) << r;
            // Scored or not yet, never half: kgf and zcj agree.
            if (cj->number(r, "kgf")) {
                ASSERT_EQ(cj->numberOr0(r, "zcj").raw, cj->numberOr0(r, "kgf").raw + c.zgfTenths) << r;
            }
        }
        if (cj->number(1, "kgf"))
            ++scored;
    }
    // The kills fell both before and after a first scoring had replaced the table.
    EXPECT_GT(scored, 0);
    // What the killed runs left beside cj goes with the next scoring.
    EXPECT_TRUE(reader::scoreCardTables(dir.path()).scored());
    EXPECT_EQ(QDir(examdata::dataPath(dir.path(), {})).entryList({"cj.dbf.*"}, QDir::Files | QDir::Hidden),
              QStringList());
}
