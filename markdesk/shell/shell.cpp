/*
 * Holds the steps that begin and end a session, and the hand-over to the separate test tool.
 * startUp quiets Qt's messages and moves into the given folder. exitProcedure asks first, then
 * releases the reader and deletes the work files through removeWorkFiles. machineTest releases and
 * rebinds the reader before it raises or starts the tool, then returns to the program folder.
 */
#include "shell/shell.h"

#include "reader/readerclient.h"
#include "ui/prompter.h"
#include "ui/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace shell {

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Fatal messages are printed in any case. For the others it is enough that the variable
    // exists; its value is not read.
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("MARKDESK_VERBOSE"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

void quietPlatformMessages()
{
    qInstallMessageHandler(quietHandler);
}

bool startUp(const QString &folder)
{
    quietPlatformMessages();
    // False means the folder could not be entered; the message handler is installed even then.
    return QDir::setCurrent(folder);
}

CleanupResult removeWorkFiles(const QString &folder)
{
    CleanupResult result;
    const QDir dir(folder);
    auto matching = [&](const QString &pattern) {
        // Name filters compare without regard to case unless told otherwise.
        return dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System,
                             QDir::Name | QDir::IgnoreCase);
    };
    // Files the bare name under removed or failed, and returns the outcome so that the table loop
    // can decide about the memo file.
    auto removeOne = [&](const QString &name) {
        const bool removed = QFile::remove(dir.filePath(name));
        (removed ? result.removed : result.failed).append(name);
        return removed;
    };

    // Listed once, before anything is deleted. A memo file goes only together with its table:
    // removing "a.dbf" also takes "A.FPT", while a "b.fpt" without a table stays.
    const QStringList memos = matching(QStringLiteral("*.fpt"));
    for (const QString &table : matching(QStringLiteral("*.dbf"))) {
        // The memo file of a work table would otherwise be left behind; a table that stays keeps
        // its memo file, or it could not be opened again.
        if (!removeOne(table))
            continue;
        const QString base = QFileInfo(table).completeBaseName();
        for (const QString &memo : memos) {
            if (QFileInfo(memo).completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
                removeOne(memo);
        }
    }
    // These go by pattern alone, with no matching against a table.
    for (const char *pattern : {"*.cdx", "*.bak", "*.idx", "*.tmp"}) {
        for (const QString &name : matching(QLatin1String(pattern)))
            removeOne(name);
    }
    return result;
}

bool exitProcedure(ui::Prompter &prompter, reader::LibraryReaderClient *reader, const QString &folder,
                   CleanupResult *result)
{
    // Any answer but Yes returns before the reader or a file is touched, and leaves *result as it
    // was.
    if (prompter.message(QStringLiteral("你确定退出此系统吗？"), ui::kQuestionYesNo,
                         QStringLiteral("提示")) != ui::Answer::Yes)
        return false;
    if (reader)
        reader->release();
    const CleanupResult r = removeWorkFiles(folder);
    if (result)
        *result = r;
    // True means the exit was confirmed, not that every file went; names that could not be deleted
    // are in the failed list of the result.
    return true;
}

QString calbenchFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("calbench.exe");
#else
    return QStringLiteral("calbench");
#endif
}

ToolStart machineTest(reader::LibraryReaderClient &reader, const QString &programFolder)
{
    // Release comes before bind, and both are done before the tool is looked for, so they happen
    // even if it fails to start.
    reader.release();
    reader.bind(reader::allFunctions()); // a failure shows later, when a screen talks to the reader
    const QDir tool(QDir(programFolder).filePath(QStringLiteral("dsp_test")));
    const QString program = tool.filePath(calbenchFileName());
    ToolStart result = ToolStart::Failed;
    // A copy that is already running is brought forward instead of starting a second one. A new
    // one runs detached, with its own folder as working directory.
    if (ui::raiseRunning(program) != 0)
        result = ToolStart::Raised;
    else if (QProcess::startDetached(program, {}, tool.path()))
        result = ToolStart::Started;
    // Done whatever the outcome, so relative paths resolve against the program folder afterwards.
    QDir::setCurrent(programFolder);
    return result;
}

} // namespace shell
