// The Score Sheet Print Settings dialog's rules.
#include "reports/scoresheets/scoresheet.h"

#include "report/dbfrows.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

using textcodec::Fixed;

namespace {

// Work table for one class at a time; byClass writes it again for each class.
const QString kClassTable = QStringLiteral("zcjbj.dbf");

QByteArray trimmedText(const dbf::Table &t, int recno, QByteArrayView field)
{
    return textcodec::trimmed(t.text(recno, field));
}

// A field without a number becomes an empty cell, not a zero.
sheet::Cell numberCell(const dbf::Table &t, int recno, QByteArrayView field)
{
    const auto n = t.number(recno, field);
    return n ? sheet::Cell(*n) : sheet::Cell();
}

} // namespace

// Builds the name from an optional "y" (no subjective and objective scores), the paper code, "dk",
// the arrangement letter and an optional "d" (no ranks). Paper code "a4" in portrait with both
// options on gives "a4dkz"; in landscape with both off it gives "ya4dkhd". Without a paper code
// the name is empty.
QString scoreSheetLayout(const QByteArray &paperCode, Arrangement arrangement, bool ranks,
                         bool subjectiveObjective)
{
    if (paperCode.isEmpty())
        return {};
    const char code = arrangement == Arrangement::Portrait    ? 'z'
                      : arrangement == Arrangement::Landscape ? 'h'
                                                              : 'd';
    QString name = subjectiveObjective ? QString() : QStringLiteral("y");
    name += QString::fromLatin1(paperCode) + QStringLiteral("dk") + QLatin1Char(code);
    if (!ranks)
        name += QLatin1Char('d');
    return name;
}

report::Values SheetStatistics::values(const ScoreLines &lines, report::Values base) const
{
    // Removes each key that equals the name in any letter case before inserting, so a differently
    // spelled entry in base cannot stand beside the new figure.
    auto put = [&](const QString &name, const QVariant &v) {
        for (auto it = base.begin(); it != base.end();) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                it = base.erase(it);
            else
                ++it;
        }
        base.insert(name, v);
    };
    const auto text = [](const Fixed &f) { return QString::fromLatin1(f.toText()); };
    put("rs", rs);
    put("zgf", text(zgf));
    put("zdf", text(zdf));
    put("pjf", text(pjf));
    put("yxr", yxr);
    put("jgr", jgr);
    put("dfr", dfr);
    put("yxl", percentText(yxl));
    put("jgl", percentText(jgl));
    put("dfl", percentText(dfl));
    // A line of whole tenths prints with one decimal, as the scores do; a finer one as typed.
    const auto lineText = [&](const Fixed &f) { return text(f.rescaled(1) == f ? f.rescaled(1) : f); };
    // A line of 85.00 prints as 85.0, while 59.75 stays as it is because rounding to tenths would
    // change its value.
    put("yxf", lineText(lines.excellent));
    put("jgf", lineText(lines.pass));
    put("dff", lineText(lines.low));
    return base;
}

SheetStatistics sheetStatistics(const dbf::Table &table, const QList<int> &recnos, const ScoreLines &lines)
{
    SheetStatistics s;
    s.zgf = s.zdf = Fixed::fromInt(0, 1);
    Fixed sum = Fixed::fromInt(0, 1);
    const int zcj = table.fieldIndex("km01_zcj");
    const int bjmc = table.fieldIndex("km01_bjmc");
    for (int recno : recnos) {
        // A rank field without a number is treated like a rank of 0, so that record is left out of
        // the count, sum and rates too.
        if (table.number(recno, bjmc).value_or(Fixed()).raw == 0)
            continue; // an absent candidate: listed, not counted
        const Fixed total = table.number(recno, zcj).value_or(Fixed::fromInt(0, 1));
        // The first counted candidate sets both extremes; otherwise the lowest score would remain
        // at its starting 0. For this reason rs is incremented only after both tests.
        if (s.rs == 0 || total > s.zgf)
            s.zgf = total;
        if (s.rs == 0 || total < s.zdf)
            s.zdf = total;
        sum += total;
        ++s.rs;
        s.yxr += total >= lines.excellent;
        s.jgr += total >= lines.pass;
        s.dfr += total <= lines.low;
    }
    s.zgf = s.zgf.rescaled(1);
    s.zdf = s.zdf.rescaled(1);
    s.pjf = fixedAverage(sum, s.rs);
    // Multiplying by 100 before the division makes the average a percentage: 12 of 48 gives 1200 /
    // 48 = 25. The 64-bit product cannot overflow for an int count.
    const auto rate = [&](int count) { return fixedAverage(Fixed::fromInt(int64_t(count) * 100, 0), s.rs); };
    s.yxl = rate(s.yxr);
    s.jgl = rate(s.jgr);
    s.dfl = rate(s.dfr);
    return s;
}

