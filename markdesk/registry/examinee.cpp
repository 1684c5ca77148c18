// The Examinee screen's rules.
#include "registry/examinee.h"

#include "data/tables.h"
#include "registry/nameimport.h"
#include "registry/sourcefile.h"
#include "report/dbfrows.h"
#include "sheet/sheet.h"
#include "textcodec/fileerror.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace registry {

namespace {
const QString kTitle = QStringLiteral("提示信息");

// One missing field is enough: a record with a number but no name counts as blank too, and
// reopen(true) deletes it.
bool blankRecord(const dbf::Table &t, int rec)
{
    return textcodec::trimmed(t.text(rec, "kh")).isEmpty() || textcodec::trimmed(t.text(rec, "xm")).isEmpty();
}
} // namespace

QStringList examineePapers()
{
    return examdata::paperCaptions().mid(0, 4);
}

QString nameListLayout(int paper)
{
    // paper counts from 0 here while paperCode counts from 1.
    return QString::fromLatin1(examdata::paperCode(paper + 1)) + QStringLiteral("lxmk");
}

Examinee::Examinee(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter)
{
}

Examinee::~Examinee() = default;

QString Examinee::libraryPath() const
{
    return examdata::dataPath(m_programDir, QStringLiteral("xmk.dbf"));
}

void Examinee::message(const QString &text)
{
    m_prompter.message(text, ui::kInformation, kTitle);
}

// Opens the library afresh and puts the screen on record 1, or on 0 when it is empty. Order and
// position are dropped first, because record numbers taken from the old table may no longer fit.
// When opening fails m_xmk stays null, which the other methods test before they use it.
bool Examinee::reopen(bool removeBlank)
{
    m_xmk.reset();
    m_order.clear();
    m_current = 0;
    QString error;
    m_xmk = examdata::openOrCreate(libraryPath(), examdata::xmkFields(), &error);
    m_unreadable = !m_xmk;
    if (!m_xmk) {
        m_prompter.message(QStringLiteral("无法打开姓名库：%1").arg(error), ui::kStop,
                           QStringLiteral("错误"));
        return false;
    }
    if (removeBlank) {
        // The blank records are collected first and removed in one call, since a removal renumbers
        // the records after it.
        const QList<int> blank = m_xmk->select([&](int rec) { return blankRecord(*m_xmk, rec); });
        if (!blank.isEmpty() && !m_xmk->remove(blank)) {
            m_prompter.message(QStringLiteral("无法删除空记录：%1").arg(m_xmk->errorString()), ui::kStop,
                               QStringLiteral("错误"));
            return false;
        }
    }
    m_current = m_xmk->recordCount() > 0 ? 1 : 0;
    return true;
}

bool Examinee::open()
{
    return reopen(true);
}

int Examinee::addRecord()
{
    if (!m_xmk)
        return 0;
    // Unlike appendBelow, this gives up the sorted order.
    m_order.clear();
    const int rec = m_xmk->append();
    // Records count from 1, so append reports failure with 0; the current record then stays where
    // it was.
    if (rec == 0) {
        m_prompter.message(m_xmk->errorString(), ui::kStop, QStringLiteral("错误"));
        return 0;
    }
    m_current = rec;
    return rec;
}

int Examinee::appendBelow()
{
    if (!m_xmk)
        return 0;
    const bool ordered = !m_order.isEmpty();
    const int rec = m_xmk->append();
    if (rec == 0) {
        m_prompter.message(m_xmk->errorString(), ui::kStop, QStringLiteral("错误"));
        return 0;
    }
    // An empty m_order means no sorting is in force. Adding the new record to it would make an
    // order that lists this one record alone, so only an existing order is extended.
    if (ordered)
        m_order.append(rec);
    m_current = rec;
    return rec;
}

