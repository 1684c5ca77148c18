// The Section Score Print dialog's rules.
#include "reports/scoresheets/sectionscore.h"

#include "report/dbfrows.h"
#include "reports/shared/ranking.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

using textcodec::Fixed;

namespace {

// Prints section scores as a whole or class by class, and compares the classes' averages. The
// records to print are first copied from the prepared table to a work table, which
// printWorkTable() then opens, ranks again if asked, runs through the report and offers as a
// spreadsheet. The work table must end in three statistics records: confirm() copies the prepared
// table as it stands, while byClass() appends them for each class. Every table passes from step to
// step through a fixed path in the program folder, so one step must let go of its file before the
// next one opens it.
constexpr int kSlots = 10;

// Sections count from 1: scoreField(3) is "bf3", and rankField(3) is the matching "mc3".
QByteArray scoreField(int k)
{
    return "bf" + QByteArray::number(k);
}

QByteArray rankField(int k)
{
    return "mc" + QByteArray::number(k);
}

// Record numbers start at 1, so a count of 3 gives 1, 2, 3; a count of 0 gives an empty list.
QList<int> firstRecords(int count)
{
    QList<int> out;
    for (int r = 1; r <= count; ++r)
        out.append(r);
    return out;
}

// The fields a statistics record or a comparison record carries: the total, then the sections.
QList<QByteArray> scoreFields(int sections)
{
    QList<QByteArray> out{"zcj"};
    for (int k = 1; k <= sections; ++k)
        out.append(scoreField(k));
    return out;
}

} // namespace

// Counts bf1, bf2 and so on up to the first one that is absent or not numeric, at most kSlots. The
// type test matters for tables shaped like the comparison table, where unused slots are character
// fields: with bf1 to bf3 numeric and bf4 character the result is 3.
int sectionCount(const dbf::Table &table)
{
    int k = 0;
    while (k < kSlots) {
        const int f = table.fieldIndex(scoreField(k + 1));
        if (f < 0 || table.fields()[f].type != dbf::FieldType::Numeric)
            break;
        ++k;
    }
    return k;
}

// Statistics only wins over ranks. For a paper code "a4" the names are "a4bfftj", "a4bffm" with
// ranks and "a4bff" without. An empty code gives an empty name, hence the paper check at the start
// of each action.
QString sectionScoreLayout(const QByteArray &paperCode, bool statisticsOnly, bool ranks)
{
    if (paperCode.isEmpty())
        return {};
    return QString::fromLatin1(paperCode) + (statisticsOnly ? QStringLiteral("bfftj")
                                             : ranks        ? QStringLiteral("bffm")
                                                            : QStringLiteral("bff"));
}

// Fills all ten slots, with empty text past the last section, so that a layout asking for bt7
// finds a value even when there are three sections.
report::Values sectionHeadings(int sections, const QString &firstColumn)
{
    report::Values v;
    for (int k = 1; k <= kSlots; ++k) {
        const bool used = k <= sections;
        v.insert(QStringLiteral("bt%1").arg(k), used ? QStringLiteral("大题%1").arg(k) : QString());
        v.insert(QStringLiteral("mt%1").arg(k), used ? QStringLiteral("名次") : QString());
    }
    v.insert(QStringLiteral("khbt"), firstColumn);
    return v;
}

