// The name import: mapped rows cut to the library's widths, appended all or none.
#include "registry/nameimport.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "textcodec/fileerror.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

namespace registry {

namespace {
// The widths of the rows before they reach the library (kh, xm, bjdm), where fixed values are
// inserted.
constexpr int kStageWidths[] = {20, 9, 40};
} // namespace

bool replaceTable(const QString &path, const QList<dbf::Field> &fields, const QList<QList<QByteArray>> &rows,
                  const QString &workPath, QString *error)
{
    {
        // This inner block ends the work table's life before replaceWith() reads workPath, so the
        // bytes read there come from a finished file. On a failure in here path has not been
        // touched yet.
        auto work = dbf::Table::create(workPath, fields, error);
        if (!work)
            return false;
        QList<dbf::Record> records;
        records.reserve(rows.size());
        for (const QList<QByteArray> &row : rows) {
            dbf::Record rec = work->blankRecord();
            // A row shorter than the layout leaves its remaining fields blank, and values beyond
            // the last field are ignored. Empty values are skipped because blankRecord() already
            // stands for them.
            for (qsizetype f = 0; f < row.size() && f < fields.size(); ++f) {
                if (!row[f].isEmpty() && !rec.setText(int(f), row[f])) {
                    *error = rec.errorString();
                    return false;
                }
            }
            records.append(rec);
        }
        // With no records the empty table still goes on to replace path.
        if (!records.isEmpty() && !work->appendRecords(records)) {
            *error = work->errorString();
            return false;
        }
    }
    return replaceWith(workPath, path, error);
}

bool replaceWith(const QString &workPath, const QString &target, QString *error)
{
    QFile built(workPath);
    if (!built.open(QIODevice::ReadOnly)) {
        *error = textcodec::fileErrorText(built);
        return false;
    }
    // The bytes are read whole and written through QSaveFile, which works on a temporary file and
    // puts it in target's place at commit(). A failed open, short write or failed commit therefore
    // leaves target as it was.
    const QByteArray bytes = built.readAll();
    built.close();
    QSaveFile save(target);
    if (!save.open(QIODevice::WriteOnly) || save.write(bytes) != bytes.size() || !save.commit()) {
        *error = textcodec::fileErrorText(save);
        return false;
    }
    // The work file goes last, once target holds the same bytes. Its removal is not part of the
    // result.
    QFile::remove(workPath);
    return true;
}

// The three titles stand in the order of NameTarget, which libraryValues() also uses to index
// kStageWidths and the library's fields. Changing one order means changing the others.
NameImport::NameImport(QString programDir, ui::Prompter &prompter, bool clearLibrary)
    : m_programDir(std::move(programDir)), m_prompter(prompter), m_clear(clearLibrary),
      m_mapping({QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码")})
{
}

bool NameImport::load(const QString &path, SourceKind kind, const QString &shownName)
{
    SourceResult r = loadSource(path, kind);
    // A failed load returns before m_source and the mapping are touched. The full path is replaced
    // first, in both spellings, and the bare file name last: the other way round the file name
    // inside the path would change and the path would no longer match.
    if (!r.ok) {
        // The person chose their file; a working copy of it is no name of theirs.
        if (!shownName.isEmpty())
            r.error.replace(QDir::toNativeSeparators(path), shownName)
                .replace(path, shownName)
                .replace(QFileInfo(path).fileName(), QFileInfo(shownName).fileName());
        m_prompter.message(r.error, ui::kInformation, msg::kTitle);
        return false;
    }
    m_source = std::move(r.table);
    // The titles come from m_source because r.table has just been moved from.
    m_mapping.setTitles(m_source.titles);
    return true;
}

QList<QByteArray> NameImport::libraryValues(const QStringList &row) const
{
    const QList<dbf::Field> lib = examdata::xmkFields();
    // Tested before withFixed() runs, so a fixed value cannot stand in for a missing exam number.
    if (m_mapping.expression(kTargetKh, row).trimmed().isEmpty())
        return {};
    QList<QByteArray> values;
    for (int t = 0; t < 3; ++t) {
        QString v = m_mapping.expression(t, row);
        if (t == kTargetKh)
            v = v.trimmed();
        const int stage = kStageWidths[t];
        // Cut once before the fixed value goes in and again after it, so text and fixed value
        // together keep to the stage width. The library's own width is applied last.
        v = textcodec::fromGbk(cutToWidth(v, stage));
        v = textcodec::fromGbk(cutToWidth(m_mapping.withFixed(t, v), stage));
        values.append(textcodec::trimmed(cutToWidth(v, lib[t].width)));
    }
    return values;
}

bool NameImport::importRows()
{
    // The checks run before any file is opened. There are three targets, so more than three
    // mapping lines cannot be placed, and rows without a mapped exam number could not be told from
    // empty ones.
    if (m_mapping.lines().isEmpty()) {
        m_prompter.message(msg::kChooseFields, ui::kInformation, msg::kTitle);
        return false;
    }
    if (m_mapping.lines().size() > 3) {
        m_prompter.message(QStringLiteral("目标字段太多，请检查"), ui::kInformation, msg::kTitle);
        return false;
    }
    if (!m_mapping.isMapped(kTargetKh)) {
        m_prompter.message(msg::kNoExamNumber, ui::kInformation, msg::kTitle);
        return false;
    }
    const QString libPath = examdata::dataPath(m_programDir, QStringLiteral("xmk.dbf"));
    QList<QList<QByteArray>> rows;
    // The library is rebuilt, not appended to in place: its records are read first and the new
    // rows follow them. When it is to be cleared or does not exist, the list starts empty.
    if (!m_clear && QFile::exists(libPath)) {
        QString error;
        auto lib = dbf::Table::open(libPath, &error);
        if (!lib) {
            m_prompter.message(QStringLiteral("无法打开姓名库：%1").arg(error), ui::kStop,
                               QStringLiteral("错误"));
            return false;
        }
        for (int rec = 1; rec <= lib->recordCount(); ++rec) {
            // Deleted records are not carried over, so the rebuilt library no longer holds them.
            if (lib->isDeleted(rec))
                continue;
            rows.append({textcodec::trimmed(lib->text(rec, "kh")), textcodec::trimmed(lib->text(rec, "xm")),
                         textcodec::trimmed(lib->text(rec, "bjdm"))});
        }
    }
    int added = 0;
    for (const QStringList &row : m_source.rows) {
        QList<QByteArray> values = libraryValues(row);
        if (values.isEmpty())
            continue;
        rows.append(values);
        ++added;
    }
    QString error;
    if (!replaceTable(libPath, examdata::xmkFields(), rows,
                      QDir(m_programDir).filePath(QStringLiteral("ll.dbf")), &error)) {
        m_prompter.message(QStringLiteral("姓名库没有改变，导入失败：%1").arg(error), ui::kStop,
                           QStringLiteral("错误"));
        return false;
    }
    // Set after the replacement succeeded. A failed import keeps the former count and leaves
    // m_clear as it was, so a second try still clears the library if that was chosen.
    m_imported = added;
    // A second import in the same dialog adds to what the first one wrote.
    m_clear = false;
    m_prompter.message(msg::kImportDone, ui::kInformation, msg::kTitle);
    return true;
}

} // namespace registry
