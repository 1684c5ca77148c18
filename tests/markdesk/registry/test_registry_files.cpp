// The name import against real files: a list of 2,000 pupils saved by LibreOffice in four
// formats and imported through the real xlsconv, and an import killed at any moment.
#include "data/tables.h"
#include "dbf/table.h"
#include "fixtures.h"
#include "registry/examinee.h"
#include "registry/nameimport.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("提示信息");
const QString kDone = QStringLiteral("导入完成，请退出本模块");

QString pupilsCsv()
{
    QString text = QStringLiteral("考号,姓名,班级代码\n");
    for (const QStringList &p : fixtures::pupils())
        text += p.join(QLatin1Char(',')) + QLatin1Char('\n');
    return text;
}

// The pupils' list as LibreOffice saves it (exam numbers as numbers, class codes as text), made
// once per format that a test asks for.
class LibreOfficeFiles : public ::testing::TestWithParam<const char *> {
public:
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

protected:
    // The path of the file LibreOffice made, empty when it could not.
    static QString made(const QString &ext)
    {
        if (!s_dir)
            s_dir = new testsupport::ScratchDir;
        const QString out = s_dir->file("made");
        const QString path = QDir(out).filePath(QStringLiteral("pupils.") + ext);
        if (QFile::exists(path))
            return path;
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            return {};
        const QString utf8 = s_dir->file("pupils.csv");
        if (!QFile::exists(utf8))
            testsupport::writeAll(utf8, pupilsCsv().toUtf8());
        QString source = utf8, to = ext;
        // Column 1 standard (a number), 2 and 3 text, so "01" stays a text.
        QStringList extra{QStringLiteral("--infilter=CSV:44,34,76,1,1/1/2/2/3/2")};
        if (ext == QLatin1String("csv")) {
            // LibreOffice's own CSV (UTF-8, no byte-order mark), saved from its workbook.
            source = made(QStringLiteral("ods"));
            to = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76");
            extra.clear();
        }
        const QString profile =
            QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(s_dir->file("profile")).toString();
        testsupport::runProgram(
            soffice,
            QStringList{profile, QStringLiteral("--headless")} + extra +
                QStringList{QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"), out, source},
            nullptr, 180000);
        return QFile::exists(path) ? path : QString();
    }
    static testsupport::ScratchDir *s_dir;
};

testsupport::ScratchDir *LibreOfficeFiles::s_dir = nullptr;

} // namespace

TEST_P(LibreOfficeFiles, EveryNameArrivesIntactThroughTheRealConverter)
{
    const QString source = made(QString::fromLatin1(GetParam()));
    if (source.isEmpty())
        GTEST_SKIP() << "LibreOffice did not make the ." << GetParam() << " file";
    testsupport::ScratchDir program;
    fixtures::makeProgramFolder(program.path());
    const QString conv = QStringLiteral(MARKHALL_DIST "/xlsconv");
    ASSERT_TRUE(QFile::copy(conv, program.file("xlsconv")));
    QFile(program.file("xlsconv")).setPermissions(QFile::permissions(conv));

    ui::ScriptedPrompter p;
    registry::Examinee screen(program.path(), p);
    ASSERT_TRUE(screen.open());
    p.expectOpenFile(source).expectMessage(kDone, 64, kTitle);
    bool opened = false;
    screen.setImportDialog([&](registry::NameImport &import) {
        opened = true;
        ASSERT_EQ(import.source().titles,
                  (QStringList{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码")}));
        for (int t = 0; t < 3; ++t)
            import.mapping().mapDirect(p, {t}, t);
        EXPECT_TRUE(import.importRows());
    });
    screen.browse();
    ASSERT_TRUE(opened);
    EXPECT_EQ(fixtures::readLibrary(program.path()), fixtures::pupils());
    // Only the hand-over files of the Part stay behind, no copy of the converted sheet.
    EXPECT_TRUE(QDir(program.path()).entryList({QStringLiteral("*.tmp")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, LibreOfficeFiles, ::testing::Values("xlsx", "ods", "xls", "csv"));

// A kill -9 at any moment of an import of 2,000 rows leaves a library that opens and holds
// either its old rows or all the new ones.
TEST(NameImportKill, TheLibraryHoldsTheOldRowsOrTheNewOnes)
{
    testsupport::ScratchDir dir;
    fixtures::makeProgramFolder(dir.path());
    const QString source = dir.file("pupils.csv");
    fixtures::writeGbk(source, pupilsCsv());
    const QList<QStringList> old = {{"1", QStringLiteral("甲"), "01"}, {"2", QStringLiteral("乙"), "02"}};

    auto start = [&](QProcess &child) {
        child.start(QStringLiteral(IMPORT_CHILD), {dir.path(), source});
        return child.waitForStarted(30000) && child.waitForReadyRead(60000) &&
               child.readLine().trimmed() == "importing";
    };
    // One run to the end gives the time the rows take to be written.
    fixtures::writeLibrary(dir.path(), old);
    qint64 importMs = 0;
    {
        QProcess child;
        ASSERT_TRUE(start(child));
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 0);
        importMs = child.readAll().trimmed().toLongLong();
        ASSERT_EQ(fixtures::readLibrary(dir.path()), fixtures::pupils());
    }
    int oldSeen = 0, newSeen = 0;
    constexpr int kRuns = 24;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        fixtures::writeLibrary(dir.path(), old);
        QProcess child;
        ASSERT_TRUE(start(child));
        // Kill points spread over the whole write and a little past it.
        QThread::usleep(static_cast<unsigned long>(importMs * 1200 * run / kRuns));
        child.kill();
        child.waitForFinished(30000);
        auto lib = dbf::Table::open(examdata::dataPath(dir.path(), QStringLiteral("xmk.dbf")));
        ASSERT_TRUE(lib) << "the library no longer opens";
        const QList<QStringList> rows = fixtures::readLibrary(dir.path());
        if (rows == old)
            ++oldSeen;
        else if (rows == fixtures::pupils())
            ++newSeen;
        else
            FAIL() << "a library of " << rows.size() << " rows";
    }
    EXPECT_GT(oldSeen, 0);
    RecordProperty("old", oldSeen);
    RecordProperty("new", newSeen);
}
