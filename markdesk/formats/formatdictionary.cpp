// The Format Dictionary screen's rules.
#include "formats/formatdictionary.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "formats/formatlist.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>

namespace formats {

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");

} // namespace

// The prompter is kept by reference and must outlive this object, since every message goes through
// it.
FormatDictionary::FormatDictionary(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter)
{
}

// Defined here because the header only forward-declares dbf::Table, and unique_ptr needs the
// complete type to delete it.
FormatDictionary::~FormatDictionary() = default;

void FormatDictionary::open()
{
    chooseAnswerCard();
    m_saveEnabled = false;
}

// The reason in why is not shown to the user; whatever comes back, items() still offers the entry
// for a new card.
void FormatDictionary::loadList()
{
    QString why;
    m_entries = reader::formatList(examdata::gskPath(m_programDir, QStringLiteral("gsk.dbf")), &why);
}

QStringList FormatDictionary::items() const
{
    // Offered with an empty list too, so the first answer card of a fresh installation can begin.
    QStringList out = reader::formatDescriptions(m_entries);
    // Must stay the last item: chooseFormat() takes an index equal to m_entries.size() for it, and
    // every lower index as a position in m_entries.
    out.append(newAnswerCardItem());
    return out;
}

// Hands out the request and resets it in one step, so one action moves the focus once and a later
// redraw leaves it alone.
FormatDictionary::Focus FormatDictionary::takeFocus()
{
    return std::exchange(m_focus, Focus::Unchanged);
}

// Destroys the table, so a pointer obtained earlier from file() dangles afterwards; a view must
// let go of it before calling anything that ends up here. Record numbers start at 1, so a current
// record of 0 means there is none.
void FormatDictionary::closeFile()
{
    m_file.reset();
    m_current = 0;
}

// Rereads the list from disk each time. Both fields are locked until chooseFormat() is called with
// the item for a new card.
void FormatDictionary::chooseAnswerCard()
{
    m_kind = Kind::AnswerCard;
    closeFile();
    loadList();
    m_chosen = -1;
    // No file is open, so no name stands in the fields either.
    m_fileName.clear();
    m_description.clear();
    m_fileNameEditable = m_descriptionEditable = false;
    m_saveEnabled = false;
}

// The description stays locked because save() registers nothing for this kind, so a description
// would have nowhere to go.
void FormatDictionary::chooseNonAnswerCard()
{
    m_kind = Kind::NonAnswerCard;
    closeFile();
    m_chosen = -1;
    m_fileName.clear();
    m_description.clear();
    m_fileNameEditable = true;
    m_descriptionEditable = false;
    m_saveEnabled = false;
    m_focus = Focus::FileName;
}

void FormatDictionary::chooseFormat(int index)
{
    // The upper bound is inclusive on purpose. With 3 entries, 0 to 2 pick a listed format and 3
    // is the item for a new card.
    if (m_kind != Kind::AnswerCard || index < 0 || index > m_entries.size())
        return;
    m_chosen = int(index);
    closeFile();
    if (index == m_entries.size()) {
        m_fileName.clear();
        m_description.clear();
        m_fileNameEditable = m_descriptionEditable = true;
        m_focus = Focus::FileName;
        return;
    }
    // A reference into m_entries, so the list must not be reloaded before its last use below.
    const reader::FormatEntry &e = m_entries[index];
    m_fileName = QString::fromLocal8Bit(e.gswj);
    m_description = e.gsmc;
    m_fileNameEditable = m_descriptionEditable = false;
    QString why;
    // An empty path means the stored name gave no usable file, with the reason in why. On this and
    // the next failure the choice and the fields stay visible, but no file is open.
    const QString path = reader::formatFilePath(e.gswj, m_programDir, &why);
    if (path.isEmpty()) {
        failed(why);
        return;
    }
    if (!QFileInfo::exists(path)) {
        failed(QStringLiteral("格式文件 gsk/%1 不存在").arg(m_fileName));
        return;
    }
    // A listed format must already have its file; passing false keeps openFile() from making an
    // empty one in its place.
    openFile(path, false);
}

// Returns false whatever the message, so that a bool method can show the reason and give up in one
// statement.
bool FormatDictionary::failed(const QString &why)
{
    m_prompter.message(why, ui::kExclamation, kInfoTitle);
    return false;
}

bool FormatDictionary::acceptableName(const QString &name)
{
    // The path check comes first, because the name is later joined to the gsk folder and must stay
    // inside it.
    if (!examdata::isPlainFormatName(name))
        return failed(QStringLiteral("答题卡格式文件名不能含路径，请只输入文件名"));
    // csk.gswj holds 12 bytes; a longer name would not survive the exam parameters.
    if (textcodec::byteWidth(name) > examdata::kGswjWidth)
        return failed(QStringLiteral("格式文件名（含扩展名）不能超过12个字符"));
    return true;
}

