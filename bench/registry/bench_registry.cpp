// The two imports at the sizes a school meets and at the most a worksheet holds: a name list from
// CSV into the name library, and subjective scores from a worksheet into the score table.
#include "data/tables.h"
#include "dbf/table.h"
#include "registry/examinee.h"
#include "registry/nameimport.h"
#include "sheet/sheet.h"
#include "subjective/subjectiveimport.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

// Times three ways data enters the program, each over files the benchmark makes itself in a
// temporary folder: a CSV name list, a worksheet of subjective scores, and a name list chosen on
// the examinee screen. Input is built before the timing loop, and each pass constructs a new
// import or screen object over the same program folder. The first two follow one order: load the
// source, map its columns, then import the rows. No person is needed, because this prompter
// answers each message with Ok and each file request with the path held in `chosen`.
class QuietPrompter : public ui::Prompter {
public:
    ui::Answer message(const QString &, int, const QString &) override { return ui::Answer::Ok; }
    QString openFile(const QString &, const QString &) override { return chosen; }
    QString chosen;
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

// Index 0 gives 2023000001. The six padded digits keep the numbers distinct and equally wide for
// all the sizes used here.
QString examNumber(int i)
{
    return QStringLiteral("2023%1").arg(i + 1, 6, 10, QLatin1Char('0'));
}

// Cycles through 40 classes, zero-padded to two digits: index 39 gives 40 and index 40 starts
// again at 01.
QString className(int i)
{
    return QStringLiteral("%1").arg(1 + i % 40, 2, 10, QLatin1Char('0'));
}

// Makes the data subfolder and returns only the path, so the QTemporaryDir must outlive every use
// of it.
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
    // The import reads the file by its path, so the buffered text has to reach the disk first.
    f.close();
    QuietPrompter prompter;
    for (auto _ : state) {
        registry::NameImport import(program, prompter, true);
        import.load(source, registry::SourceKind::Csv);
        // The CSV was written in the order the mapping takes, so source column t goes straight to
        // target t. This comes between load and importRows.
        for (int t = 0; t < 3; ++t)
            import.mapping().mapDirect(prompter, {t}, t);
        if (!import.importRows())
            state.SkipWithError("the import failed");
    }
    // A rate counter is divided by the measured time: 10 passes over 2,000 rows give 20,000 rows
    // over the time of those passes.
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
        // The inner block drops this table handle before the import is given the same path.
        auto cj = dbf::Table::create(cjPath, examdata::cjFields(60, 4));
        QList<dbf::Record> records;
        for (int i = 0; i < rows; ++i) {
            dbf::Record r = cj->blankRecord();
            // Number and class come from the same index as in the worksheet below, so each
            // worksheet row has its candidate here.
            r.setString("kh", examNumber(i));
            r.setString("bjdm", className(i));
            r.setNumber("kgf", textcodec::Fixed::fromInt(50, 1));
            records.append(r);
        }
        cj->appendRecords(records);
    }
    QList<sheet::Row> sheetRows;
    // Scores run from 12.5 to 41.5 and repeat every 30 rows; index 31 gives 13.5.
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
        // Success alone is not enough: a pass in which some rows found no candidate would have
        // timed less work than the counter claims.
        if (!import.importRows() || import.matched() != rows)
            state.SkipWithError("the import failed");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
// The larger size stays, with its heading row, inside the 16,384 rows of an Excel 2 worksheet.
BENCHMARK(BM_SubjectiveImportXls)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A name list of `rows` pupils as LibreOffice saves it in the given format (made once, outside
// the timing); empty when LibreOffice is missing.
QString savedNameList(int rows, const QString &ext)
{
    // Static, so the files last for the whole process and later calls reuse them. The file names
    // do not carry `rows`, so callers have to agree on one count.
    static QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("names.") + ext);
    if (QFile::exists(out))
        return out;
    const QString csv = dir.filePath(QStringLiteral("names.csv"));
    if (!QFile::exists(csv)) {
        QString text = QStringLiteral("考号,姓名,班级代码\n");
        for (int i = 0; i < rows; ++i)
            text += examNumber(i) + QStringLiteral(",欧阳明月,") + className(i) + QLatin1Char('\n');
        // The file closes at the end of this block, before LibreOffice is started on it.
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    // The CSV is itself the list wanted, so this format works without LibreOffice.
    if (ext == QLatin1String("csv"))
        return csv;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    // A profile of its own inside the temporary folder keeps the conversion apart from the user's
    // LibreOffice, whose open profile would be locked.
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76,1,1/1/2/2/3/2"),
                      QStringLiteral("--convert-to"), ext, QStringLiteral("--outdir"), dir.path(), csv});
    p.waitForFinished(300000);
    // The presence of the output file decides the result, not the exit code; an empty string makes
    // the caller skip.
    return QFile::exists(out) ? out : QString();
}

// 浏览 on the examinee screen with a name list of 300 rows, from the click to the mapping
// dialog: the copy and conversion by the real xlsconv beside the program, and the loading of
// its result. Arg: 0 .xlsx, 1 .ods, 2 .csv (read without the converter), 3 .xls.
void BM_NameListToMappingDialog(benchmark::State &state)
{
    // The order must match the argument values 0 to 3 given at registration.
    static const char *kExt[] = {"xlsx", "ods", "csv", "xls"};
    const QString ext = QString::fromLatin1(kExt[state.range(0)]);
    state.SetLabel(ext.toStdString());
    QString source = savedNameList(300, ext);
    if (source.isEmpty()) {
        state.SkipWithError("LibreOffice did not make the name list");
        return;
    }
    QTemporaryDir dir;
    const QString program = programFolder(dir);
    QFile::copy(QStringLiteral(MARKHALL_DIST "/xlsconv"), dir.filePath(QStringLiteral("xlsconv")));
    // Gives the copy the same permissions as its source, since the converter has to be executable
    // where it now stands.
    QFile(dir.filePath(QStringLiteral("xlsconv")))
        .setPermissions(QFile::permissions(QStringLiteral(MARKHALL_DIST "/xlsconv")));
    QuietPrompter prompter;
    // browse() asks the prompter for a file and receives this path.
    prompter.chosen = source;
    for (auto _ : state) {
        registry::Examinee screen(program, prompter);
        screen.open();
        int rowsSeen = 0;
        // Stands in for the mapping dialog and notes the row count. It must be set before
        // browse(); rowsSeen starts at 0 in each pass, so a dialog that never opens fails the
        // check for 300.
        screen.setImportDialog([&](registry::NameImport &import) { rowsSeen = int(import.source().rows.size()); });
        screen.browse();
        if (rowsSeen != 300)
            state.SkipWithError("the mapping dialog did not open over 300 rows");
    }
}
BENCHMARK(BM_NameListToMappingDialog)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
