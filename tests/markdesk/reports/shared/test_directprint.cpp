// Direct printing class after class through CUPS to a cups-pdf printer. The scheduler is the
// test's own, in a scratch folder with one cups-pdf queue as its default, so the machine's
// printers are neither needed nor touched, and other tests printing at the same time do not
// disturb it. Its PostScript step renders with pdftocairo, which keeps the text extractable.
#include "dbf/table.h"
#include "handover.h"
#include "reports/scoresheets/scoresheet.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const char *const kQueue = "ScoreSheetPDF";

QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"});
}

class PrivateCups {
public:
    explicit PrivateCups(const QString &dir) : m_dir(dir) {}
    ~PrivateCups()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            m_cupsd.waitForFinished(10000);
        }
    }
    QString server() const { return m_dir + "/cups.sock"; }

    // The scheduler with its default queue; false with the reason when it cannot run here.
    bool start(QString *why)
    {
        for (const char *sub : {"etc", "spool", "cache", "state", "tmp"})
            QDir().mkpath(m_dir + '/' + sub);
        // Filters run as an unprivileged user and read the spooled job and the PPD below it.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile(QFileInfo(m_dir).absolutePath()).setPermissions(open);
        QFile(m_dir).setPermissions(open);
        QProcess::execute("chmod", {"1777", m_dir + "/tmp"});
        testsupport::writeAll(m_dir + "/etc/cupsd.conf",
                              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\n"
                                             "Browsing Off\nDefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n"
                                             "  Allow all\n</Location>\n")
                                  .arg(server())
                                  .toUtf8());
        QString files;
        for (const auto &[key, sub] : {std::pair{"ServerRoot", "etc"},
                                       {"RequestRoot", "spool"},
                                       {"CacheDir", "cache"},
                                       {"StateDir", "state"},
                                       {"TempDir", "tmp"}})
            files += QStringLiteral("%1 %2/%3\n").arg(key, m_dir, sub);
        files += QStringLiteral("ErrorLog %1/error_log\nAccessLog %1/access_log\nPageLog %1/page_log\n"
                                "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n")
                     .arg(m_dir);
        testsupport::writeAll(m_dir + "/etc/cups-files.conf", files.toUtf8());

        m_cupsd.start(tool("cupsd"),
                      {"-f", "-c", m_dir + "/etc/cupsd.conf", "-s", m_dir + "/etc/cups-files.conf"});
        if (!m_cupsd.waitForStarted()) {
            *why = "cupsd does not start";
            return false;
        }
        for (int i = 0; i < 50 && !run("lpstat", {"-r"}).contains("is running"); ++i)
            QThread::msleep(100);
        if (!run("lpstat", {"-r"}).contains("is running")) {
            *why = "cupsd did not come up: " + QString::fromUtf8(testsupport::readAll(m_dir + "/error_log"));
            return false;
        }
        int code = 0;
        run(tool("lpadmin"),
            {"-p", kQueue, "-E", "-v", "cups-pdf:/", "-m", "lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd", "-o",
             "pdftops-renderer-default=pdftocairo"},
            &code);
        if (code == 0)
            run(tool("lpadmin"), {"-d", kQueue}, &code);
        if (code != 0) {
            *why = "cannot add the cups-pdf queue";
            return false;
        }
        return true;
    }

    QString run(const QString &program, const QStringList &args, int *code = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CUPS_SERVER", server());
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(30000);
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Waits (up to a minute) until no job is pending.
    bool idle() const
    {
        for (int i = 0; i < 300; ++i) {
            if (run("lpstat", {"-o"}).trimmed().isEmpty())
                return true;
            QThread::msleep(200);
        }
        return false;
    }

private:
    QString m_dir;
    QProcess m_cupsd;
};

// Where cups-pdf leaves its files ("Out ${HOME}/PDF", or the anonymous spool).
QStringList printedSince(const QDateTime &since)
{
    QStringList out;
    for (const QString &dir : {QDir::home().filePath("PDF"), QStringLiteral("/var/spool/cups-pdf")}) {
        QDirIterator it(dir, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (it.fileInfo().lastModified() >= since)
                out << f;
        }
    }
    return out;
}

