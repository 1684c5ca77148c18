// The Correct Rate dialog's controls, bound to its logic.
#include "reports/correctrates/correctratedialog.h"

#include "reports/shared/paperchoicebox.h"
#include "textcodec/textcodec.h"
#include "ui/caption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace reports {

namespace {

// Builds the modal dialog and carries its state into the CorrectRateScreen member, which does the
// counting, exporting and printing. The constructor opens that screen before it fills the
// controls, because the class list and the enabling of the buttons are read from it. The by-class
// box, the class list and the paper choice reach the screen as they change; the other settings are
// copied by takeSettings() just before a button acts. The title travels both ways: a class choice
// replaces it in the screen and showTitle() displays it, while an edited title goes back with
// takeSettings().
QLineEdit *numberBox(const char *name, int digits, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(digits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (digits + 2) + 8);
    return edit;
}

} // namespace

// The sink is declared before the screen, so it is built first and destroyed last; the screen's
// runner keeps a reference to it. The prompter is also held by reference and has to outlive the
// dialog.
CorrectRateDialog::CorrectRateDialog(const QString &programDir, ui::Prompter &prompter,
                                     const AnswerListActions &actions, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_sink(this), m_screen(programDir, prompter)
{
    setWindowTitle(QStringLiteral("正答率统计"));
    setObjectName(QStringLiteral("form_zdl"));
    setModal(true);
    m_screen.setSink(m_sink);
    // Has to precede the controls: classes(), printsEnabled() and title() are read from its result
    // further down. Its messages appear while the dialog is still being built.
    m_screen.open();

    m_byClass = new QCheckBox(QStringLiteral("按班打印"), this);
    m_byClass->setObjectName(QStringLiteral("check_abdy"));
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("combo_bj"));
    // Each item shows the decoded text but carries the raw GBK bytes as data, so the code handed
    // to the screen is the one read from cj.
    for (const QByteArray &c : m_screen.classes())
        m_class->addItem(textcodec::fromGbk(c), c);
    // Adding the first item to an empty combo box selects it. Clearing the selection keeps the box
    // from showing a class that the screen was not told about.
    m_class->setCurrentIndex(-1);
    m_class->setEnabled(false);

    m_part = new QCheckBox(QStringLiteral("部分题打印"), this);
    m_part->setObjectName(QStringLiteral("check_bfdy"));
    m_from = numberBox("text_th1", 3, this);
    m_to = numberBox("text_th2", 3, this);
    m_khPart = new QCheckBox(QStringLiteral("单人对照部分打印"), this);
    m_khPart->setObjectName(QStringLiteral("check_drdz"));
    m_khFrom = numberBox("text_kh1", 20, this);
    m_khTo = numberBox("text_kh2", 20, this);
    // Matches the two unchecked boxes above; the toggled handlers below keep each pair in step
    // with its box.
    for (QLineEdit *e : {m_from, m_to, m_khFrom, m_khTo})
        e->setEnabled(false);

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("text_bt"));
    m_paper = new PaperChoiceBox(programDir, false, this);

    auto *order = new QGroupBox(this);
    // Radio buttons exclude each other among siblings, so the group box as parent keeps this pair
    // independent of the paper-saving pair.
    auto *byNumber = new QRadioButton(QStringLiteral("按题号排序"), order);
    m_byErrorRate = new QRadioButton(QStringLiteral("按错误率排序"), order);
    m_byErrorRate->setObjectName(QStringLiteral("option_cwl"));
    byNumber->setChecked(true);
    auto *orderLayout = new QVBoxLayout(order);
    orderLayout->addWidget(byNumber);
    orderLayout->addWidget(m_byErrorRate);
    auto *family = new QGroupBox(this);
    m_paperSaving = new QRadioButton(QStringLiteral("按班级打印省纸方式"), family);
    m_paperSaving->setObjectName(QStringLiteral("option_szfs"));
    auto *normal = new QRadioButton(QStringLiteral("按班级打印正常方式"), family);
    m_paperSaving->setChecked(true);
    auto *familyLayout = new QVBoxLayout(family);
    familyLayout->addWidget(m_paperSaving);
    familyLayout->addWidget(normal);

    auto *grid = new QGridLayout;
    grid->addWidget(m_byClass, 0, 0);
    grid->addWidget(m_class, 0, 1, 1, 4);
    grid->addWidget(m_part, 1, 0);
    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("从"), this));
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("题 到"), this));
    range->addWidget(m_to);
    range->addWidget(new QLabel(QStringLiteral("题"), this));
    range->addStretch();
    grid->addLayout(range, 1, 1, 1, 4);
    grid->addWidget(m_khPart, 2, 0);
    auto *khRange = new QHBoxLayout;
    khRange->addWidget(new QLabel(QStringLiteral("从"), this));
    khRange->addWidget(m_khFrom);
    khRange->addWidget(new QLabel(QStringLiteral("号 到"), this));
    khRange->addWidget(m_khTo);
    khRange->addWidget(new QLabel(QStringLiteral("号"), this));
    grid->addLayout(khRange, 2, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("报表标题"), this), 3, 0);
    grid->addWidget(m_title, 3, 1, 1, 4);
    grid->addWidget(m_paper, 4, 0, 1, 5);
    auto *options = new QHBoxLayout;
    options->addWidget(order);
    options->addWidget(family);

    auto *buttons = new QGridLayout;
    // Creates one button and wires it. The outer lambda captures by reference and is used only
    // inside the constructor; the connected one holds its own copy of the action, so it stays
    // valid afterwards.
    auto add = [&](const QString &caption, QChar letter, const char *name, int row, int col, bool enabled,
                   auto action) {
        auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
        b->setObjectName(QLatin1String(name));
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, [this, action] {
            // Runs first because the title, the ranges and the two radio choices have no handler
            // of their own; without it the action would work with the values of the previous
            // click.
            takeSettings();
            action();
        });
        buttons->addWidget(b, row, col);
    };
    const bool prints = m_screen.printsEnabled();
    add(QStringLiteral("正答率统计"), QLatin1Char('Z'), "Command_zdl", 0, 0, prints,
        [this] { m_screen.printYear(); });
    // Needs cj as well as an action, since calling an empty std::function throws. The actions are
    // captured by copy, because the constructor's argument may be a temporary.
    add(QStringLiteral("单人对照"), QLatin1Char('D'), "Command_drdz", 0, 1,
        prints && bool(actions.comparison), [this, actions] { actions.comparison(m_screen, this); });
    // takeSettings() has already run here, so the paper position that exit() stores is the one now
    // shown in the box.
    add(QStringLiteral("退出"), QLatin1Char('Q'), "Command_tc", 0, 2, true, [this] {
        m_screen.exit();
        accept();
    });
    add(QStringLiteral("按班级预览打印"), QLatin1Char('P'), "Command_bjyl", 1, 0, prints,
        [this] { m_screen.printByClass(true); });
    add(QStringLiteral("按班级直接打印"), QLatin1Char('S'), "Command_bjdy", 1, 1, prints,
        [this] { m_screen.printByClass(false); });
    add(QStringLiteral("答错学生打印"), QLatin1Char('C'), "Command_dcxs", 2, 0,
        prints && bool(actions.wrongPupils), [this, actions] { actions.wrongPupils(m_screen, this); });
    // Depends on its action alone, so it stays enabled even when cj.dbf was missing at opening.
    add(QStringLiteral("答错分项"), QLatin1Char('A'), "Command_dcfx", 2, 1, bool(actions.wrongByOption),
        [this, actions] { actions.wrongByOption(m_screen, this); });

    // Switching replaces the title in the screen, including one typed by hand, so the edit is
    // refreshed at once.
    connect(m_byClass, &QCheckBox::toggled, this, [this](bool on) {
        m_class->setEnabled(on);
        m_screen.setByClass(on);
        showTitle();
    });
    // activated is sent for a choice by the user, not for setCurrentIndex(), so the reset to -1
    // above does not count as choosing a class.
    connect(m_class, &QComboBox::activated, this, [this](int i) {
        m_screen.chooseClass(m_class->itemData(i).toByteArray());
        showTitle();
    });
    connect(m_part, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
    });
    connect(m_khPart, &QCheckBox::toggled, this, [this](bool on) {
        m_khFrom->setEnabled(on);
        m_khTo->setEnabled(on);
    });
    connect(m_paper, &PaperChoiceBox::paperChanged, this, [this](int p) { m_screen.paper().setPosition(p); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(options);
    layout->addLayout(buttons);
    showTitle();
}

// Finds a button by the object name given to it in the constructor, such as "Command_zdl"; null
// when there is no such button.
QPushButton *CorrectRateDialog::button(const char *objectName) const
{
    return findChild<QPushButton *>(QLatin1String(objectName));
}

void CorrectRateDialog::showTitle()
{
    m_title->setText(m_screen.title());
}

void CorrectRateDialog::takeSettings()
{
    m_screen.setTitle(m_title->text());
    // An empty box converts to 0. The numbers are passed even while the box is unchecked; the flag
    // decides whether they count.
    m_screen.setQuestionRange(m_part->isChecked(), m_from->text().toInt(), m_to->text().toInt());
    // Exam numbers stay text: up to 20 digits can be typed, more than an int holds, and leading
    // zeros are kept.
    m_screen.setExamNumberRange(m_khPart->isChecked(), m_khFrom->text().toLatin1(),
                                m_khTo->text().toLatin1());
    m_screen.setOrderByErrorRate(m_byErrorRate->isChecked());
    m_screen.setPaperSaving(m_paperSaving->isChecked());
    m_screen.paper().setPosition(m_paper->choice().position());
}

void openCorrectRate(const QString &programDir, ui::Prompter &prompter, QWidget *parent,
                     const AnswerListActions &actions)
{
    CorrectRateDialog dialog(programDir, prompter, actions, parent);
    dialog.exec();
}

// The returned function keeps a reference to the prompter, which must outlive it, but its own copy
// of the actions.
DialogTable::Open correctRatesOpener(ui::Prompter &prompter, const AnswerListActions &actions)
{
    return [&prompter, actions](const Prepared &prepared, QWidget *parent) {
        openCorrectRate(prepared.programDir, prompter, parent, actions);
    };
}

} // namespace reports
