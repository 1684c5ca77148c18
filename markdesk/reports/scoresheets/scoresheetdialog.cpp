// The two print dialogs of the score report as controls over their rules.
#include "reports/scoresheets/scoresheetdialog.h"

#include "reports/shared/paperchoicebox.h"
#include "report/printsink.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace reports {

namespace {

// Builds two modal print dialogs and hands what the user enters to the rules objects, which do the
// printing and exporting. On opening, the title and the options are filled from the rules' public
// fields; a click on an action button first copies the controls back with pull() and then calls
// one rules method. The paper takes another way: its box signals a change and the rules get the
// new position at once. The dialogs hold only references to their rules, so the run functions
// declare the rules first and let them outlive the dialog. Both windows carry the caption below.
const QString kCaption = QStringLiteral("单科打印设置");

// "打印份数：" [n] "份"
QSpinBox *copiesRow(QWidget *parent, QBoxLayout *into)
{
    // The row layout needs no parent here: addLayout() hands it to the dialog's own layout, while
    // label and field belong to parent.
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("打印份数："), parent));
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QStringLiteral("spi_fs"));
    // The lower bound keeps pull() from handing over a count of 0 or less, whatever is typed.
    spin->setRange(1, 999);
    spin->setValue(1);
    row->addWidget(spin);
    row->addWidget(new QLabel(QStringLiteral("份"), parent));
    row->addStretch(1);
    into->addLayout(row);
    return spin;
}

QLineEdit *titleRow(QWidget *parent, QBoxLayout *into, const QString &title)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("报表标题"), parent));
    auto *edit = new QLineEdit(title, parent);
    // The object names let a control be found with findChild(); renaming one breaks such a lookup
    // without a compile error.
    edit->setObjectName(QStringLiteral("text_bt"));
    row->addWidget(edit, 1);
    into->addLayout(row);
    return edit;
}

// The buttons two to a row; the first is the default one, and Enter in a field presses no other.
void buttonGrid(QWidget *parent, QBoxLayout *into, const QStringList &captions, QPushButton **out)
{
    // out must have room for as many pointers as there are captions. Button i goes to row i / 2,
    // column i % 2: with five captions the last one, i = 4, stands alone in row 2, column 0.
    auto *grid = new QGridLayout;
    for (int i = 0; i < captions.size(); ++i) {
        out[i] = new QPushButton(captions[i], parent);
        out[i]->setAutoDefault(false);
        grid->addWidget(out[i], i / 2, i % 2);
    }
    out[0]->setDefault(true);
    into->addLayout(grid);
}

} // namespace

