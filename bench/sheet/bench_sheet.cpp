// Writing a large Excel 5.0/95 workbook, and reading it back, timed apart, beside LibreOffice
// turning the same rows from CSV into an Excel 97 workbook (the nearest format it writes) and
// turning one row, which shows what its start costs. LibreOffice runs first, so that the writer's
// figures can be stated as ratios to its file and time.
#include "bigsheet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <sheet/sheet.h>
#include <sys/resource.h>

namespace {

using bigsheet::columns;
using bigsheet::kCols;
using bigsheet::kRows;
using bigsheet::rows;

// LibreOffice's file and time for the whole sheet (0 until its benchmark ran).
double g_libreOfficeBytes = 0;
double g_libreOfficeMs = 0;

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// LibreOffice converting a CSV of `rows` data rows (0: the heading only) to Excel 97. Its profile
// is made by a first run outside the timing.
void libreOfficeCsv(benchmark::State &state, int dataRows)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("LibreOffice not installed");
        return;
    }
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("big.csv"));
    {
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        QByteArray out = "\xEF\xBB\xBF" + columns().join(',').toUtf8() + '\n';
        for (int i = 0; i < dataRows; ++i) {
            QByteArrayList fields;
            for (const sheet::Cell &c : rows()[i])
                fields << textcodec::fromGbk(c.toText()).toUtf8();
            out += fields.join(',') + '\n';
        }
        f.write(out);
    }
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    const QString outDir = dir.filePath(QStringLiteral("out"));
    auto convert = [&] {
        QProcess p;
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                          QStringLiteral("--norestore"), QStringLiteral("--infilter=CSV:44,34,76,1"),
                          QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                          QStringLiteral("--outdir"), outDir, csv});
        return p.waitForFinished(600000) && QFile::exists(outDir + QStringLiteral("/big.xls"));
    };
    convert(); // the profile
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!convert()) {
            state.SkipWithError("LibreOffice conversion failed");
            return;
        }
        totalMs += double(t.nsecsElapsed()) / 1e6;
    }
    const double bytes = double(QFileInfo(outDir + QStringLiteral("/big.xls")).size());
    state.counters["file_MB"] = bytes / 1e6;
    if (dataRows == kRows) {
        g_libreOfficeBytes = bytes;
        g_libreOfficeMs = totalMs / double(state.iterations());
    }
}

void BM_LibreOfficeCsvToExcel97(benchmark::State &state)
{
    libreOfficeCsv(state, kRows);
}
BENCHMARK(BM_LibreOfficeCsvToExcel97)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_LibreOfficeOneRowToExcel97(benchmark::State &state)
{
    libreOfficeCsv(state, 1);
}
BENCHMARK(BM_LibreOfficeOneRowToExcel97)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_Biff5Write(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    const QStringList cols = columns();
    rows();
    qint64 bytes = 0;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (!sheet::writeBiff5(path, QStringLiteral("sheet1"), cols, rows(), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        totalMs += double(t.nsecsElapsed()) / 1e6;
        bytes = QFileInfo(path).size();
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
    if (g_libreOfficeBytes > 0) {
        state.counters["file_vs_LibreOffice"] = double(bytes) / g_libreOfficeBytes;
        state.counters["time_vs_LibreOffice"] = totalMs / double(state.iterations()) / g_libreOfficeMs;
    }
    state.counters["max_rss_MB"] = double(maxRssKb()) / 1024.0;
}
BENCHMARK(BM_Biff5Write)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

void BM_Biff5ReadBack(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    if (!sheet::writeBiff5(path, QStringLiteral("sheet1"), columns(), rows())) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        const sheet::ReadResult back = sheet::readFirstSheet(path);
        if (!back.ok || back.rows.size() != kRows + 1) {
            state.SkipWithError("read back failed");
            return;
        }
        benchmark::DoNotOptimize(back.rows.data());
    }
}
BENCHMARK(BM_Biff5ReadBack)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
