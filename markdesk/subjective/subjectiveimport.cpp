// The subjective score import: mapped rows matched to the score table's records and written
// through a complete copy that replaces the table.
#include "subjective/subjectiveimport.h"

#include "data/namelibrary.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "registry/nameimport.h"
#include "registry/sourcefile.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace subjective {

using registry::msg::kTitle;

namespace {
// The import texts are 20 characters wide.
constexpr int kTextWidth = 20;

// The zero byte keeps the two parts apart: exam number 12 with class 3 and exam number 1 with
// class 23 would otherwise both become 123. The same withClass has to be used for filling the hash
// and for looking up in it.
QByteArray key(const QByteArray &kh, const QByteArray &bjdm, bool withClass)
{
    return withClass ? kh + '\0' + bjdm : kh;
}
} // namespace

// The three titles stand in the order of SubjectiveTarget, because the targets are addressed by
// index: 0 exam number, 1 class code, 2 subjective score.
SubjectiveImport::SubjectiveImport(QString programDir, QString sourcePath, QString scoreTablePath,
                                   ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_sourcePath(std::move(sourcePath)),
      m_scorePath(std::move(scoreTablePath)), m_prompter(prompter),
      m_mapping({QStringLiteral("考号"), QStringLiteral("班级代码"), QStringLiteral("主观分")})
{
}

// Has to succeed before importRows, which works on m_source and on a mapping that knows the
// source's titles. On failure both keep what they held before.
bool SubjectiveImport::load()
{
    registry::SourceResult r = registry::loadSource(m_sourcePath, registry::kindOfPath(m_sourcePath));
    if (!r.ok) {
        m_prompter.message(r.error, ui::kInformation, kTitle);
        return false;
    }
    m_source = std::move(r.table);
    m_mapping.setTitles(m_source.titles);
    return true;
}

// Works in three stages: the source rows are turned into checked values in memory, the score table
// is copied and the copy changed, and the copy then replaces the table. A return before the
// replacement leaves the score table as it was. The mapping must hold at least one line and
// include the exam number.
bool SubjectiveImport::importRows()
{
    if (m_mapping.lines().isEmpty()) {
        m_prompter.message(registry::msg::kChooseFields, ui::kInformation, kTitle);
        return false;
    }
    if (!m_mapping.isMapped(kTargetKh)) {
        m_prompter.message(registry::msg::kNoExamNumber, ui::kInformation, kTitle);
        return false;
    }
    // Gives back false so that a failing step can tell the reason and leave in one statement. Its
    // text says the score table is unchanged, so it must not be used once replaceWith has
    // succeeded.
    auto fail = [this](const QString &why) {
        m_prompter.message(QStringLiteral("成绩库没有改变，导入失败：%1").arg(why), ui::kStop,
                           QStringLiteral("错误"));
        return false;
    };
    // Without a class-code column the exam number alone identifies a candidate.
    const bool withClass = m_mapping.isMapped(kTargetBjdm);

    struct Row {
        QByteArray kh, bjdm;
        textcodec::Fixed score;
    };
    QList<Row> rows;
    for (qsizetype i = 0; i < m_source.rows.size(); ++i) {
        const QStringList &src = m_source.rows[i];
        QByteArray values[3];
        for (int t = 0; t < 3; ++t) {
            // The width is cut before withFixed and again on its result, so the final value keeps
            // to kTextWidth whatever withFixed makes of the text.
            const QString text =
                textcodec::fromGbk(registry::cutToWidth(m_mapping.expression(t, src), kTextWidth));
            values[t] = textcodec::trimmed(registry::cutToWidth(m_mapping.withFixed(t, text), kTextWidth));
        }
        // Skipped before the score is looked at, so an unfit score in a row without an exam number
        // does not refuse the import.
        if (values[kTargetKh].isEmpty())
            continue;
        // A text that is no number (absent, a blank cell) scores 0.
        const textcodec::Fixed score =
            textcodec::Fixed::parse(values[kTargetZgf], 1).value_or(textcodec::Fixed::fromInt(0, 1));
        if (!score.toField(6)) {
            m_prompter.message(QStringLiteral("源文件第%1行的主观分“%2”超出成绩库的范围，没有导入任何记录")
                                   .arg(i + 2)
                                   .arg(textcodec::fromGbk(values[kTargetZgf])),
                               ui::kInformation, kTitle);
            return false;
        }
        rows.append({values[kTargetKh], values[kTargetBjdm], score});
    }

    QString error;
    auto current = dbf::Table::open(m_scorePath, &error);
    if (!current)
        return fail(error);
    const QString workPath = QDir(m_programDir).filePath(QStringLiteral("zgfdr.dbf"));
    // Record numbers start at 1; listing every one makes the copy complete and keeps the record
    // order.
    QList<int> all;
    for (int r = 1; r <= current->recordCount(); ++r)
        all.append(r);
    if (!current->copyTo(workPath, all))
        return fail(current->errorString());
    // The score table is closed here; from now on only the copy is read and changed, and this
    // method no longer holds the file that replaceWith is to replace.
    current.reset();
    auto work = dbf::Table::open(workPath, &error);
    if (!work)
        return fail(error);

    QHash<QByteArray, int> records;
    // Walking backwards works because insert overwrites an equal key: if records 2 and 5 share a
    // key, 5 goes in first and 2 then takes its place.
    for (int r = work->recordCount(); r >= 1; --r) // the first in record order wins
        records.insert(key(textcodec::trimmed(work->text(r, "kh")), textcodec::trimmed(work->text(r, "bjdm")),
                           withClass),
                       r);
    // Candidates the score table lacks take their names from the library; one that cannot be
    // read would add them nameless.
    const std::optional<examdata::NameLibrary> names = examdata::NameLibrary::load(m_programDir, &error);
    if (!names) {
        QFile::remove(workPath);
        return fail(error);
    }

    const textcodec::Fixed zero = textcodec::Fixed::fromInt(0, 1);
    int matched = 0, added = 0;
    for (const Row &row : rows) {
        const QByteArray k = key(row.kh, row.bjdm, withClass);
        // A key that is not in the hash gives 0, which is never a record number.
        int rec = records.value(k);
        if (rec > 0) {
            // The score alone has passed its check, but its sum with the objective score may still
            // be too wide for zcj.
            const textcodec::Fixed total = row.score + work->numberOr0(rec, "kgf");
            if (!total.toField(6)) {
                m_prompter.message(QStringLiteral("考号%1的总分超出成绩库的范围，没有导入任何记录")
                                       .arg(textcodec::fromGbk(row.kh)),
                                   ui::kInformation, kTitle);
                QFile::remove(workPath);
                return false;
            }
            if (!work->setNumber(rec, "zgf", row.score) || !work->setNumber(rec, "zcj", total))
                return fail(work->errorString());
            ++matched;
            continue;
        }
        // Only records that exist are set to 0. As a blank cell also counts as 0, a candidate
        // without a mark does not become a new record.
        if (row.score == zero)
            continue;
        rec = work->append();
        if (rec == 0 || !work->setText(rec, "kh", row.kh) || !work->setNumber(rec, "kgf", zero) ||
            !work->setNumber(rec, "zgf", row.score) || !work->setNumber(rec, "zcj", row.score))
            return fail(work->errorString());
        // A candidate the name library does not know keeps the source's class code, so that
        // importing the same file again finds this record instead of adding it once more.
        const examdata::NameLibrary::Entry *name = withClass ? names->find(row.kh, row.bjdm) : names->find(row.kh);
        if ((name && !work->setText(rec, "xm", textcodec::trimmed(name->xm))) ||
            !work->setText(rec, "bjdm", name ? name->bjdm : row.bjdm))
            return fail(work->errorString());
        // A later row with the same key now updates this record: two rows for a new candidate with
        // 30 and then 35 leave one record with 35, counted once as added and once as matched.
        records.insert(k, rec);
        ++added;
    }
    // The copy is closed before it takes the score table's place. The two counts are stored only
    // after that, so a failed import keeps those of the last successful one.
    work.reset();
    if (!registry::replaceWith(workPath, m_scorePath, &error))
        return fail(error);
    m_matched = matched;
    m_added = added;
    m_prompter.message(registry::msg::kImportDone, ui::kInformation, kTitle);
    return true;
}

} // namespace subjective
