/*
 * Shows a column mapping while it is being built: source columns, target fields and the mapping
 * lines made so far. A mapping button reads the selected rows and its number or text fields and
 * passes them to the ColumnMapping, which decides and reports an Outcome; on success the line list
 * is filled again from it. The widgets keep no mapping of their own. The dialog puts the panel
 * above a button that runs the import function given by its caller.
 */
#include "registry/mappingpanel.h"

#include "registry/columnmapping.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace registry {

// The mapping and the prompter are kept by reference and must outlive the panel. Several sources
// can be selected at once, for joining; the target list keeps QListWidget's single selection.
MappingPanel::MappingPanel(ColumnMapping &mapping, ui::Prompter &prompter, const QStringList &titles,
                           QWidget *parent)
    : QWidget(parent), m_mapping(mapping), m_prompter(prompter)
{
    m_sources = new QListWidget(this);
    m_sources->setObjectName(QStringLiteral("list_source"));
    m_sources->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_sources->addItems(titles);
    m_targets = new QListWidget(this);
    m_targets->setObjectName(QStringLiteral("list_target"));
    m_targets->addItems(mapping.targets());
    m_lines = new QListWidget(this);
    m_lines->setObjectName(QStringLiteral("list_mapping"));

    auto button = [this](const QString &caption, const char *name, void (MappingPanel::*slot)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    // The range starts at 0 so that mapFixed can put the position back to 0.
    auto spin = [this](const char *name, int value) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 99);
        s->setValue(value);
        return s;
    };
    m_from = spin("spin_from", 0);
    m_to = spin("spin_to", 0);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("text_value"));
    m_position = spin("spin_position", 1);

    auto *lists = new QHBoxLayout;
    lists->addWidget(m_sources, 2);
    lists->addWidget(m_targets, 1);
    lists->addWidget(m_lines, 2);

    // The fields on the left, each action's button beside the fields it reads.
    auto *actions = new QGridLayout;
    actions->setColumnStretch(0, 1);
    actions->addWidget(button(QStringLiteral("直接对应"), "Command_direct", &MappingPanel::mapDirect), 0, 1);
    actions->addWidget(button(QStringLiteral("字段相加"), "Command_join", &MappingPanel::mapJoined), 0, 2);
    auto *middle = new QHBoxLayout;
    middle->addWidget(new QLabel(QStringLiteral("第"), this));
    middle->addWidget(m_from);
    middle->addWidget(new QLabel(QStringLiteral("位  至"), this));
    middle->addWidget(m_to);
    middle->addWidget(new QLabel(QStringLiteral("位"), this));
    middle->addStretch();
    actions->addLayout(middle, 1, 0);
    actions->addWidget(button(QStringLiteral("中间截取"), "Command_middle", &MappingPanel::mapMiddle), 1, 1);
    actions->addWidget(button(QStringLiteral("删除"), "Command_delete", &MappingPanel::removeLine), 1, 2);
    auto *fixed = new QHBoxLayout;
    fixed->addWidget(new QLabel(QStringLiteral("添加值"), this));
    fixed->addWidget(m_value, 1);
    fixed->addWidget(new QLabel(QStringLiteral("加在第"), this));
    fixed->addWidget(m_position);
    fixed->addWidget(new QLabel(QStringLiteral("位前"), this));
    actions->addLayout(fixed, 2, 0);
    actions->addWidget(button(QStringLiteral("添加固定数值"), "Command_fixed", &MappingPanel::mapFixed), 2,
                       1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(lists, 1);
    layout->addLayout(actions);
}

// Rows come out in list order, not in the order of clicking: selecting row 3 and then row 1 gives
// 1, 3. Nothing selected gives an empty list.
QList<int> MappingPanel::selectedSources() const
{
    QList<int> rows;
    for (int i = 0; i < m_sources->count(); ++i)
        if (m_sources->item(i)->isSelected())
            rows.append(i);
    return rows;
}

// Goes by the selection, since a list can have a current row that is not selected. -1 means no
// target.
int MappingPanel::selectedTarget() const
{
    for (int i = 0; i < m_targets->count(); ++i)
        if (m_targets->item(i)->isSelected())
            return i;
    return -1;
}

// Rebuilds the whole list, so that row n shows line n of the mapping; removeLine passes the row
// number on and relies on this.
void MappingPanel::showLines()
{
    m_lines->clear();
    for (const MappingLine &l : m_mapping.lines())
        m_lines->addItem(l.text);
}

// Outcomes other than Mapped leave the shown lines alone.
void MappingPanel::mapDirect()
{
    if (m_mapping.mapDirect(m_prompter, selectedSources(), selectedTarget()) == Outcome::Mapped)
        showLines();
}

void MappingPanel::mapMiddle()
{
    if (m_mapping.mapMiddle(m_prompter, selectedSources(), selectedTarget(), m_from->value(),
                            m_to->value()) == Outcome::Mapped)
        showLines();
}

void MappingPanel::mapJoined()
{
    if (m_mapping.mapJoined(m_prompter, selectedSources(), selectedTarget()) == Outcome::Mapped)
        showLines();
}

// Besides success, the outcome tells which field was refused, and the focus goes there for
// correction. A refused value stays in its field, while a refused position is set to 0.
void MappingPanel::mapFixed()
{
    switch (m_mapping.mapFixed(m_prompter, selectedSources(), selectedTarget(), m_value->text(),
                               m_position->value())) {
    case Outcome::Mapped:
        showLines();
        break;
    case Outcome::RefusedValue:
        m_value->setFocus();
        break;
    case Outcome::RefusedPosition:
        m_position->setValue(0);
        m_position->setFocus();
        break;
    case Outcome::Refused:
        break;
    }
}

// currentRow is -1 when no line is current; the list is rebuilt only if the mapping reports a
// removal.
void MappingPanel::removeLine()
{
    if (m_mapping.removeLine(m_lines->currentRow()))
        showLines();
}

MappingImportDialog::MappingImportDialog(const QString &caption, ColumnMapping &mapping, ui::Prompter &prompter,
                                         const QStringList &titles, std::function<void()> importRows,
                                         QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    m_panel = new MappingPanel(mapping, prompter, titles, this);
    auto *run = new QPushButton(QStringLiteral("导入"), this);
    run->setObjectName(QStringLiteral("Command_import"));
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("Command_exit"));
    // importRows runs on each click and must hold a callable function. The click itself does not
    // close the dialog, so the mapping can be changed and the import run again.
    connect(run, &QPushButton::clicked, this, std::move(importRows));
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(buttons);
    resize(760, 460);
}

} // namespace registry
