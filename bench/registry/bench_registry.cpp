// The two imports at the sizes a school meets and at the most a worksheet holds: a name list from
// CSV into the name library, and subjective scores from a worksheet into the score table.
#include "data/tables.h"
#include "dbf/table.h"
#include "registry/nameimport.h"
#include "sheet/sheet.h"
#include "subjective/subjectiveimport.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

class QuietPrompter : public ui::Prompter {
public:
    ui::Answer message(const QString &, int, const QString &) override { return ui::Answer::Ok; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

QString examNumber(int i)
{
    return QStringLiteral("2023%1").arg(i + 1, 6, 10, QLatin1Char('0'));
}

QString className(int i)
{
    return QStringLiteral("%1").arg(1 + i % 40, 2, 10, QLatin1Char('0'));
}

QString programFolder(QTemporaryDir &dir)
{
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    return dir.path();
}

void BM_NameImportCsv(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    const QString program = programFolder(dir);
    QString text = QStringLiteral("考号,姓名,班级代码\n");
    for (int i = 0; i < rows; ++i)
        text += examNumber(i) + QStringLiteral(",欧阳明月,") + className(i) + QLatin1Char('\n');
    const QString source = dir.filePath(QStringLiteral("names.csv"));
    QFile f(source);
    f.open(QIODevice::WriteOnly);
    f.write(textcodec::toGbk(text));
    f.close();
    QuietPrompter prompter;
    for (auto _ : state) {
        registry::NameImport import(program, prompter, true);
        import.load(source, registry::SourceKind::Csv);
        for (int t = 0; t < 3; ++t)
            import.mapping().mapDirect(prompter, {t}, t);
        if (!import.importRows())
            state.SkipWithError("the import failed");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NameImportCsv)->Arg(2000)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_SubjectiveImportXls(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    const QString program = programFolder(dir);
    const QString cjPath = examdata::dataPath(program, QStringLiteral("cj.dbf"));
    {
        auto cj = dbf::Table::create(cjPath, examdata::cjFields(60, 4));
        QList<dbf::Record> records;
        for (int i = 0; i < rows; ++i) {
            dbf::Record r = cj->blankRecord();
            r.setString("kh", examNumber(i));
            r.setString("bjdm", className(i));
            r.setNumber("kgf", textcodec::Fixed::fromInt(50, 1));
            records.append(r);
        }
        cj->appendRecords(records);
    }
    QList<sheet::Row> sheetRows;
    for (int i = 0; i < rows; ++i)
        sheetRows.append({sheet::Cell(examNumber(i)), sheet::Cell(className(i)), sheet::Cell(12.5 + i % 30)});
    const QString source = dir.filePath(QStringLiteral("scores.xls"));
    sheet::writeBiff2(source, {QStringLiteral("考号"), QStringLiteral("班级"), QStringLiteral("得分")},
                      sheetRows);
    QuietPrompter prompter;
    for (auto _ : state) {
        subjective::SubjectiveImport import(program, source, cjPath, prompter);
        import.load();
        for (int t = 0; t < 3; ++t)
            import.mapping().mapDirect(prompter, {t}, t);
        if (!import.importRows() || import.matched() != rows)
            state.SkipWithError("the import failed");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SubjectiveImportXls)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
