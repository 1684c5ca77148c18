// The seam between screen logic and the person: message boxes by style number (ui/messagestyle.h),
// file dialogs and the Enter Exam Number dialog. Screens talk only to a Prompter.
#pragma once

#include "ui/messagestyle.h"

#include <QList>
#include <QString>
#include <memory>

namespace ui {

// The button pressed, numbered as the Windows message box numbers its results.
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class Icon { None, Stop, Question, Exclamation, Information };

// A Windows style number taken apart: buttons (style & 0xF), icon (& 0xF0), default (& 0xF00).
struct MessageStyle {
    Icon icon = Icon::None;
    QList<Answer> buttons; // in the order they are shown
    int defaultButton = 0; // index into buttons
};

// Unknown button codes give OK; a default button beyond the last one (kQuestionYesNoDefaultThird)
// falls back to the first.
MessageStyle decodeStyle(int style);

// The answer a box gives when closed without a choice: Cancel or No when present, else the only
// button.
Answer escapeAnswer(const MessageStyle &style);

// A job that may take a while, as the person sees it: the wait cursor at once and, once it has
// run two seconds, a window that says what it does, how far it is and offers 取消. It ends when
// the object goes.
class Work {
public:
    virtual ~Work() = default;
    // Called often while the job runs: done of total (total 0 when unknown). False once the
    // person asked to stop; the job then stops and leaves every table as it was.
    virtual bool step(int done = 0, int total = 0) = 0;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // Begins a long job described by what ("正在转换名单…"). The default shows nothing and never
    // stops.
    virtual std::unique_ptr<Work> beginWork(const QString &what);

    // A modal message box; style is one of ui/messagestyle.h (kInformation, kStop, kQuestionYesNo...).
    virtual Answer message(const QString &text, int style, const QString &title) = 0;

    // The chosen file's path, or empty when cancelled. filter as QFileDialog takes it
    // ("表格 (*.xls *.xlsx)"); empty allows any file.
    virtual QString openFile(const QString &caption, const QString &filter) = 0;

    // The path to write, or empty when cancelled. extension has no dot ("XLS"); it is added when
    // the name chosen has no suffix.
    virtual QString saveFile(const QString &caption, const QString &defaultName,
                             const QString &extension) = 0;

    // The Enter Exam Number dialog: the number typed with the blanks around it removed, or
    // empty when the operator cancelled.
    virtual QString enterExamNumber(const QString &start) = 0;
};

// Appends "." + extension (lower case) when fileName has no suffix; empty stays empty.
QString withDefaultExtension(const QString &fileName, const QString &extension);

} // namespace ui