bool appendSectionStatistics(dbf::Table &table, int sections, QString *error)
{
    // Taken before anything is appended: the new records must count neither in the extremes nor in
    // the divisor of the average.
    const int n = table.recordCount();
    struct Column {
        int field;
        int decimals;
        Fixed max, min, sum;
    };
    QList<Column> columns;
    for (const QByteArray &name : scoreFields(sections)) {
        const int f = table.fieldIndex(name);
        // A field the table lacks is passed over, and the statistics records get no value for it.
        if (f < 0)
            continue;
        const int d = table.fields()[f].decimals;
        Column c{f, d, Fixed::fromInt(0, d), Fixed::fromInt(0, d), Fixed::fromInt(0, d)};
        for (int r = 1; r <= n; ++r) {
            // A blank score counts as 0 and stays in the divisor: 80, blank and 70 give highest
            // 80, lowest 0 and average 150 / 3 = 50. The first record replaces the starting zeros,
            // otherwise the lowest score could never rise above 0.
            const Fixed v = table.number(r, f).value_or(Fixed::fromInt(0, d));
            if (r == 1 || v > c.max)
                c.max = v;
            if (r == 1 || v < c.min)
                c.min = v;
            c.sum += v;
        }
        columns.append(c);
    }
    // The order is tied to the choice by i below, and printWorkTable() relies on there being
    // exactly three records at the end.
    const char *const names[3] = {"最高分", "最低分", "平均分"};
    for (int i = 0; i < 3; ++i) {
        const int recno = table.append();
        // Once a write fails, ok skips the remaining ones, so errorString() still tells of the
        // first failure. Records appended before it are not taken back.
        bool ok = recno > 0 && table.setString(recno, "kh", QString::fromUtf8(names[i]));
        for (const Column &c : columns) {
            const Fixed v = i == 0 ? c.max : i == 1 ? c.min : fixedAverage(c.sum, n, c.decimals);
            ok = ok && table.setNumber(recno, c.field, v);
        }
        for (const char *rank : {"bjmc", "njmc"}) {
            if (ok && table.hasField(rank))
                ok = table.setNumber(recno, rank, Fixed::fromInt(10000));
        }
        if (!ok) {
            if (error)
                *error = table.errorString();
            return false;
        }
    }
    return true;
}

// Rewrites the rank fields from the scores of the first count records; those after them, the
// statistics, neither take part nor get a rank. count must not exceed the number of records. A
// section without a rank field is skipped, and a failed write leaves the earlier ones in place.
bool rankSectionsAgain(dbf::Table &table, int count, int sections, QString *error)
{
    if (count <= 0)
        return true;
    for (int k = 1; k <= sections; ++k) {
        const int rank = table.fieldIndex(rankField(k));
        if (rank < 0)
            continue;
        // The list is indexed from 0 and the records from 1, hence ranks[r - 1] for record r.
        const QList<int> ranks = competitionRanks(scoreValues(table, scoreField(k)).mid(0, count));
        for (int r = 1; r <= count; ++r) {
            if (!table.setNumber(r, rank, Fixed::fromInt(ranks[r - 1]))) {
                if (error)
                    *error = table.errorString();
                return false;
            }
        }
    }
    return true;
}

// Writes one record of averages per class, then one with an empty class code over all those
// classes together. The new table is released on return, so the caller can open the same path.
bool buildClassComparison(const dbf::Table &source, int sections, const QString &path, QString *error)
{
    QList<dbf::Field> fields{dbf::Field::character("kh", 8), dbf::Field::numeric("zcj", 5, 1)};
    // All ten bf fields exist whatever the number of sections; the unused ones are character
    // fields, which stay blank and end the count in sectionCount().
    for (int k = 1; k <= kSlots; ++k)
        fields.append(k <= sections ? dbf::Field::numeric(scoreField(k), 5, 1)
                                    : dbf::Field::character(scoreField(k), 5));
    auto out = dbf::Table::create(path, fields, error);
    if (!out)
        return false;

    const QList<QByteArray> names = scoreFields(sections);
    const auto addAverages = [&](const QByteArray &code, const QList<int> &recnos) {
        const int recno = out->append();
        bool ok = recno > 0 && out->setText(recno, "kh", code);
        for (const QByteArray &name : names) {
            Fixed sum = Fixed::fromInt(0, 1);
            for (int r : recnos)
                sum += source.number(r, name).value_or(Fixed::fromInt(0, 1)); // absent: 0
            // The divisor is the number of records, those without a score included.
            ok = ok && out->setNumber(recno, name, fixedAverage(sum, int(recnos.size()), 1));
        }
        if (!ok && error)
            *error = out->errorString();
        return ok;
    };
    QList<int> withClass;
    for (const QByteArray &code : classesOf({}, source, "bjdm")) {
        const QList<int> recnos = recordsOfClass(source, "bjdm", code);
        withClass += recnos;
        if (!addAverages(code, recnos))
            return false;
    }
    // Averages the records again, not the class averages, so larger classes weigh more: two
    // records averaging 80 and one of 50 give 210 / 3 = 70, not 65.
    return addAverages({}, withClass);
}

