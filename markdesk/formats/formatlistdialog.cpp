/*
 * Shows the available formats and the format list side by side and passes each button to a
 * FormatList. A button hands over the record number of the grid's current cell, the logic changes
 * its table, and showTables() then reloads both grids and places their current cells. The models
 * hold plain pointers to tables the logic owns, so the destructor detaches them before the logic
 * closes the tables. The logic has to be opened before the dialog is built, since the constructor
 * already shows both tables.
 */
#include "formats/formatlistdialog.h"

#include "formats/formatlist.h"
#include "ui/gridfit.h"
#include "ui/tablemodel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace formats {

namespace {

// The model is set before the columns are fitted, because the view has no columns without it.
// Selection is by single cell, and showTables() keeps the column of that cell when it reloads.
QTableView *grid(QWidget *parent, ui::TableModel *model, const char *name)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setModel(model);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    ui::fitColumns(g);
    return g;
}

} // namespace

QPushButton *FormatListDialog::button(const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Keeps Enter from pressing a button by way of QDialog's default-button handling.
    b->setAutoDefault(false);
    return b;
}

FormatListDialog::FormatListDialog(FormatList &logic, QWidget *parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle(QStringLiteral("格式列表维护"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The code column is left out on this side, as copying gives an entry its code from its place
    // in the format list. Both models start without a table; showTables() at the end of the
    // constructor attaches them.
    m_available = new ui::TableModel(
        nullptr, {{"gsmc", QStringLiteral("格式描述"), true}, {"gswj", QStringLiteral("格式文件"), true}},
        this);
    m_list = new ui::TableModel(nullptr,
                                {{"gsdm", QStringLiteral("格式代码"), true},
                                 {"gsmc", QStringLiteral("格式描述"), true},
                                 {"gswj", QStringLiteral("格式文件"), true}},
                                this);
    m_availableGrid = grid(this, m_available, "grid_ygsk");
    m_listGrid = grid(this, m_list, "grid_gsk");

    QPushButton *addAvailable = button(QStringLiteral("添加"), "Command_ygsk_add");
    QPushButton *editAvailable = button(QStringLiteral("修改"), "Command_ygsk_edit");
    QPushButton *deleteAvailable = button(QStringLiteral("删除"), "Command_ygsk_delete");
    // The copying "添加" stands between the two grids, pointing from the one to the other.
    QPushButton *copy = button(QStringLiteral("添加"), "Command_copy");
    copy->setToolTip(QStringLiteral("把选中的可选格式添加到格式列表"));
    auto *arrow = new QLabel(QStringLiteral("→"), this);
    arrow->setAlignment(Qt::AlignCenter);
    QPushButton *addEntry = button(QStringLiteral("添加"), "Command_gsk_add");
    QPushButton *editList = button(QStringLiteral("修改"), "Command_gsk_edit");
    QPushButton *deleteEntry = button(QStringLiteral("删除"), "Command_gsk_delete");
    QPushButton *quit = button(QStringLiteral("退出"), "Command_exit");

    auto *availableBox = new QGroupBox(QStringLiteral("可选格式"), this);
    auto *availableLayout = new QVBoxLayout(availableBox);
    availableLayout->addWidget(m_availableGrid, 1);
    auto *availableButtons = new QHBoxLayout;
    availableButtons->addWidget(addAvailable);
    availableButtons->addWidget(editAvailable);
    availableButtons->addWidget(deleteAvailable);
    availableLayout->addLayout(availableButtons);

    auto *listBox = new QGroupBox(QStringLiteral("格式列表"), this);
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(m_listGrid, 1);
    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(addEntry);
    listButtons->addWidget(editList);
    listButtons->addWidget(deleteEntry);
    listLayout->addLayout(listButtons);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(arrow);
    middle->addWidget(copy);
    middle->addStretch();

    auto *grids = new QHBoxLayout;
    grids->addWidget(availableBox, 2);
    grids->addLayout(middle);
    grids->addWidget(listBox, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(bottom);

    // The new record becomes current in its own grid, while the 0 leaves the other grid where it
    // was. A result of 0 means nothing was added, and nothing is redrawn.
    connect(addAvailable, &QPushButton::clicked, this, [this] {
        if (const int r = m_logic.addAvailable()) {
            showTables(r, 0);
            m_availableGrid->setFocus();
        }
    });
    // The logic only switches a flag; showTables() is what carries it to the model.
    connect(editAvailable, &QPushButton::clicked, this, [this] {
        m_logic.editAvailable();
        showTables();
    });
    // The redraw is skipped when the user declines or the removal fails. Afterwards the current
    // cell stays on the same row, so the following record takes the place of the deleted one.
    connect(deleteAvailable, &QPushButton::clicked, this, [this] {
        if (m_logic.deleteAvailable(currentRecno(m_availableGrid, m_available)))
            showTables();
    });
    // Only the list moves to its new entry; the available grid keeps its cell, so pressing again
    // copies the same format once more.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (const int r = m_logic.copyToList(currentRecno(m_availableGrid, m_available)))
            showTables(0, r);
    });
    connect(addEntry, &QPushButton::clicked, this, [this] {
        if (const int r = m_logic.addEntry()) {
            showTables(0, r);
            m_listGrid->setFocus();
        }
    });
    connect(editList, &QPushButton::clicked, this, [this] {
        m_logic.editList();
        showTables();
    });
    // Reloading after a deletion also shows the codes that deleteEntry() rewrote in the remaining
    // entries.
    connect(deleteEntry, &QPushButton::clicked, this, [this] {
        if (m_logic.deleteEntry(currentRecno(m_listGrid, m_list)))
            showTables();
    });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    resize(900, 560);
    // Starts both grids on their first record, so the delete and copy buttons have a record to
    // work on at once.
    showTables(1, 1);
}

// The models are child objects and outlive this body, so they must drop their tables before exit()
// destroys them.
FormatListDialog::~FormatListDialog()
{
    m_available->setTable(nullptr);
    m_list->setTable(nullptr);
    m_logic.exit();
}

// A grid without a current cell gives row -1. The logic methods check the range of the number they
// receive, so the handlers do not test it.
int FormatListDialog::currentRecno(QTableView *grid, ui::TableModel *model) const
{
    return model->recnoAt(grid->currentIndex().row());
}

// A positive record number makes that record current in its grid; 0 keeps the grid's present row.
// Both grids are always reloaded, including the one the button did not touch.
void FormatListDialog::showTables(int availableRecno, int listRecno)
{
    const struct {
        QTableView *grid;
        ui::TableModel *model;
        dbf::Table *table;
        bool editable;
        int recno;
    } views[] = {
        {m_availableGrid, m_available, m_logic.available(), m_logic.availableEditable(), availableRecno},
        {m_listGrid, m_list, m_logic.list(), m_logic.listEditable(), listRecno}};
    for (const auto &v : views) {
        // Taken before the table is set, as reloading the model may clear the current cell. Only
        // its row and column numbers are used afterwards.
        const QModelIndex was = v.grid->currentIndex();
        v.model->setTable(v.table);
        v.model->refresh();
        v.model->setReadOnly(!v.editable);
        // When the last of 5 records was deleted, the old row 4 no longer exists and is brought
        // down to 3, the new last row.
        int row = v.recno > 0 ? v.model->rowOf(v.recno) : was.row();
        row = qBound(0, row, v.model->rowCount() - 1);
        // With no current cell before, the old column is -1 and is raised to 0; otherwise the
        // cursor stays in its column.
        if (v.model->rowCount() > 0)
            v.grid->setCurrentIndex(v.model->index(row, qMax(0, was.column())));
    }
}

} // namespace formats