QStringList scoreSheetColumns()
{
    return {QStringLiteral("考号"),   QStringLiteral("姓名"),   QStringLiteral("班级代码"),
            QStringLiteral("成绩"),   QStringLiteral("客观分"), QStringLiteral("主观分"),
            QStringLiteral("班名次"), QStringLiteral("级名次")};
}

// Lists each given record, including absent candidates that the statistics passed over, then adds
// six closing rows.
QList<sheet::Row> scoreSheetRows(const dbf::Table &table, const QList<int> &recnos,
                                 const SheetStatistics &stats)
{
    QList<sheet::Row> rows;
    rows.reserve(recnos.size() + 6);
    for (int recno : recnos) {
        rows.append({sheet::Cell(trimmedText(table, recno, "kh")),
                     sheet::Cell(trimmedText(table, recno, "xm")),
                     sheet::Cell(trimmedText(table, recno, "bjdm")), numberCell(table, recno, "km01_zcj"),
                     numberCell(table, recno, "km01_kgf"), numberCell(table, recno, "km01_zgf"),
                     numberCell(table, recno, "km01_bjmc"), numberCell(table, recno, "km01_njmc")});
    }
    // The label goes into the name column and the figure into the score column, so the cells must
    // keep step with scoreSheetColumns.
    const auto statRow = [](const char *name, const Fixed &value) {
        return sheet::Row{sheet::Cell(), sheet::Cell(name), sheet::Cell(), sheet::Cell(value)};
    };
    rows.append(statRow("最高分", stats.zgf));
    rows.append(statRow("最低分", stats.zdf));
    rows.append(statRow("平均分", stats.pjf));
    rows.append(statRow("及格率", stats.jgl));
    rows.append(statRow("优秀率", stats.yxl));
    rows.append(statRow("低分率", stats.dfl));
    return rows;
}

// The parameter is moved from first, so the paper and the lines are built from m_prepared. Members
// are initialised in the order of their declaration, so m_prepared has to be declared ahead of
// those two.
ScoreSheetPrint::ScoreSheetPrint(Prepared prepared, ui::Prompter &prompter, RunReport run)
    : m_prepared(std::move(prepared)), m_prompter(prompter),
      m_run(std::move(run)), m_paper(m_prepared.programDir),
      m_lines(ScoreLines::fromValues(m_prepared.values))
{
    // The title starts as the prepared "xxbj" value and is put back under that key when a report
    // runs, so a changed title reaches the printout.
    title = m_prepared.values.value(QStringLiteral("xxbj")).toString();
}

QString ScoreSheetPrint::layoutName() const
{
    return scoreSheetLayout(m_paper.code(), arrangement, ranks, subjectiveObjective);
}

QString ScoreSheetPrint::classTablePath() const
{
    return QDir(m_prepared.programDir).filePath(kClassTable);
}

// Shows the error itself; callers only have to return when the result is null.
std::unique_ptr<dbf::Table> ScoreSheetPrint::openTable()
{
    QString error;
    auto table = dbf::Table::open(m_prepared.table, &error);
    if (!table)
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
    return table;
}

// Serves the two exports. A px of 2 sorts by class rank and 3 by year rank; any other value, or
// none, uses the pxx key. If the table lacks that field, it sorts without keys.
QList<int> ScoreSheetPrint::sheetOrder(const dbf::Table &table) const
{
    const int px = m_prepared.values.value(QStringLiteral("px"), 1).toInt();
    const QByteArray key = px == 2 ? "km01_bjmc" : px == 3 ? "km01_njmc" : "pxx";
    if (!table.hasField(key))
        return table.sortedBy(QList<dbf::SortKey>{});
    return table.sortedBy({{key, false}});
}

bool ScoreSheetPrint::confirm()
{
    if (!m_paper.check(m_prompter))
        return false;
    auto table = openTable();
    if (!table)
        return false;
    QList<int> all;
    // Record numbers start at 1, so the loop includes recordCount().
    for (int r = 1; r <= table->recordCount(); ++r)
        all.append(r);
    const SheetStatistics stats = sheetStatistics(*table, all, m_lines);
    report::Values values = stats.values(m_lines, m_prepared.values);
    values.insert(QStringLiteral("xxbj"), title);
    const report::DbfRows rows(*table);
    return reportSucceeded(m_run(layoutName(), rows, values, report::Target::Preview, copies),
                           m_prompter);
}