ScoreSheetDialog::ScoreSheetDialog(ScoreSheetPrint &logic, QWidget *parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle(kCaption);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_title = titleRow(this, layout, m_logic.title);
    m_paper = new PaperChoiceBox(m_logic.prepared().programDir, false, this);
    layout->addWidget(m_paper);

    auto *arrangement = new QGroupBox(this);
    auto *arrRow = new QHBoxLayout(arrangement);
    auto *group = new QButtonGroup(this);
    // The order must be that of Arrangement: the index serves as the enum value here, in
    // arrangementButton() and in pull(), so 1 is both "横向" and Arrangement::Landscape.
    const QString captions[3] = {QStringLiteral("纵向"), QStringLiteral("横向"), QStringLiteral("单列打印")};
    for (int i = 0; i < 3; ++i) {
        m_arrangement[i] = new QRadioButton(captions[i], arrangement);
        group->addButton(m_arrangement[i], i);
        arrRow->addWidget(m_arrangement[i]);
    }
    m_arrangement[int(m_logic.arrangement)]->setChecked(true);
    layout->addWidget(arrangement);

    m_copies = copiesRow(this, layout);
    m_ranks = new QCheckBox(QStringLiteral("打印名次"), this);
    m_ranks->setObjectName(QStringLiteral("check_mc"));
    m_ranks->setChecked(m_logic.ranks);
    m_subjectiveObjective = new QCheckBox(QStringLiteral("打印主观分客观分"), this);
    m_subjectiveObjective->setObjectName(QStringLiteral("check_zgf"));
    m_subjectiveObjective->setChecked(m_logic.subjectiveObjective);
    layout->addWidget(m_ranks);
    layout->addWidget(m_subjectiveObjective);

    // The position of a caption is the index used by the connections below and by button(), so a
    // new button in the middle shifts all three.
    buttonGrid(this, layout,
               {QStringLiteral("确定"), QStringLiteral("按班级连续预览打印"), QStringLiteral("按班级连续直接打印"),
                QStringLiteral("生成EXCEL文件"), QStringLiteral("按班级生成EXCEL文件"), QStringLiteral("取消")},
               m_buttons);

    // The paper reaches the rules at the moment it changes, which is why pull() does not copy it.
    connect(m_paper, &PaperChoiceBox::paperChanged, this,
            [this](int position) { m_logic.paper().setPosition(position); });
    // Each button calls its action by name: GCC 12's -fsanitize=vptr miscompiles a call through
    // a pointer to member on m_logic inside a slot (the object read from the wrong place).
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { pull(); m_logic.confirm(); });
    // The result of an action is dropped: the dialog stays open after success and failure alike,
    // so that another action can follow with the same settings.
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { pull(); m_logic.previewByClass(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { pull(); m_logic.printByClass(); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { pull(); m_logic.exportSheet(); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { pull(); m_logic.exportByClass(); });
    // "取消" keeps the paper; Esc (reject) leaves without storing it.
    connect(m_buttons[5], &QPushButton::clicked, this, [this] {
        // No pull() here: title, copies and options typed since the last action are not handed
        // over; the paper already was.
        m_logic.cancel();
        accept();
    });
}

// Copies the controls into the rules' public fields. It has to run before each action, since the
// rules read those fields and know nothing of the controls.
void ScoreSheetDialog::pull()
{
    m_logic.title = m_title->text();
    // One button of the group is checked from the constructor on, so exactly one pass assigns the
    // arrangement.
    for (int i = 0; i < 3; ++i) {
        if (m_arrangement[i]->isChecked())
            m_logic.arrangement = Arrangement(i);
    }
    m_logic.copies = m_copies->value();
    m_logic.ranks = m_ranks->isChecked();
    m_logic.subjectiveObjective = m_subjectiveObjective->isChecked();
}

SectionScoreDialog::SectionScoreDialog(SectionScorePrint &logic, QWidget *parent)
    : QDialog(parent), m_logic(logic)
{
    setWindowTitle(kCaption);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_title = titleRow(this, layout, m_logic.title);
    m_paper = new PaperChoiceBox(m_logic.prepared().programDir, false, this);
    layout->addWidget(m_paper);
    m_copies = copiesRow(this, layout);
    // Appends a check box to the layout, so the order of the calls is the order on screen. It
    // captures locals by reference and must not be kept beyond the constructor.
    const auto box = [&](const QString &caption, const char *name, bool on) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setChecked(on);
        layout->addWidget(b);
        return b;
    };
    m_statisticsOnly = box(QStringLiteral("只打印统计结果"), "check_tj", m_logic.statisticsOnly);
    m_ranks = box(QStringLiteral("打印名次"), "check_mc", m_logic.ranks);
    m_rankAgain = box(QStringLiteral("重新排名"), "check_cxpm", m_logic.rankAgain);

    buttonGrid(this, layout,
               {QStringLiteral("确定"), QStringLiteral("班级各部分平均分对比"), QStringLiteral("按班级预览打印"),
                QStringLiteral("按班级直接打印"), QStringLiteral("取消")},
               m_buttons);

    connect(m_paper, &PaperChoiceBox::paperChanged, this,
            [this](int position) { m_logic.paper().setPosition(position); });
    // The same pattern as in the other dialog: copy the controls, run the action, stay open.
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { pull(); m_logic.confirm(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { pull(); m_logic.compareClasses(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { pull(); m_logic.previewByClass(); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { pull(); m_logic.printByClass(); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] {
        m_logic.cancel();
        accept();
    });
}

// The section dialog's counterpart, with three options and no arrangement; again the paper is left
// out because its signal has delivered it.
void SectionScoreDialog::pull()
{
    m_logic.title = m_title->text();
    m_logic.copies = m_copies->value();
    m_logic.statisticsOnly = m_statisticsOnly->isChecked();
    m_logic.ranks = m_ranks->isChecked();
    m_logic.rankAgain = m_rankAgain->isChecked();
}

void runScoreSheetDialog(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent)
{
    // Each of these objects is used by the next, so the order counts: locals go in reverse, and
    // the dialog is gone before the rules it refers to. The sink's parent can only be set once the
    // dialog exists.
    report::PrintSink sink;
    ScoreSheetPrint logic(prepared, prompter, sink);
    ScoreSheetDialog dialog(logic, parent);
    sink.setParent(&dialog);
    dialog.exec();
}

void runSectionScoreDialog(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent)
{
    report::PrintSink sink;
    SectionScorePrint logic(prepared, prompter, sink);
    SectionScoreDialog dialog(logic, parent);
    sink.setParent(&dialog);
    dialog.exec();
}

void addScoreSheetDialogs(DialogTable &table, ui::Prompter &prompter)
{
    // The entry captures the prompter by reference but not the table, which is only written here.
    // The rules are built anew on each opening, so options changed in one run do not carry over to
    // the next through them.
    table.scoreSheetDialog = [&prompter](const Prepared &p, QWidget *parent) {
        runScoreSheetDialog(p, prompter, parent);
    };
    table.sectionScoresDialog = [&prompter](const Prepared &p, QWidget *parent) {
        runSectionScoreDialog(p, prompter, parent);
    };
}

} // namespace reports
