/*
 * Shows a FormatDictionary on screen: a control's handler calls the logic, and sync() then redraws
 * the controls from its state. The grid's model holds a plain pointer to a table the logic owns,
 * so handlers whose call may close the file first set the model's table to null, and sync()
 * supplies the current one. While m_syncing is set, changes made by the redraw are not reported
 * back as user actions. Mouse presses on the grid reach the logic through eventFilter(), ahead of
 * the view's own handling, because they may append a record.
 */
#include "formats/formatdictionarydialog.h"

#include "dbf/table.h"
#include "formats/formatdictionary.h"
#include "ui/caption.h"
#include "ui/tablemodel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace formats {

// Auto-default is off because a QDialog would otherwise let Enter in a text field press one of
// these buttons.
QPushButton *FormatDictionaryDialog::button(const QString &caption, QChar letter, const char *name)
{
    auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The logic is only referenced and must outlive the dialog. Its open() is not called here; the
// final sync() shows whatever state it is in.
FormatDictionaryDialog::FormatDictionaryDialog(FormatDictionary &logic, QWidget *parent)
    : QDialog(parent), m_logic(logic)
{
    setWindowTitle(QStringLiteral("格式文件"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_answerCard = new QRadioButton(QStringLiteral("答题卡"), this);
    m_answerCard->setObjectName(QStringLiteral("option_dtk"));
    m_otherCard = new QRadioButton(QStringLiteral("非答题卡"), this);
    m_otherCard->setObjectName(QStringLiteral("option_fdtk"));
    m_formats = new QComboBox(this);
    m_formats->setObjectName(QStringLiteral("combo_gswj"));
    m_formats->setMinimumContentsLength(16);
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("text_gswj"));
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("text_gsmc"));
    m_browse = button(QStringLiteral("浏览"), u'L', "Command_browse");
    m_save = button(QStringLiteral("保 存"), u'W', "Command_save");
    QPushButton *ok = button(QStringLiteral("确  定"), u'Q', "Command_ok");
    QPushButton *insert = button(QStringLiteral("插入一行"), u'I', "Command_insert");
    QPushButton *remove = button(QStringLiteral("删除一行"), u'D', "Command_delete");

    m_model = new ui::TableModel(nullptr, {{"F", QStringLiteral("格式文件代码"), true}}, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid_format"));
    m_grid->setModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // An item view receives its mouse events on the viewport, so a filter on the grid itself would
    // not see the presses.
    m_grid->viewport()->installEventFilter(this);
    // A command line is at most 30 characters; a fixed-pitch font shows its columns.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_grid->setFont(mono);

    auto *kind = new QGroupBox(this);
    auto *kindLayout = new QHBoxLayout(kind);
    kindLayout->addWidget(m_answerCard);
    kindLayout->addWidget(m_otherCard);
    auto *fields = new QFormLayout;
    fields->addRow(m_formats);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_fileName, 1);
    nameRow->addWidget(m_browse);
    fields->addRow(QStringLiteral("输入文件名"), nameRow);
    fields->addRow(QStringLiteral("格式描述"), m_description);

    auto *side = new QVBoxLayout;
    side->addWidget(kind);
    side->addLayout(fields);
    side->addSpacing(12);
    side->addWidget(insert);
    side->addWidget(remove);
#ifdef MARKDESK_PRINT_CARDS
    QPushButton *print = button(QStringLiteral("打印答题卡"), u'P', "Command_print");
    side->addWidget(print);
    connect(print, &QPushButton::clicked, this, [this] {
        m_grid->setCurrentIndex({}); // a cell being typed into is stored first
        m_logic.printCards();
    });
#endif
    side->addStretch();
    side->addWidget(m_save);
    side->addWidget(ok);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(side);

    // clicked is emitted for a user's click but not for setChecked(), so sync() can set both
    // buttons without starting these handlers again.
    connect(m_answerCard, &QRadioButton::clicked, this, [this] {
        m_model->setTable(nullptr);
        m_logic.chooseAnswerCard();
        sync();
    });
    connect(m_otherCard, &QRadioButton::clicked, this, [this] {
        m_model->setTable(nullptr);
        m_logic.chooseNonAnswerCard();
        sync();
    });
    // activated reports only a choice by the user; refilling the list in sync() does not emit it.
    connect(m_formats, &QComboBox::activated, this, [this](int index) {
        m_model->setTable(nullptr);
        m_logic.chooseFormat(index);
        sync();
    });
    // Emitted on Enter as well as when the field loses the focus. A read-only field is skipped,
    // because its text came from the logic and must not be opened or created again.
    connect(m_fileName, &QLineEdit::editingFinished, this, [this] {
        if (m_syncing || m_fileName->isReadOnly())
            return;
        m_model->setTable(nullptr);
        m_logic.fileNameLeft(m_fileName->text());
        sync();
    });
    // textEdited leaves out setText(), so only typing reaches the logic. No sync() follows, as a
    // redraw at each key would reset the cursor.
    connect(m_description, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_logic.setDescription(text); });
    // The table is detached even if the user then cancels; sync() attaches the file that is still
    // open.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        m_model->setTable(nullptr);
        m_logic.browse();
        sync();
    });
    // The logic keeps the same table open while inserting or deleting a line, so the model is not
    // detached here; the refresh in sync() picks up the changed rows.
    connect(insert, &QPushButton::clicked, this, [this] {
        m_logic.insertRow();
        sync();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        m_logic.deleteRow();
        sync();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_grid->setCurrentIndex({}); // a cell being typed into is stored first
        // Comes after the cell is stored, which still needs the table, and before save(), which
        // closes the file on success.
        m_model->setTable(nullptr);
        m_logic.save();
        sync();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Must follow setModel(), which creates the selection model. An invalid index, as when a
    // handler clears the current cell, is ignored, so the logic keeps its current record.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &index) {
                if (!m_syncing && index.isValid())
                    m_logic.setCurrent(m_model->recnoAt(index.row()));
            });

    resize(720, 560);
    sync();
}

