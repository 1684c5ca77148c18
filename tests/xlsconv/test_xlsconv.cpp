// The converter: its paths, the workbooks it reads itself, the application it picks for the rest,
// and real conversions through LibreOffice and Gnumeric checked with xlrd.
#include "converter.h"
#include "oracle.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <sheet/sheet.h>

namespace {

const QString kProgram = QStringLiteral(MARKHALL_DIST "/xlsconv");
const QString kNames = QStringLiteral(TEST_DATA_DIR "/data/names.xlsx");
// The same sheet as LibreOffice's Excel 97 workbook, a format only an application opens here.
const QString kNamesXls = QStringLiteral(TEST_DATA_DIR "/data/names.xls");

// The rows of names.xlsx's first sheet as xlrd shows them.
const char *kNamesJson = R"([["考号","姓名","班级代码","成绩"],[1501.0,"张三","01",97.5],)"
                         R"([201410151731.0,"李 \"四\", 王","",12.25]])";

void expectBiff5Sheet1(const QString &path, const QJsonArray &rows)
{
    const QJsonObject book = oracle::xlrd(path);
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    EXPECT_EQ(book["biff"].toInt(), 50);
    EXPECT_EQ(book["encoding"].toString(), "cp936");
    const QJsonObject first = book["sheets"].toArray().first().toObject();
    EXPECT_EQ(first["name"].toString(), "sheet1");
    EXPECT_EQ(first["rows"].toArray(), rows);
}

QJsonArray namesRows()
{
    return QJsonDocument::fromJson(kNamesJson).array();
}

// A copy of the program in its own folder, since without arguments it works beside itself.
QString installCopy(const testsupport::ScratchDir &dir)
{
    const QString copy = dir.file("xlsconv");
    QFile::copy(kProgram, copy);
    QFile(copy).setPermissions(QFile::permissions(kProgram));
    return copy;
}

int runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
               QString *errors = nullptr)
{
    QProcess p;
    QProcessEnvironment e = env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env;
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(e);
    p.start(program, args);
    if (!p.waitForFinished(180000)) {
        p.kill();
        return -1;
    }
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

// A folder for PATH holding links to the named programs only.
QString pathWith(const testsupport::ScratchDir &dir, const QStringList &programs)
{
    const QString bin = dir.file("bin");
    QDir().mkpath(bin);
    for (const QString &p : programs)
        QFile::link(QStringLiteral("/usr/bin/") + p, bin + '/' + p);
    return bin;
}

} // namespace

TEST(XlsconvPaths, TwoArgumentsOrTheProgramFolder)
{
    struct Case {
        QStringList args;
        xlsconv::Paths want;
    } cases[] = {
        {{"/a/in.xlsx", "/b/out.xls"}, {"/a/in.xlsx", "/a/in.xlsx", "/b/out.xls"}},
        {{}, {"/prog/SourceXLS.xlsx", "/prog/SourceXLS.xls", "/prog/DestXLS.xls"}},
        {{"/a/in.xlsx"}, {"/prog/SourceXLS.xlsx", "/prog/SourceXLS.xls", "/prog/DestXLS.xls"}},
        {{"a", "b", "c"}, {"/prog/SourceXLS.xlsx", "/prog/SourceXLS.xls", "/prog/DestXLS.xls"}},
    };
    for (const Case &c : cases) {
        const xlsconv::Paths got = xlsconv::choosePaths(c.args, "/prog/");
        EXPECT_EQ(got.newSource, c.want.newSource) << c.args.join(' ').toStdString();
        EXPECT_EQ(got.oldSource, c.want.oldSource);
        EXPECT_EQ(got.destination, c.want.destination);
    }
}

TEST(XlsconvPaths, NamesCompareWithoutCase)
{
    testsupport::ScratchDir dir;
    ASSERT_TRUE(testsupport::writeAll(dir.file("SourceXls.xlsx"), "x"));
    EXPECT_EQ(xlsconv::resolveCaseInsensitive(dir.file("SourceXLS.xlsx")), dir.file("SourceXls.xlsx"));
    EXPECT_EQ(xlsconv::resolveCaseInsensitive(dir.file("SourceXLS.xls")), dir.file("SourceXLS.xls"));
}

