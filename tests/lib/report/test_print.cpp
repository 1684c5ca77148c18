// Direct printing reaches a real default printer: CUPS with the cups-pdf backend, whose output
// file is then found and read back.
#include "report_test_util.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <report/report.h>
#include <tempdir.h>

using namespace reporttest;

namespace {

// Sends a 150-row name list to a real CUPS queue and checks the pages and paper size of the PDF
// that cups-pdf leaves behind. The test works in stages: find or start the scheduler, add the
// queue if it is absent, make it the default, print, then poll the output folders for a new file.
// Where CUPS is not installed, cannot be started or will not accept the queue, the test skips
// instead of failing. It changes the machine's own print setup, so scope guards put back the
// default printer and stop a scheduler started here; the added queue stays for the next run.
const char *const kPrinter = "MarkhallPDF";

QString run(const QString &program, const QStringList &args, int *code = nullptr)
{
    return QString::fromUtf8(testsupport::runProgram(program, args, code, 30000));
}

bool schedulerRunning()
{
    return run("lpstat", {"-r"}).contains("is running");
}

// Folders where cups-pdf may leave its output ("Out" of cups-pdf.conf, or the anonymous spool).
QStringList outputFolders()
{
    return {QDir::home().filePath("PDF"), "/var/spool/cups-pdf"};
}

QStringList pdfsNewerThan(const QDateTime &since)
{
    QStringList out;
    for (const QString &dir : outputFolders()) {
        QDirIterator it(dir, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (it.fileInfo().lastModified() >= since)
                out << f;
        }
    }
    return out;
}

} // namespace

TEST(DirectPrint, ReachesTheDefaultPrinter)
{
    if (QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"}).isEmpty() ||
        QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/sbin"}).isEmpty() ||
        !QFile::exists("/usr/lib/cups/backend/cups-pdf"))
        GTEST_SKIP() << "CUPS with printer-driver-cups-pdf is not installed";

    QProcess cupsd; // started here only when no scheduler runs, and stopped at the end
    if (!schedulerRunning()) {
        cupsd.start(QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"}), {"-f"});
        if (!cupsd.waitForStarted())
            GTEST_SKIP() << "cannot start cupsd";
        // Up to 50 waits of 200 ms give the scheduler about 10 seconds to answer.
        for (int i = 0; i < 50 && !schedulerRunning(); ++i)
            QThread::msleep(200);
        if (!schedulerRunning())
            GTEST_SKIP() << "cupsd did not come up (not allowed to run it here?)";
    }
    // The process object stays in NotRunning when a scheduler was already up, so the guard leaves
    // that one alone.
    const auto stop = qScopeGuard([&] {
        if (cupsd.state() != QProcess::NotRunning) {
            cupsd.terminate();
            cupsd.waitForFinished(10000);
        }
    });

    int code = 0;
    const QString lpadmin = QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/sbin"});
    if (!run("lpstat", {"-p", kPrinter}).contains(kPrinter)) {
        run(lpadmin, {"-p", kPrinter, "-E", "-v", "cups-pdf:/", "-m", "lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd"},
            &code);
        if (code != 0)
            GTEST_SKIP() << "cannot add the cups-pdf printer (needs lpadmin rights)";
    }
    const QString before = run("lpstat", {"-d"});
    run(lpadmin, {"-d", kPrinter}, &code);
    ASSERT_EQ(code, 0);
    // Guards run in reverse order of declaration, so the old default is restored while a scheduler
    // started here is still up. The name is what follows the colon and blank in the lpstat answer;
    // with no earlier default nothing is restored.
    const auto restore = qScopeGuard([&] {
        const int at = int(before.indexOf(": "));
        if (before.contains("system default destination:") && at > 0)
            run(lpadmin, {"-d", before.mid(at + 2).trimmed()});
    });

    testsupport::ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    // With this variable set, a print would become a numbered file in that folder and never reach
    // the printer.
    qunsetenv("PRINT_TO_PDF_DIR");
    report::MemoryRows rows({"kh", "xm", "bjdm"});
    for (int i = 1; i <= 150; ++i)
        rows.append({QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')), "张三", "01"});

    // One second of slack keeps a file whose timestamp is coarser than the clock from looking
    // older than the print.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    const report::Result r = report::run("b4lxmk", rows, {}, report::Output::print());
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    QStringList printed;
    for (int i = 0; i < 150 && printed.isEmpty(); ++i) {
        QThread::msleep(200);
        for (const QString &f : pdfsNewerThan(start)) {
            if (f.contains("b4lxmk", Qt::CaseInsensitive))
                printed << f;
        }
    }
    ASSERT_EQ(printed.size(), 1) << "no printed PDF in " << outputFolders().join(", ").toStdString();
    // cups-pdf re-encodes the fonts, so the text is not extractable; pages and paper are. The file
    // appears before cups-pdf has finished writing it, so wait until it reads as a whole PDF.
    PdfInfo info = pdfInfo(printed.first());
    for (int i = 0; i < 150 && info.pages == 0; ++i) {
        QThread::msleep(200);
        info = pdfInfo(printed.first());
    }
    EXPECT_EQ(info.pages, r.pages);
    EXPECT_NEAR(info.widthMm, 257, 1.5);
    EXPECT_NEAR(info.heightMm, 364, 1.5);
    QFile::remove(printed.first());
}
