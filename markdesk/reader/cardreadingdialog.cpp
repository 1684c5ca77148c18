/*
 * Puts the card reading logic on screen: buttons pass the fields' contents to a CardReading, and
 * after each action showState copies its table, counters and current record back into the widgets.
 * While reading or scoring runs, control stays inside the logic's call, and a callback repaints
 * the window and lets non-input events through. Widgets gathered in m_inputs are disabled for that
 * time and enabled again afterwards. The grid's model works on a table owned by the logic, so it
 * must be handed the new pointer whenever that table is replaced.
 */
#include "reader/cardreadingdialog.h"

#include "dbf/table.h"
#include "reader/cardreading.h"
#include "reader/findexamnumberdialog.h"
#ifdef MARKDESK_SCANNED_IMAGES
#include "reader/sourcechoice.h"
#endif
#include "ui/caption.h"
#include "ui/gridfit.h"
#include "ui/prompter.h"
#include "ui/tablemodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace reader {

// The button joins m_inputs, so it is disabled during reading and scoring, "关   闭" included.
// Auto-default is switched off because a QDialog would otherwise let Enter in a text field press
// one of its buttons. A null letter leaves the caption without an access key.
QPushButton *CardReadingDialog::button(const QString &caption, QChar letter, const char *name)
{
    auto *b = new QPushButton(letter.isNull() ? caption : ui::accessCaption(caption, letter), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    m_inputs << b;
    return b;
}

// The logic must outlive the dialog, since even the destructor calls it. Its open() is not called
// here: the grid, class list and counters are filled from whatever the logic holds at this moment,
// so opening comes first.
CardReadingDialog::CardReadingDialog(CardReading &logic, ui::Prompter &prompter, ReaderClient &reader,
                                     QWidget *parent)
    : QDialog(parent), m_logic(logic), m_prompter(prompter), m_reader(reader)
{
    setWindowTitle(QStringLiteral("读卡"));
    setObjectName(QStringLiteral("form_dk"));
    // Done before the dialog is shown, because changing the flags of a visible widget hides it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid_cj"));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    // The model starts without a table; showState at the end of the constructor gives it the one
    // the logic has open.
    m_model = new ui::TableModel(nullptr,
                                 {{"kh", QStringLiteral("考号"), true},
                                  {"xm", QStringLiteral("姓名"), true},
                                  {"bjdm", QStringLiteral("班级代码"), true},
                                  {"zgf", QStringLiteral("主观分"), false},
                                  {"kgf", QStringLiteral("客观分"), false},
                                  {"zcj", QStringLiteral("总分"), false},
                                  {"da", QStringLiteral("答题"), false}},
                                 this);
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    ui::fitColumns(m_grid); // the answers of a card run whole, reached by scrolling sideways
    connect(m_model, &ui::TableModel::editRefused, this,
            [this](const QString &why) { m_prompter.message(why, ui::kStop, QStringLiteral("错误")); });

    QPushButton *read = button(QStringLiteral("读   卡"), u'R', "Command_dk1");
    QPushButton *score = button(QStringLiteral("判   分"), u'P', "Command_pf");
    QPushButton *close = button(QStringLiteral("关   闭"), u'Q', "Command_gb");
    QPushButton *del = button(QStringLiteral("删除记录"), u'D', "Command_sc");
    QPushButton *find = button(QStringLiteral("查找考号"), u'C', "Command_czkh");

    m_checkNames = new QCheckBox(QStringLiteral("姓名库验证"), this);
    m_checkNames->setObjectName(QStringLiteral("check_xmk"));
    m_checkDigits = new QCheckBox(QStringLiteral("考号位数"), this);
    m_checkDigits->setObjectName(QStringLiteral("check_kws"));
    m_digits = new QSpinBox(this);
    m_digits->setObjectName(QStringLiteral("spi_kws"));
    m_digits->setRange(1, 30);
    m_digits->setValue(4);
    // Starts disabled to match its unticked check box; the toggled connection below keeps the two
    // in step, and the class field works the same way.
    m_digits->setEnabled(false);
    m_checkClass = new QCheckBox(QStringLiteral("录入班级"), this);
    m_checkClass->setObjectName(QStringLiteral("check_bj"));
    m_class = new QLineEdit(this);
    m_class->setObjectName(QStringLiteral("text_bj"));
    m_class->setMaxLength(30);
    m_class->setEnabled(false);
    connect(m_checkDigits, &QCheckBox::toggled, m_digits, &QWidget::setEnabled);
    connect(m_checkClass, &QCheckBox::toggled, m_class, &QWidget::setEnabled);
    // The number and class fields are left out on purpose: enabling the whole list after a run
    // would open them even with their boxes unticked. The grid is in, so its rows cannot be worked
    // on while the loop changes the table.
    m_inputs << m_checkNames << m_checkDigits << m_checkClass << m_grid;

    auto positionField = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(2);
        e->setMaximumWidth(40);
        // Only nothing or one or two digits can be typed, 0 to 99. An empty field is possible, so
        // generateClassCodes must cope with empty text as well as with a "from" greater than "to".
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), e));
        return e;
    };
    m_from = positionField("text_qsw");
    m_to = positionField("text_zzw");
    QPushButton *codes = button(QStringLiteral("生成班级代码"), {}, "Command_scbj");
    m_classes = new QComboBox(this);
    m_classes->setObjectName(QStringLiteral("combo_bj"));
    m_classes->setMinimumWidth(90);
    QPushButton *delClass = button(QStringLiteral("执行删除"), {}, "Command_scbjsj");
    QPushButton *delAll = button(QStringLiteral("删除已有数据"), {}, "Command_scsy");

    m_read = new QLabel(this);
    m_read->setObjectName(QStringLiteral("label_ydk"));
    m_thisRun = new QLabel(this);
    m_thisRun->setObjectName(QStringLiteral("label_bcdk"));
    m_entered = new QLabel(this);
    m_entered->setObjectName(QStringLiteral("label_lrkh"));
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("label_pf"));

    // Layout: the grid on the left, the actions on the right, counters and legend below.
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {read, score, del, find, close})
        side->addWidget(b);
    side->addSpacing(12);
    side->addWidget(m_checkNames);
    auto *digitsRow = new QHBoxLayout;
    digitsRow->addWidget(m_checkDigits);
    digitsRow->addWidget(m_digits);
    side->addLayout(digitsRow);
    auto *classRow = new QHBoxLayout;
    classRow->addWidget(m_checkClass);
    classRow->addWidget(m_class);
    side->addLayout(classRow);
    side->addStretch();