TEST(XlsconvNoApplication, ShowsTheMessageAndWritesNothing)
{
    testsupport::ScratchDir dir;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.file("empty-bin").toLocal8Bit());
    QStringList seen;
    xlsconv::Converter conv([&](const QString &text, const QString &title,
                                int style) { seen << text << title << QString::number(style); },
                            10000);
    ASSERT_TRUE(QFile::copy(kNamesXls, dir.file("SourceXLS.xls")));
    const xlsconv::Result r = conv.run(xlsconv::choosePaths({}, dir.path()));
    qputenv("PATH", oldPath);
    EXPECT_EQ(r, xlsconv::Result::NoApplication);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Excel或WPS 没有安装！"), QStringLiteral("提示"), "48"}));
    EXPECT_FALSE(QFile::exists(dir.file("DestXLS.xls")));
}

TEST(XlsconvNoApplication, WorkbooksAndTextAreReadWithoutOne)
{
    // Written by LibreOffice and by Gnumeric: the same rows as LibreOffice gave them before.
    testsupport::ScratchDir dir;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.file("empty-bin").toLocal8Bit());
    const char *sources[] = {"names.xlsx", "names.ods", "names-gnumeric.xlsx", "names-gnumeric.ods"};
    for (const char *name : sources) {
        SCOPED_TRACE(name);
        QStringList seen;
        xlsconv::Converter conv([&](const QString &text, const QString &, int) { seen << text; }, 10000);
        const QString dest = dir.file("out.xls");
        QFile::remove(dest);
        EXPECT_EQ(conv.run({QStringLiteral(TEST_DATA_DIR "/data/") + name, {}, dest}), xlsconv::Result::Converted)
            << conv.error().toStdString();
        EXPECT_EQ(conv.usedApp().kind, xlsconv::AppKind::None);
        EXPECT_TRUE(seen.isEmpty());
        expectBiff5Sheet1(dest, namesRows());
    }
    qputenv("PATH", oldPath);
}

TEST(XlsconvNoApplication, TheCellsOfEveryWriterAsBefore)
{
    // One sheet of texts that look like numbers, repeated rows and columns, a date and a time,
    // percentages, currency, FALSE, an error formula, a formula's date and text, paragraphs and
    // spaces, characters outside GBK and a second sheet, saved by LibreOffice and Gnumeric: the rows
    // LibreOffice's conversion gave them (which leaves out a line break inside a paragraph, as
    // Gnumeric writes two lines).
    const QByteArray want = R"([["考号","姓名","班级","分"],["00270001","欧阳  明月","01",0.25],)"
                            R"([-3.5,"同 名",7.0,7.0],[-3.5,"同 名",7.0,7.0],[45170.5,0.270833333333333,12.5,0.0],)"
                            R"(["","2024-01-02","一行\n二行","a   bc"],["","","",1e-07],["","","",""],["","","",""],)"
                            R"(["","","",""],["EUR ü Ω",1.23456789012346e+17,"  spaced  ","00270001x"]])";
    testsupport::ScratchDir dir;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.file("empty-bin").toLocal8Bit());
    for (const char *name : {"rich.xlsx", "rich.ods", "rich.fods", "rich-gnumeric.xlsx", "rich-gnumeric.ods"}) {
        SCOPED_TRACE(name);
        xlsconv::Converter conv({}, 10000);
        const QString dest = dir.file(QString::fromLatin1(name) + ".xls");
        ASSERT_EQ(conv.run({QStringLiteral(TEST_DATA_DIR "/data/") + name, {}, dest}), xlsconv::Result::Converted)
            << conv.error().toStdString();
        const QJsonArray got =
            oracle::xlrd(dest)["sheets"].toArray().first().toObject()["rows"].toArray();
        QByteArray rows = want;
        if (QByteArray(name) == "rich-gnumeric.ods")
            rows.replace("一行\\n二行", "一行二行");
        const QJsonArray expected = QJsonDocument::fromJson(rows).array();
        ASSERT_EQ(got.size(), expected.size());
        for (int r = 0; r < got.size(); ++r)
            for (int c = 0; c < 4; ++c) {
                const QJsonValue g = got[r].toArray()[c], e = expected[r].toArray()[c];
                if (e.isDouble())
                    EXPECT_NEAR(g.toDouble(), e.toDouble(), std::abs(e.toDouble()) * 1e-14) << r << "," << c;
                else
                    EXPECT_EQ(g, e) << r << "," << c;
            }
    }
    qputenv("PATH", oldPath);
}

