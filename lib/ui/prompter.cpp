// Decoding of message-box style numbers.
#include "ui/prompter.h"

#include <QFileInfo>

namespace ui {

namespace {

// Gives a job a Work to call, with no null check, when a Prompter has no progress display.
class QuietWork : public Work {
public:
    bool step(int, int) override { return true; }
};

} // namespace

std::unique_ptr<Work> Prompter::beginWork(const QString &)
{
    return std::make_unique<QuietWork>();
}

// The three hex digits are read separately: 292 is 256 + 32 + 4, which gives Yes and No, the
// question icon and index 1, so No is the default.
MessageStyle decodeStyle(int style)
{
    MessageStyle s;
    switch (style & 0xF) {
    case kButtonsOkCancel:
        s.buttons = {Answer::Ok, Answer::Cancel};
        break;
    case kButtonsAbortRetryIgnore:
        s.buttons = {Answer::Abort, Answer::Retry, Answer::Ignore};
        break;
    case kButtonsYesNoCancel:
        s.buttons = {Answer::Yes, Answer::No, Answer::Cancel};
        break;
    case kButtonsYesNo:
        s.buttons = {Answer::Yes, Answer::No};
        break;
    case kButtonsRetryCancel:
        s.buttons = {Answer::Retry, Answer::Cancel};
        break;
    default:
        s.buttons = {Answer::Ok};
        break;
    }
    switch (style & 0xF0) {
    case kIconStop:
        s.icon = Icon::Stop;
        break;
    case kIconQuestion:
        s.icon = Icon::Question;
        break;
    case kIconExclamation:
        s.icon = Icon::Exclamation;
        break;
    case kIconInformation:
        s.icon = Icon::Information;
        break;
    default:
        s.icon = Icon::None;
        break;
    }
    const int def = (style & 0xF00) >> 8;
    // 548 asks for index 2 of two buttons; that is out of range, so index 0, Yes, is taken.
    s.defaultButton = def < s.buttons.size() ? def : 0;
    return s;
}

// Cancel wins over No when both are present. Abort, Retry, Ignore has neither and gives its last
// button, Ignore.
Answer escapeAnswer(const MessageStyle &style)
{
    if (style.buttons.contains(Answer::Cancel))
        return Answer::Cancel;
    if (style.buttons.contains(Answer::No))
        return Answer::No;
    return style.buttons.isEmpty() ? Answer::Ok : style.buttons.last();
}

QString withDefaultExtension(const QString &fileName, const QString &extension)
{
    // Whatever follows the last dot counts as a suffix, so "list.1" stays as it is, while "list"
    // with "XLS" becomes "list.xls".
    if (fileName.isEmpty() || extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + extension.toLower();
}

} // namespace ui