int pdfPages(const QString &pdf)
{
    const QString info = QString::fromUtf8(testsupport::runProgram("pdfinfo", {pdf}));
    for (const QString &line : info.split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return 0;
}

} // namespace

TEST(DirectPrint, ClassAfterClassReachesACupsPdfPrinterWithEveryCandidate)
{
    if (tool("cupsd").isEmpty() || tool("lpadmin").isEmpty() ||
        !QFile::exists("/usr/lib/cups/backend/cups-pdf"))
        GTEST_SKIP() << "CUPS with printer-driver-cups-pdf is not installed";
    testsupport::ScratchDir dir;
    handover::Demo demo;
    QString error;
    ASSERT_TRUE(handover::make(dir.file("subject"), &demo, &error)) << error.toStdString();
    report::setLayoutDir(dir.file("subject/report"));

    PrivateCups cups(dir.file("cups"));
    if (!cups.start(&error))
        GTEST_SKIP() << error.toStdString();
    // Qt's print support asks libcups, which reads the server from the environment.
    qputenv("CUPS_SERVER", cups.server().toLocal8Bit());
    qunsetenv("PRINT_TO_PDF_DIR");

    // Each class's job is collected before the next is sent: cups-pdf names its file after the
    // job's title, the layout name, which every class shares.
    QStringList outputs;
    QList<int> pages;
    const auto print = [&](const QString &layout, const report::RowSource &rows, const report::Values &values,
                           const report::Output &output, int copies) {
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        report::Result r = report::run(layout, rows, values, output, copies);
        if (!r.ok)
            return r;
        QStringList found;
        // Other tests may print to cups-pdf at the same time; its file bears the job's title.
        if (cups.idle()) {
            for (const QString &f : printedSince(start)) {
                if (QFileInfo(f).fileName().contains(layout, Qt::CaseInsensitive))
                    found << f;
            }
        }
        if (found.size() != 1) {
            r.ok = false;
            r.error =
                QStringLiteral("%1 printed files instead of one; the scheduler's log ends with %2")
                    .arg(found.size())
                    .arg(QString::fromUtf8(testsupport::readAll(dir.file("cups/error_log")).right(1500)));
            return r;
        }
        // The file appears before cups-pdf has finished it.
        for (int i = 0; i < 300 && pdfPages(found[0]) == 0; ++i)
            QThread::msleep(100);
        const QString kept = dir.file(QStringLiteral("class%1.pdf").arg(outputs.size() + 1));
        QFile::rename(found[0], kept);
        outputs << kept;
        pages << r.pages;
        return r;
    };
    ui::ScriptedPrompter prompter;
    reports::ScoreSheetPrint sheet(demo.scoreSheet, prompter, print);
    sheet.subjectiveObjective = true;
    ASSERT_TRUE(sheet.printByClass()) << prompter.messages().join(", ").toStdString();

    const QList<QByteArray> classes = testsupport::demoClasses(demo.subject);
    ASSERT_EQ(outputs.size(), classes.size());
    auto t = dbf::Table::open(demo.scoreSheet.table);
    ASSERT_TRUE(t);
    for (qsizetype i = 0; i < classes.size(); ++i) {
        EXPECT_EQ(pdfPages(outputs[i]), pages[i]);
        const QString text =
            QString::fromUtf8(testsupport::runProgram("pdftotext", {"-layout", outputs[i], "-"}));
        EXPECT_TRUE(
            text.contains(QStringLiteral("成绩单") + QString::fromLatin1(classes[i]) + QStringLiteral("班")));
        // Through cups-pdf's PostScript step some digits lose their text, the Chinese keeps it:
        // every candidate of the class is found by name (names repeat, so they are counted).
        QMap<QString, int> names;
        for (int r = 1; r <= t->recordCount(); ++r) {
            if (textcodec::trimmed(t->text(r, "bjdm")) == classes[i])
                ++names[textcodec::fromGbk(textcodec::trimmed(t->text(r, "xm")))];
        }
        ASSERT_FALSE(names.isEmpty());
        for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
            int found = 0;
            for (const QString &word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                found += word == it.key();
            EXPECT_GE(found, it.value())
                << "class " << classes[i].constData() << ": " << it.key().toStdString();
        }
    }
}