#ifdef MARKDESK_SCANNED_IMAGES
    {
        auto *choice = new QVBoxLayout;
        if (QWidget *kind = addSourceChoice(choice, m_reader, this))
            m_inputs << kind;
        // The stretch is the last item, so the choice goes in just before it and stays with the
        // other controls. With the ten items added so far it lands at index 9 and the stretch
        // moves to 10.
        side->insertLayout(side->count() - 1, choice);
    }
#endif

    auto *counters = new QGridLayout;
    counters->addWidget(new QLabel(QStringLiteral("已读卡："), this), 0, 0);
    counters->addWidget(m_read, 0, 1);
    counters->addWidget(new QLabel(QStringLiteral("本次读卡："), this), 0, 2);
    counters->addWidget(m_thisRun, 0, 3);
    counters->addWidget(new QLabel(QStringLiteral("录入考号："), this), 0, 4);
    counters->addWidget(m_entered, 0, 5);
    counters->addWidget(m_progress, 0, 6);
    // Columns 0 to 6 hold the counters; the empty column 7 takes the spare width and keeps them
    // together on the left.
    counters->setColumnStretch(7, 1);

    auto *classes = new QHBoxLayout;
    classes->addWidget(new QLabel(QStringLiteral("考号中第"), this));
    classes->addWidget(m_from);
    classes->addWidget(new QLabel(QStringLiteral("位至第"), this));
    classes->addWidget(m_to);
    classes->addWidget(new QLabel(QStringLiteral("位为班级代码"), this));
    classes->addWidget(codes);
    classes->addSpacing(16);
    classes->addWidget(new QLabel(QStringLiteral("删除"), this));
    classes->addWidget(m_classes);
    classes->addWidget(new QLabel(QStringLiteral("班的数据"), this));
    classes->addWidget(delClass);
    classes->addSpacing(16);
    classes->addWidget(delAll);
    classes->addStretch();

    auto *legend = new QVBoxLayout;
    const QStringList lines = CardReading::setCodeLegend();
    for (int i = 0; i < lines.size(); ++i) {
        auto *l = new QLabel(lines[i], this);
        l->setObjectName(QStringLiteral("label_legend%1").arg(i + 1));
        legend->addWidget(l);
    }

    auto *top = new QHBoxLayout;
    top->addWidget(m_grid, 1);
    top->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(counters);
    layout->addLayout(classes);
    layout->addLayout(legend);
    resize(900, 600);

    connect(read, &QPushButton::clicked, this, &CardReadingDialog::readCards);
    connect(score, &QPushButton::clicked, this, &CardReadingDialog::score);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The scoring count speaks of the last scoring only: reading or deleting cards ends it.
    for (QPushButton *b : {read, del, delClass, delAll})
        connect(b, &QPushButton::clicked, m_progress, &QLabel::clear);
    connect(del, &QPushButton::clicked, this, [this] {
        // With no current row, row() is -1 and is passed on as it is.
        m_logic.deleteCard(m_model->recnoAt(m_grid->currentIndex().row()));
        showState();
    });
    connect(find, &QPushButton::clicked, this, &CardReadingDialog::findExamNumber);
    connect(codes, &QPushButton::clicked, this, [this] {
        m_logic.generateClassCodes(m_from->text(), m_to->text());
        showState();
    });
    connect(delClass, &QPushButton::clicked, this, [this] {
        // An empty string tells the logic that no class is chosen, which is the state fillClasses
        // leaves behind.
        m_logic.deleteClass(m_classes->currentIndex() < 0 ? QString() : m_classes->currentText());
        showState();
    });
    connect(delAll, &QPushButton::clicked, this, [this] {
        m_logic.deleteAll();
        showState();
    });

    // The logic replaces its table of cj (a scoring rewrite, an overwritten card): the grid
    // follows at once, before anything is painted from the old one.
    m_logic.setChanged([this] {
        m_model->setTable(m_logic.scores());
        m_model->refresh();
    });
    m_logic.setTick([this] { keepAlive(); });
    fillClasses();
    showState();
}

