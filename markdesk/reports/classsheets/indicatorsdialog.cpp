/*
 * Shows the dialog that collects title, paper, copies and the detailed option for the indicator
 * print, and hands them to an IndicatorsPrint. openIndicators builds the logic and the dialog on
 * the stack and blocks until the dialog closes. The controls start from the logic's state, and
 * takeFields copies them back before either button acts, so the logic does not need to know the
 * widgets. A change of paper is also passed on at once. Confirming leaves the dialog open for
 * another print, while cancelling closes it.
 */
#include "reports/classsheets/indicatorsdialog.h"

#include "reports/classsheets/indicators.h"
#include "reports/shared/paperchoicebox.h"
#include "report/printsink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace reports {

// The logic is declared before the dialog and so outlives it, which the dialog needs because it
// keeps only a reference.
void openIndicators(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent)
{
    report::PrintSink sink;
    IndicatorsPrint logic(prepared, prompter, sink);
    IndicatorsDialog dialog(logic, parent);
    sink.setParent(&dialog);
    dialog.exec();
}

IndicatorsDialog::IndicatorsDialog(IndicatorsPrint &logic, QWidget *parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle(QStringLiteral("单科综合指标打印设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_title = new QLineEdit(logic.title, this);
    m_title->setObjectName(QStringLiteral("text_bt"));
    m_paper = new PaperChoiceBox(logic.prepared().programDir, true, this);
    m_paper->choice().setPosition(logic.paper().position());
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("spi_fs"));
    m_copies->setRange(1, 999);
    m_copies->setValue(logic.copies);
    m_detailed = new QCheckBox(QStringLiteral("详细打印"), this);
    m_detailed->setObjectName(QStringLiteral("check_xx"));
    m_detailed->setChecked(logic.detailed);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("Command_ok"));
    // QDialog lets Enter press an auto-default button. With this off for both buttons, Enter in
    // the title field neither prints nor closes the dialog.
    ok->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Command_cancel"));
    cancel->setAutoDefault(false);

    auto *copies = new QHBoxLayout;
    copies->addWidget(new QLabel(QStringLiteral("打印份数："), this));
    copies->addWidget(m_copies);
    copies->addWidget(new QLabel(QStringLiteral("份"), this));
    copies->addStretch();
    copies->addWidget(m_detailed);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_paper);
    layout->addLayout(copies);
    layout->addLayout(buttons);

    connect(m_paper, &PaperChoiceBox::paperChanged, this, [this](int position) { m_logic.paper().setPosition(position); });
    connect(ok, &QPushButton::clicked, this, [this] {
        takeFields();
        m_logic.confirm();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The fields are taken first so that the paper stored is the one shown. The dialog then
        // closes whatever cancel() returns.
        takeFields();
        m_logic.cancel();
        reject();
    });
}

void IndicatorsDialog::takeFields()
{
    m_logic.title = m_title->text();
    m_logic.copies = m_copies->value();
    m_logic.detailed = m_detailed->isChecked();
    m_logic.paper().setPosition(m_paper->choice().position());
}

} // namespace reports