// The order must match the cells that sectionSheetRows() appends; neither has a total or a rank
// column.
QStringList sectionSheetColumns(int sections)
{
    QStringList out{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码"),
                    QStringLiteral("客观分")};
    for (int k = 1; k <= sections; ++k)
        out << QStringLiteral("大题%1").arg(k);
    return out;
}

QList<sheet::Row> sectionSheetRows(const dbf::Table &table, int sections)
{
    const auto number = [&](int recno, QByteArrayView field) {
        const auto n = table.number(recno, field);
        // A blank number becomes an empty cell here, whereas the averages count it as 0.
        return n ? sheet::Cell(*n) : sheet::Cell();
    };
    QList<sheet::Row> rows;
    // Runs over all records, so the statistics at the end of the work table become the last rows,
    // with their label in the first column.
    for (int r = 1; r <= table.recordCount(); ++r) {
        sheet::Row row{sheet::Cell(textcodec::trimmed(table.text(r, "kh"))),
                       sheet::Cell(textcodec::trimmed(table.text(r, "xm"))),
                       sheet::Cell(textcodec::trimmed(table.text(r, "bjdm"))), number(r, "kgf")};
        for (int k = 1; k <= sections; ++k)
            row.append(number(r, scoreField(k)));
        rows.append(row);
    }
    return rows;
}

// m_paper is built from m_prepared because the parameter has been moved from by then; this needs
// m_prepared to be declared before m_paper.
SectionScorePrint::SectionScorePrint(Prepared prepared, ui::Prompter &prompter, RunReport run)
    : m_prepared(std::move(prepared)), m_prompter(prompter),
      m_run(std::move(run)), m_paper(m_prepared.programDir)
{
    title = m_prepared.values.value(QStringLiteral("xxbk")).toString();
}

QString SectionScorePrint::layoutName() const
{
    return sectionScoreLayout(m_paper.code(), statisticsOnly, ranks);
}

// The whole selection and each class in turn are written to this same path, so it holds only the
// latest set.
QString SectionScorePrint::workTablePath() const
{
    return QDir(m_prepared.programDir).filePath(QStringLiteral("bfcj.dbf"));
}

QString SectionScorePrint::statisticsTablePath() const
{
    return QDir(m_prepared.programDir).filePath(QStringLiteral("bftj.dbf"));
}

QString SectionScorePrint::comparisonTablePath() const
{
    return QDir(m_prepared.programDir).filePath(QStringLiteral("bjdb.dbf"));
}

// Returns false in any case, so that a caller can show the message and leave in one statement.
bool SectionScorePrint::failed(const QString &error)
{
    m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
    return false;
}

// Shows the error itself and gives null; callers just return false, or the user would see two
// messages.
std::unique_ptr<dbf::Table> SectionScorePrint::open(const QString &path)
{
    QString error;
    auto table = dbf::Table::open(path, &error);
    if (!table)
        failed(error);
    return table;
}

// Expects the work table complete and closed by whoever wrote it. Returns false when a table, the
// report or the spreadsheet fails, which also ends the loop in byClass().
bool SectionScorePrint::printWorkTable(const QString &printTitle, report::Target output,
                                       const QString &sheetName)
{
    auto work = open(workTablePath());
    if (!work)
        return false;
    const int sections = sectionCount(*work);
    QString current = workTablePath();
    if (statisticsOnly) {
        const int n = work->recordCount();
        // Keeps the last three records: with n = 45, mid(42) leaves 43, 44 and 45. The max()
        // covers a table of fewer than three, which is then copied whole.
        if (!work->copyTo(statisticsTablePath(), firstRecords(n).mid(std::max(0, n - 3))))
            return failed(work->errorString());
        current = statisticsTablePath();
    }
    auto printed = open(current);
    if (!printed)
        return false;
    // Over the table printed: with statistics only there is nothing left to rank.
    QString error;
    // The last three records are the statistics and are not ranked. In the statistics copy the
    // count is 3 - 3 = 0, so the call changes nothing.
    if (rankAgain && !rankSectionsAgain(*printed, printed->recordCount() - 3, sections, &error))
        return failed(error);

    // Works on a copy, since the headings and the title of one class must not stay in m_prepared
    // for the next.
    report::Values values = m_prepared.values;
    values.insert(sectionHeadings(sections));
    values.insert(QStringLiteral("xxbj"), printTitle);
    const report::DbfRows rows(*printed);
    if (!reportSucceeded(m_run(layoutName(), rows, values, output, copies), m_prompter))
        return false;

    const QString path = m_prompter.saveFile(QStringLiteral("EXCEL"), sheetName, QStringLiteral("XLS"));
    // Declining the file is no failure: the report has been run, and by class the loop goes on
    // with the next one.
    if (path.isEmpty())
        return true;
    // The rows come from the work table even when only statistics were printed, so the spreadsheet
    // has every record. New ranks do not affect it, as it has no rank column.
    if (!sheet::writeBiff5(path, sheet::sheetNameFor(QFileInfo(path).completeBaseName()),
                           sectionSheetColumns(sections), sectionSheetRows(*work, sections), &error))
        return failed(error);
    return true;
}

