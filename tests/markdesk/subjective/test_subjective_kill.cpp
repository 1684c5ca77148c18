// A kill -9 at any moment of a subjective score import of 2,000 rows leaves a score table that
// opens and holds either its old scores or all the new ones.
#include "data/tables.h"
#include "dbf/table.h"
#include "fixtures.h"
#include "sheet/sheet.h"
#include "tempdir.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using textcodec::Fixed;

namespace {

// Builds a score table and a matching score sheet, times one undisturbed import in a child
// process, then repeats the import and kills the child at later and later points. The table is put
// back from a spare copy before each run. Its scores are compared as text with the lists taken
// before and after the undisturbed import, so both lists must exist before the kill loop starts.
constexpr int kCandidates = 2000;

QString examNumber(int i)
{
    return QStringLiteral("2023%1").arg(i + 1, 6, 10, QLatin1Char('0'));
}

// zgf/zcj of every record, in record order.
QStringList scores(const QString &cjPath)
{
    QStringList out;
    auto cj = dbf::Table::open(cjPath);
    // A table that does not open gives this single marker entry, which equals neither reference
    // list and so fails the kill loop.
    if (!cj)
        return {QStringLiteral("does not open")};
    for (int r = 1; r <= cj->recordCount(); ++r)
        out.append(
            cj->string(r, "kh").trimmed() + QLatin1Char(' ') +
            QString::fromLatin1(cj->numberOr0(r, "zgf").toText() + ' ' + cj->numberOr0(r, "zcj").toText()));
    return out;
}

} // namespace

TEST(SubjectiveImportKill, TheScoreTableHoldsTheOldScoresOrTheNewOnes)
{
    testsupport::ScratchDir dir;
    fixtures::makeProgramFolder(dir.path());
    const QString cjPath = examdata::dataPath(dir.path(), QStringLiteral("cj.dbf"));
    const QString fresh = dir.file("fresh.dbf");
    {
        auto cj = dbf::Table::create(fresh, examdata::cjFields(60, 4));
        ASSERT_TRUE(cj);
        QList<dbf::Record> records;
        for (int i = 0; i < kCandidates; ++i) {
            dbf::Record r = cj->blankRecord();
            r.setString("kh", examNumber(i));
            r.setString("bjdm", QStringLiteral("%1").arg(1 + i % 40));
            r.setNumber("kgf", Fixed::fromInt(50, 1));
            r.setNumber("zgf", Fixed::fromInt(0, 1));
            r.setNumber("zcj", Fixed::fromInt(50, 1));
            records.append(r);
        }
        ASSERT_TRUE(cj->appendRecords(records));
    }
    QList<sheet::Row> rows;
    for (int i = 0; i < kCandidates; ++i)
        rows.append({sheet::Cell(examNumber(i)), sheet::Cell(QStringLiteral("%1").arg(1 + i % 40)),
                     sheet::Cell(10.5 + i % 20)});
    const QString source = dir.file("scores.xls");
    ASSERT_TRUE(sheet::writeBiff2(
        source, {QStringLiteral("考号"), QStringLiteral("班级"), QStringLiteral("得分")}, rows));

    auto restore = [&] {
        // QFile::copy does not overwrite an existing file, so the used table has to go first.
        QFile::remove(cjPath);
        ASSERT_TRUE(QFile::copy(fresh, cjPath));
    };
    auto start = [&](QProcess &child) {
        child.start(QStringLiteral(IMPORT_CHILD), {dir.path(), source, cjPath});
        // Waiting for this line starts the clock at the import itself, so the child's start-up
        // time does not use up the kill delay.
        return child.waitForStarted(30000) && child.waitForReadyRead(60000) &&
               child.readLine().trimmed() == "importing";
    };
    restore();
    const QStringList old = scores(cjPath);
    qint64 importMs = 0;
    {
        QProcess child;
        ASSERT_TRUE(start(child));
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 0);
        // start has already taken the "importing" line, so what is left to read is the import time
        // in milliseconds.
        importMs = child.readAll().trimmed().toLongLong();
    }
    const QStringList imported = scores(cjPath);
    // With equal lists the kill loop could not tell an untouched table from an imported one.
    ASSERT_NE(imported, old);
    ASSERT_EQ(imported.first(), QStringLiteral("2023000001 10.5 60.5"));

    int oldSeen = 0;
    constexpr int kRuns = 24;
    // Run r waits importMs * 1.2 * r / 24 milliseconds. For an import of 240 ms that is 12 ms more
    // each time, from 0 up to 276 ms.
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        restore();
        QProcess child;
        ASSERT_TRUE(start(child));
        // Kill points spread over the whole import and a little past it.
        QThread::usleep(static_cast<unsigned long>(importMs * 1200 * run / kRuns));
        child.kill();
        // The child must be gone before the table is read, or it could still be writing.
        child.waitForFinished(30000);
        const QStringList now = scores(cjPath);
        if (now == old)
            ++oldSeen;
        else
            ASSERT_EQ(now, imported) << "a score table neither old nor new";
    }
    // At least one kill has to land before the new scores are in place, otherwise the loop only
    // looked at finished imports.
    EXPECT_GT(oldSeen, 0);
}