TEST(XlsconvProgram, ConvertsTheXlsxBeforeTheXlsInItsFolder)
{
    testsupport::ScratchDir dir;
    const QString program = installCopy(dir);
    // The names markdesk writes differ in case from the ones the converter looks for.
    ASSERT_TRUE(QFile::copy(kNames, dir.file("SourceXls.xlsx")));
    ASSERT_TRUE(sheet::writeBiff2(dir.file("SourceXls.xls"), {"not"}, {{sheet::Cell("this one")}}));
    EXPECT_EQ(runProgram(program, {}), 0);
    expectBiff5Sheet1(dir.file("DestXLS.xls"), namesRows());

    // Without the .xlsx the .xls is converted, replacing the older result.
    ASSERT_TRUE(QFile::remove(dir.file("SourceXls.xlsx")));
    EXPECT_EQ(runProgram(program, {}), 0);
    expectBiff5Sheet1(dir.file("DestXLS.xls"), QJsonDocument::fromJson(R"([["not"],["this one"]])").array());
}

TEST(XlsconvProgram, TwoArgumentsAndASheetAlreadyNamedSheet1)
{
    testsupport::ScratchDir dir;
    const QString source = dir.file("in/scores.xls");
    QDir().mkpath(dir.file("in"));
    ASSERT_TRUE(
        sheet::writeBiff5(source, "sheet1", {"班级", "人数"}, {{sheet::Cell("01"), sheet::Cell(45)}}));
    const QString dest = dir.file("out.xls");
    EXPECT_EQ(runProgram(kProgram, {source, dest}), 0);
    expectBiff5Sheet1(dest, QJsonDocument::fromJson(R"([["班级","人数"],["01",45.0]])").array());
}

TEST(XlsconvProgram, FailedConversionLeavesTheOlderDestination)
{
    testsupport::ScratchDir dir;
    const QString dest = dir.file("DestXLS.xls");
    ASSERT_TRUE(testsupport::writeAll(dest, "from an earlier run"));
    ASSERT_TRUE(testsupport::writeAll(dir.file("broken.xlsx"), "this is no workbook"));
    for (const QString &source : {dir.file("missing.xlsx"), dir.file("broken.xlsx")}) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_EQ(runProgram(kProgram, {source, dest}), 1);
        EXPECT_EQ(testsupport::readAll(dest), "from an earlier run");
    }
}

TEST(XlsconvProgram, GnumericWhenLibreOfficeIsAbsent)
{
    testsupport::ScratchDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), pathWith(dir, {"ssconvert"}));
    const QString dest = dir.file("out.xls");
    EXPECT_EQ(runProgram(kProgram, {kNamesXls, dest}, env), 0);
    expectBiff5Sheet1(dest, namesRows());
}