// Works on a local table and hands it to m_file only after every check has passed. The callers
// close the previous file beforehand, so a failure leaves the screen with no file and not with the
// old one.
bool FormatDictionary::openFile(const QString &path, bool create)
{
    QString why;
    std::unique_ptr<dbf::Table> t;
    if (!QFileInfo::exists(path)) {
        if (!create)
            return failed(QStringLiteral("格式文件 %1 不存在").arg(QDir::toNativeSeparators(path)));
        // The name may point into a folder that does not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        t = dbf::Table::create(path, examdata::formatFileFields(), &why);
    } else {
        t = dbf::Table::open(path, &why);
    }
    if (!t)
        return failed(QStringLiteral("无法打开格式文件 %1：%2").arg(QDir::toNativeSeparators(path), why));
    // Another table is never turned into a format file: it would be rewritten line by line.
    const int f = t->fieldIndex("F");
    // The test for a missing field must come first, as f is then negative and cannot index
    // fields().
    if (f < 0 || t->fields()[f].type != dbf::FieldType::Character)
        return failed(QStringLiteral("%1 不是格式文件（没有字段 F）").arg(QDir::toNativeSeparators(path)));
    // append() returns the new record's number, or 0 on failure. With at least one record present,
    // the current record can be set to 1 below.
    if (t->recordCount() == 0 && t->append() == 0)
        return failed(QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), t->errorString()));
    m_file = std::move(t);
    m_current = 1;
    return true;
}

// Turns the typed text into a path and opens or creates that file at once, before any save. Blank
// text changes nothing, so the file already open stays open.
void FormatDictionary::fileNameLeft(const QString &text)
{
    if (!m_fileNameEditable)
        return;
    QString name = text.trimmed();
    if (name.isEmpty())
        return;
    // Any dot counts as an extension: "fmt1" becomes "fmt1.dbf", while "fmt1.txt" is kept as
    // typed.
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".dbf");
    m_fileName = name;
    closeFile();
    QString path;
    if (m_kind == Kind::AnswerCard) {
        // The rejected name remains in m_fileName, so the user can correct it in the field instead
        // of typing it again.
        if (!acceptableName(name)) {
            m_focus = Focus::FileName;
            return;
        }
        path = examdata::gskPath(m_programDir, name);
        // Set before the file is opened; save() also tests m_file, so a failed opening still
        // cannot be saved.
        m_saveEnabled = true;
        // An existing file of another spelling is the same format on Windows.
        if (!QFileInfo::exists(path)) {
            // When no other spelling is found either, path keeps the typed one and openFile()
            // creates it.
            const QString other = reader::formatFilePath(textcodec::toGbk(name), m_programDir);
            if (QFileInfo::exists(other))
                path = other;
        }
        // For an existing file the description comes from the list, compared without regard to
        // case. If the file is not listed it becomes empty and save() will ask for one. For a file
        // yet to be created, what was already typed is kept.
        if (QFileInfo::exists(path)) {
            m_description.clear();
            const QByteArray wanted = textcodec::toGbk(name).toLower();
            for (const reader::FormatEntry &e : m_entries) {
                if (e.gswj.toLower() == wanted) {
                    m_description = e.gsmc;
                    break;
                }
            }
        }
    } else {
        path = QDir(m_programDir).filePath(name); // a full path stays as it is
    }
    openFile(path, true);
}

// Cancelling the file dialog returns before closeFile(), so the open file and its name survive. A
// file with another extension closes the old one and leaves the name empty.
void FormatDictionary::browse()
{
    if (m_kind != Kind::NonAnswerCard)
        return;
    const QString chosen = m_prompter.openFile(QStringLiteral("选择格式文件"), QStringLiteral("数据库文件 (*.dbf)"));
    if (chosen.isEmpty())
        return;
    closeFile();
    m_description.clear();
    if (!chosen.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) {
        m_fileName.clear();
        m_prompter.message(QStringLiteral("您选择的不是数据库文件，请重新选择"), ui::kInformation,
                           kInfoTitle);
        return;
    }
    m_fileName = chosen;
    // QDir::filePath() returns an absolute path unchanged, so the program folder matters only for
    // a relative one.
    openFile(QDir(m_programDir).filePath(chosen), true);
}

// Relies on m_current still being the record from before the click. With 5 records and record 5
// current, a click on record 3 appends a sixth and makes 3 current. Clicking again adds nothing,
// because 3 is not the last. A recno outside the file leaves the current record as it was.
void FormatDictionary::gridClicked(int recno)
{
    if (!m_file)
        return;
    if (m_current == m_file->recordCount() && m_file->append() == 0) {
        failed(m_file->errorString());
        return;
    }
    if (recno >= 1 && recno <= m_file->recordCount())
        m_current = recno;
}

