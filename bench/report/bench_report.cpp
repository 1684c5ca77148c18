// A 2,000-row score list to PDF: the report engine against LibreOffice printing the same rows
// from a spreadsheet (soffice --headless --convert-to pdf), in one run.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <report/report.h>

namespace {

constexpr int kRows = 2000;
const QStringList kFields = {"kh",       "xm",       "bjdm",      "km01_zgf",
                             "km01_kgf", "km01_zcj", "km01_bjmc", "km01_njmc"};

QList<QStringList> scoreRows()
{
    static const QStringList names = {"张三", "李四", "王小五", "赵六", "欧阳明月", "钱七"};
    QList<QStringList> rows;
    for (int i = 1; i <= kRows; ++i) {
        const int zgf = (i * 37) % 600, kgf = (i * 53) % 900;
        rows.append({QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')), names[i % names.size()],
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
                                {"yxr", 300},
                                {"jgr", 1200},
                                {"dfr", 250},
                                {"yxl", "15.00%"},
                                {"jgl", "60.00%"},
                                {"dfl", "12.50%"}};

void BM_ReportEnginePdf(benchmark::State &state)
{
    QTemporaryDir dir;
    report::setLayoutDir(BENCH_DATA_DIR);
    report::MemoryRows rows(kFields);
    for (const QStringList &r : scoreRows())
        rows.append(r);
    int pages = 0;
    for (auto _ : state) {
        const report::Result r =
            report::run("scorelist", rows, kValues, report::Output::pdf(dir.filePath("s.pdf")));
        if (!r.ok) {
            state.SkipWithError(r.error.toUtf8().constData());
            return;
        }
        pages = r.pages;
    }
    state.counters["pages"] = pages;
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// The same rows by class, each class under its band with the headings repeated, the classes
// running on one after another: what the group bands cost.
void BM_ReportEngineGroupedPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    report::setLayoutDir(BENCH_DATA_DIR);
    QList<QStringList> sorted = scoreRows();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QStringList &a, const QStringList &b) { return a[2] < b[2]; });
    report::MemoryRows rows(kFields);
    for (const QStringList &r : sorted)
        rows.append(r);
    int pages = 0;
    for (auto _ : state) {
        const report::Result r =
            report::run("scorelistbyclass", rows, kValues, report::Output::pdf(dir.filePath("g.pdf")));
        if (!r.ok) {
            state.SkipWithError(r.error.toUtf8().constData());
            return;
        }
        pages = r.pages;
    }
    state.counters["pages"] = pages;
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_LibreOfficePdf(benchmark::State &state)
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
    for (const QStringList &r : scoreRows())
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
    for (auto _ : state) {
        QFile::remove(dir.filePath("scores.pdf"));
        if (QProcess::execute(soffice, args) != 0 || !QFile::exists(dir.filePath("scores.pdf"))) {
            state.SkipWithError("soffice failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_ReportEnginePdf)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReportEngineGroupedPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibreOfficePdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
