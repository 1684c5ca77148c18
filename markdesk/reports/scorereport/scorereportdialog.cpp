/*
 * Puts the report logic's state on screen and hands the user's events back to it. showState is the
 * single path from the logic to the widgets; it runs at the end of construction, after a toggle or
 * a change of sort order, and after each action. The way back is split: check boxes, class list
 * and sort buttons tell the logic at once, while score lines, range and the absent box are read by
 * takeSettings only when an action starts. The m_showing flag keeps the check box handlers quiet
 * while showState sets the widgets itself.
 */
#include "reports/scorereport/scorereportdialog.h"

#include "reports/scorereport/scorereport.h"

#include "textcodec/textcodec.h"
#include "ui/caption.h"
#include "ui/gridfit.h"
#include "ui/tablemodel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace reports {

using textcodec::Fixed;

namespace {
// Two decimals match the scale of 2 with which takeSettings turns the value into a Fixed.
QDoubleSpinBox *lineField(QWidget *parent, const char *name)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setDecimals(2);
    s->setRange(0, 9999.99);
    return s;
}
} // namespace

// The dialog keeps a reference to logic, so logic is declared first and destroyed last. The result
// of open() does not stop the screen from showing.
void openScoreReport(const QString &programDir, ui::Prompter &prompter, ReportDialogs &dialogs, QWidget *parent)
{
    ScoreReport logic(programDir, prompter, &dialogs);
    logic.open();
    ScoreReportDialog dialog(logic, parent);
    dialog.exec();
}

QPushButton *ScoreReportDialog::button(const QString &caption, QChar letter, const char *name)
{
    auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
    b->setObjectName(QLatin1String(name));
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter in a range field would
    // start one of the actions.
    b->setAutoDefault(false);
    return b;
}

