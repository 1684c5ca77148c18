// The Format List screen's rules.
#include "formats/formatlist.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "ui/prompter.h"

#include <QDir>

namespace formats {

namespace {

const QString kTitle = QStringLiteral("提示信息");

} // namespace

// Pads but never cuts: 7 gives "07", 12 gives "12" and 100 gives "100".
QByteArray formatCode(int recno)
{
    return QByteArray::number(recno).rightJustified(2, '0');
}

// Closes the gap a deletion leaves: codes "01" and "03" become "01" and "02". A failed write stops
// the loop, and the codes already rewritten stay.
bool renumberFormatList(dbf::Table &gsk)
{
    for (int r = 1; r <= gsk.recordCount(); ++r) {
        if (!gsk.setText(r, "gsdm", formatCode(r)))
            return false;
    }
    return true;
}

FormatList::FormatList(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter)
{
}

// Defined here because unique_ptr needs the complete dbf::Table, which the header only declares.
FormatList::~FormatList() = default;

bool FormatList::open()
{
    // Both lists belong to the installation; they are not created here.
    for (auto [name, table] : {std::pair{"ygsk.dbf", &m_available}, std::pair{"gsk.dbf", &m_list}}) {
        QString why;
        *table = dbf::Table::open(examdata::gskPath(m_programDir, QString::fromLatin1(name)), &why);
        if (!*table) {
            m_prompter.message(
                QStringLiteral("无法打开格式列表 gsk/%1：%2").arg(QString::fromLatin1(name), why), ui::kStop,
                QStringLiteral("错误"));
            // Closes a table opened in the previous round, so after a failure both pointers are
            // null and the buttons do nothing.
            exit();
            return false;
        }
    }
    // Opening again starts read-only, even if the grids were editable before.
    m_availableEditable = m_listEditable = false;
    return true;
}

// Returns false so that bool methods can return its result directly; methods returning a record
// number discard it with the comma operator and return 0.
bool FormatList::fail(const dbf::Table &t)
{
    m_prompter.message(
        QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(t.path()), t.errorString()), ui::kStop,
        QStringLiteral("错误"));
    return false;
}

int FormatList::addAvailable()
{
    if (!m_available)
        return 0;
    const int r = m_available->append();
    if (r == 0)
        return fail(*m_available), 0;
    m_availableEditable = true;
    return r;
}

void FormatList::editAvailable()
{
    // The grid stays read-only while no table is open.
    m_availableEditable = m_available != nullptr;
}

// Unlike deleteEntry(), this rewrites no codes after the removal.
bool FormatList::deleteAvailable(int recno)
{
    if (!m_available || recno < 1 || recno > m_available->recordCount())
        return false;
    const QString text = QStringLiteral("确认删除") + m_available->string(recno, "gsmc").trimmed() +
                         QStringLiteral("本条记录吗?");
    if (m_prompter.message(text, ui::kQuestionYesNoDefaultNo, kTitle) != ui::Answer::Yes)
        return false;
    if (!m_available->remove(recno))
        return fail(*m_available);
    return true;
}

// The copy goes to the end of the list, so its record number serves as its code: the fifth entry
// gets "05". The available format itself is not changed.
int FormatList::copyToList(int availableRecno)
{
    if (!m_available || !m_list || availableRecno < 1 || availableRecno > m_available->recordCount())
        return 0;
    const int r = m_list->append();
    if (r == 0)
        return fail(*m_list), 0;
    // The same format may be listed twice; each copy gets its own code.
    if (!m_list->setText(r, "gsdm", formatCode(r)) ||
        !m_list->setText(r, "gsmc", m_available->text(availableRecno, "gsmc")) ||
        !m_list->setText(r, "gswj", m_available->text(availableRecno, "gswj")))
        return fail(*m_list), 0;
    return r;
}

// Adds only an empty record; making the grid editable lets the user fill it in.
int FormatList::addEntry()
{
    if (!m_list)
        return 0;
    const int r = m_list->append();
    if (r == 0)
        return fail(*m_list), 0;
    m_listEditable = true;
    return r;
}

void FormatList::editList()
{
    m_listEditable = m_list != nullptr;
}

bool FormatList::deleteEntry(int recno)
{
    if (!m_list || recno < 1 || recno > m_list->recordCount())
        return false;
    const QString text =
        QStringLiteral("确认删除") + m_list->string(recno, "gsmc").trimmed() + QStringLiteral("格式吗?");
    if (m_prompter.message(text, ui::kQuestionYesNoDefaultNo, kTitle) != ui::Answer::Yes)
        return false;
    // The renumbering runs only if the removal succeeded; either failure is reported the same way.
    if (!m_list->remove(recno) || !renumberFormatList(*m_list))
        return fail(*m_list);
    return true;
}

// Views must have let go of both tables by now. A second call is harmless, as resetting a null
// pointer does nothing.
void FormatList::exit()
{
    m_available.reset();
    m_list.reset();
}

} // namespace formats