bool Examinee::deleteRecord()
{
    if (!m_xmk || m_current < 1 || m_current > m_xmk->recordCount())
        return false;
    if (m_prompter.message(QStringLiteral("确实要删除第%1项记录吗？").arg(m_current), ui::kQuestionOkCancel,
                           kTitle) != ui::Answer::Ok)
        return false;
    if (!m_xmk->remove(m_current)) {
        m_prompter.message(m_xmk->errorString(), ui::kStop, QStringLiteral("错误"));
        return false;
    }
    // The order loses the deleted record and the later ones move up.
    QList<int> order;
    // With order 3, 1, 4, 2 and record 3 deleted, 3 is skipped and 4 becomes 3, which leaves 1, 3,
    // 2.
    for (int r : std::as_const(m_order)) {
        if (r != m_current)
            order.append(r > m_current ? r - 1 : r);
    }
    m_order = order;
    // After the last record is deleted the one before it becomes current; an emptied library gives
    // 0.
    m_current = qMin(m_current, m_xmk->recordCount());
    return true;
}

QString Examinee::searchLabel() const
{
    switch (m_mode) {
    case SearchMode::ExamNumber:
        return QStringLiteral("请输入学号：");
    case SearchMode::Name:
        return QStringLiteral("请输入姓名：");
    case SearchMode::None:
        break;
    }
    return {};
}

// Sorts by the field of the current search mode and stops at the first record in that order whose
// field matches the start typed in. The sorted order is taken over only on a hit; a search without
// result leaves order and current record alone.
bool Examinee::find(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        message(QStringLiteral("请先输入要查询的信息"));
        return false;
    }
    if (!m_xmk || m_mode == SearchMode::None)
        return false;
    const QByteArray field = m_mode == SearchMode::ExamNumber ? "kh" : "xm";
    const QList<int> order = m_xmk->sortedBy({{field}});
    const QByteArray search = textcodec::toGbk(text);
    for (int rec : order) {
        if (textcodec::prefixMatch(m_xmk->text(rec, field), search)) {
            m_order = order;
            m_current = rec;
            return true;
        }
    }
    message(QStringLiteral("查无此人!"));
    return false;
}

// Writes the class code into every record whose number matches and returns how many were changed.
// 0 means that no number matched, while -1 means a refusal or an error already told to the person.
int Examinee::assignClass(const QString &from, const QString &to, const QString &classCode)
{
    const QByteArray f = textcodec::toGbk(from.trimmed());
    const QByteArray t = textcodec::toGbk(to.trimmed());
    const QByteArray c = textcodec::toGbk(classCode.trimmed());
    if (f.isEmpty() && t.isEmpty()) {
        message(QStringLiteral("请输入起止考号"));
        return -1;
    }
    // The bounds are compared as bytes, not as numbers: "9" to "10" is refused because '9' sorts
    // after '1'. Numbers of equal length compare as expected.
    if (!f.isEmpty() && !t.isEmpty() && f > t) {
        message(QStringLiteral("起始考号不能大于终止考号"));
        return -1;
    }
    if (c.isEmpty()) {
        message(QStringLiteral("请输入班级代码"));
        return -1;
    }
    if (!m_xmk)
        return -1;
    int changed = 0;
    for (int rec = 1; rec <= m_xmk->recordCount(); ++rec) {
        const QByteArray kh = m_xmk->text(rec, "kh");
        bool hit = false;
        // A single bound, whichever field it was typed in, acts as a prefix; only two bounds make
        // a range.
        if (f.isEmpty())
            hit = textcodec::prefixMatch(kh, t);
        else if (t.isEmpty())
            hit = textcodec::prefixMatch(kh, f);
        else
            hit = textcodec::inRange(kh, f, t);
        if (!hit)
            continue;
        if (!m_xmk->setText(rec, "bjdm", c)) {
            m_prompter.message(m_xmk->errorString(), ui::kStop, QStringLiteral("错误"));
            return -1;
        }
        ++changed;
    }
    return changed;
}

