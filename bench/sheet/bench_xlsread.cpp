// Reading the first sheet of a full Excel 5.0/95 sheet (16,383 rows of 60 cells under a heading
// row), as written by our BIFF5 writer and as LibreOffice writes it in Excel 97 (shared strings).
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <sheet/sheet.h>

namespace {

constexpr int kRows = sheet::kMaxRows - 1;
constexpr int kCols = 60;

// Ten text columns (exam number, Chinese name, class ...) and fifty scores with one decimal.
QList<sheet::Row> rows()
{
    QList<sheet::Row> out;
    out.reserve(kRows);
    const QString names[] = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王小明"),
                             QStringLiteral("欧阳娜娜")};
    for (int r = 0; r < kRows; ++r) {
        sheet::Row row;
        row.reserve(kCols);
        for (int c = 0; c < kCols; ++c) {
            if (c == 0)
                row << sheet::Cell(QByteArray::number(2014100000 + r));
            else if (c < 10)
                row << sheet::Cell(names[(r + c) % 4] + QString::number(c));
            else
                row << sheet::Cell(double((r * 7 + c * 13) % 1000) / 10.0);
        }
        out << row;
    }
    return out;
}

QStringList columns()
{
    QStringList c;
    for (int i = 0; i < kCols; ++i)
        c << QStringLiteral("列%1").arg(i + 1);
    return c;
}

struct Files {
    QTemporaryDir dir;
    QString biff5, excel97; // excel97 empty without LibreOffice
};

const Files &files()
{
    static Files *f = [] {
        auto *out = new Files;
        const QList<sheet::Row> data = rows();
        out->biff5 = out->dir.filePath(QStringLiteral("big5.xls"));
        if (!sheet::writeBiff5(out->biff5, QStringLiteral("sheet1"), columns(), data))
            out->biff5.clear();
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            return out;
        const QString csv = out->dir.filePath(QStringLiteral("big97.csv"));
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return out;
        QByteArray text = "\xEF\xBB\xBF" + columns().join(',').toUtf8() + '\n';
        for (const sheet::Row &r : data) {
            QByteArrayList fields;
            for (const sheet::Cell &c : r)
                fields << textcodec::fromGbk(c.toText()).toUtf8();
            text += fields.join(',') + '\n';
        }
        f.write(text);
        f.close();
        const QString profile = QUrl::fromLocalFile(out->dir.filePath(QStringLiteral("profile"))).toString();
        QProcess p;
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                          QStringLiteral("--norestore"), QStringLiteral("--infilter=CSV:44,34,76,1"),
                          QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                          QStringLiteral("--outdir"), out->dir.path(), csv});
        if (p.waitForFinished(600000) && QFile::exists(out->dir.filePath(QStringLiteral("big97.xls"))))
            out->excel97 = out->dir.filePath(QStringLiteral("big97.xls"));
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
        if (!r.ok || r.rows.size() != kRows + 1 || r.columns != kCols) {
            state.SkipWithError("the sheet did not read back whole");
            return;
        }
        benchmark::DoNotOptimize(r.rows.data());
    }
}

double minimum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void BM_ReadBiff5(benchmark::State &state)
{
    readSheet(state, files().biff5, [](const QString &p) { return sheet::readFirstSheet(p); });
}
BENCHMARK(BM_ReadBiff5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum);

void BM_ReadExcel97(benchmark::State &state)
{
    readSheet(state, files().excel97, [](const QString &p) { return sheet::readFirstSheet(p); });
}
BENCHMARK(BM_ReadExcel97)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum);

} // namespace

BENCHMARK_MAIN();
