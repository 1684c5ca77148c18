// The Class Sheet dialog's rules.
#include "reports/classsheets/classsheet.h"

#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/namelibrary.h"
#include "data/tables.h"
#include "report/dbfrows.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace reports {

using textcodec::Fixed;

namespace {

// Makes one class sheet per class from the prepared score table: a summary, a grid of question
// statistics and a sorted pupil list, passed together to the report runner. byClass drives the
// work: for each class code it gathers the records, totals them with classSummary, tallies the
// cards in a SheetCounter, renders the grid, and has classTable write the pupils to a work table.
// The answer key is read once, at the first class, and reused. The work table is rewritten for
// each class, and the run stops at the first failure, leaving the sheets already put out as they
// are.
const QString kClassTable = QStringLiteral("zcjdd.dbf");
const QString kInfoTitle = QStringLiteral("提示信息");

// The order is that of SheetQuestion::single and of the grid's A to D columns.
const char *const kSingles[] = {"A", "B", "C", "D"};

// Pads only: text longer than the width is kept whole and pushes the rest of the line to the
// right.
QString rightAligned(const QString &text, int width)
{
    return text.rightJustified(width, QLatin1Char(' '));
}

QString countText(int count, bool showZero)
{
    return count == 0 && !showZero ? QString() : QString::number(count);
}

// Which paper a card's label names: 'A', 'B', or 0 for anything else.
char paperOf(QByteArrayView cjDa)
{
    // The labels are compared as GBK bytes, as the card field holds them, and converted only once.
    static const QByteArray a = textcodec::toGbk(QStringLiteral("A卷"));
    static const QByteArray b = textcodec::toGbk(QStringLiteral("B卷"));
    if (cjDa.startsWith(a))
        return 'A';
    if (cjDa.startsWith(b))
        return 'B';
    return 0;
}

// Compares the names without regard to case, one by one; the fallback is used only when no name
// matches.
int valueInt(const report::Values &values, const QString &name, int fallback)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toInt();
    }
    return fallback;
}

QString twoDecimals(const Fixed &f)
{
    return QString::fromLatin1(f.rescaled(2).toText());
}

} // namespace

// Key codes and card codes both pass through here, so that the resulting letter sets can be
// compared byte for byte.
QByteArray classSheetLetters(char code, char sm)
{
    // H..O are option sets on every question here, unlike the card scoring's reading.
    if (code >= 'H' && code <= 'O')
        return examdata::optionLetters(code, 'M');
    return examdata::optionLetters(code, sm);
}

// Right-aligned in three places: 7 of 12 cards give 700 / 12 = 58.3, so " 58". The product is
// 64-bit to keep the multiplication from overflowing, and no cards give an empty text instead of a
// division by zero.
QString wholePercent(int count, int cards)
{
    if (cards <= 0)
        return {};
    return rightAligned(QString::number(textcodec::roundHalfUp(int64_t(count) * 100, cards)), 3);
}

// One question's cell. Its width must match the header and the blank cell in statisticsGrid:
// counting a bar as two columns, the narrow cell has 4+4+4+5 and four times 3, which is 29, plus
// seven bars, 43 in all; the wide one has 47.
QString sheetCell(const SheetQuestion &q, bool wide)
{
    const QString bar = QStringLiteral("│");
    QString key = QString::fromLatin1(q.key);
    if (key.size() > 4)
        key = QStringLiteral("A-E"); // only ABCDE has five letters
    // Without a key the correct count and the percentage stay blank, while the counts of single
    // letters still show. A correct count of zero is blank for one paper but printed as 0 for
    // merged papers.
    const bool keyed = !q.key.isEmpty();
    QString cell = rightAligned(QString::number(q.th), 4) + bar + rightAligned(key, 4) + bar +
                   rightAligned(keyed ? countText(q.correct, q.merged) : QString(), 4) + bar +
                   rightAligned(keyed ? wholePercent(q.correct, q.cards) : QString(), 5);
    for (int i = 0; i < 4; ++i)
        cell += bar + rightAligned(countText(q.single[i], false), wide ? 4 : 3);
    return cell;
}

