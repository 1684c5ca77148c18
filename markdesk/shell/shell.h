// The frame's procedures apart from its window: start-up, the exit clean-up, the machine test.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {
class Prompter;
}
namespace reader {
class LibraryReaderClient;
}

namespace shell {

// The folder that holds the running program file.
QString programFolder();

// No platform message reaches the person (set MARKDESK_VERBOSE to see them on stderr). Call it
// before the application object exists, so that its own start-up messages are caught too.
void quietPlatformMessages();

// Start-up: platform messages go nowhere (set MARKDESK_VERBOSE to see them on stderr) and the
// working folder becomes programFolder. False when the folder cannot be entered.
bool startUp(const QString &programFolder);

struct CleanupResult {
    QStringList removed; // file names, in the order deleted
    QStringList failed;  // file names that could not be deleted
};

// Deletes the work files directly in folder (never in its sub-folders): *.dbf with the .fpt memo
// file of each, then *.cdx, *.bak, *.idx, *.tmp, names compared without regard to case. A file
// that cannot be deleted does not stop the others.
CleanupResult removeWorkFiles(const QString &folder);

// The exit question; on Yes the reader library is released and the work files removed. True when
// the program is to end.
bool exitProcedure(ui::Prompter &prompter, reader::LibraryReaderClient *reader, const QString &folder,
                   CleanupResult *result = nullptr);

enum class ToolStart { Started, Raised, Failed };

// The machine test: every bound reader function released and the library unloaded, the seven
// bound again, dsp_test/calbench started in its folder without waiting, the working folder back in
// the program folder. A calbench of this folder that runs already is brought to the front instead
// of starting another beside it on the same port. Nothing is shown.
ToolStart machineTest(reader::LibraryReaderClient &reader, const QString &programFolder);

// The file name of the calibration tool in dsp_test.
QString calbenchFileName();

} // namespace shell