TEST(XlsconvProgram, AHangingApplicationIsStopped)
{
    testsupport::ScratchDir dir;
    const QString bin = dir.file("bin");
    QDir().mkpath(bin);
    // A stand-in for LibreOffice that never ends.
    ASSERT_TRUE(testsupport::writeAll(bin + "/soffice", "#!/bin/sh\nsleep 600\n"));
    QFile(bin + "/soffice").setPermissions(QFile::ExeOwner | QFile::ReadOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/bin"));
    env.insert(QStringLiteral("XLSCONV_TIMEOUT_MS"), QStringLiteral("1500"));
    const QString dest = dir.file("out.xls");
    ASSERT_TRUE(testsupport::writeAll(dest, "older"));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(runProgram(kProgram, {kNamesXls, dest}, env), 1);
    EXPECT_LT(t.elapsed(), 60000); // bounded, far below the stand-in's ten minutes
    EXPECT_EQ(testsupport::readAll(dest), "older");
}

TEST(XlsconvProgram, WithoutAnyApplicationItSaysSoAndEnds)
{
    // Offscreen nobody can close a message box, so the program writes the message and ends.
    testsupport::ScratchDir dir;
    const QString program = installCopy(dir);
    ASSERT_TRUE(QFile::copy(kNamesXls, dir.file("SourceXls.xls")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), dir.file("empty-bin"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(
        QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("Excel或WPS 没有安装！")));
    EXPECT_FALSE(QFile::exists(dir.file("DestXLS.xls")));
}

TEST(XlsconvProgram, FormulaCellsKeepTheirResults)
{
    // Read here from the flat document and the .xlsx, and through LibreOffice (started once) from
    // its Excel 97 workbook, whose text formulas store 0 as their result.
    testsupport::ScratchDir dir;
    for (const char *source : {"formulas.fods", "formulas.xlsx", "formulas.xls"}) {
        SCOPED_TRACE(source);
        const QString dest = dir.file(QString::fromLatin1(source) + ".xls");
        EXPECT_EQ(runProgram(kProgram, {QStringLiteral(TEST_DATA_DIR "/data/") + source, dest}), 0);
        // 2, =A1*1.5, ="张"&"三", a date (kept as its serial number), TRUE, ="" (empty), "end"
        expectBiff5Sheet1(dest,
                          QJsonDocument::fromJson(R"([[2.0,3.0,"张三",45356.0,1.0,"","end"]])").array());
    }
}

TEST(XlsconvProgram, CsvSourcesKeepTheirChineseTextAndTheirTexts)
{
    // GBK, UTF-8 and UTF-8 with a byte-order mark, as the name import reads them; an exam number
    // with leading zeros stays text, a number is one when it prints as it was written.
    const QString text = QStringLiteral("考号,姓名,分\n20270001,张三,12.5\n00270001,李四,12.50\n");
    const QJsonArray rows =
        QJsonDocument::fromJson(R"([["考号","姓名","分"],[20270001.0,"张三",12.5],["00270001","李四","12.50"]])").array();
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"GBK", textcodec::toGbk(text)},
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text.toUtf8()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        ASSERT_TRUE(testsupport::writeAll(dir.file("ng.csv"), c.bytes));
        const QString dest = dir.file("o.xls");
        EXPECT_EQ(runProgram(kProgram, {dir.file("ng.csv"), dest}), 0);
        expectBiff5Sheet1(dest, rows);
    }
}

TEST(XlsconvProgram, SourcesItCannotReadWholeLeaveNoNewDestination)
{
    testsupport::ScratchDir dir;
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 251);
    QByteArray wide;
    for (int c = 0; c < 300; ++c)
        wide += QByteArray::number(c) + (c + 1 < 300 ? "," : "\n");
    QByteArray tall = "kh,xm,bjdm\n";
    for (int r = 1; r < 16385; ++r)
        tall += QByteArray::number(r) + ",x,1\n";
    struct Case {
        const char *what;
        const char *name;
        QByteArray bytes;
        const char *said = ""; // part of its report, which is all Chinese
    };
    const Case cases[] = {
        {"an empty .xlsx", "empty.xlsx", QByteArray()},
        {"random bytes named .xls", "noise.xls", noise},
        {"300 columns", "wide.csv", wide, "超出了 Excel 5.0 工作表的 256 列"},
        // The row beyond the sheet is named alone: its three columns fit.
        {"16385 rows of 3 columns", "tall.csv", tall, "第 16385 行超出了 Excel 5.0 工作表的 16384 行"},
        {"a text of 300 bytes", "long.csv", "name\n" + QByteArray(300, 'x') + "\n", "的文字有 300 字节"},
        {"a sheet whose XML is cut in half", "cut.xlsx", testsupport::readAll(TEST_DATA_DIR "/data/cut-sheet.xlsx")},
        {"an .ods cut in half", "cut.ods", testsupport::readAll(TEST_DATA_DIR "/data/names.ods").left(5000)},
        {"the compound-file mark and two zero bytes", "mark.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)},
        {"a compound file cut after its header", "header.xls", testsupport::readAll(TEST_DATA_DIR "/data/names.xls").left(512)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dest = dir.file("DestXLS.xls");
        ASSERT_TRUE(testsupport::writeAll(dest, "from an earlier run"));
        ASSERT_TRUE(testsupport::writeAll(dir.file(c.name), c.bytes));
        QString errors;
        EXPECT_EQ(runProgram(kProgram, {dir.file(c.name), dest}, {}, &errors), 1);
        EXPECT_EQ(testsupport::readAll(dest), "from an earlier run");
        const QString report = errors.section(QStringLiteral("xlsconv: "), 1);
        EXPECT_TRUE(report.contains(QString::fromUtf8(c.said))) << errors.toStdString();
        EXPECT_TRUE(ui::englishWords(report).isEmpty()) << errors.toStdString();
    }
}