ScoreReportDialog::ScoreReportDialog(ScoreReport &logic, QWidget *parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle(QStringLiteral("单科成绩报表"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid_dkcj"));
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    // The model starts without a table; showGrid supplies it through the showState call that ends
    // this constructor.
    m_model = new ui::TableModel(nullptr,
                                 {{"kh", QStringLiteral("考号")},
                                  {"xm", QStringLiteral("姓名")},
                                  {"bjdm", QStringLiteral("班级")},
                                  {"zcj", QStringLiteral("总分")},
                                  {"bjmc", QStringLiteral("班级名次")},
                                  {"njmc", QStringLiteral("年级名次")}},
                                 this);
    m_model->setReadOnly(true);
    m_grid->setModel(m_model);
    ui::fitColumns(m_grid);

    m_excellent = lineField(this, "text_yxf");
    m_pass = lineField(this, "text_jgf");
    m_low = lineField(this, "text_dff");
    m_byClass = new QCheckBox(QStringLiteral("按班级打印"), this);
    m_byClass->setObjectName(QStringLiteral("check_bj"));
    m_classes = new QComboBox(this);
    m_classes->setObjectName(QStringLiteral("combo_bj"));
    m_partial = new QCheckBox(QStringLiteral("部分打印"), this);
    m_partial->setObjectName(QStringLiteral("check_bf"));
    m_from = new QLineEdit(this);
    m_from->setObjectName(QStringLiteral("text_from"));
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("text_to"));
    // One validator serves both range fields, so showState changes the permitted length for the
    // two in one step.
    m_digits = new QRegularExpressionValidator(this);
    m_from->setValidator(m_digits);
    m_to->setValidator(m_digits);
    auto *orderBox = new QGroupBox(QStringLiteral("排序方式设置"), this);
    auto *orderLayout = new QVBoxLayout(orderBox);
    m_order = new QButtonGroup(this);
    const char *names[] = {"option_xh", "option_bjmc", "option_njmc"};
    const QStringList captions = {QStringLiteral("按学号"), QStringLiteral("班级名次"), QStringLiteral("年级名次")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(captions[i], orderBox);
        r->setObjectName(QLatin1String(names[i]));
        // The ids are the SortOrder values: the third button (i = 2) gets id 3, YearRank. The
        // click handler and showState convert between the two by a plain cast.
        m_order->addButton(r, i + 1);
        orderLayout->addWidget(r);
    }
    m_absent = new QCheckBox(QStringLiteral("打印缺考生"), this);
    m_absent->setObjectName(QStringLiteral("check_qk"));

    // The position in this list is the numeric value of Action, which actionButton and showState
    // rely on; Indicators, for example, is index 3. The connections below use the same positions,
    // so a new button has to fit all of these.
    m_actions = {button(QStringLiteral("打印设置"), u'P', "Command_dy"),
                 button(QStringLiteral("部分成绩打印"), u'W', "Command_bf"),
                 button(QStringLiteral("成绩单正答率打印"), u'C', "Command_zdl1"),
                 button(QStringLiteral("综合指标"), u'S', "Command_zhzb"),
                 button(QStringLiteral("正答率"), u'L', "Command_zdl")};
    QPushButton *close = button(QStringLiteral("关闭"), u'Q', "Command_close");

    auto *lines = new QFormLayout;
    lines->addRow(QStringLiteral("优秀分数线："), m_excellent);
    lines->addRow(QStringLiteral("及格分数线："), m_pass);
    lines->addRow(QStringLiteral("低分分数线："), m_low);
    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("从"), this));
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("到"), this));
    range->addWidget(m_to);
    auto *side = new QVBoxLayout;
    side->addLayout(lines);
    side->addWidget(m_byClass);
    side->addWidget(m_classes);
    side->addWidget(m_partial);
    side->addLayout(range);
    side->addWidget(orderBox);
    side->addWidget(m_absent);
    side->addStretch();
    for (QPushButton *b : m_actions)
        side->addWidget(b);
    side->addWidget(close);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(side);

    // toggled is also emitted when showState calls setChecked; without the m_showing test that
    // would report a change nobody made and enter showState again.
    connect(m_byClass, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        m_logic.byClassToggled(on);
        // Index 0 is the blank entry. Setting it from code does not emit activated, so classChosen
        // is not called from here.
        if (!on)
            m_classes->setCurrentIndex(0);
        showState();
    });
    // activated comes only from a choice by the user, so this handler needs no m_showing test. The
    // blank entry at index 0 is passed on as an empty code.
    connect(m_classes, &QComboBox::activated, this, [this](int index) {
        m_logic.classChosen(index <= 0 ? QByteArray() : textcodec::toGbk(m_classes->itemText(index)));
        showGrid();
    });
    connect(m_partial, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        m_logic.partialToggled(on);
        showState();
    });
    // idClicked is not emitted by setChecked, so no guard is needed here either. The full
    // showState is required because the order also decides how many digits the range fields take.
    connect(m_order, &QButtonGroup::idClicked, this, [this](int id) {
        m_logic.sortOrderChanged(SortOrder(id));
        showState();
    });
    connect(m_actions[0], &QPushButton::clicked, this, [this] { run(&ScoreReport::printSettings); });
    connect(m_actions[1], &QPushButton::clicked, this, [this] { run(&ScoreReport::sectionScores); });
    connect(m_actions[2], &QPushButton::clicked, this, [this] { run(&ScoreReport::classSheets); });
    connect(m_actions[3], &QPushButton::clicked, this, [this] { run(&ScoreReport::indicators); });
    connect(m_actions[4], &QPushButton::clicked, this, [this] { run(&ScoreReport::correctRates); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    showState();
}

QPushButton *ScoreReportDialog::actionButton(Action action) const
{
    // value() yields null instead of failing when the index is outside the list.
    return m_actions.value(int(action));
}

// Reads only what has no handler of its own; the other settings have reached the logic by the time
// a button is pressed.
void ScoreReportDialog::takeSettings()
{
    ReportSettings &s = m_logic.settings();
    s.excellent = Fixed::fromDouble(m_excellent->value(), 2);
    s.pass = Fixed::fromDouble(m_pass->value(), 2);
    s.low = Fixed::fromDouble(m_low->value(), 2);
    s.from = m_from->text().toLatin1();
    s.to = m_to->text().toLatin1();
    s.absent = m_absent->isChecked();
}

// The typed values must be in the settings before the action prepares its tables. Afterwards
// everything is shown again, since the action may have reopened the screen with another table and
// default settings.
void ScoreReportDialog::run(void (ScoreReport::*action)(QWidget *))
{
    takeSettings();
    (m_logic.*action)(this);
    showState();
}

void ScoreReportDialog::showGrid()
{
    // The table belongs to the logic and may be replaced on reopening, so the pointer is fetched
    // anew each time; it is null before a successful opening.
    m_model->setTable(m_logic.dkcj());
    m_model->setOrder(m_logic.gridOrder());
    // All six columns side by side; the side panel keeps the rest of a 1024-pixel screen.
    m_grid->setMinimumWidth(std::min(ui::fullWidth(m_grid), 640));
}

void ScoreReportDialog::showState()
{
    m_showing = true;
    const ReportSettings &s = m_logic.settings();
    m_excellent->setValue(s.excellent.toDouble());
    m_pass->setValue(s.pass.toDouble());
    m_low->setValue(s.low.toDouble());

    QStringList classes = {QString()};
    for (const QByteArray &c : m_logic.classList())
        classes.append(textcodec::fromGbk(c));
    QStringList shown;
    for (int i = 0; i < m_classes->count(); ++i)
        shown.append(m_classes->itemText(i));
    // The list is rebuilt only when its entries differ from the logic's classes.
    if (shown != classes) {
        m_classes->clear();
        m_classes->addItems(classes);
    }
    // With classes 01 and 02 the entries are blank, 01, 02, so code 02 gives index 2. A code no
    // longer in the list gives -1, which the next line turns into the blank entry.
    const int chosen = s.classCode.isEmpty() ? 0 : int(classes.indexOf(textcodec::fromGbk(s.classCode)));
    m_classes->setCurrentIndex(std::max(chosen, 0));
    m_byClass->setChecked(s.byClass);
    m_byClass->setEnabled(m_logic.byClassEnabled());
    m_classes->setEnabled(m_logic.classListEnabled());
    m_partial->setChecked(s.partial);
    m_partial->setEnabled(m_logic.partialEnabled());

    // Digits only: up to 15 for exam numbers, 5 for ranks.
    const int digits = m_logic.rangeDigits();
    m_digits->setRegularExpression(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)));
    for (QLineEdit *e : {m_from, m_to}) {
        e->setEnabled(m_logic.rangeEnabled());
        // The limit is set before the text below: setText cuts at the current maximum, so a
        // 15-digit exam number would lose digits under a leftover limit of 5.
        e->setMaxLength(digits);
    }
    m_from->setText(QString::fromLatin1(s.from));
    m_to->setText(QString::fromLatin1(s.to));
    if (QAbstractButton *b = m_order->button(int(s.order)))
        b->setChecked(true);
    for (QAbstractButton *b : m_order->buttons())
        b->setEnabled(m_logic.sortEnabled());
    m_absent->setChecked(s.absent);
    for (int i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setEnabled(m_logic.enabled(Action(i)));
    showGrid();
    m_showing = false;
}

} // namespace reports
