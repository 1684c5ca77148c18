// Score lists to PDF: the report engine against LibreOffice printing the same rows from a CSV
// file (soffice --headless --convert-to pdf), in one run. Two sizes: a 2,000-row list on a layout
// of this folder, and the 20,000-row score sheet ya4dkz (two sets of columns side by side on A4)
// of the program's own layouts. LibreOffice's profile is made before the timing, and a one-row
// conversion is timed beside to show its start-up. The engine's jobs run after LibreOffice's and
// give vs_LibreOffice: their mean time over LibreOffice's for the same rows.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <report/report.h>

namespace {

constexpr int kRows = 2000;
constexpr int kSheetRows = 20000;
const QStringList kFields = {"kh",       "xm",       "bjdm",      "km01_zgf",
                             "km01_kgf", "km01_zcj", "km01_bjmc", "km01_njmc"};

// Names as a year has them: 23 × 37 × 29 combinations, so that 20,000 pupils rarely share one.
QString pupilName(int i)
{
    static const QStringList surnames = {"张", "李", "王", "赵", "欧阳", "钱", "孙", "周", "吴", "郑", "冯", "陈",
                                         "褚", "卫", "蒋", "沈", "韩", "杨", "朱", "秦", "尤", "许", "何"};
    static const QString first = QStringLiteral("小明月晓海建国文华丽红志强伟芳秀英敏静丹军平刚杰娟涛超霞");
    static const QString second = QStringLiteral("一二三五东西南北春夏秋冬金木水火土山川林森雨雪云风花草玉");
    return surnames[i % surnames.size()] + first[(i / 23) % first.size()] + second[(i / 851) % second.size()];
}

QList<QStringList> scoreRows(int count, bool distinctNames)
{
    static const QStringList names = {"张三", "李四", "王小五", "赵六", "欧阳明月", "钱七"};
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i) {
        const int zgf = (i * 37) % 600, kgf = (i * 53) % 900;
        rows.append({QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')),
                     distinctNames ? pupilName(i) : names[i % names.size()],
                     QStringLiteral("%1").arg(i % 20 + 1, 2, 10, QLatin1Char('0')),
                     QString::number(zgf / 10.0, 'f', 1), QString::number(kgf / 10.0, 'f', 1),
                     QString::number((zgf + kgf) / 10.0, 'f', 1), QString::number(i % 100 + 1),
                     QString::number(i)});
    }
    return rows;
}

const report::Values kValues = {{"xxbj", "高一年级期中考试成绩单"},
                                {"rs", kRows},
                                {"zgf", 149.0},
                                {"zdf", 0.0},
                                {"pjf", 74.95},
                                {"yxf", 120.0},
                                {"yxr", 300},
                                {"jgf", 90.0},
                                {"jgr", 1200},
                                {"dff", 40.0},
                                {"dfr", 250},
                                {"yxl", "15.00%"},
                                {"jgl", "60.00%"},
                                {"dfl", "12.50%"}};

// Mean milliseconds of one LibreOffice conversion, by rows converted; 0 until measured.
double g_libreOfficeMs[2] = {0, 0};

void runEngine(benchmark::State &state, const QString &layoutDir, const QString &layout,
               const report::MemoryRows &rows, int rowCount, double libreOfficeMs)
{
    QTemporaryDir dir;
    report::setLayoutDir(layoutDir);
    report::Values values = kValues;
    values.insert("rs", rowCount);
    int pages = 0;
    qint64 bytes = 0;
    QElapsedTimer timer;
    double totalMs = 0;
    for (auto _ : state) {
        timer.start();
        const report::Result r = report::run(layout, rows, values, report::Output::pdf(dir.filePath("s.pdf")));
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        if (!r.ok) {
            state.SkipWithError(r.error.toUtf8().constData());
            return;
        }
        pages = r.pages;
        bytes = QFileInfo(dir.filePath("s.pdf")).size();
    }
    state.counters["pages"] = pages;
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["rows/s"] =
        benchmark::Counter(double(rowCount) * state.iterations(), benchmark::Counter::kIsRate);
    if (libreOfficeMs > 0)
        state.counters["vs_LibreOffice"] = totalMs / double(state.iterations()) / libreOfficeMs;
}

report::MemoryRows memoryRows(const QList<QStringList> &list)
{
    report::MemoryRows rows(kFields);
    for (const QStringList &r : list)
        rows.append(r);
    return rows;
}

void BM_ReportEnginePdf(benchmark::State &state)
{
    runEngine(state, BENCH_DATA_DIR, "scorelist", memoryRows(scoreRows(kRows, false)), kRows, g_libreOfficeMs[0]);
}

// The same rows by class, each class under its band with the headings repeated, the classes
// running on one after another: what the group bands cost.
void BM_ReportEngineGroupedPdf(benchmark::State &state)
{
    QList<QStringList> sorted = scoreRows(kRows, false);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QStringList &a, const QStringList &b) { return a[2] < b[2]; });
    runEngine(state, BENCH_DATA_DIR, "scorelistbyclass", memoryRows(sorted), kRows, g_libreOfficeMs[0]);
}

// The year's score sheet (成绩单) on A4 with the program's layout.
void BM_ScoreSheetPdf(benchmark::State &state)
{
    runEngine(state, LAYOUT_DIR, "ya4dkz", memoryRows(scoreRows(kSheetRows, true)), kSheetRows,
              g_libreOfficeMs[1]);
}

// LibreOffice converting a CSV of rows (the columns the sheet prints) to PDF.
void libreOffice(benchmark::State &state, int rowCount, bool distinctNames, double *meanMs)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice not found");
        return;
    }
    QTemporaryDir dir;
    QFile csv(dir.filePath("scores.csv"));
    if (!csv.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the spreadsheet");
        return;
    }
    csv.write(QStringList({"考号", "姓名", "班级", "主观分", "客观分", "总分", "班名次", "级名次"})
                  .join(',')
                  .toUtf8() +
              "\n");
    for (const QStringList &r : scoreRows(rowCount, distinctNames))
        csv.write(r.join(',').toUtf8() + "\n");
    csv.close();
    const QStringList args = {"-env:UserInstallation=file://" + dir.filePath("profile"),
                              "--headless",
                              "--infilter=CSV:44,34,76",
                              "--convert-to",
                              "pdf",
                              "--outdir",
                              dir.path(),
                              csv.fileName()};
    // One conversion outside the timing creates the profile, as a person's installation has.
    QProcess::execute(soffice, args);
    QElapsedTimer timer;
    double totalMs = 0;
    for (auto _ : state) {
        QFile::remove(dir.filePath("scores.pdf"));
        timer.start();
        const int code = QProcess::execute(soffice, args);
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        if (code != 0 || !QFile::exists(dir.filePath("scores.pdf"))) {
            state.SkipWithError("soffice failed");
            return;
        }
    }
    if (meanMs)
        *meanMs = totalMs / double(state.iterations());
}

void BM_LibreOfficePdf(benchmark::State &state)
{
    libreOffice(state, kRows, false, &g_libreOfficeMs[0]);
}

void BM_LibreOfficeScoreSheetPdf(benchmark::State &state)
{
    libreOffice(state, kSheetRows, true, &g_libreOfficeMs[1]);
}

// Its start-up: one row.
void BM_LibreOfficeOneRowPdf(benchmark::State &state)
{
    libreOffice(state, 1, false, nullptr);
}

} // namespace

BENCHMARK(BM_LibreOfficeOneRowPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibreOfficePdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibreOfficeScoreSheetPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReportEnginePdf)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ReportEngineGroupedPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ScoreSheetPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
