// The converter: its paths, the application it picks, and real conversions through LibreOffice
// and Gnumeric checked with xlrd.
#include "converter.h"
#include "oracle.h"
#include "tempdir.h"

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

int runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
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
    ASSERT_TRUE(QFile::copy(kNames, dir.file("SourceXLS.xlsx")));
    const xlsconv::Result r = conv.run(xlsconv::choosePaths({}, dir.path()));
    qputenv("PATH", oldPath);
    EXPECT_EQ(r, xlsconv::Result::NoApplication);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Excel或WPS 没有安装！"), QStringLiteral("提示"), "48"}));
    EXPECT_FALSE(QFile::exists(dir.file("DestXLS.xls")));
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
    EXPECT_EQ(runProgram(kProgram, {kNames, dest}, env), 0);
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
    EXPECT_EQ(runProgram(kProgram, {kNames, dest}, env), 1);
    EXPECT_LT(t.elapsed(), 60000); // bounded, far below the stand-in's ten minutes
    EXPECT_EQ(testsupport::readAll(dest), "older");
}

TEST(XlsconvProgram, WithoutAnyApplicationItSaysSoAndEnds)
{
    // Offscreen nobody can close a message box, so the program writes the message and ends.
    testsupport::ScratchDir dir;
    const QString program = installCopy(dir);
    ASSERT_TRUE(QFile::copy(kNames, dir.file("SourceXls.xlsx")));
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
    // FreeXL skips formula records; their results must still reach the workbook.
    testsupport::ScratchDir dir;
    struct Case {
        const char *app;
        const char *source;
        bool onlyGnumeric;
    } cases[] = {{"LibreOffice", "formulas.fods", false}, {"Gnumeric", "formulas.xlsx", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.app);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.onlyGnumeric)
            env.insert(QStringLiteral("PATH"), pathWith(dir, {"ssconvert"}));
        const QString dest = dir.file(QString::fromLatin1(c.app) + ".xls");
        EXPECT_EQ(runProgram(kProgram, {QStringLiteral(TEST_DATA_DIR "/data/") + c.source, dest}, env), 0);
        // 2, =A1*1.5, ="张"&"三", a date (kept as its serial number), TRUE, ="" (empty), "end"
        expectBiff5Sheet1(dest,
                          QJsonDocument::fromJson(R"([[2.0,3.0,"张三",45356.0,1.0,"","end"]])").array());
    }
}

TEST(XlsconvProgram, CsvSourcesKeepTheirChineseText)
{
    // GBK, UTF-8 and UTF-8 with a byte-order mark, as the name import reads them.
    const QString text = QStringLiteral("考号,姓名\n20270001,张三\n");
    const QJsonArray rows = QJsonDocument::fromJson(R"([["考号","姓名"],[20270001.0,"张三"]])").array();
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
        // Gnumeric is told the encoding as well.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), pathWith(dir, {"ssconvert"}));
        const QString viaGnumeric = dir.file("g.xls");
        EXPECT_EQ(runProgram(kProgram, {dir.file("ng.csv"), viaGnumeric}, env), 0);
        expectBiff5Sheet1(viaGnumeric, rows);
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
    struct Case {
        const char *what;
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"an empty .xlsx", "empty.xlsx", QByteArray()},
        {"random bytes named .xls", "noise.xls", noise},
        {"300 columns", "wide.csv", wide},
        {"a text of 300 bytes", "long.csv", "name\n" + QByteArray(300, 'x') + "\n"},
        {"a sheet whose XML is cut in half", "cut.xlsx", testsupport::readAll(TEST_DATA_DIR "/data/cut-sheet.xlsx")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dest = dir.file("DestXLS.xls");
        ASSERT_TRUE(testsupport::writeAll(dest, "from an earlier run"));
        ASSERT_TRUE(testsupport::writeAll(dir.file(c.name), c.bytes));
        EXPECT_EQ(runProgram(kProgram, {dir.file(c.name), dest}), 1);
        EXPECT_EQ(testsupport::readAll(dest), "from an earlier run");
    }
}