// The model is a child object and is destroyed only after this body has run, so it has to drop the
// table before close() destroys it.
FormatDictionaryDialog::~FormatDictionaryDialog()
{
    m_model->setTable(nullptr);
    m_logic.close();
}

void FormatDictionaryDialog::sync()
{
    // Refilling the grid and moving its current cell emit signals that would otherwise overwrite
    // the logic's current record halfway through.
    m_syncing = true;
    const bool answerCard = m_logic.kind() == FormatDictionary::Kind::AnswerCard;
    m_answerCard->setChecked(answerCard);
    m_otherCard->setChecked(!answerCard);
    m_formats->clear();
    if (answerCard)
        m_formats->addItems(m_logic.items());
    // Filling an empty combo box selects its first item, so the choice is set afterwards; -1 shows
    // no choice.
    m_formats->setCurrentIndex(m_logic.chosen());
    m_formats->setEnabled(m_logic.dropDownEnabled());
    m_fileName->setText(m_logic.fileName());
    m_fileName->setReadOnly(!m_logic.fileNameEditable());
    m_description->setText(m_logic.description());
    m_description->setReadOnly(!m_logic.descriptionEditable());
    m_browse->setEnabled(m_logic.browseEnabled());
    m_save->setEnabled(m_logic.saveEnabled());

    m_model->setTable(m_logic.file());
    // The table pointer may be the same as before while its records have changed, so the rows are
    // read again in any case.
    m_model->refresh();
    // A negative row means the current record is not shown, as when no file is open; the grid then
    // gets no current cell.
    const int row = m_model->rowOf(m_logic.current());
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, 0));
    m_syncing = false;

    // Comes last, when the fields already have their new text and read-only state. takeFocus()
    // clears the request as it is read.
    switch (m_logic.takeFocus()) {
    case FormatDictionary::Focus::FileName:
        m_fileName->setFocus();
        break;
    case FormatDictionary::Focus::Grid:
        m_grid->setFocus();
        break;
    case FormatDictionary::Focus::Unchanged:
        break;
    }
}

// In the logic's opening state the name field is read-only, so the focus then stays where Qt puts
// it.
void FormatDictionaryDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_fileName->isReadOnly())
        m_fileName->setFocus();
}

bool FormatDictionaryDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonPress && m_logic.file()) {
        // The logic still holds the record that was current before this click.
        const int before = m_logic.file()->recordCount();
        // The event belongs to the viewport, so its y is already in the coordinates rowAt()
        // expects. Below the last row the result is -1.
        const int row = m_grid->rowAt(static_cast<QMouseEvent *>(event)->position().toPoint().y());
        // Has to run before the view handles the press: the view moves the current cell, and
        // currentRowChanged then overwrites the record gridClicked() compares with the last one.
        m_logic.gridClicked(m_model->recnoAt(row));
        // The count changes only when a line was appended. The guard keeps the refresh from being
        // taken for a move by the user.
        if (m_logic.file()->recordCount() != before) {
            m_syncing = true;
            m_model->refresh();
            m_syncing = false;
        }
    }
    // The press is passed on, so the view still selects the clicked cell.
    return QDialog::eventFilter(watched, event);
}

} // namespace formats