bool SectionScorePrint::confirm()
{
    if (!m_paper.check(m_prompter))
        return false;
    auto source = open(m_prepared.table);
    if (!source)
        return false;
    // Printing from a copy keeps the prepared table unchanged, because ranking again writes into
    // the table printed.
    if (!source->copyTo(workTablePath(), firstRecords(source->recordCount())))
        return failed(source->errorString());
    source.reset();
    return printWorkTable(title, report::Target::Preview, title + QStringLiteral("各大题成绩"));
}

bool SectionScorePrint::compareClasses()
{
    if (!m_paper.check(m_prompter))
        return false;
    auto source = open(m_prepared.table);
    if (!source)
        return false;
    const int sections = sectionCount(*source);
    QString error;
    if (!buildClassComparison(*source, sections, comparisonTablePath(), &error))
        return failed(error);
    auto table = open(comparisonTablePath());
    if (!table)
        return false;
    report::Values values = m_prepared.values;
    values.insert(sectionHeadings(sections, QStringLiteral("班级")));
    values.insert(QStringLiteral("xxbj"), title + QStringLiteral("各班对比表"));
    const report::DbfRows rows(*table);
    // Always takes the statistics layout, whatever the two options say, and previews only; no
    // spreadsheet is offered.
    return reportSucceeded(m_run(sectionScoreLayout(m_paper.code(), true, false), rows, values,
                                 report::Target::Preview, copies),
                           m_prompter);
}

bool SectionScorePrint::previewByClass()
{
    return byClass(ByClass::Preview);
}

bool SectionScorePrint::printByClass()
{
    return byClass(ByClass::Print);
}

bool SectionScorePrint::byClass(ByClass how)
{
    if (!m_paper.check(m_prompter))
        return false;
    auto source = open(m_prepared.table);
    if (!source)
        return false;
    const int sections = sectionCount(*source);
    for (const QByteArray &code : classesOf({}, *source, "bjdm")) {
        // Replaces the work table with the records of one class. The source stays open for the
        // whole loop, as each pass reads it again.
        if (!source->copyTo(workTablePath(), recordsOfClass(*source, "bjdm", code)))
            return failed(source->errorString());
        {
            // The block closes the work table with its new statistics before printWorkTable()
            // opens the same path.
            auto work = open(workTablePath());
            if (!work)
                return false;
            QString error;
            if (!appendSectionStatistics(*work, sections, &error))
                return failed(error);
        }
        const QString className = textcodec::fromGbk(code) + QStringLiteral("班");
        const QString classTitle = title + className;
        const bool preview = how == ByClass::Preview;
        // After a preview a bare file name is proposed, after a direct print a path in the data
        // folder below the program folder.
        const QString sheetName = preview ? classTitle + QStringLiteral("部分成绩") + className
                                          : QDir(m_prepared.programDir)
                                                .filePath(QStringLiteral("data/") + classTitle +
                                                          QStringLiteral("各大题成绩") + className);
        if (!printWorkTable(classTitle, preview ? report::Target::Preview : report::Target::Print,
                            sheetName))
            return false;
    }
    return true;
}

// Stores the paper choice alone; title, copies and options last only as long as this object.
void SectionScorePrint::cancel()
{
    m_paper.store(m_prompter);
}

} // namespace reports