bool ScoreSheetPrint::previewByClass()
{
    return byClass(report::Target::Preview);
}

bool ScoreSheetPrint::printByClass()
{
    return byClass(report::Target::Print);
}

// Copies each class into the work table and runs the report on that copy, so rows and statistics
// cover that class alone. The first failure ends the run; classes already output are not undone.
bool ScoreSheetPrint::byClass(report::Target output)
{
    if (!m_paper.check(m_prompter))
        return false;
    auto table = openTable();
    if (!table)
        return false;
    const QString layout = layoutName();
    for (const QByteArray &code : classesOf(m_prepared.values, *table, "bjdm")) {
        const QList<int> recnos = recordsOfClass(*table, "bjdm", code);
        if (!table->copyTo(classTablePath(), recnos)) {
            m_prompter.message(table->errorString(), ui::kStop, QStringLiteral("错误"));
            return false;
        }
        QString error;
        // The copy has its own record numbers, so the numbers in recnos do not apply to it and a
        // fresh list is built below. The table is released at the end of each pass, before the
        // next class overwrites the file.
        auto classTable = dbf::Table::open(classTablePath(), &error);
        if (!classTable) {
            m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
            return false;
        }
        QList<int> all;
        for (int r = 1; r <= classTable->recordCount(); ++r)
            all.append(r);
        const SheetStatistics stats = sheetStatistics(*classTable, all, m_lines);
        report::Values values = stats.values(m_lines, m_prepared.values);
        // The class code follows the title, so code 03 adds "03班" to it.
        values.insert(QStringLiteral("xxbj"), title + textcodec::fromGbk(code) + QStringLiteral("班"));
        const report::DbfRows rows(*classTable);
        if (!reportSucceeded(m_run(layout, rows, values, output, copies), m_prompter))
            return false;
    }
    return true;
}

// An empty path means that no file was chosen and returns false without a message; a failed write
// shows one. The sheet is named after the chosen file, not after defaultName.
bool ScoreSheetPrint::writeSheet(const QString &defaultName, const QList<sheet::Row> &rows)
{
    const QString path = m_prompter.saveFile(QStringLiteral("EXCEL"), defaultName, QStringLiteral("XLS"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!sheet::writeBiff5(path, sheet::sheetNameFor(QFileInfo(path).completeBaseName()), scoreSheetColumns(),
                           rows, &error)) {
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
        return false;
    }
    return true;
}

bool ScoreSheetPrint::exportSheet()
{
    if (!m_paper.check(m_prompter))
        return false;
    auto table = openTable();
    if (!table)
        return false;
    // The same order supplies the rows and the statistics; only the rows depend on the sequence.
    const QList<int> order = sheetOrder(*table);
    const SheetStatistics stats = sheetStatistics(*table, order, m_lines);
    return writeSheet(title, scoreSheetRows(*table, order, stats));
}

bool ScoreSheetPrint::exportByClass()
{
    if (!m_paper.check(m_prompter))
        return false;
    auto table = openTable();
    if (!table)
        return false;
    const QList<int> order = sheetOrder(*table);
    // Becomes false once a class has not been written. In the loop writeSheet stands to the left
    // of &&, so it is still called after an earlier class has failed.
    bool all = true;
    for (const QByteArray &code : classesOf({}, *table, "bjdm")) {
        QList<int> recnos;
        // Picking from the already sorted list keeps the chosen order within each class without
        // sorting again.
        for (int recno : order) {
            if (trimmedText(*table, recno, "bjdm") == code)
                recnos.append(recno);
        }
        // The statistics are computed from this class's records only, so the closing rows differ
        // from file to file.
        QList<sheet::Row> rows = scoreSheetRows(*table, recnos, sheetStatistics(*table, recnos, m_lines));
        rows.append(sheet::Row{});
        // A cancelled dialog skips this class; the next one is still offered.
        all = writeSheet(title + textcodec::fromGbk(code) + QStringLiteral("班"), rows) && all;
    }
    return all;
}

void ScoreSheetPrint::cancel()
{
    // Leaving without printing still stores the paper setting.
    m_paper.store(m_prompter);
}

} // namespace reports
