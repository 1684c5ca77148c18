// Writing and reading back a large Excel 5.0/95 workbook, beside LibreOffice turning the same
// rows from CSV into an Excel 97 workbook (the nearest format it writes).
#include <QDir>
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

// As many data rows as an Excel 5.0/95 sheet holds under its heading row.
constexpr int kRows = sheet::kMaxRows - 1;
constexpr int kCols = 60;

// Ten text columns (exam number, Chinese name, class ...) and fifty scores with one decimal.
const QList<sheet::Row> &rows()
{
    static const QList<sheet::Row> data = [] {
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
    }();
    return data;
}

QStringList columns()
{
    QStringList c;
    for (int i = 0; i < kCols; ++i)
        c << QStringLiteral("列%1").arg(i + 1);
    return c;
}

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_Biff5WriteAndReadBack(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    const QStringList cols = columns();
    rows();
    qint64 bytes = 0;
    for (auto _ : state) {
        QString error;
        if (!sheet::writeBiff5(path, QStringLiteral("sheet1"), cols, rows(), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const sheet::ReadResult back = sheet::readFirstSheet(path);
        if (!back.ok || back.rows.size() != kRows + 1) {
            state.SkipWithError("read back failed");
            return;
        }
        bytes = QFileInfo(path).size();
        benchmark::DoNotOptimize(back.rows.data());
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["max_rss_MB"] = double(maxRssKb()) / 1024.0;
}
BENCHMARK(BM_Biff5WriteAndReadBack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibreOfficeCsvToExcel97(benchmark::State &state)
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
        for (const sheet::Row &r : rows()) {
            QByteArrayList fields;
            for (const sheet::Cell &c : r)
                fields << textcodec::fromGbk(c.toText()).toUtf8();
            out += fields.join(',') + '\n';
        }
        f.write(out);
    }
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    const QString outDir = dir.filePath(QStringLiteral("out"));
    for (auto _ : state) {
        QProcess p;
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                          QStringLiteral("--norestore"), QStringLiteral("--infilter=CSV:44,34,76,1"),
                          QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                          QStringLiteral("--outdir"), outDir, csv});
        if (!p.waitForFinished(600000) || !QFile::exists(outDir + QStringLiteral("/big.xls"))) {
            state.SkipWithError("LibreOffice conversion failed");
            return;
        }
    }
    state.counters["file_MB"] = double(QFileInfo(outDir + QStringLiteral("/big.xls")).size()) / 1e6;
}
BENCHMARK(BM_LibreOfficeCsvToExcel97)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
