/*
 * Builds the window for entering examinees by hand and ties its controls to the logic object,
 * which holds the records, their order and the current record number. Buttons call the logic, and
 * showTable then reads table, order and current record back into the grid; a row change in the
 * grid goes the other way, as a record number. Printing and browsing first take the table away
 * from the model and give it back through showTable.
 */
#include "registry/examineedialog.h"

#include "registry/examinee.h"
#include "registry/nameimport.h"
#include "registry/nameimportdialog.h"
#include "ui/caption.h"
#include "ui/gridfit.h"
#include "ui/tablemodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace registry {

namespace {
// The pattern is built from length, so 15 gives [0-9]{0,15}. It also matches an empty string, so a
// bound can be left blank, as assignClass allows for one of its two.
QLineEdit *digitsField(QWidget *parent, int length, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(length);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(length)), e));
    return e;
}
} // namespace

QPushButton *ExamineeDialog::button(const QString &caption, QChar letter, const char *name)
{
    auto *b = new QPushButton(letter.isNull() ? caption : ui::accessCaption(caption, letter), this);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // would then click one of them.
    b->setAutoDefault(false);
    return b;
}

ExamineeDialog::ExamineeDialog(Examinee &logic, ui::Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_logic(logic), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("考生信息手工录入及维护"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid_xmk"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->installEventFilter(this);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_model = new ui::TableModel(nullptr,
                                 {{"kh", QStringLiteral("考号"), true},
                                  {"xm", QStringLiteral("姓名"), true},
                                  {"bjdm", QStringLiteral("班级代码"), true}},
                                 this);
    m_grid->setModel(m_model);
    ui::fitColumns(m_grid);
    // setModel gives the view a new selection model, so this connection has to come after it. The
    // row is turned into a record number because the grid may be sorted: row 0 need not be record
    // 1.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &index) { m_logic.setCurrent(m_model->recnoAt(index.row())); });

    QPushButton *add = button(QStringLiteral("添加记录"), u'A', "Command_add");
    QPushButton *del = button(QStringLiteral("删除记录"), u'D', "Command_delete");
    QPushButton *byKh = button(QStringLiteral("按考号查询"), u'K', "Command_searchkh");
    QPushButton *byXm = button(QStringLiteral("按姓名查询"), u'X', "Command_searchxm");
    m_searchLabel = new QLabel(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("text_search"));
    // The search field stays off until a mode is chosen, and the find button until something is
    // typed there.
    m_search->setEnabled(false);
    m_find = button(QStringLiteral("查找"), u'C', "Command_find");
    m_find->setEnabled(false);

    m_from = digitsField(this, 15, "text_from");
    m_to = digitsField(this, 15, "text_to");
    m_class = digitsField(this, 10, "text_class");
    QPushButton *save = button(QStringLiteral("保存"), u'S', "Command_save");
    QPushButton *dup = button(QStringLiteral("重号查询"), u'C', "Command_duplicate");

    m_partial = new QCheckBox(QStringLiteral("部分打印"), this);
    m_partial->setObjectName(QStringLiteral("check_partial"));
    m_printFrom = digitsField(this, 15, "text_printfrom");
    m_printTo = digitsField(this, 15, "text_printto");
    m_printFrom->setEnabled(false);
    m_printTo->setEnabled(false);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("combo_paper"));
    m_paper->addItems(examineePapers());
    QPushButton *print = button(QStringLiteral("打印"), u'P', "Command_print");

    m_source = new QLineEdit(this);
    m_source->setObjectName(QStringLiteral("text_source"));
    m_source->setReadOnly(true);
    QPushButton *browse = button(QStringLiteral("浏览"), QChar(), "Command_browse");
    QPushButton *quit = button(QStringLiteral("退出"), u'Q', "Command_exit");

    // The right-hand column: editing, searching, classes, printing.
    auto *edit = new QHBoxLayout;
    edit->addWidget(add);
    edit->addWidget(del);
    auto *searchBox = new QGroupBox(QStringLiteral("查询"), this);
    auto *searchLayout = new QGridLayout(searchBox);
    searchLayout->addWidget(byKh, 0, 0);
    searchLayout->addWidget(byXm, 0, 1);
    searchLayout->addWidget(m_searchLabel, 1, 0, 1, 2);
    searchLayout->addWidget(m_search, 2, 0);
    searchLayout->addWidget(m_find, 2, 1);
    auto *classBox = new QGroupBox(QStringLiteral("按考号分配班级"), this);
    auto *classLayout = new QFormLayout(classBox);
    classLayout->addRow(QStringLiteral("从"), m_from);
    classLayout->addRow(QStringLiteral("到"), m_to);
    classLayout->addRow(QStringLiteral("班级"), m_class);
    auto *classButtons = new QHBoxLayout;
    classButtons->addWidget(save);
    classButtons->addWidget(dup);
    classLayout->addRow(classButtons);
    auto *printBox = new QGroupBox(QStringLiteral("打印"), this);
    auto *printLayout = new QFormLayout(printBox);
    printLayout->addRow(m_partial);
    printLayout->addRow(QStringLiteral("从"), m_printFrom);
    printLayout->addRow(QStringLiteral("到"), m_printTo);
    printLayout->addRow(QStringLiteral("纸张选择"), m_paper);
    printLayout->addRow(print);

    auto *side = new QVBoxLayout;
    side->addLayout(edit);
    side->addWidget(searchBox);
    side->addWidget(classBox);
    side->addWidget(printBox);
    side->addStretch();
    side->addWidget(quit);

    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(QStringLiteral("选择源文件:"), this));
    sourceRow->addWidget(m_source, 1);
    sourceRow->addWidget(browse);

    auto *left = new QVBoxLayout;
    left->addWidget(m_grid, 1);
    left->addLayout(sourceRow);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    connect(add, &QPushButton::clicked, this, [this] {
        if (m_logic.addRecord()) {
            showTable();
            m_grid->setFocus();
        }
    });
    connect(del, &QPushButton::clicked, this, [this] {
        m_logic.deleteRecord();
        showTable();
    });
    // Switches the search field between the two modes. The field is cleared once the new limits
    // are set, because text typed as a name might not fit the digits rule. clear does not emit
    // textEdited, so the find button keeps the state it had.
    auto chooseMode = [this](bool examNumber) {
        if (examNumber) {
            m_logic.searchByExamNumber();
            m_search->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}")), m_search));
            m_search->setMaxLength(15);
        } else {
            m_logic.searchByName();
            // Names are not limited to digits, and 32767, QLineEdit's default limit, undoes the 15
            // of the other mode.
            m_search->setValidator(nullptr);
            m_search->setMaxLength(32767);
        }
        m_searchLabel->setText(m_logic.searchLabel());
        m_search->clear();
        m_search->setEnabled(true);
        m_search->setFocus();
    };
    connect(byKh, &QPushButton::clicked, this, [chooseMode] { chooseMode(true); });
    connect(byXm, &QPushButton::clicked, this, [chooseMode] { chooseMode(false); });
    connect(m_search, &QLineEdit::textEdited, this, [this] { m_find->setEnabled(true); });
    // find works in the order of the mode, so the rows may have to be rearranged: showTable, not
    // just focusCurrent.
    connect(m_find, &QPushButton::clicked, this, [this] {
        if (m_logic.find(m_search->text())) {
            showTable();
            m_grid->setFocus();
        }
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (m_logic.assignClass(m_from->text(), m_to->text(), m_class->text()) >= 0)
            showTable();
    });
    connect(dup, &QPushButton::clicked, this, [this] {
        if (m_logic.duplicateCheck()) {
            focusCurrent();
            m_grid->setFocus();
        }
    });
    connect(m_partial, &QCheckBox::toggled, this, [this](bool on) {
        m_printFrom->setEnabled(on);
        m_printTo->setEnabled(on);
    });
    connect(print, &QPushButton::clicked, this, [this] {
        // Printing opens the library again; the grid must not paint the old one meanwhile.
        m_model->setTable(nullptr);
        // The logic refuses to print without a sink, so it is set before each print.
        m_logic.setSink(m_sink);
        m_logic.print(m_partial->isChecked(), m_printFrom->text(), m_printTo->text(),
                      m_paper->currentIndex());
        // Needed after a refusal or failure as well, since the model was left without a table
        // above.
        showTable();
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        m_model->setTable(nullptr);
        m_logic.setImportDialog([this](NameImport &import) {
            // Set here so that the path already shows behind the import dialog, as exec does not
            // return until that is closed.
            m_source->setText(m_logic.sourcePath());
            NameImportDialog dialog(import, m_prompter, this);
            dialog.exec();
        });
        m_logic.browse();
        m_source->setText(m_logic.sourcePath());
        showTable();
    });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    // A library that could not be read leaves only "退出": nothing else would be written.
    m_needLibrary = {m_grid, add, del, byKh, byXm, m_search, m_find, m_from, m_to, m_class, save, dup,
                     m_partial, m_printFrom, m_printTo, m_paper, print, browse};
    resize(980, 700);
    // Comes last: showTable walks m_needLibrary and uses the model, so both must be in place.
    showTable();
}

