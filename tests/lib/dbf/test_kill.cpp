// Kills a worker at random moments while it appends, updates, compacts and adds fields, then
// checks what is left: the table opens here and in dbfread, both read the same records, every
// record is whole, every committed change is there and no temporary file is left.
#include "dbf/table.h"
#include "tempdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// One record as either reader gives it, so that one wholeness check serves both our table and
// dbfread. The default of -1 stands for a blank fs and lies outside the accepted range, so a
// record that lost its number is reported instead of passing as zero.
struct Row {
    QByteArray kh;
    QString xm;
    double fs = -1;
    std::optional<bool> qk;
    QByteArray chk;
};

// Empty when whole, else what is wrong.
QString wholeness(const Row &r)
{
    bool ok = false;
    const int kh = r.kh.toInt(&ok);
    if (!ok)
        return QStringLiteral("kh \"%1\"").arg(QString::fromLatin1(r.kh));
    // The expected values are recomputed from kh alone. For kh 100001 the worker writes xm
    // "考生100001", chk "271" (100001 - 10 * 9973) and qk false, so a record mixed from two others
    // is noticed.
    if (r.xm != QStringLiteral("考生") + QString::fromLatin1(r.kh))
        return QStringLiteral("%1: xm \"%2\"").arg(kh).arg(r.xm);
    if (r.chk != QByteArray::number(kh % 9973))
        return QStringLiteral("%1: chk \"%2\"").arg(kh).arg(QString::fromLatin1(r.chk));
    if (!r.qk || *r.qk != (kh % 2 == 0))
        return QStringLiteral("%1: qk").arg(kh);
    // Updates overwrite fs with a random value, so it cannot be derived from kh and only its range
    // is checked. The worker writes raw values 0 to 999 with one decimal, at most 99.9; the limit
    // of 99.95 leaves room for the conversion to double.
    if (r.fs < 0 || r.fs > 99.95)
        return QStringLiteral("%1: fs %2").arg(kh).arg(r.fs);
    return {};
}

} // namespace