// Questions run down the columns, not across. Ten questions at three per line make n = 4 lines:
// the first shows indexes 0, 4 and 8, the third 2, 6 and a blank cell. An empty list leaves just
// the header line.
QString statisticsGrid(const QList<SheetQuestion> &questions, bool wide)
{
    const int perLine = wide ? 2 : 3;
    const QString cellHeader = wide ? QStringLiteral("题号│答案│人数│正答%│A   │B   │C   │D   ")
                                    : QStringLiteral("题号│答案│人数│正答%│A  │B  │C  │D  ");
    const QString gap = QStringLiteral("┃   ┃");
    // Stands in for a missing question at the end, so that the frame's right edge stays aligned.
    const QString blank(wide ? 47 : 43, QLatin1Char(' '));
    QString out = QStringLiteral("│");
    for (int c = 0; c < perLine; ++c)
        out += cellHeader + (c + 1 < perLine ? gap : QStringLiteral("┃"));
    out += QLatin1Char('\r');
    const int n = int((questions.size() + perLine - 1) / perLine);
    for (int i = 0; i < n; ++i) {
        out += QStringLiteral("│");
        for (int c = 0; c < perLine; ++c) {
            const int at = c * n + i;
            out += at < questions.size() ? sheetCell(questions[at], wide) : blank;
            out += c + 1 < perLine ? gap : QStringLiteral("┃");
        }
        out += QLatin1Char('\r');
    }
    return out;
}

// Keeps the record order of da, which matters: SheetCounter takes the first kgts rows as paper A
// and the next kgts as paper B.
SheetKey readSheetKey(const dbf::Table &da)
{
    SheetKey key;
    for (int r = 1; r <= da.recordCount(); ++r) {
        SheetKey::Row row;
        row.th = int(da.numberOr0(r, "th").rescaled(0).raw);
        const QByteArray code = textcodec::trimmed(da.text(r, "da"));
        // A blank code becomes '.' and, below, a blank sm becomes 'S', so the first byte is not
        // read from an empty text.
        row.code = code.isEmpty() ? '.' : code[0];
        const QByteArray sm = textcodec::trimmed(da.text(r, "sm"));
        row.sm = sm.isEmpty() ? 'S' : sm[0];
        key.rows.append(row);
    }
    return key;
}

// One tally per key row, so the same row index serves both m_key and m_counts.
SheetCounter::SheetCounter(const SheetKey &key) : m_key(key), m_counts(key.rows.size()) {}

// Counts one card. With kgts = 20, question 3 of a paper B card goes to row 20 + 3 - 1 = 22. A
// card whose label names neither paper is left out altogether, but a labelled card adds to its
// paper's total even if its answers are blank, so blanks lower the percentages.
void SheetCounter::add(QByteArrayView cjDa)
{
    const char paper = paperOf(cjDa);
    if (!paper)
        return;
    const int kgts = m_key.kgts();
    const int base = paper == 'A' ? 0 : kgts;
    (paper == 'A' ? m_rsa : m_rsb) += 1;
    for (int q = 1; q <= kgts; ++q) {
        const int row = base + q - 1;
        const QByteArray letters = classSheetLetters(examdata::cjAnswerCode(cjDa, q), m_key.rows[row].sm);
        // The whole letter set is the tally's key: an answer "AC" is counted apart from "A" and
        // from "C".
        if (!letters.isEmpty())
            ++m_counts[row].byLetters[letters];
    }
}

// Correct means exactly the key's letter set: with key "AC" a card marked "A" does not count. In
// the same way the single counts hold only cards with that one letter, so they need not add up to
// cards.
SheetQuestion SheetCounter::question(int row, int cards) const
{
    const SheetKey::Row &k = m_key.rows[row];
    SheetQuestion q;
    q.th = k.th;
    q.key = classSheetLetters(k.code, k.sm);
    q.cards = cards;
    q.correct = q.key.isEmpty() ? 0 : m_counts[row].byLetters.value(q.key);
    for (int i = 0; i < 4; ++i)
        q.single[i] = m_counts[row].byLetters.value(kSingles[i]);
    return q;
}