void FormatDictionary::insertRow()
{
    if (!hasFileName()) {
        m_prompter.message(chooseFileFirstMessage(), ui::kInformation, kInfoTitle);
        m_focus = Focus::FileName;
        return;
    }
    // setCurrent() accepts any number, so the value is brought into 0 to recordCount() before it
    // is used as a position.
    const int r = m_file->insertAfter(qBound(0, m_current, m_file->recordCount()));
    if (r == 0) {
        failed(m_file->errorString());
        return;
    }
    m_current = r;
    m_focus = Focus::Grid;
}

void FormatDictionary::deleteRow()
{
    if (!hasFileName()) {
        m_prompter.message(chooseFileFirstMessage(), ui::kInformation, kInfoTitle);
        m_focus = Focus::FileName;
        return;
    }
    // Without a valid current record there is nothing to ask about, so the button does nothing.
    if (m_current < 1 || m_current > m_file->recordCount())
        return;
    const QString text = QStringLiteral("确定要删除第") + QString::number(m_current) + QStringLiteral("项记录吗?");
    if (m_prompter.message(text, ui::kQuestionYesNo, kInfoTitle) != ui::Answer::Yes)
        return;
    if (!m_file->remove(m_current)) {
        failed(m_file->errorString());
        return;
    }
    // The grid always keeps a line to type into.
    if (m_file->recordCount() == 0)
        m_file->append();
    // Deleting record 5 of 5 moves the current record to 4; deleting record 2 of 5 leaves it at 2.
    // After the only record went, the blank one just added becomes current.
    m_current = qMin(m_current, m_file->recordCount());
}

// For an answer card the steps are: drop blank lines, make sure gsk.dbf lists the file, then close
// it and reload the list. An early return leaves the format file open, so the user can put things
// right and save again.
void FormatDictionary::save()
{
    // Returns before the blank lines are removed, so a file of this kind keeps them.
    if (m_kind == Kind::NonAnswerCard) {
        m_prompter.message(QStringLiteral("数据已保存"), ui::kInformation, kInfoTitle);
        return;
    }
    if (!m_saveEnabled || !m_file)
        return;
    // The numbers are collected first and removed in one call, so no removal can shift a number
    // still waiting. Lines "A", "", "B" give the list 2.
    const QList<int> blank =
        m_file->select([&](int r) { return textcodec::trimmed(m_file->text(r, "F")).isEmpty(); });
    if (!blank.isEmpty() && !m_file->remove(blank)) {
        failed(m_file->errorString());
        return;
    }
    // Removing lines may leave the current number past the end: 7 becomes 4 when only 4 lines are
    // left.
    m_current = qMin(qMax(m_current, 1), m_file->recordCount());
    // Every line was blank, so there is no format to register. The file gets its blank line back
    // and stays open.
    if (m_file->recordCount() == 0) {
        m_file->append();
        m_current = 1;
        return;
    }

    QString why;
    auto gsk = dbf::Table::open(examdata::gskPath(m_programDir, QStringLiteral("gsk.dbf")), &why);
    if (!gsk) {
        failed(QStringLiteral("无法打开格式列表 gsk/gsk.dbf：%1").arg(why));
        return;
    }
    // Looks in the table itself, not in m_entries, and compares trimmed, lower-cased GBK bytes, so
    // "Fmt1.dbf" matches a stored "fmt1.dbf" and is not listed twice.
    const QByteArray name = textcodec::toGbk(m_fileName.trimmed()).toLower();
    bool listed = false;
    for (int r = 1; r <= gsk->recordCount() && !listed; ++r)
        listed = textcodec::trimmed(gsk->text(r, "gswj")).toLower() == name;
    if (!listed) {
        // A description is required only for a new entry; a format already listed saves without
        // one, and its stored description is not changed.
        if (m_description.trimmed().isEmpty()) {
            m_prompter.message(QStringLiteral("请输入格式名称后再保存"), ui::kInformation,
                               QStringLiteral("提示"));
            return;
        }
        const int r = gsk->append();
        // The count already includes the record just appended, so a list of 4 gives the new entry
        // code "05". The chain stops at the first write that fails.
        if (r == 0 || !gsk->setText(r, "gsdm", formatCode(gsk->recordCount())) ||
            !gsk->setString(r, "gsmc", m_description.trimmed()) ||
            !gsk->setString(r, "gswj", m_fileName.trimmed())) {
            failed(QStringLiteral("无法写入格式列表：%1").arg(gsk->errorString()));
            return;
        }
    }
    // This handle is released before loadList() reads the same file.
    gsk.reset();
    closeFile();
    loadList();
    m_saveEnabled = false;
}

void FormatDictionary::close()
{
    closeFile();
}

} // namespace formats