// Sorting by number puts equal numbers side by side, so comparing neighbours finds any duplicate.
// It stops at the first pair and makes its second record current, so after a correction it has to
// run again to find the next pair. Returns true when a duplicate was found.
bool Examinee::duplicateCheck()
{
    if (!m_xmk)
        return false;
    const QList<int> order = m_xmk->sortedBy({{"kh"}});
    for (qsizetype i = 1; i < order.size(); ++i) {
        if (m_xmk->text(order[i], "kh") == m_xmk->text(order[i - 1], "kh")) {
            m_current = order[i];
            message(QStringLiteral("出现重号,请修正"));
            return true;
        }
    }
    message(QStringLiteral("无重号"));
    return false;
}

// Copies the chosen records to a work table in number order, then feeds both the Excel export and
// the report from that copy. A failed export ends the call before printing; a list too long for
// the worksheet does not.
bool Examinee::print(bool partial, const QString &from, const QString &to, int paper)
{
    // Besides removing blank records, this resets the screen's order and current record.
    if (!reopen(true))
        return false;
    const QByteArray low = textcodec::toGbk(from.trimmed());
    const QByteArray high = textcodec::toGbk(to.trimmed());
    // Both bounds are needed for a range; with one left empty the whole library is taken.
    const bool ranged = partial && !low.isEmpty() && !high.isEmpty();
    QList<int> picked;
    for (int rec : m_xmk->sortedBy({{"kh"}})) {
        if (!ranged || textcodec::inRange(m_xmk->text(rec, "kh"), low, high))
            picked.append(rec);
    }
    const QString work = QDir(m_programDir).filePath(QStringLiteral("curxmk.dbf"));
    if (!m_xmk->copyTo(work, picked, {"kh", "xm", "bjdm"})) {
        m_prompter.message(m_xmk->errorString(), ui::kStop, QStringLiteral("错误"));
        return false;
    }
    // Declared before curxmk on purpose: locals are destroyed in reverse order, so on every return
    // the table is closed before its file is removed.
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeWork{work};
    QString error;
    auto curxmk = dbf::Table::open(work, &error);
    if (!curxmk) {
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
        return false;
    }
    if (curxmk->recordCount() == 0) {
        message(QStringLiteral("没有符合要求的数据"));
        return false;
    }
    const QString exportPath = examdata::dataPath(m_programDir, QStringLiteral("学生姓名库.xls"));
    // One row goes to the column titles, so a sheet of 16,384 rows holds 16,383 examinees.
    if (curxmk->recordCount() > sheet::kMaxRows - 1) {
        // The list is still printed; an older export would pass for this one, so it goes.
        QFile::remove(exportPath);
        m_prompter.message(QStringLiteral("姓名库有%1名考生，Excel 2.0 工作表最多容纳%2名考生（%3行），"
                                          "“学生姓名库.xls”没有导出。")
                               .arg(curxmk->recordCount())
                               .arg(sheet::kMaxRows - 1)
                               .arg(sheet::kMaxRows),
                           ui::kExclamation, QStringLiteral("提示"));
    } else {
        QList<sheet::Row> rows;
        for (int rec = 1; rec <= curxmk->recordCount(); ++rec)
            rows.append({sheet::Cell(curxmk->text(rec, "kh")), sheet::Cell(curxmk->text(rec, "xm")),
                         sheet::Cell(curxmk->text(rec, "bjdm"))});
        if (!sheet::writeBiff2(exportPath,
                               {QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码")},
                               rows, &error)) {
            m_prompter.message(QStringLiteral("无法写入 学生姓名库.xls：%1").arg(error), ui::kStop,
                               QStringLiteral("错误"));
            return false;
        }
    }
    const report::DbfRows source(*curxmk);
    // Holds the index to the four papers that examineePapers offers.
    const QString layout = nameListLayout(qBound(0, paper, 3));
    report::Result r;
    if (m_sink)
        r = m_sink->send(layout, source, {});
    else
        r.error = QStringLiteral("报表 %1 没有输出的去处").arg(layout);
    // The work table is closed before a message can wait for the person. source refers to this
    // table and must not be used from here on.
    curxmk.reset();
    if (!r.ok) {
        m_prompter.message(r.error, ui::kExclamation, QStringLiteral("提示"));
        return false;
    }
    return true;
}

// Takes a name list from file choice to import. Spreadsheets go through the converter first; other
// files are read directly. Every return before m_xmk is let go leaves the open library untouched.
void Examinee::browse()
{
    const QString chosen = m_prompter.openFile(
        QStringLiteral("选择源文件"), QStringLiteral("名单 (*.xls *.xlsx *.ods *.csv *.dbf);;所有文件 (*)"));
    m_sourcePath = QDir::toNativeSeparators(chosen);
    if (chosen.isEmpty()) {
        message(QStringLiteral("请选择要导入的源文件"));
        return;
    }
    removeHandOverFiles(m_programDir);
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    const bool spreadsheet =
        suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods");
    // The converted sheet is read from a copy of its own, removed when the dialog has closed.
    QString source = chosen;
    SourceKind kind = kindOfPath(chosen);
    std::unique_ptr<QTemporaryFile> copy;
    if (spreadsheet) {
        // c outlives the inner block, while work ends with it, so the progress display is gone
        // before any message below appears.
        Conversion c;
        {
            const auto work =
                m_prompter.beginWork(QStringLiteral("正在转换 %1 …").arg(QFileInfo(chosen).fileName()));
            c = convertSpreadsheet(m_programDir, chosen, m_conversionTimeoutMs, work.get());
        }
        if (c.stopped)
            return; // the library stays as it was
        if (c.ok) {
            // The object is held outside this block because destroying a QTemporaryFile deletes
            // its file, and the import still has to read it.
            copy = std::make_unique<QTemporaryFile>(
                QDir(m_programDir).filePath(QStringLiteral("xmkdrXXXXXX.tmp")));
            if (!copy->open()) {
                m_prompter.message(textcodec::fileErrorText(*copy), ui::kStop, QStringLiteral("错误"));
                return;
            }
            QFile dest(c.destination);
            // A short or failed write shows as a count that differs from the file's size. flush is
            // tested as well, because write may only have filled the buffer.
            if (!dest.open(QIODevice::ReadOnly) || copy->write(dest.readAll()) != dest.size() ||
                !copy->flush()) {
                m_prompter.message(QStringLiteral("无法复制 %1").arg(kDestFile), ui::kStop,
                                   QStringLiteral("错误"));
                return;
            }
            // Closing frees the file for the import but does not delete it, and fileName stays
            // valid.
            copy->close();
            source = copy->fileName();
            // The copy's name ends in .tmp, so its kind cannot be taken from the path and is set
            // by hand.
            kind = SourceKind::Xls;
        } else if (suffix != QLatin1String("xls")) {
            // A workbook only the converter reads: without its result there is nothing to import.
            message(c.error);
            return;
        }
        // An .xls the converter could not take is read as it is.
    }
    // Applies only to a file read under its own path; a converted one is read from the copy, so
    // blanks in the chosen path do not matter.
    if (source == chosen && chosen.contains(QLatin1Char(' '))) {
        message(msg::kBlankPath);
        return;
    }
    bool clear = false;
    {
        // This second handle lives only in this block, so it is closed before the import starts.
        // With a missing or empty library nothing is asked and clear stays false.
        auto lib = dbf::Table::open(libraryPath());
        if (lib && lib->recordCount() > 0)
            clear = m_prompter.message(QStringLiteral("姓名库中已有记录，是否清除？"),
                                       ui::kQuestionYesNoDefaultNo, kTitle) == ui::Answer::Yes;
    }
    // The screen lets go of the library while the import may replace it.
    m_xmk.reset();
    m_order.clear();
    {
        // The import is local to this block: m_openImport gets a reference that must not be kept
        // after it returns. It is called only when load succeeded.
        NameImport import(m_programDir, m_prompter, clear);
        if (import.load(source, kind, QDir::toNativeSeparators(chosen)) && m_openImport)
            m_openImport(import);
    }
    copy.reset();
    // Runs after a failed load too, since the library was let go above. Passing false keeps
    // imported records that lack a number or a name, which a later open or print would remove.
    reopen(false);
}

} // namespace registry
