// Score bands and echelon lists over the total scores of cj.
#include "reports/bands/scoreband.h"

#include "data/namelibrary.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "report/dbfrows.h"
#include "report/report.h"
#include "reports/shared/ranking.h"
#include "reports/shared/stagedtable.h"
#include "sheet/sheet.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>

namespace reports {

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");
const QString kWarningTitle = QStringLiteral("警告信息");
const QString kTitleText = QStringLiteral("分数段统计表");
const QString kClassTitle = QStringLiteral("班分数段统计表");
// The two outer bands take slots as well, so at most 18 inner bands fit. bandPrint() refuses more,
// and tjk has this many fsd fields whatever the number of bands.
constexpr int kLabelSlots = 20;   // fsd0 .. fsd19, xm[1] .. xm[20]
constexpr int kMaxEchelonClasses = 20;
constexpr int kMaxEchelonBands = 99; // dd holds two digits
constexpr int kMaxEchelonBound = 999; // labels hold three characters per bound
// Classes side by side in one echelon layout, by paper position 1..5.
constexpr int kClassesPerLayout[5] = {3, 4, 6, 5, 4};

// Whole-number powers keep the band arithmetic exact. n of 0 or less gives 1, and 18 is the
// largest n whose result fits in int64_t.
int64_t pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

QString num(int v) { return QString::number(v); }

// Pads but does not cut: 1000 would come out four characters long. That is why echelonPrint()
// limits the upper bound to kMaxEchelonBound.
QByteArray pad3(int v) { return QByteArray::number(v).rightJustified(3, ' '); }

// Two digits with a leading zero, so slot 7 becomes "07" and its memo field "nr07".
QString slotName(int slot) { return QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0')); }

// The class codes of cj in ascending order, blanks around them removed.
QList<QByteArray> classList(const dbf::Table &cj)
{
    // classCodes() has one entry per record. Sorting comes first because std::unique drops
    // neighbours only. The order is that of bytes, not of numbers: "10" stands before "2".
    QList<QByteArray> codes = classCodes(cj);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

} // namespace

int BandLimits::innerBands() const
{
    // Limits that span nothing give 0 bands, which also keeps the division below away from a zero
    // width.
    if (width <= 0 || upper <= lower)
        return 0;
    const int span = upper - lower;
    // A remainder makes one more, narrower band. From 400 to 600 with width 70 the span is 200:
    // 200 / 70 = 2 with 60 left over, so 3 bands.
    return span / width + (span % width ? 1 : 0);
}

int BandLimits::bandOf(const textcodec::Fixed &score) const
{
    // Result 0 is below lower, 1 to n are the inner bands and n + 1 is upper and above. A score on
    // a boundary belongs to the higher band. width must be greater than 0 here, which
    // checkLimits() ensures before either print.
    const int n = innerBands();
    if (score < textcodec::Fixed::fromInt(lower))
        return 0;
    if (score >= textcodec::Fixed::fromInt(upper))
        return n + 1;
    const int64_t scale = pow10(score.decimals);
    // The bounds are scaled to the score's decimals, so no rounding comes in. With lower 400 and
    // width 50, a score of 449.5 has raw 4495 and scale 10: above is 495, 495 / 500 = 0, band 1.
    // For 450.0 it is 500 / 500 = 1, band 2.
    const int64_t above = score.raw - int64_t(lower) * scale;
    const int64_t band = above / (int64_t(width) * scale) + 1;
    return int(std::min<int64_t>(band, n));
}

QStringList BandLimits::shortLabels() const
{
    const int n = innerBands();
    QStringList xm;
    // Label k belongs to band k - 1. For 400 to 600 with width 50 the list is "400下", "400--450",
    // "450--500", "500--550", "550--600", "600以上" and 14 blanks. The last inner band has its own
    // case because it ends at upper even when the width does not divide the span: with width 70 it
    // is "540--600".
    for (int k = 1; k <= kLabelSlots; ++k) {
        if (k == 1)
            xm << num(lower) + QStringLiteral("下");
        else if (k <= n)
            xm << num(lower + (k - 2) * width) + QStringLiteral("--") + num(lower + (k - 1) * width);
        else if (k == n + 1)
            xm << num(lower + (n - 1) * width) + QStringLiteral("--") + num(upper);
        else if (k == n + 2)
            xm << num(upper) + QStringLiteral("以上");
        else
            xm << QString();
    }
    return xm;
}

QStringList BandLimits::longLabels() const
{
    const int n = innerBands();
    QStringList kk;
    // The same cases as in shortLabels(), except that unused slots get a numbered text instead of
    // a blank. bandPrint() also uses this list as the column titles of the spreadsheet, so those
    // columns are titled too.
    for (int k = 1; k <= kLabelSlots; ++k) {
        if (k == 1)
            kk << QStringLiteral("分%1以下").arg(lower);
        else if (k <= n)
            kk << QStringLiteral("分%1至%2").arg(lower + (k - 2) * width).arg(lower + (k - 1) * width);
        else if (k == n + 1)
            kk << QStringLiteral("分%1至%2").arg(lower + (n - 1) * width).arg(upper);
        else if (k == n + 2)
            kk << QStringLiteral("分%1以上").arg(upper);
        else
            kk << QStringLiteral("分数段%1").arg(k);
    }
    return kk;
}

QByteArray BandLimits::echelonLabel(int row) const
{
    // row counts from 1, so it is the band from bandOf() plus 1.
    const int n = innerBands();
    if (row <= 1)
        return pad3(lower) + textcodec::toGbk(QStringLiteral("以下"));
    if (row >= n + 2)
        return pad3(upper) + textcodec::toGbk(QStringLiteral("以上"));
    const int from = lower + (row - 2) * width;
    // Both bounds are inclusive whole numbers, unlike in the other labels. For 400 to 600 with
    // width 50, row 2 is "400--449" and row 5 "550--599". With width 70 the last inner row 4 is
    // "540--599", cut off by upper. Three digits, two dashes and three digits fill the eight
    // characters of tdd's fsd field.
    const int to = row == n + 1 ? upper - 1 : from + width - 1;
    return pad3(from) + "--" + pad3(to);
}

std::optional<Refusal> checkLimits(const BandLimits &l, bool byClass, bool classChosen)
{
    // The first rule broken decides the message, so the order of the tests is what the person
    // sees.
    if (byClass && !classChosen)
        return Refusal{QStringLiteral("请您选择您要统计的班级。"), ui::kExclamation, kInfoTitle};
    if (l.upper <= 0)
        return Refusal{QStringLiteral("上限值不能为负或为零！"), ui::kStop, kWarningTitle};
    if (l.lower < 0)
        return Refusal{QStringLiteral("下限值不能小于零！"), ui::kStop, kWarningTitle};
    if (l.width <= 0)
        return Refusal{QStringLiteral("段距不能小于或等于零！"), ui::kStop, kWarningTitle};
    if (l.upper < l.lower)
        return Refusal{QStringLiteral("分数的下限值不能大于上限值！"), ui::kStop, kWarningTitle};
    // Also catches upper equal to lower, since width is at least 1 by now. Limits that pass
    // therefore have 0 <= lower < upper and at least two inner bands.
    if (l.width >= l.upper - l.lower)
        return Refusal{QStringLiteral("段距不能大于或等于上限和下限的差！"), ui::kStop, kWarningTitle};
    return std::nullopt;
}

int echelonSlots(int paper, int classes)
{
    // 0 stands for no possible layout: an unknown paper position or too many classes.
    // echelonLayouts() turns it into an empty list.
    if (paper < 1 || paper > 5 || classes > kMaxEchelonClasses)
        return 0;
    const int step = kClassesPerLayout[paper - 1];
    // Finds the smallest multiple of step that holds the classes, capped at 20. At position 3 the
    // step is 6: 7 classes need 12 slots, while 19 classes pass 18, reach 24 and get 20.
    for (int slotCount = step;; slotCount += step) {
        if (slotCount >= kMaxEchelonClasses)
            return kMaxEchelonClasses;
        if (slotCount >= classes)
            return slotCount;
    }
}

QStringList echelonLayouts(int paper, int classes)
{
    const int bjs = echelonSlots(paper, classes);
    QStringList names;
    if (bjs == 0)
        return names;
    const int step = kClassesPerLayout[paper - 1];
    const QString code = QString::fromLatin1(examdata::paperCode(paper));
    // One layout for each multiple of step up to bjs. At position 1 with 7 classes, bjs is 9 and
    // the names end in td3, td6 and td9. At position 3 with 19 classes they end in td6, td12, td18
    // and td20, the last one capped.
    for (int slotCount = step;; slotCount += step) {
        const int count = std::min(slotCount, kMaxEchelonClasses);
        if (count > bjs)
            break;
        names << code + QStringLiteral("td") + num(count);
        if (count == kMaxEchelonClasses)
            break;
    }
    return names;
}

QByteArray echelonLine(int classRank, const textcodec::Fixed &total, QByteArrayView name, int nameWidth,
                       int yearRank)
{
    // Fixed columns: 6 for the class rank, 8 for the total with one decimal, 2 blanks, the name at
    // nameWidth and 6 for the year rank. With a name width of 8 that is 30 characters before the
    // carriage return, which ends the line in the memo.
    QByteArray line = QByteArray::number(classRank).rightJustified(6, ' ');
    line += total.rescaled(1).toText().rightJustified(8, ' ');
    line += "  ";
    line += textcodec::fitToWidth(name, nameWidth);
    line += QByteArray::number(yearRank).rightJustified(6, ' ');
    line += '\r';
    return line;
}

// m_paper is built from the member because the parameter has already been moved from. m_programDir
// must therefore stay declared ahead of m_paper.
ScoreBandScreen::ScoreBandScreen(QString programDir, ui::Prompter &prompter)
    : m_programDir(std::move(programDir)), m_prompter(prompter), m_paper(m_programDir)
{
}

QString ScoreBandScreen::tjkPath() const { return QDir(m_programDir).filePath(QStringLiteral("tjk.dbf")); }

QString ScoreBandScreen::tddPath() const { return QDir(m_programDir).filePath(QStringLiteral("tdd.dbf")); }

// Keeps the text in m_error besides showing it, and returns false so that a caller can refuse and
// leave in one statement.
bool ScoreBandScreen::refuse(const QString &text, int style, const QString &title)
{
    m_error = text;
    m_prompter.message(text, style, title);
    return false;
}

void ScoreBandScreen::open()
{
    // Everything a former opening left behind is reset first, since several returns below leave
    // before the classes are read. A missing or unreadable cj switches the prints off; a missing
    // csk or an empty cj just leaves the class list empty.
    m_paper = PaperChoice(m_programDir);
    m_classes.clear();
    m_classCodes.clear();
    m_printsEnabled = true;
    m_byClass = false;
    m_classIndex = -1;
    if (!QFile::exists(examdata::dataPath(m_programDir, QStringLiteral("csk.dbf")))) {
        m_prompter.message(QStringLiteral("请先做参数设置"), ui::kInformation, kInfoTitle);
        return;
    }
    const QString cjPath = examdata::dataPath(m_programDir, QStringLiteral("cj.dbf"));
    if (!QFile::exists(cjPath)) {
        m_prompter.message(QStringLiteral("该成绩库不存在"), ui::kInformation, kInfoTitle);
        m_printsEnabled = false;
        return;
    }
    QString error;
    auto cj = dbf::Table::open(cjPath, &error);
    if (!cj) {
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
        m_printsEnabled = false;
        return;
    }
    if (cj->recordCount() == 0) {
        m_prompter.message(QStringLiteral("成绩库中无数据"), ui::kInformation, kInfoTitle);
        return;
    }
    // m_classCodes keeps the GBK bytes for matching records and m_classes the same codes as text
    // for display. One index serves both, so the two lists must stay parallel.
    m_classCodes = classList(*cj);
    for (const QByteArray &code : std::as_const(m_classCodes))
        m_classes << textcodec::fromGbk(code);
    m_title = kTitleText;
}

void ScoreBandScreen::setByClass(bool byClass)
{
    m_byClass = byClass;
    // With no class chosen the index is -1 and value() gives an empty text, so the title is then
    // the class title without a code.
    m_title = byClass ? m_classes.value(m_classIndex) + kClassTitle : kTitleText;
}

void ScoreBandScreen::chooseClass(int index)
{
    // An index outside the list becomes -1, which checkLimits() refuses as long as the count is by
    // class.
    m_classIndex = (index >= 0 && index < m_classes.size()) ? index : -1;
    m_title = m_classes.value(m_classIndex) + kClassTitle;
}

void ScoreBandScreen::leaveLower()
{
    // A warning with no further effect: the limits stay as entered, and checkLimits() refuses them
    // when a print is asked for.
    if (m_limits.lower > m_limits.upper)
        m_prompter.message(QStringLiteral("分数的下限值不能大于上限值"), ui::kExclamation,
                           QStringLiteral("警告"));
}

void ScoreBandScreen::exit() { m_paper.store(m_prompter); }

namespace {

constexpr int kStepEvery = 256; // records between two steps of a job

// jsmc over a copy of cj and the names of the name library (blank where it has none) written
// into it. False with *error, or with it empty when work was stopped.
bool rankCopy(const QString &programDir, const QString &copy, QString *error, ui::Work *work)
{
    const QString cjPath = examdata::dataPath(programDir, QStringLiteral("cj.dbf"));
    // Cleared first because callers read an empty error after false as a stop by the person.
    error->clear();
    if (!QFile::copy(cjPath, copy)) {
        *error = QStringLiteral("成绩库无法复制：%1").arg(QDir::toNativeSeparators(cjPath));
        return false;
    }
    auto cj = dbf::Table::open(copy, error);
    // The order matters: a table that did not open is not asked for its record count, and a stop
    // here comes before the ranking is computed.
    if (!cj || (work && !work->step(0, cj->recordCount())) || !jsmc(*cj, error))
        return false;
    // A missing name library is no failure. The copy is then ranked and keeps the names it came
    // with.
    if (!QFile::exists(examdata::NameLibrary::path(programDir)))
        return true;
    const std::optional<examdata::NameLibrary> names = examdata::NameLibrary::load(programDir, error);
    if (!names)
        return false;
    const int xmIndex = cj->fieldIndex("xm");
    const int width = xmIndex >= 0 ? cj->fields()[xmIndex].width : 0;
    const int n = cj->recordCount();
    // Without an xm field the loop does not run, and the copy is still good for ranks.
    for (int r = 1; xmIndex >= 0 && r <= n; ++r) {
        if (work && r % kStepEvery == 0 && !work->step(r, n))
            return false;
        const QByteArray name = names->name(cj->text(r, "kh"));
        // The name is cut to the width of xm in this table, which need not be that of the library.
        if (!cj->setText(r, xmIndex, name.left(textcodec::cutLength(name, width)))) {
            *error = cj->errorString();
            return false;
        }
    }
    // The last step is a last chance to stop, so even a fully ranked copy can still be given up.
    return !work || work->step(n, n);
}

} // namespace

bool ScoreBandScreen::bandPrint()
{
    m_error.clear();
    if (!m_printsEnabled)
        return false;
    if (auto r = checkLimits(m_limits, m_byClass, m_classIndex >= 0))
        return refuse(*r);
    const int n = m_limits.innerBands();
    // From 0 to 750 with width 50 there are 15 inner bands, 17 with the outer two, which fits.
    // Width 40 gives 19 and 21, which is refused.
    if (n + 2 > kLabelSlots)
        return refuse(QStringLiteral("划分的分数段太多,请分段统计"), ui::kInformation, kInfoTitle);
    if (!m_paper.check(m_prompter))
        return false;
    const QString cjPath = examdata::dataPath(m_programDir, QStringLiteral("cj.dbf"));
    if (!QFile::exists(cjPath))
        return refuse(QStringLiteral("该成绩库不存在"), ui::kInformation, kInfoTitle);
    QString error;
    auto cj = dbf::Table::open(cjPath, &error);
    if (!cj)
        return refuse(error, ui::kStop, QStringLiteral("错误"));

    // Counts per class and band over every record of cj.
    QList<QByteArray> rows;
    // By class there is one row, for the chosen code. Otherwise each class code in cj gets one, in
    // the order of classList().
    if (m_byClass)
        rows = {m_classCodes.value(m_classIndex)};
    else
        rows = classList(*cj);
    std::map<QByteArray, int> rowOf;
    for (int i = 0; i < rows.size(); ++i)
        rowOf.emplace(rows[i], i);
    const int bands = n + 2;
    QList<QList<int>> counts(rows.size(), QList<int>(bands, 0));
    const QList<QByteArray> codes = classCodes(*cj);
    {
        // Nothing is written before the counts are whole: 取消 leaves every table as it was.
        auto work = m_prompter.beginWork(QStringLiteral("正在统计分数段…"));
        const int records = cj->recordCount();
        for (int r = 1; r <= records; ++r) {
            // A stop returns false without a message, and m_error stays empty.
            if (r % kStepEvery == 0 && !work->step(r, records))
                return false;
            // codes holds the class of record r at r - 1. In a count by class the other classes'
            // records are not found here and are skipped.
            auto it = rowOf.find(codes[r - 1]);
            if (it == rowOf.end())
                continue;
            ++counts[it->second][m_limits.bandOf(cj->numberOr0(r, "zcj"))];
        }
        if (!work->step(records, records))
            return false;
    }
    // The total row is added after the counting, so it is not in rowOf and no record can be
    // counted into it directly. A single class needs none.
    if (!m_byClass && !rows.isEmpty()) {
        QList<int> total(bands, 0);
        for (const QList<int> &c : std::as_const(counts))
            for (int b = 0; b < bands; ++b)
                total[b] += c[b];
        rows.append(textcodec::toGbk(QStringLiteral("计")));
        counts.append(total);
    }
    // Can be true just when counting over all classes, since a count by class starts with its one
    // row.
    if (rows.isEmpty())
        return refuse(QStringLiteral("数据库中没有数据"), ui::kInformation, kInfoTitle);

    // tjk: C(4) per band as the layouts expect; wider only where a count would not fit.
    int countWidth = 4;
    // Runs after the total row was added, because its sums are the largest numbers: a sum of 10000
    // widens the fields to 5.
    for (const QList<int> &c : std::as_const(counts))
        for (int v : c)
            countWidth = std::max(countWidth, int(QByteArray::number(v).size()));
    const int bjdmIndex = cj->fieldIndex("bjdm");
    const int bjdmWidth = bjdmIndex >= 0 ? cj->fields()[bjdmIndex].width : 30;
    QList<dbf::Field> fields{dbf::Field::character("bjdm", bjdmWidth)};
    // The 20 fsd fields are created whatever the number of bands, so the table has the same
    // columns for any limits. Those beyond the last band stay blank.
    for (int b = 0; b < kLabelSlots; ++b)
        fields.append(dbf::Field::character("fsd" + QByteArray::number(b), b < bands ? countWidth : 2));
    QFile::remove(tjkPath());
    auto tjk = dbf::Table::create(tjkPath(), fields, &error);
    if (!tjk)
        return refuse(error, ui::kStop, QStringLiteral("错误"));
    for (int i = 0; i < rows.size(); ++i) {
        const int r = tjk->append();
        bool ok = r > 0 && tjk->setText(r, 0, rows[i]);
        // Counts of 0 are not written, so their fields stay blank on the print. Field 0 is bjdm,
        // hence b + 1.
        for (int b = 0; ok && b < bands; ++b)
            if (counts[i][b] != 0)
                ok = tjk->setText(r, b + 1, QByteArray::number(counts[i][b]));
        if (!ok) {
            // The text is fetched before the table is let go, and the table is closed before its
            // file is removed, as an open file cannot be deleted on Windows.
            error = tjk->errorString();
            tjk.reset();
            QFile::remove(tjkPath());
            return refuse(error, ui::kStop, QStringLiteral("错误"));
        }
    }

    const QStringList xm = m_limits.shortLabels();
    const QStringList kk = m_limits.longLabels();
    report::Values values;
    values.insert(QStringLiteral("xm"), QVariant(xm).toList());
    values.insert(QStringLiteral("kk"), QVariant(kk).toList());
    const QString title = m_title.trimmed();
    values.insert(QStringLiteral("dbt"), title);
    values.insert(QStringLiteral("njbj"),
                  m_byClass ? (m_classes.value(m_classIndex) + QStringLiteral("班") + title).trimmed() : title);

    const QString layout = m_paper.layoutName(m_landscape ? QStringLiteral("fsdh") : QStringLiteral("fsdz"));
    bool ok = true;
    for (int copy = 0; ok && copy < m_copies; ++copy) {
        const QString path = m_prompter.saveFile(QStringLiteral("EXCEL"), title, QStringLiteral("XLS"));
        // An empty path means no spreadsheet for this copy. The report is sent all the same.
        if (!path.isEmpty()) {
            QStringList columns{QStringLiteral("班级代码")};
            columns += kk;
            QList<sheet::Row> sheetRows;
            for (int r = 1; r <= tjk->recordCount(); ++r) {
                sheet::Row row;
                // Fields 0 to 20 inclusive are 21 cells, matching the class code title plus the 20
                // texts of kk.
                for (int f = 0; f <= kLabelSlots; ++f)
                    row.append(sheet::Cell(textcodec::trimmed(tjk->text(r, f))));
                sheetRows.append(row);
            }
            QString sheetError;
            if (!sheet::writeBiff5(path, sheet::sheetNameFor(title), columns, sheetRows, &sheetError)) {
                ok = refuse(QStringLiteral("文件无法写入：%1").arg(sheetError), ui::kStop,
                            QStringLiteral("错误"));
                // Leaves the loop before preview(), so a copy whose spreadsheet could not be
                // written is not printed either.
                break;
            }
        }
        const report::Result done = preview(layout, report::DbfRows(*tjk), values);
        if (!done)
            ok = refuse(done.error, ui::kStop, QStringLiteral("错误"));
    }
    // Reached after success and after a failed copy alike. tjk has to stay open until the last
    // preview() has read its rows, and it is deleted here because it serves this one job.
    tjk.reset();
    QFile::remove(tjkPath());
    return ok;
}

report::Result ScoreBandScreen::preview(const QString &layout, const report::RowSource &rows,
                                        const report::Values &values)
{
    // Without a sink the caller gets a failed result naming the layout, so the print is reported
    // instead of being lost silently.
    if (m_sink)
        return m_sink->send(layout, rows, values);
    report::Result none;
    none.error = QStringLiteral("报表 %1 没有输出的去处").arg(layout);
    return none;
}

bool writeEchelonRanks(const QString &programDir, QString *error)
{
    const QString cjPath = examdata::dataPath(programDir, QStringLiteral("cj.dbf"));
    StagedTable ranked(cjPath, QStringLiteral("cj-ranks"));
    // The copy takes the place of cj only after it was ranked and named completely. Without a work
    // object this run cannot be stopped by the person.
    return rankCopy(programDir, ranked.path(), error, nullptr) && ranked.place(true, error);
}

bool ScoreBandScreen::echelonPrint()
{
    m_error.clear();
    if (!m_printsEnabled)
        return false;
    // The class choice is checked as for the band print, but the echelon table lists the classes
    // of cj whichever one is chosen.
    if (auto r = checkLimits(m_limits, m_byClass, m_classIndex >= 0))
        return refuse(*r);
    const int n = m_limits.innerBands();
    const int bands = n + 2;
    if (bands > kMaxEchelonBands)
        return refuse(QStringLiteral("划分的分数段太多,请分段统计"), ui::kInformation, kInfoTitle);
    // Testing upper is enough, because checkLimits() has already made sure that lower is smaller.
    if (m_limits.upper > kMaxEchelonBound)
        return refuse(QStringLiteral("梯队表的分数上限不能大于%1").arg(kMaxEchelonBound), ui::kStop,
                      kWarningTitle);
    if (!m_paper.check(m_prompter))
        return false;
    const QString cjPath = examdata::dataPath(m_programDir, QStringLiteral("cj.dbf"));
    if (!QFile::exists(cjPath))
        return refuse(QStringLiteral("该成绩库不存在"), ui::kInformation, kInfoTitle);
    QString error;
    QList<QByteArray> classes;
    {
        // cj is opened in a block of its own so that it is closed again before it is copied and
        // later replaced.
        auto cj = dbf::Table::open(cjPath, &error);
        if (!cj)
            return refuse(error, ui::kStop, QStringLiteral("错误"));
        if (cj->recordCount() == 0)
            return refuse(QStringLiteral("数据库中没有数据"), ui::kInformation, kInfoTitle);
        classes = classList(*cj);
    }
    if (classes.size() > kMaxEchelonClasses)
        return refuse(QStringLiteral("梯队表最多容纳%1个班级，成绩库中有%2个班级，请分批打印")
                          .arg(kMaxEchelonClasses)
                          .arg(classes.size()),
                      ui::kInformation, kInfoTitle);
    const int paper = m_paper.position();
    const int bjs = echelonSlots(paper, int(classes.size()));
    const QStringList layouts = echelonLayouts(paper, int(classes.size()));

    // cj is ranked and named in a copy and tdd built aside from it; both take their places only
    // when the whole job is done, so 取消 at any step leaves every table as it was.
    auto work = m_prompter.beginWork(QStringLiteral("正在排列各班级梯队…"));
    // The progress window goes before a message is shown.
    const auto fail = [&](const QString &why) {
        // Resetting work closes the window. why is already a complete text, as the table it came
        // from may go when the caller returns.
        work.reset();
        return refuse(why, ui::kStop, QStringLiteral("错误"));
    };
    StagedTable ranked(cjPath, QStringLiteral("cj-ranks"));
    // An empty error means the person stopped the job, which needs no message.
    if (!rankCopy(m_programDir, ranked.path(), &error, work.get()))
        return error.isEmpty() ? false : fail(error);
    auto cj = dbf::Table::open(ranked.path(), &error);
    if (!cj)
        return fail(error);

    // The pupils of every class and band, lowest class position (highest bjmc) first.
    struct Pupil {
        int recno;
        int classRank;
    };
    // Indexed by band, then by the class's position in classes. bandOf() gives 0 to n + 1, which
    // are exactly the bands = n + 2 entries.
    QList<QList<QList<Pupil>>> cells(bands, QList<QList<Pupil>>(classes.size()));
    std::map<QByteArray, int> slotOf;
    for (int k = 0; k < classes.size(); ++k)
        slotOf.emplace(classes[k], k);
    const QList<QByteArray> codes = classCodes(*cj);
    for (int r = 1; r <= cj->recordCount(); ++r) {
        const int band = m_limits.bandOf(cj->numberOr0(r, "zcj"));
        const int rank = int(cj->numberOr0(r, "bjmc").rescaled(0).raw);
        // at() relies on the copy having the same class codes as cj had when classes was read
        // above.
        cells[band][slotOf.at(codes[r - 1])].append({r, rank});
    }
    const int xmIndex = cj->fieldIndex("xm");
    const int nameWidth = xmIndex >= 0 ? cj->fields()[xmIndex].width : 8;

    QList<dbf::Field> fields{dbf::Field::numeric("dd", 2), dbf::Field::character("fsd", 8)};
    for (int k = 1; k <= classes.size(); ++k)
        fields.append(dbf::Field::memo("nr" + slotName(k).toLatin1()));
    // Slots without a class get a blank text field beside their memo. With 7 classes and 9 slots
    // the fields are nr01 to nr07, then fsd08, nr08, fsd09 and nr09.
    for (int k = int(classes.size()) + 1; k <= bjs; ++k) {
        fields.append(dbf::Field::character("fsd" + slotName(k).toLatin1(), 10));
        fields.append(dbf::Field::memo("nr" + slotName(k).toLatin1()));
    }
    StagedTable stagedTdd(tddPath(), QStringLiteral("tdd"));
    {
        auto tdd = dbf::Table::create(stagedTdd.path(), fields, &error);
        if (!tdd)
            return fail(error);
        for (int row = 1; row <= bands; ++row) {
            if (!work->step(row - 1, bands))
                return false;
            QList<QList<Pupil>> &line = cells[row - 1];
            qsizetype most = 0;
            for (QList<Pupil> &pupils : line) {
                // The stable sort keeps pupils of equal rank in record order. most becomes the
                // largest number of pupils any class has in this band.
                std::stable_sort(pupils.begin(), pupils.end(),
                                 [](const Pupil &a, const Pupil &b) { return a.classRank > b.classRank; });
                most = std::max(most, pupils.size());
            }
            const int r = tdd->append();
            bool ok = r > 0 && tdd->setNumber(r, "dd", textcodec::Fixed::fromInt(row)) &&
                      tdd->setText(r, "fsd", m_limits.echelonLabel(row));
            for (int k = 0; ok && k < classes.size(); ++k) {
                QByteArray memo;
                for (const Pupil &p : std::as_const(line[k]))
                    memo += echelonLine(p.classRank, cj->numberOr0(p.recno, "zcj"),
                                        xmIndex >= 0 ? textcodec::trimmedRight(cj->text(p.recno, xmIndex)) : QByteArray(),
                                        nameWidth, int(cj->numberOr0(p.recno, "njmc").rescaled(0).raw));
                // Each pupil's line ends in one carriage return, so adding the missing ones gives
                // the memos of a row the same number of lines. If one class has 5 pupils and
                // another 3, the second gets 2 empty lines and the classes stay level side by
                // side.
                memo += QByteArray(most - line[k].size(), '\r');
                ok = tdd->setMemo(r, "nr" + slotName(k + 1).toLatin1(), memo);
            }
            if (!ok)
                return fail(tdd->errorString());
        }
        if (!work->step(bands, bands))
            return false;
    }
    // The ranked copy is closed before it is moved into cj's place. tdd was closed by the end of
    // its block.
    cj.reset();
    // The last moment to stop has passed: cj first (it must survive a power cut), then tdd.
    if (!ranked.place(true, &error) || !stagedTdd.place(false, &error))
        return fail(error);
    work.reset();
    // Opened anew from its final place, because the table built aside is closed. Unlike tjk, tdd
    // is kept after the print.
    auto tdd = dbf::Table::open(tddPath(), &error);
    if (!tdd)
        return refuse(error, ui::kStop, QStringLiteral("错误"));

    report::Values values;
    values.insert(QStringLiteral("dbt"), QStringLiteral("各班级梯队表"));
    QVariantList bjz;
    // One title per slot, not per class: slots beyond the last class get an empty text, so the
    // list has bjs entries as the layouts have columns.
    for (int k = 0; k < bjs; ++k)
        bjz << (k < classes.size() ? textcodec::fromGbk(classes[k]) : QString());
    values.insert(QStringLiteral("bjz"), bjz);
    // The layouts of one copy are sent together before the next copy begins, so copies come out in
    // page order. The first failure ends the job, but cj and tdd have been replaced by then and
    // stay so.
    for (int copy = 0; copy < m_copies; ++copy) {
        for (const QString &layout : layouts) {
            const report::Result done = preview(layout, report::DbfRows(*tdd), values);
            if (!done)
                return refuse(done.error, ui::kStop, QStringLiteral("错误"));
        }
    }
    return true;
}

} // namespace reports