// Both callbacks capture this dialog, while the logic lives on. Left in place, the next card or
// table change would call into a destroyed object.
CardReadingDialog::~CardReadingDialog()
{
    m_logic.setChanged({});
    m_logic.setTick({});
}

// The logic sees the check boxes and fields only through this copy, so it has to run before each
// reading run; later changes on screen count from the next run.
void CardReadingDialog::takeOptions()
{
    ReadingOptions &o = m_logic.options();
    o.checkNameLibrary = m_checkNames->isChecked();
    o.fixedDigits = m_checkDigits->isChecked();
    o.digits = m_digits->value();
    o.enterClass = m_checkClass->isChecked();
    o.className = m_class->text();
}

void CardReadingDialog::keepAlive()
{
    m_read->setText(QString::number(m_logic.cardsRead()));
    m_thisRun->setText(QString::number(m_logic.cardsThisRun()));
    m_entered->setText(m_logic.enteredExamNumber());
    // Paint and keep the window alive, but take no clicks: the loop owns the screen.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Options are taken first because the loop reads them from the logic. Afterwards the order matters
// again: showState comes after the inputs are enabled, so that it can disable them once more if a
// table proved unreadable, and the grid can take the focus only once it is enabled.
void CardReadingDialog::readCards()
{
    takeOptions();
    for (QWidget *w : m_inputs)
        w->setEnabled(false);
    m_logic.readCards();
    for (QWidget *w : m_inputs)
        w->setEnabled(true);
    // These two follow their check boxes instead of being enabled with the rest.
    m_digits->setEnabled(m_checkDigits->isChecked());
    m_class->setEnabled(m_checkClass->isChecked());
    fillClasses();
    showState();
    m_grid->setFocus();
}

// The override cursor is a stack, so each set here needs its restore. The progress callback both
// writes the count, such as "判分：30/120", and lets it be painted, as the event loop does not run
// until scoring returns. As in readCards, showState must follow the enabling.
void CardReadingDialog::score()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QWidget *w : m_inputs)
        w->setEnabled(false);
    m_logic.score([this](int done, int total) {
        m_progress->setText(QStringLiteral("判分：%1/%2").arg(done).arg(total));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    for (QWidget *w : m_inputs)
        w->setEnabled(true);
    QApplication::restoreOverrideCursor();
    showState();
}

void CardReadingDialog::findExamNumber()
{
    // The number width is asked for at each opening of the dialog, not kept from an earlier one.
    FindExamNumberDialog dialog(m_logic.programDir(), m_logic.formatFile(), m_logic.examNumberWidth(),
                                m_prompter, m_reader, this);
    dialog.exec();
    showState();
}

void CardReadingDialog::fillClasses()
{
    m_classes->clear();
    m_classes->addItems(m_logic.classCodes());
    // Adding items to an empty combo box selects the first one. Clearing the choice makes the
    // person pick a class before "执行删除" can name one.
    m_classes->setCurrentIndex(-1);
}

// This only ever disables controls, never enables them, so code that enables m_inputs has to call
// it afterwards. The table is set before the refresh, and the current row is looked up last, in
// the refreshed rows.
void CardReadingDialog::showState()
{
    if (m_logic.unreadable()) {
        // The search covers nested children too, and so reaches controls outside m_inputs such as
        // the number and class fields. Labels stay as they are. The close button is recognised by
        // its object name, so renaming it would leave no button enabled.
        for (QWidget *w : findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                                 qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractItemView *>(w) ||
                                 qobject_cast<QAbstractSpinBox *>(w);
            // A table that could not be read leaves only "关   闭".
            if (control && w->objectName() != QLatin1String("Command_gb"))
                w->setEnabled(false);
        }
    }
    m_model->setTable(m_logic.scores());
    m_model->refresh();
    m_read->setText(QString::number(m_logic.cardsRead()));
    m_thisRun->setText(QString::number(m_logic.cardsThisRun()));
    m_entered->setText(m_logic.enteredExamNumber());
    focusCurrent();
}

void CardReadingDialog::focusCurrent()
{
    // A negative row means the record is not in the grid, for instance when there is no current
    // record; the grid's selection is then left alone.
    const int row = m_model->rowOf(m_logic.currentRecord());
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, 0));
}

} // namespace reader
