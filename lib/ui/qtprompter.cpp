/*
 * Asks the user through real Qt dialogs. For a message, the style number is decoded into icon,
 * buttons and default, a box is built from that and run modally, and the pressed button is mapped
 * back to an Answer with the same function that added it. File and exam number questions go to
 * their own dialogs, with m_parent as the owner. A long job gets a Work object that holds the wait
 * cursor and progress window for as long as it lives.
 */
#include "ui/qtprompter.h"

#include "ui/examnumberdialog.h"
#include "ui/filedialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

namespace ui {

namespace {

QMessageBox::StandardButton standardButton(Answer a)
{
    switch (a) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Abort:
        return QMessageBox::Abort;
    case Answer::Retry:
        return QMessageBox::Retry;
    case Answer::Ignore:
        return QMessageBox::Ignore;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, a
    // compiler can warn when an enumerator is added without a case.
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Stop:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The button captions of a Chinese Windows message box.
QString buttonText(Answer a)
{
    switch (a) {
    case Answer::Ok:
        return QStringLiteral("确定");
    case Answer::Cancel:
        return QStringLiteral("取消");
    case Answer::Abort:
        return QStringLiteral("中止(&A)");
    case Answer::Retry:
        return QStringLiteral("重试(&R)");
    case Answer::Ignore:
        return QStringLiteral("忽略(&I)");
    case Answer::Yes:
        return QStringLiteral("是(&Y)");
    case Answer::No:
        return QStringLiteral("否(&N)");
    }
    return {};
}

// Qt keeps override cursors on a stack, so setting one in the constructor and restoring it in the
// destructor stays balanced however the job ends.
class WindowWork : public Work {
public:
    WindowWork(const QString &what, QWidget *parent) : m_window(what, QStringLiteral("取消"), 0, 0, parent)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_window.setWindowTitle(QStringLiteral("请稍候"));
        m_window.setWindowModality(Qt::ApplicationModal);
        m_window.setMinimumDuration(2000);
        // With auto reset or auto close on, reaching the maximum would reset or hide the window,
        // though a later step may bring a new total.
        m_window.setAutoReset(false);
        m_window.setAutoClose(false);
        m_window.setValue(0);
    }
    ~WindowWork() override { QApplication::restoreOverrideCursor(); }

    bool step(int done, int total) override
    {
        if (total > 0) {
            m_window.setMaximum(total);
            // The bar ignores a value beyond its maximum, so 12 done of 10 is passed as 10.
            m_window.setValue(std::min(done, total));
        } else {
            m_window.setMaximum(0);
            m_window.setValue(m_window.value() + 1); // keeps the busy bar moving
        }
        // The first call leaves user input queued and the second delivers it, so input handlers
        // can run in the middle of the job that called step().
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QApplication::processEvents(); // the 取消 button
        return !m_window.wasCanceled();
    }

private:
    QProgressDialog m_window;
};

} // namespace

std::unique_ptr<Work> QtPrompter::beginWork(const QString &what)
{
    return std::make_unique<WindowWork>(what, m_parent);
}

std::unique_ptr<QMessageBox> makeMessageBox(const QString &text, int style, const QString &title,
                                            QWidget *parent)
{
    const MessageStyle s = decodeStyle(style);
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(boxIcon(s.icon));
    QMessageBox::StandardButtons buttons;
    for (Answer a : s.buttons)
        buttons |= standardButton(a);
    box->setStandardButtons(buttons);
    // button() finds only buttons that are already in the box, so the captions must follow
    // setStandardButtons().
    for (Answer a : s.buttons)
        box->button(standardButton(a))->setText(buttonText(a));
    // defaultButton is an index into s.buttons; one past the end, such as 2 with two buttons,
    // falls back to Ok.
    box->setDefaultButton(standardButton(s.buttons.value(s.defaultButton, Answer::Ok)));
    box->setEscapeButton(standardButton(escapeAnswer(s)));
    return box;
}

Answer QtPrompter::message(const QString &text, int style, const QString &title)
{
    const MessageStyle s = decodeStyle(style);
    auto box = makeMessageBox(text, style, title, m_parent);
    box->exec();
    // Without a clicked button this is NoButton, which matches none of the style's answers, so the
    // escape answer is returned.
    const auto pressed = box->standardButton(box->clickedButton());
    for (Answer a : s.buttons) {
        if (standardButton(a) == pressed)
            return a;
    }
    return escapeAnswer(s);
}

QString QtPrompter::openFile(const QString &caption, const QString &filter)
{
    return openFileName(m_parent, caption, QString(), filter);
}

QString QtPrompter::saveFile(const QString &caption, const QString &defaultName, const QString &extension)
{
    // An extension of "dbf" gives the filter "DBF (*.dbf)"; an empty one leaves the filter empty.
    QString filter;
    if (!extension.isEmpty())
        filter = extension.toUpper() + QStringLiteral(" (*.") + extension.toLower() + QLatin1Char(')');
    const QString name = saveFileName(m_parent, caption, withDefaultExtension(defaultName, extension), filter);
    // Applied to the result as well as to the suggestion, since the user can type another name
    // over it.
    return withDefaultExtension(name, extension);
}

QString QtPrompter::enterExamNumber(const QString &start)
{
    ExamNumberDialog dialog(*this, start, m_parent);
    dialog.exec();
    // Read whatever exec() returned, so the dialog itself decides what a cancelled entry yields.
    return dialog.examNumber();
}

} // namespace ui
