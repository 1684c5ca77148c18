// The controls of the Score Band dialog, bound to its logic.
#include "reports/bands/scorebanddialog.h"

#include "ui/caption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace reports {

namespace {

// Builds the dialog's controls and hands what the person enters to ScoreBandScreen, which holds
// the rules and the state. The screen is opened before the controls are created, because the class
// list, the default limits, the title and the enabled state of the prints are read from it. Class
// choice and paper reach the screen as they change; limits, title, orientation and copies wait
// until takeFields copies them, before a print or when the lower limit's box is left.
// openScoreBands runs the dialog modally until the exit button accepts it.
QLineEdit *digits(int places, int value, const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(QString::number(value), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(places);
    // The pattern also accepts an empty box, which takeFields then reads as 0.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // Room for two digits more than may be typed, plus 12 pixels for the frame: a 4-digit box is
    // six zeros wide plus 12.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QString(places + 2, QLatin1Char('0'))) + 12);
    return edit;
}

} // namespace

// m_sink is declared before m_screen, so it is built first and destroyed last; the screen keeps a
// pointer to it and must not outlive it.
ScoreBandDialog::ScoreBandDialog(const QString &programDir, ui::Prompter &prompter, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_sink(this), m_screen(programDir, prompter)
{
    m_screen.setSink(m_sink);
    setWindowTitle(QStringLiteral("分数段打印"));
    setObjectName(QStringLiteral("form_fsd"));
    setModal(true);
    m_screen.open();

    auto *layout = new QVBoxLayout(this);
    auto *classRow = new QHBoxLayout;
    m_byClass = new QCheckBox(QStringLiteral("按班打印"), this);
    m_byClass->setObjectName(QStringLiteral("check_abdy"));
    m_byClass->setEnabled(m_screen.printsEnabled());
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("combo_bj"));
    m_class->addItems(m_screen.classes());
    // addItems on an empty box selects the first entry; -1 brings it back in step with the screen,
    // which starts with no class chosen.
    m_class->setCurrentIndex(-1);
    m_class->setEnabled(false);
    classRow->addWidget(m_byClass);
    classRow->addWidget(m_class, 1);
    layout->addLayout(classRow);

    auto *limits = new QHBoxLayout;
    m_upper = digits(4, m_screen.limits().upper, "text_sx", this);
    m_lower = digits(4, m_screen.limits().lower, "text_xx", this);
    m_width = digits(3, m_screen.limits().width, "text_dj", this);
    limits->addWidget(new QLabel(QStringLiteral("上限"), this));
    limits->addWidget(m_upper);
    limits->addWidget(new QLabel(QStringLiteral("下限"), this));
    limits->addWidget(m_lower);
    limits->addWidget(new QLabel(QStringLiteral("段距"), this));
    limits->addWidget(m_width);
    limits->addStretch(1);
    layout->addLayout(limits);

    m_title = new QLineEdit(m_screen.title(), this);
    m_title->setObjectName(QStringLiteral("text_bt"));
    layout->addWidget(m_title);

    m_paper = new PaperChoiceBox(programDir, false, this);
    layout->addWidget(m_paper);

    auto *options = new QHBoxLayout;
    auto *portrait = new QRadioButton(QStringLiteral("纵向"), this);
    portrait->setObjectName(QStringLiteral("option_zx"));
    // Portrait has no member of its own: takeFields reads only the landscape button, and unchecked
    // means portrait.
    portrait->setChecked(true);
    m_landscape = new QRadioButton(QStringLiteral("横向"), this);
    m_landscape->setObjectName(QStringLiteral("option_hx"));
    auto *group = new QButtonGroup(this);
    group->addButton(portrait);
    group->addButton(m_landscape);
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("spinner_fs"));
    // The same bounds to which setCopies clamps.
    m_copies->setRange(1, 999);
    m_copies->setPrefix(QStringLiteral("打印份数："));
    m_copies->setSuffix(QStringLiteral("份"));
    options->addWidget(portrait);
    options->addWidget(m_landscape);
    options->addStretch(1);
    options->addWidget(m_copies);
    layout->addLayout(options);

    auto *buttons = new QHBoxLayout;
    auto add = [&](const QString &caption, QChar letter, const char *name, bool enabled, auto action) {
        auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
        b->setObjectName(QLatin1String(name));
        // Without this, Enter in one of the text boxes would press a button of the dialog.
        b->setAutoDefault(false);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
    };
    // The screen still holds the limits and title of the last takeFields, so the boxes must be
    // read before the print checks them.
    add(QStringLiteral("分数段打印"), QLatin1Char('P'), "Command_fsd", m_screen.printsEnabled(), [this] {
        takeFields();
        m_screen.bandPrint();
    });
    add(QStringLiteral("梯队打印"), QLatin1Char('A'), "Command_td", m_screen.printsEnabled(), [this] {
        takeFields();
        m_screen.echelonPrint();
    });
    // Ends with accept, since reject is overridden to do nothing; the paper is kept before the
    // dialog closes.
    add(QStringLiteral("退出"), QLatin1Char('Q'), "Command_tc", true, [this] {
        m_screen.exit();
        accept();
    });
    layout->addLayout(buttons);

    // The title box is refilled from the screen after the switch, so that a title the screen sets
    // for the new state shows at once.
    connect(m_byClass, &QCheckBox::toggled, this, [this](bool on) {
        m_class->setEnabled(on);
        m_screen.setByClass(on);
        m_title->setText(m_screen.title());
    });
    // activated fires only for a choice made by the person, so setting the index from code does
    // not reach the screen.
    connect(m_class, &QComboBox::activated, this, [this](int index) {
        m_screen.chooseClass(index);
        m_title->setText(m_screen.title());
    });
    // The fields are taken first, because leaveLower compares the screen's limits, and the upper
    // box may have changed too.
    connect(m_lower, &QLineEdit::editingFinished, this, [this] {
        takeFields();
        m_screen.leaveLower();
    });
    connect(m_paper, &PaperChoiceBox::paperChanged, this,
            [this](int position) { m_screen.paper().setPosition(position); });
}

// Copies without checking: empty boxes become 0, and it is left to the screen to refuse unusable
// limits when printing.
void ScoreBandDialog::takeFields()
{
    m_screen.limits().upper = m_upper->text().toInt();
    m_screen.limits().lower = m_lower->text().toInt();
    m_screen.limits().width = m_width->text().toInt();
    m_screen.setTitle(m_title->text());
    m_screen.setLandscape(m_landscape->isChecked());
    m_screen.setCopies(m_copies->value());
}

void openScoreBands(const QString &programDir, ui::Prompter &prompter, QWidget *parent)
{
    ScoreBandDialog dialog(programDir, prompter, parent);
    dialog.exec();
}

} // namespace reports
