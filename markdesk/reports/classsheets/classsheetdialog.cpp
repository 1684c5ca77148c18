// The Class Sheet dialog's controls, bound to its logic.
#include "reports/classsheets/classsheetdialog.h"

#include "reports/shared/paperchoicebox.h"
#include "ui/caption.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace reports {

namespace {

// The validator lets an empty box through as well as digits, so an unfilled box reaches the logic
// as an empty string. Three characters at most keep the number within 0 to 999. The box starts
// disabled because the check box beside it starts unchecked.
QLineEdit *questionBox(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(3);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5 + 8);
    edit->setEnabled(false);
    return edit;
}

} // namespace

// The header declares m_sink before m_print, and members are built in that order, so the sink
// exists when it is handed to m_print. Swapping the two declarations would pass on an object that
// is not constructed yet.
ClassSheetDialog::ClassSheetDialog(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent,
                                   RunReport run)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_sink(this), m_print(prepared, prompter, run ? std::move(run) : RunReport(m_sink))
{
    setWindowTitle(QStringLiteral("单科打印设置"));
    setObjectName(QStringLiteral("form_ddd"));
    setModal(true);

    m_title = new QLineEdit(m_print.title, this);
    m_title->setObjectName(QStringLiteral("text_bt"));
    m_paper = new PaperChoiceBox(prepared.programDir, false, this);
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("spi_fs"));
    m_copies->setRange(1, 999);
    m_copies->setValue(1);
    m_part = new QCheckBox(QStringLiteral("部分题打印"), this);
    m_part->setObjectName(QStringLiteral("check_bfdy"));
    m_from = questionBox("text_th1", this);
    m_to = questionBox("text_th2", this);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("报表标题"), this), 0, 0);
    grid->addWidget(m_title, 0, 1);
    grid->addWidget(m_paper, 1, 0, 1, 2);
    auto *copies = new QHBoxLayout;
    copies->addWidget(m_copies);
    copies->addWidget(new QLabel(QStringLiteral("份"), this));
    copies->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("打印份数："), this), 2, 0);
    grid->addLayout(copies, 2, 1);
    auto *range = new QHBoxLayout;
    range->addWidget(m_part);
    range->addWidget(new QLabel(QStringLiteral("从"), this));
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("题 到"), this));
    range->addWidget(m_to);
    range->addWidget(new QLabel(QStringLiteral("题"), this));
    range->addStretch();
    grid->addLayout(range, 3, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    // The click handler holds action by value because this helper and its arguments are gone by
    // the time a button is clicked.
    auto add = [&](const QString &caption, QChar letter, const char *name, auto action) {
        auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, action] {
            // Settings are taken before each action, so the logic acts on what the controls show
            // at the moment of the click.
            takeSettings();
            action();
        });
        buttons->addWidget(b);
    };
    // The print buttons close the dialog after the last class; a refusal leaves it open.
    add(QStringLiteral("按班级预览打印"), QLatin1Char('P'), "Command_yl", [this] {
        if (m_print.previewByClass())
            accept();
    });
    add(QStringLiteral("按班级直接打印"), QLatin1Char('S'), "Command_dy", [this] {
        if (m_print.printByClass())
            accept();
    });
    // This button also goes through takeSettings, so cancel() works with the paper shown in the
    // box. Esc goes straight to QDialog::reject and does not call cancel().
    add(QStringLiteral("取消"), QLatin1Char('Q'), "Command_qx", [this] {
        m_print.cancel();
        reject();
    });

    // Clearing the check only disables the boxes. Their text stays and is still copied by
    // takeSettings, so someQuestions has to be consulted before the two limits are used.
    connect(m_part, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
    });
    connect(m_paper, &PaperChoiceBox::paperChanged, this, [this](int p) { m_print.paper().setPosition(p); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// The lookup goes by the object names given in the constructor, such as "Command_dy". An unknown
// name gives nullptr.
QPushButton *ClassSheetDialog::button(const char *objectName) const
{
    return findChild<QPushButton *>(QLatin1String(objectName));
}

void ClassSheetDialog::takeSettings()
{
    m_print.title = m_title->text();
    m_print.copies = m_copies->value();
    m_print.someQuestions = m_part->isChecked();
    m_print.fromQuestion = m_from->text();
    m_print.toQuestion = m_to->text();
    m_print.paper().setPosition(m_paper->choice().position());
}

// The returned function holds the prompter by reference, so the prompter must outlive it. No run
// is passed, so reports go to the dialog's own sink. exec() blocks until the dialog closes, and
// its result is not used.
DialogTable::Open classSheetsOpener(ui::Prompter &prompter)
{
    return [&prompter](const Prepared &prepared, QWidget *parent) {
        ClassSheetDialog dialog(prepared, prompter, parent);
        dialog.exec();
    };
}

} // namespace reports