// Merges only when cards of both papers were counted; otherwise the result is paper A's questions
// followed by paper B's, leaving out a paper without cards. Merging pairs the questions by
// position and gives kgts entries carrying paper A's question numbers.
QList<SheetQuestion> SheetCounter::questions(bool merge) const
{
    const int kgts = m_key.kgts();
    QList<SheetQuestion> out;
    if (merge && m_rsa > 0 && m_rsb > 0) {
        for (int q = 0; q < kgts; ++q) {
            SheetQuestion a = question(q, m_rsa);
            const SheetQuestion b = question(kgts + q, m_rsb);
            // Where paper B has no key for the question, paper A's figures stand alone, with paper
            // A's cards as the base.
            if (!b.key.isEmpty()) {
                // Both papers counted in the group of paper B's key, as the correct rates merge.
                const int row = kgts + q;
                // If paper B's key is "C", chosen on 10 of 20 A cards and 12 of 20 B cards, the
                // result is 22 of 40, or 55 percent.
                a.correct = m_counts[q].byLetters.value(b.key) + m_counts[row].byLetters.value(b.key);
                a.cards = m_rsa + m_rsb;
                a.merged = true;
                if (a.key.isEmpty())
                    a.key = b.key;
                for (int i = 0; i < 4; ++i)
                    a.single[i] += b.single[i];
            }
            out.append(a);
        }
        return out;
    }
    if (m_rsa > 0) {
        for (int q = 0; q < kgts; ++q)
            out.append(question(q, m_rsa));
    }
    if (m_rsb > 0) {
        for (int q = 0; q < kgts; ++q)
            out.append(question(kgts + q, m_rsb));
    }
    return out;
}

// The summary text: objective scores on the first line, total scores and rates on the second.
// Carriage returns separate the lines, as in the grid, and two of them close the text.
QString ClassSummary::ks1() const
{
    const QString four(4, QLatin1Char(' '));
    return QStringLiteral("参考人数:%1人").arg(rs) + four + QStringLiteral("客观平均分：") +
           twoDecimals(kgfAverage) + four + QStringLiteral("客观最高分：") + twoDecimals(kgfMax) + four +
           QStringLiteral("客观最低分：") + twoDecimals(kgfMin) + QLatin1Char('\r') +
           QStringLiteral("总分平均分：") + twoDecimals(zcjAverage) + four + QStringLiteral("最高分：") +
           twoDecimals(zcjMax) + four + QStringLiteral("最低分：") + twoDecimals(zcjMin) + four +
           QStringLiteral("及格率：") + percentText(passRate) + QStringLiteral("  ") +
           QStringLiteral("优秀率：") + percentText(excellentRate) + QStringLiteral("\r\r");
}

// Totals one class in a single pass, with fixed-point sums to avoid binary rounding. yxf is the
// line for excellent and jgf the one for a pass; a score equal to a line reaches it.
ClassSummary classSummary(const dbf::Table &table, const QList<int> &recnos, const Fixed &yxf,
                          const Fixed &jgf)
{
    ClassSummary s;
    Fixed kgfSum = Fixed::fromInt(0, 1), zcjSum = Fixed::fromInt(0, 1);
    s.kgfMax = s.kgfMin = s.zcjMax = s.zcjMin = Fixed::fromInt(0, 1);
    int excellent = 0, passed = 0;
    for (int r : recnos) {
        const Fixed kgf = table.numberOr0(r, "kgf");
        const Fixed zcj = table.numberOr0(r, "zcj");
        // The first record sets all extremes; starting from the initial 0.0 instead would hold the
        // minimum at zero for a class whose scores are all positive.
        const bool first = s.rs == 0;
        s.kgfMax = first || kgf > s.kgfMax ? kgf : s.kgfMax;
        s.kgfMin = first || kgf < s.kgfMin ? kgf : s.kgfMin;
        s.zcjMax = first || zcj > s.zcjMax ? zcj : s.zcjMax;
        s.zcjMin = first || zcj < s.zcjMin ? zcj : s.zcjMin;
        kgfSum += kgf;
        zcjSum += zcj;
        // Each comparison adds 0 or 1. The two counts are independent, so a pupil who reaches both
        // lines is counted in both.
        excellent += zcj >= yxf;
        passed += zcj >= jgf;
        ++s.rs;
    }
    s.kgfAverage = fixedAverage(kgfSum, s.rs);
    s.zcjAverage = fixedAverage(zcjSum, s.rs);
    // Multiplied by 100 before dividing, so that the average over the pupils is already a
    // percentage.
    s.excellentRate = fixedAverage(Fixed::fromInt(int64_t(excellent) * 100, 0), s.rs);
    s.passRate = fixedAverage(Fixed::fromInt(int64_t(passed) * 100, 0), s.rs);
    return s;
}

