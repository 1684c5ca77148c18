/*
 * Builds a modal dialog that takes an exam number and hands it back through m_result. The buttons
 * lead to confirm, cancel and step; stepping rewrites just the field, through stepSequenceNumber,
 * and confirm alone stores a value. The result is ready once the dialog has closed, and empty
 * means cancelled.
 */
#include "ui/examnumberdialog.h"

#include "ui/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

QString stepSequenceNumber(const QString &text, int delta)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok, 10);
    // toLongLong also accepts a sign, so the first character must be a digit: "+5" and "-5" come
    // back unchanged.
    if (!ok || t.isEmpty() || !t.front().isDigit())
        return t;
    const qlonglong next = value + delta;
    if (next < 0)
        return t;
    // Padding to the old length keeps the leading zeros: "0100" - 1 gives "0099".
    return QString::number(next).rightJustified(t.size(), QLatin1Char('0'));
}

ExamNumberDialog::ExamNumberDialog(Prompter &prompter, const QString &start, QWidget *parent)
    : QDialog(parent), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("录入考号"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("录入考号"), this));
    m_field = new QLineEdit(start, this);
    m_field->setObjectName(QStringLiteral("text_kh"));
    row->addWidget(m_field);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    auto add = [&](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // An auto-default button would take over as default when focused; without that, Enter goes
        // to 确定 wherever the focus is.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *ok = add(QStringLiteral("确定"), "Command_qd");
    QPushButton *cancelButton = add(QStringLiteral("取消"), "Command_qx");
    QPushButton *up = add(QStringLiteral("顺序号 +1"), "Command_add");
    QPushButton *down = add(QStringLiteral("顺序号 -1"), "Command_sub");
    ok->setDefault(true);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &ExamNumberDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &ExamNumberDialog::cancel);
    connect(up, &QPushButton::clicked, this, [this] { step(1); });
    connect(down, &QPushButton::clicked, this, [this] { step(-1); });
    // Closing the box counts as cancel.
    connect(this, &QDialog::rejected, this, [this] { m_result.clear(); });
}

void ExamNumberDialog::confirm()
{
    const QString value = m_field->text().trimmed();
    // An empty field leaves the dialog open for another try, with m_result untouched.
    if (value.isEmpty()) {
        m_prompter.message(QStringLiteral("请填写本考号的值"), ui::kInformation, QStringLiteral("提示信息"));
        return;
    }
    m_result = value;
    accept();
}

void ExamNumberDialog::cancel()
{
    // reject() emits rejected, whose handler clears m_result too, so Escape and the window's close
    // button end the same way.
    m_result.clear();
    reject();
}

void ExamNumberDialog::step(int delta)
{
    m_field->setText(stepSequenceNumber(m_field->text(), delta));
}

} // namespace ui