// All runs work on the same table, so damage or a loss from one kill is carried into the next. The
// sets below model what the table must hold and are corrected after each kill to what was found.
TEST(DbfKill, HundredKillsLeaveWholeTablesThatEveryReaderAgreesOn)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("cj.dbf");
    ASSERT_TRUE(dbf::Table::create(path, {dbf::Field::character("kh", 10), dbf::Field::character("xm", 20),
                                          dbf::Field::numeric("fs", 5, 1), dbf::Field::logical("qk"),
                                          dbf::Field::character("chk", 6)}));
    QDir().mkpath(dir.file("snap"));

    QSet<QByteArray> committed; // appended and not deleted since
    QSet<QByteArray> deleted;
    QSet<QByteArray> fields;
    QList<QList<Row>> ours;
    QRandomGenerator rng(20261231);
    int midway = 0; // kills after which the table held an append that was not yet announced
    QMap<QByteArray, int> cut;  // the operation each kill interrupted
    constexpr int kKills = 100;
    for (int run = 0; run < kKills; ++run) {
        QProcess worker;
        // The argument seeds the worker's random choices and sets its first key: run 0 passes 1
        // and starts at 100001, run 1 starts at 200001. Keys of different runs therefore stay
        // apart, which the checks for doubled and returning records rely on.
        worker.start(QStringLiteral(KILL_WORKER), {path, QString::number(run + 1)});
        ASSERT_TRUE(worker.waitForStarted());
        // Kill once the table is open, after a random time within the work.
        QElapsedTimer wait;
        wait.start();
        QByteArray out;
        // The worker prints its "R" line once the table is open. Waiting for it keeps the kill out
        // of program start; the limit of 10 seconds stops a hung worker from blocking the test.
        while (!out.contains('\n') && wait.elapsed() < 10000) {
            worker.waitForReadyRead(100);
            out += worker.readAllStandardOutput();
        }
        ASSERT_TRUE(out.startsWith("R ")) << out.constData() << worker.readAllStandardError().constData();
        QThread::usleep(rng.bounded(30000));
        worker.kill();
        ASSERT_TRUE(worker.waitForFinished());
        // What the worker wrote before it died is still in the pipe. Without this second read,
        // announced changes would be missing from the model.
        out += worker.readAllStandardOutput();
        // A killed process counts as a crash exit. A worker that returned an error by itself ends
        // normally and stops the test here.
        ASSERT_EQ(worker.exitStatus(), QProcess::CrashExit) << "run " << run << ": the worker stopped by itself: "
                                                            << worker.readAllStandardError().constData();

        QSet<QByteArray> inFlightDelete;
        QByteArray lastOp = "open";
        QList<QByteArray> lines = out.split('\n');
        // A cut line such as "A 1000" would otherwise be taken for a key that never existed.
        lines.removeLast(); // empty, or a line cut by the kill
        for (const QByteArray &line : lines) {
            const QByteArray arg = line.mid(2);
            if (line.startsWith("B "))
                lastOp = arg;
            else if (line.startsWith("A "))
                committed.insert(arg);
            else if (line.startsWith("d "))
                inFlightDelete.insert(arg);
            else if (line.startsWith("D ")) {
                // One compaction may pick the same record twice and announce its key twice; with
                // sets the repetition does no harm.
                committed.remove(arg);
                inFlightDelete.remove(arg);
                deleted.insert(arg);
            } else if (line.startsWith("F "))
                fields.insert(arg);
        }

        QString err;
        // Opening comes before the search for temporary files because it is what clears away those
        // of a process that has ended.
        auto t = dbf::Table::open(path, &err);
        ASSERT_TRUE(t) << "run " << run << ": " << err.toStdString();
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            EXPECT_FALSE(name.endsWith(".mhtmp")) << "run " << run << ": left " << name.toStdString();
        for (const QByteArray &f : fields)
            EXPECT_TRUE(t->hasField(f)) << "run " << run << ": field " << f.constData() << " lost";
        QList<Row> rows;
        QSet<QByteArray> present;
        for (int r = 1; r <= t->recordCount(); ++r) {
            Row row{t->text(r, "kh"), t->string(r, "xm"),
                    t->number(r, "fs") ? t->number(r, "fs")->toDouble() : -1, t->logical(r, "qk"),
                    t->text(r, "chk")};
            const QString bad = wholeness(row);
            EXPECT_TRUE(bad.isEmpty()) << "run " << run << ", record " << r << ": " << bad.toStdString();
            EXPECT_FALSE(present.contains(row.kh)) << "run " << run << ": " << row.kh.constData() << " twice";
            EXPECT_FALSE(deleted.contains(row.kh)) << "run " << run << ": " << row.kh.constData() << " came back";
            present.insert(row.kh);
            rows.append(row);
        }
        int missing = 0;
        for (const QByteArray &kh : committed) {
            // A key whose delete was announced but not confirmed may be there or not, so its
            // absence is no loss.
            if (!present.contains(kh) && !inFlightDelete.contains(kh))
                ++missing;
        }
        EXPECT_EQ(missing, 0) << "run " << run << ": committed records lost";
        // What the interrupted change did is now the table's state.
        for (const QByteArray &kh : inFlightDelete) {
            if (!present.contains(kh)) {
                committed.remove(kh);
                deleted.insert(kh);
            }
        }
        ++cut[lastOp];
        bool unannounced = false;
        // A record can be in the table although the kill came before its "A" line. It is taken
        // into the model, so later runs must keep it too.
        for (const QByteArray &kh : present) {
            if (!committed.contains(kh)) {
                committed.insert(kh);
                unannounced = true;
            }
        }
        midway += unannounced ? 1 : 0;
        t.reset();
        // The number is padded to three digits so that sorting by name gives the order of the
        // runs; the comparison below pairs snapshots with the lists in ours by position.
        ASSERT_TRUE(QFile::copy(path, dir.file(QStringLiteral("snap/%1.dbf").arg(run, 3, 10, QLatin1Char('0')))));
        ours.append(rows);
        if (HasFailure())
            return;
    }

    QStringList snaps;
    for (const QString &name : QDir(dir.file("snap")).entryList({"*.dbf"}, QDir::Files, QDir::Name))
        snaps << dir.file("snap/" + name);
    int code = -1;
    const QByteArray json = testsupport::runProgram(
        QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(TEST_DATA_DIR "/check_tables.py")} + snaps,
        &code);
    ASSERT_EQ(code, 0) << json.constData();
    const QJsonArray tables = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(tables.size(), kKills);
    for (int run = 0; run < kKills; ++run) {
        const QJsonObject t = tables[run].toObject();
        ASSERT_FALSE(t.contains("error")) << "run " << run << ": " << t["error"].toString().toStdString();
        const QJsonArray recs = t["records"].toArray();
        ASSERT_EQ(recs.size(), ours[run].size()) << "run " << run << ": dbfread and we disagree on the count";
        for (qsizetype i = 0; i < recs.size(); ++i) {
            const QJsonArray r = recs[i].toArray();
            // Nulls become the same marks as in our own rows, -1 and an empty optional, so
            // wholeness judges both readers alike.
            const Row row{r[0].toString().toLatin1(), r[1].toString(), r[2].isNull() ? -1 : r[2].toDouble(),
                          r[3].isNull() ? std::nullopt : std::optional<bool>(r[3].toBool()),
                          r[4].toString().toLatin1()};
            EXPECT_EQ(row.kh, ours[run][i].kh) << "run " << run << ", record " << i + 1;
            EXPECT_TRUE(wholeness(row).isEmpty()) << "run " << run << ": dbfread reads " << wholeness(row).toStdString();
        }
    }
    QByteArray where;
    for (auto it = cut.cbegin(); it != cut.cend(); ++it)
        where += " " + it.key() + " " + QByteArray::number(it.value());
    std::printf("%d kills (during:%s), %d with an append done but not yet announced, %lld records at the end\n",
                kKills, where.constData(), midway, qlonglong(ours.last().size()));
}