// The table belongs to the logic, and the model still exists after this body, until the base class
// deletes the dialog's children. Detaching it ends its use of the table first.
ExamineeDialog::~ExamineeDialog()
{
    m_model->setTable(nullptr);
}

// Brings the grid into line with the logic. Controls switched off for an unreadable library are
// not switched on again here. Table and order are set before refresh, and focusCurrent comes last
// because it looks up a row in the new order.
void ExamineeDialog::showTable()
{
    if (m_logic.unreadable()) {
        for (QWidget *w : std::as_const(m_needLibrary))
            w->setEnabled(false);
    }
    m_model->setTable(m_logic.table());
    m_model->setOrder(m_logic.order());
    m_model->refresh();
    focusCurrent();
}

// Moves the grid to the logic's current record and keeps the column the user was in. With no cell
// current the column is -1, and qMax makes it 0. If the record has no row, the grid stays where it
// is.
void ExamineeDialog::focusCurrent()
{
    const int row = m_model->rowOf(m_logic.current());
    if (row >= 0) {
        const int column = qMax(0, m_grid->currentIndex().column());
        m_grid->setCurrentIndex(m_model->index(row, column));
        m_grid->scrollTo(m_model->index(row, column));
    }
}

bool ExamineeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // An empty grid counts as being at the end. Otherwise rows count from 0, so with 5 rows
        // the last is row 4.
        const bool atEnd =
            m_model->rowCount() == 0 || m_grid->currentIndex().row() == m_model->rowCount() - 1;
        if (key->key() == Qt::Key_Down && atEnd) {
            if (m_logic.appendBelow())
                showTable();
            // The key is consumed even if no record was added, so the grid does not handle it a
            // second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace registry
