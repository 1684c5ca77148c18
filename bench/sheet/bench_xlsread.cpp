// Reading the first sheet of a full Excel 5.0/95 sheet (16,383 rows of 60 cells under a heading
// row), as written by our BIFF5 writer and as LibreOffice writes it in Excel 97 (shared strings);
// and the same rows as LibreOffice writes them in .xlsx and .ods, read as xlsconv reads them.
#include "bigsheet.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <sheet/sheet.h>
#include <workbook.h>

namespace {

using bigsheet::columns;
using bigsheet::kCols;
using bigsheet::kRows;
using bigsheet::rows;

// The paths point into dir, and QTemporaryDir removes its folder when destroyed, so the paths are
// good only while this object lives. An empty path marks a file that could not be made.
struct Files {
    QTemporaryDir dir;
    QString biff5, excel97, xlsx, ods; // the last three empty without LibreOffice
};

// The static's initialiser runs on the first call only, and later calls return the same files. The
// benchmarks call this while preparing arguments, before their timed loops start, so writing and
// converting never count as reading time.
const Files &files()
{
    static Files *f = [] {
        auto *out = new Files;
        const QList<sheet::Row> &data = rows();
        out->biff5 = out->dir.filePath(QStringLiteral("big5.xls"));
        // A cleared path makes readSheet skip this benchmark with an error, while the LibreOffice
        // files below are still attempted.
        if (!sheet::writeBiff5(out->biff5, QStringLiteral("sheet1"), columns(), data))
            out->biff5.clear();
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            return out;
        // LibreOffice names its output after the input, so big97.csv becomes big97.xls. A base
        // name of big5 would put the Excel 97 file over the BIFF5 one, as both lie in the same
        // folder.
        const QString csv = out->dir.filePath(QStringLiteral("big97.csv"));
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return out;
        QByteArray text = "\xEF\xBB\xBF" + columns().join(',').toUtf8() + '\n';
        // Fields are joined without quoting, which works because the generated names and numbers
        // contain no commas. Cell text comes out as GBK and is recoded, since the CSV is UTF-8
        // with a byte order mark.
        for (const sheet::Row &r : data) {
            QByteArrayList fields;
            for (const sheet::Cell &c : r)
                fields << textcodec::fromGbk(c.toText()).toUtf8();
            text += fields.join(',') + '\n';
        }
        f.write(text);
        // Closing flushes the buffered text; soffice is a separate process and would otherwise
        // find the end of the file missing.
        f.close();
        // A profile inside the temporary folder keeps the conversions apart from the user's own
        // LibreOffice settings. All three conversions share it.
        const QString profile = QUrl::fromLocalFile(out->dir.filePath(QStringLiteral("profile"))).toString();
        const auto convert = [&](const QString &filter, const QString &made) {
            QProcess p;
            p.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile,
                              QStringLiteral("--headless"), QStringLiteral("--norestore"),
                              QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"),
                              filter, QStringLiteral("--outdir"), out->dir.path(), csv});
            const QString path = out->dir.filePath(made);
            // The wait is at most 600000 ms, ten minutes. The path is returned only if the process
            // ended in time and the file exists; otherwise the empty string carries the failure to
            // the benchmark.
            return p.waitForFinished(600000) && QFile::exists(path) ? path : QString();
        };
        out->excel97 = convert(QStringLiteral("xls:MS Excel 97"), QStringLiteral("big97.xls"));
        out->xlsx = convert(QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("big97.xlsx"));
        out->ods = convert(QStringLiteral("ods"), QStringLiteral("big97.ods"));
        return out;
    }();
    return *f;
}

void readSheet(benchmark::State &state, const QString &path,
               const std::function<sheet::ReadResult(const QString &)> &read)
{
    if (path.isEmpty()) {
        state.SkipWithError("no file to read (LibreOffice missing?)");
        return;
    }
    for (auto _ : state) {
        const sheet::ReadResult r = read(path);
        // The expected row count is the kRows data rows plus the heading. Checking the size inside
        // the loop keeps a short or failed read from being reported as a fast one.
        if (!r.ok || r.rows.size() != kRows + 1 || r.columns != kCols) {
            state.SkipWithError("the sheet did not read back whole");
            return;
        }
        benchmark::DoNotOptimize(r.rows.data());
    }
}

double minimum(const std::vector<double> &v)
{
    // Dereferencing min_element of an empty vector would be undefined, hence the 0.
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// A read takes long enough to be timed once; five of them and their minimum.
void fiveRuns(benchmark::internal::Benchmark *b)
{
    // With one iteration per repetition, each repetition is a single read, and the minimum is
    // taken over those five times.
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ComputeStatistics("min", minimum);
}

void BM_ReadBiff5(benchmark::State &state)
{
    readSheet(state, files().biff5, [](const QString &p) { return sheet::readFirstSheet(p); });
}
BENCHMARK(BM_ReadBiff5)->Apply(fiveRuns);

void BM_ReadExcel97(benchmark::State &state)
{
    readSheet(state, files().excel97, [](const QString &p) { return sheet::readFirstSheet(p); });
}
BENCHMARK(BM_ReadExcel97)->Apply(fiveRuns);

// The workbooks xlsconv reads itself: the zip archive walked and every part inflated and checked,
// then the first sheet's XML read into cells.
void readWorkbook(benchmark::State &state, const QString &path,
                  const std::function<xlsconv::SheetCells(const QByteArray &)> &read)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no file to read (LibreOffice missing?)");
        return;
    }
    // The file is loaded before the loop, so disk time is left out here, unlike in readSheet,
    // whose reader gets a path.
    const QByteArray bytes = f.readAll();
    for (auto _ : state) {
        const xlsconv::SheetCells s = read(bytes);
        // The row count is tested before first() is called, so first() never meets an empty list.
        // Only the heading row's width is compared with kCols.
        if (!s.ok || s.rows.size() != kRows + 1 || s.rows.first().size() != kCols) {
            state.SkipWithError("the sheet did not read back whole");
            return;
        }
        benchmark::DoNotOptimize(s.rows.data());
    }
}

void BM_ReadXlsx(benchmark::State &state)
{
    readWorkbook(state, files().xlsx, [](const QByteArray &b) { return xlsconv::readXlsx(b); });
}
BENCHMARK(BM_ReadXlsx)->Apply(fiveRuns);

void BM_ReadOds(benchmark::State &state)
{
    readWorkbook(state, files().ods, [](const QByteArray &b) { return xlsconv::readOds(b, false); });
}
BENCHMARK(BM_ReadOds)->Apply(fiveRuns);

} // namespace

BENCHMARK_MAIN();