// m_paper reads the folder from m_prepared, since the parameter has been moved from by then;
// m_prepared must therefore stay declared before m_paper.
ClassSheetPrint::ClassSheetPrint(Prepared prepared, ui::Prompter &prompter, RunReport run)
    : m_prepared(std::move(prepared)), m_prompter(prompter),
      m_run(std::move(run)), m_paper(m_prepared.programDir)
{
}

QString ClassSheetPrint::layoutName() const
{
    return m_paper.layoutName(QStringLiteral("ddd"));
}

QString ClassSheetPrint::classTablePath() const
{
    return QDir(m_prepared.programDir).filePath(kClassTable);
}

bool ClassSheetPrint::previewByClass()
{
    return byClass(report::Target::Preview);
}

bool ClassSheetPrint::printByClass()
{
    return byClass(report::Target::Print);
}

// Leaving without output still stores the paper choice.
void ClassSheetPrint::cancel()
{
    m_paper.store(m_prompter);
}

// Both ends are inclusive: from "5" with an empty end box keeps question 5 and everything after
// it.
bool ClassSheetPrint::inRange(int th) const
{
    if (!someQuestions)
        return true;
    // An empty box leaves that end of the range open.
    const QString from = fromQuestion.trimmed(), to = toQuestion.trimmed();
    return (from.isEmpty() || th >= from.toInt()) && (to.isEmpty() || th <= to.toInt());
}

// Shared by preview and print, which differ only in the target passed to the runner. Returns false
// after the first refusal or failure without going on to the later classes; a table without any
// class returns true with nothing put out.
bool ClassSheetPrint::byClass(report::Target output)
{
    if (!m_paper.check(m_prompter))
        return false;
    QString error;
    auto zcjtmp = dbf::Table::open(m_prepared.table, &error);
    if (!zcjtmp) {
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
        return false;
    }
    const ScoreLines lines = ScoreLines::fromValues(m_prepared.values);
    const bool merge = valueInt(m_prepared.values, "qb", 0) == 1;
    const QString layout = layoutName();
    std::optional<SheetKey> key;
    for (const QByteArray &code : zcjtmp->distinct("bjdm")) {
        const QList<int> recnos = recordsOfClass(*zcjtmp, "bjdm", code);
        if (recnos.isEmpty()) {
            m_prompter.message(QStringLiteral("没有数据"), ui::kInformation, QStringLiteral("提示"));
            return false;
        }
        const ClassSummary summary = classSummary(*zcjtmp, recnos, lines.excellent, lines.pass);
        // A fresh copy for each class, so that no figure of the previous class carries over.
        report::Values values = m_prepared.values;
        values.insert(QStringLiteral("xxbj"), title + textcodec::fromGbk(code) + QStringLiteral("班成绩单") +
                                                  QStringLiteral("    ") +
                                                  today.toString(QStringLiteral("yy.MM.dd")));
        values.insert(QStringLiteral("ks1"), summary.ks1());
        values.insert(QStringLiteral("zgf"), twoDecimals(summary.kgfMax));
        values.insert(QStringLiteral("zdf"), twoDecimals(summary.kgfMin));
        values.insert(QStringLiteral("pjf"), twoDecimals(summary.kgfAverage));
        values.insert(QStringLiteral("yxl"), percentText(summary.excellentRate));
        values.insert(QStringLiteral("jgl"), percentText(summary.passRate));

        if (!key) {
            const QString daPath = examdata::dataPath(m_prepared.programDir, QStringLiteral("da.dbf"));
            // A missing key table asks for the answers to be entered; one that exists but cannot
            // be opened shows the table's own error.
            if (!QFileInfo::exists(daPath)) {
                m_prompter.message(QStringLiteral("请您先输入标准答案。"), ui::kExclamation, kInfoTitle);
                return false;
            }
            auto da = dbf::Table::open(daPath, &error);
            if (!da) {
                m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
                return false;
            }
            key = readSheetKey(*da);
        }
        // A new counter per class, as its tallies only grow.
        SheetCounter counter(*key);
        const int daField = zcjtmp->fieldIndex("da");
        for (int r : recnos)
            counter.add(zcjtmp->textView(r, daField));
        // Reached when no card of the class carries a paper A or B label; this ends the whole run,
        // not just this class.
        if (counter.cardsA() + counter.cardsB() == 0) {
            m_prompter.message(QStringLiteral("没有该班的数据"), ui::kInformation, kInfoTitle);
            return false;
        }
        QList<SheetQuestion> questions = counter.questions(merge);
        // The range is applied after counting, so it only narrows what is listed; the summary and
        // the card totals still cover the whole class.
        questions.removeIf([&](const SheetQuestion &q) { return !inRange(q.th); });
        values.insert(QStringLiteral("kkk"), statisticsGrid(questions, false));
        values.insert(QStringLiteral("kkk1"), statisticsGrid(questions, true));

        auto pupils = classTable(*zcjtmp, recnos, code);
        if (!pupils)
            return false;
        // pupils is closed at the end of each turn, before classTable writes the same file for the
        // next class.
        const report::DbfRows rows(*pupils);
        if (!reportSucceeded(m_run(layout, rows, values, output, copies), m_prompter))
            return false;
    }
    return true;
}

// Builds the pupil list in two steps: the class's records go to a stage table, absent pupils are
// added there if asked for, and the sorted result is copied to zcjdd.dbf and reopened. A null
// return means that the message has already been shown, so the caller just stops.
std::unique_ptr<dbf::Table> ClassSheetPrint::classTable(dbf::Table &zcjtmp, const QList<int> &recnos,
                                                        const QByteArray &code)
{
    QString error;
    const QString path = classTablePath();
    const QString stage = QDir(m_prepared.programDir).filePath(QStringLiteral("zcjdd0.dbf"));
    std::unique_ptr<dbf::Table> t;
    if (zcjtmp.copyTo(stage, recnos))
        t = dbf::Table::open(stage, &error);
    else
        error = zcjtmp.errorString();
    if (!t) {
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
        return nullptr;
    }
    // With pp = 1, pupils whom the name library lists for the class but who have no record are
    // added, so that they appear on the sheet as well.
    if (valueInt(m_prepared.values, "pp", 0) == 1) {
        const std::optional<examdata::NameLibrary> xmk = examdata::NameLibrary::load(m_prepared.programDir, &error);
        if (!xmk) {
            m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
            return nullptr;
        }
        QSet<QByteArray> present;
        for (int r = 1; r <= t->recordCount(); ++r)
            present.insert(textcodec::trimmed(t->text(r, "kh")));
        for (const examdata::NameLibrary::Entry *e : xmk->candidatesOf(code)) {
            const QByteArray kh = e->kh.toByteArray();
            if (present.contains(kh))
                continue;
            // Noted at once, so a number listed twice in the library gets only one row.
            present.insert(kh);
            // Only number, class and name are filled in; scores and ranks stay blank, which puts
            // these pupils first when sorting by rank.
            dbf::Record rec = t->blankRecord();
            if (!rec.setText("kh", e->kh) || !rec.setText("bjdm", e->bjdm) || !rec.setText("xm", e->xm) ||
                !t->appendRecord(rec)) {
                // The steps above stop at the first failure: if the record reports no error, it
                // was the append that failed, and the table has the text.
                m_prompter.message(rec.errorString().isEmpty() ? t->errorString() : rec.errorString(),
                                   ui::kStop, QStringLiteral("错误"));
                return nullptr;
            }
        }
    }
    // Exam numbers sort by value (left-filled with "0"), ranks numerically with the absent
    // pupils' blank ranks first.
    const int pxfs = valueInt(m_prepared.values, "pxfs", 1);
    QList<int> order;
    if (pxfs == 2 || pxfs == 3) {
        order = t->sortedBy({{pxfs == 2 ? "bjmc" : "njmc", false}});
    } else {
        const int kh = t->fieldIndex("kh");
        // Padding to 20 places makes "9" come before "10", which a plain byte comparison would
        // reverse.
        order = t->sortedBy([&](int a, int b) {
            return textcodec::trimmed(t->text(a, kh)).rightJustified(20, '0') <
                   textcodec::trimmed(t->text(b, kh)).rightJustified(20, '0');
        });
    }
    // Copying in the sorted order makes it the physical record order of the new table.
    if (!t->copyTo(path, order)) {
        m_prompter.message(t->errorString(), ui::kStop, QStringLiteral("错误"));
        return nullptr;
    }
    // The stage table is closed here, as the next class writes to the same file name.
    t.reset();
    auto out = dbf::Table::open(path, &error);
    if (!out)
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
    return out;
}

} // namespace reports
