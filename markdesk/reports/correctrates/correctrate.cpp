// Correct-answer rates: counting cards into answer groups, the rates, the statistics tables and
// their export.
#include "reports/correctrates/correctrate.h"

#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/tables.h"
#include "sheet/sheet.h"
#include "textcodec/textcodec.h"

#include <QHash>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace reports {

namespace {

using Groups = std::array<signed char, 256>;

// Group index of every code for one question kind.
Groups groupTable(char sm)
{
    // A slot holds -1 until its code is found to have letters, so the counting loop can test the
    // sign alone and needs no lookup per answer.
    Groups t;
    t.fill(-1);
    QHash<QByteArray, int> index;
    for (int g = 0; g < kAnswerGroups; ++g)
        index.insert(answerGroups()[g], g);
    // Code 0 is skipped and keeps -1. Letters that name no group also give -1, through the default
    // value of the lookup.
    for (int c = 1; c < 256; ++c) {
        const QByteArray letters = examdata::optionLetters(char(c), sm);
        if (!letters.isEmpty())
            t[c] = static_cast<signed char>(index.value(letters, -1));
    }
    return t;
}

const Groups &groupsFor(char sm)
{
    // Each table is built once, on first use, and lives until the program ends. RateCounter stores
    // raw pointers into these tables, so they must stay static. A kind other than 'M' reads the
    // single-choice table.
    static const Groups single = groupTable('S');
    static const Groups multiple = groupTable('M');
    return sm == 'M' ? multiple : single;
}

// Paper label of a cj answer string: 1 paper A, 2 paper B, 0 neither.
int paperOf(QByteArrayView cjDa)
{
    // The label is one letter followed by the two GBK bytes of this character, so three bytes are
    // compared. The length test comes first because sliced() needs those bytes to exist.
    static const QByteArray juan = textcodec::toGbk(QStringLiteral("卷"));
    if (cjDa.size() < 3 || cjDa.sliced(1, 2) != juan)
        return 0;
    return cjDa[0] == 'A' ? 1 : cjDa[0] == 'B' ? 2 : 0;
}

int groupIndex(const QByteArray &letters)
{
    // Gives -1 when the letters name no group.
    return int(answerGroups().indexOf(letters));
}

bool hasLetters(const QByteArray &da)
{
    // An empty text stands for a code without letters and "." for no key; neither can be matched
    // with a group.
    return !da.isEmpty() && da != ".";
}

// Rates of one paper's rows over its cards (steps of paper A and of paper B alike).
void rateRows(QList<RateRow> &rows, int cards)
{
    // Without cards the rate texts stay empty, so hasRate() is false for these rows.
    if (cards <= 0)
        return;
    // One text per count, shared by every row that has it: the by-class statistics hold
    // hundreds of thousands of rates but only as many distinct texts as a class has cards.
    std::vector<QByteArray> texts(size_t(cards) + 1);
    // The cache has a slot for each count from 0 to cards. A count outside that range is formatted
    // directly, so the index stays within the vector.
    const auto text = [&](int count) {
        if (count < 0 || count > cards)
            return correctRateText(count, cards);
        QByteArray &t = texts[size_t(count)];
        // A null text marks a slot not filled yet. With cards above 0 the formatted text has five
        // characters, so a filled slot is not null.
        if (t.isNull())
            t = correctRateText(count, cards);
        return t;
    };
    for (RateRow &row : rows) {
        // A question without a key keeps its counts but gets neither a correct rate nor group
        // shares here.
        if (row.da == ".")
            continue;
        // A key code without letters leaves the correct rate empty, while the group shares below
        // are still worked out.
        if (!row.da.isEmpty()) {
            const int g = groupIndex(row.da);
            row.zdl = text(g >= 0 ? row.counts[g] : 0);
        }
        for (int g = 0; g < kAnswerGroups; ++g) {
            if (row.counts[g] > 0)
                row.rates[g] = text(row.counts[g]);
        }
    }
}

} // namespace

const QList<QByteArray> &answerGroups()
{
    // The position of a name in this list is the group number used by the counts, the rates and
    // the table fields, so the order must stay the same everywhere.
    static const QList<QByteArray> groups = [] {
        QList<QByteArray> g;
        for (const QByteArray &name : examdata::dafOptionFieldNames())
            g.append(name.toUpper());
        return g;
    }();
    return groups;
}

int answerGroupOf(char code, char sm)
{
    // The cast matters where char is signed: a code above 127 would otherwise become a negative
    // index.
    return groupsFor(sm)[static_cast<unsigned char>(code)];
}

QByteArray keyLetters(char code, char sm)
{
    if (code == examdata::kNoMark)
        return ".";
    return examdata::optionLetters(code, sm);
}

QByteArray correctRateText(int count, int cards)
{
    if (cards <= 0)
        return {};
    // Tenths of a per cent, halves upward, in integers so that 2/3 is 66.7 on every machine.
    qint64 tenths = (qint64(count) * 2000 + cards) / (qint64(cards) * 2);
    // The digits are filled in from the right. 2 of 3 cards give 4003 / 6 = 667 tenths: the 7 goes
    // behind the point, then 6 and 6 in front of it, and the first blank stays, which makes "
    // 66.7".
    char text[5] = {' ', ' ', ' ', '.', '0'};
    text[4] = char('0' + tenths % 10);
    tenths /= 10;
    int at = 2;
    // The body runs at least once, so that 0 tenths become "  0.0" with a digit before the point.
    // The test on the position keeps the writes inside the buffer.
    do {
        text[at--] = char('0' + tenths % 10);
        tenths /= 10;
    } while (tenths > 0 && at >= 0);
    // The buffer has no terminating zero, so the length must be given.
    return QByteArray(text, 5);
}

QList<KeyQuestion> readKey(const dbf::Table &da)
{
    QList<KeyQuestion> key;
    // Records count from 1, the first half being paper A and the second paper B. With an odd
    // number of records the last one is not read.
    const int kgts = da.recordCount() / 2;
    const int th = da.fieldIndex("th"), code = da.fieldIndex("da"), sm = da.fieldIndex("sm");
    for (int r = 1; r <= 2 * kgts; ++r) {
        KeyQuestion q;
        const auto n = da.number(r, th);
        // A missing question number is taken from the position within the paper: with 50
        // questions, record 51 gives 50 % 50 + 1 = 1, the first question of paper B.
        q.th = n ? int(n->rescaled(0).raw) : (r - 1) % kgts + 1;
        const QByteArray c = da.text(r, code);
        q.code = c.isEmpty() ? ' ' : c[0];
        const QByteArray s = da.text(r, sm).trimmed().toUpper();
        q.sm = s.isEmpty() ? ' ' : s[0];
        key.append(q);
    }
    return key;
}

QStringList AnswerKind::families() const
{
    QStringList f;
    switch (bbbz) {
    case '1':
        f << QStringLiteral("zdlbbdx");
        break;
    case '3':
        f << QStringLiteral("zdlbb71");
        break;
    case '4':
        f << QStringLiteral("zdltjbb1");
        break;
    default:
        f << QStringLiteral("zdlbbdx2");
        break;
    }
    // The second layout is an addition to the first and comes after it, for the two kinds that
    // have multiple-choice keys.
    if ((bbbz == '1' || bbbz == '4') && eCombination)
        f << QStringLiteral("zdlbbdx1");
    return f;
}

AnswerKind answerKind(const QList<KeyQuestion> &key)
{
    bool multiple = false, singleExtra = false, anyExtra = false, withE = false;
    for (const KeyQuestion &q : key) {
        const bool extra = q.code >= 'F' && q.code <= 'O';
        // A multiple-choice question with a blank or absent key does not make the whole key a
        // multiple-choice one.
        if (q.sm == 'M' && q.code != ' ' && q.code != examdata::kNoMark)
            multiple = true;
        if (extra) {
            anyExtra = true;
            if (q.sm != 'M')
                singleExtra = true;
        }
        // Q .. Z, [, \, ], ^ and _: the sets that include E.
        if (q.code >= 'Q' && q.code <= '_')
            withE = true;
    }
    AnswerKind kind;
    // Single keys 'A' and 'H' alone give '3'; one multiple-choice key beside them turns that into
    // '4'. In the else branch an extra code can only come from a question that is not 'M', since
    // an 'M' one would have set multiple.
    if (multiple)
        kind.bbbz = singleExtra ? '4' : '1';
    else
        kind.bbbz = anyExtra ? '3' : '2';
    kind.eCombination = multiple && withE;
    return kind;
}

bool RateStatistics::twoPasses() const
{
    // After a merge finish() leaves paper A's rows alone, so this gives false then.
    bool a = false, b = false;
    for (const RateRow &r : rows)
        (r.paperA ? a : b) = true;
    return a && b;
}

// The key is neither copied nor owned: it must outlive the counter and keep its size and order,
// because finish() reads it again.
RateCounter::RateCounter(const QList<KeyQuestion> *key) : m_key(key), m_kgts(int(key->size() / 2))
{
    // The new counters start at zero. Row q is question q of paper A and row m_kgts + q the same
    // question of paper B.
    m_counts.resize(size_t(2 * m_kgts));
    for (int row = 0; row < 2 * m_kgts; ++row)
        m_rowGroups.push_back(groupsFor((*m_key)[row].sm).data());
}

void RateCounter::add(QByteArrayView cjDa)
{
    // The label is checked before anything is counted, so a card without one changes no divisor.
    const int paper = paperOf(cjDa);
    if (paper == 0)
        return;
    (paper == 1 ? m_rsa : m_rsb) += 1;
    const int base = paper == 1 ? 0 : m_kgts;
    // The codes start at byte 4. A short card counts only the answers it has but still belongs to
    // the divisor: 44 bytes with 50 questions fill 40 rows, and the last ten get nothing from it.
    // A string of three bytes gives -1 and the loop does not run.
    const int codes = std::min<int>(m_kgts, int(cjDa.size()) - 4);
    const char *p = cjDa.data() + 4;
    const signed char *const *groups = m_rowGroups.data() + base;
    std::array<int, kAnswerGroups> *counts = m_counts.data() + base;
    for (int q = 0; q < codes; ++q) {
        // A card raises at most one group per question, which keeps every count within the number
        // of cards of its paper.
        const int g = groups[q][static_cast<unsigned char>(p[q])];
        if (g >= 0)
            ++counts[q][g];
    }
}

// Works on copies of the counts, so cards can still be added afterwards and finish() called again.
RateStatistics RateCounter::finish(bool qd, const QByteArray &bjdm) const
{
    RateStatistics s;
    s.rsa = m_rsa;
    s.rsb = m_rsb;
    QList<RateRow> a, b;
    for (int r = 0; r < 2 * m_kgts; ++r) {
        const KeyQuestion &q = (*m_key)[r];
        RateRow row;
        row.bjdm = bjdm;
        row.paperA = r < m_kgts;
        row.th = q.th;
        row.da = keyLetters(q.code, q.sm);
        row.counts = m_counts[size_t(r)];
        (row.paperA ? a : b).append(row);
    }
    // Each paper is first rated over its own cards; a merge then overwrites the texts in paper A's
    // rows.
    rateRows(a, m_rsa);
    rateRows(b, m_rsb);

    // Both papers need cards for a merge. The rows are paired by position, not by question number.
    if (m_rsa > 0 && m_rsb > 0 && qd) {
        const int cards = m_rsa + m_rsb;
        for (int q = 0; q < m_kgts; ++q) {
            RateRow &ra = a[q];
            const RateRow &rb = b[q];
            if (!hasLetters(rb.da))
                continue;
            // Each paper's correct cards under its own key: the two keys are meant to agree.
            const int gb = groupIndex(rb.da);
            // Where paper A has no key letters, paper B's key is used for its cards too.
            const int ga = hasLetters(ra.da) ? groupIndex(ra.da) : gb;
            // With 30 of 40 correct on paper A and 20 of 40 on paper B, this is 50 of 80, " 62.5".
            // It must come before the loop below, which replaces paper A's counts with the sums.
            ra.zdl = correctRateText(ra.counts[ga] + rb.counts[gb], cards);
            for (int g = 0; g < kAnswerGroups; ++g) {
                const int sum = ra.counts[g] + rb.counts[g];
                if (sum > 0) {
                    ra.counts[g] = sum;
                    ra.rates[g] = correctRateText(sum, cards);
                }
            }
        }
        // Paper B's cards are now contained in paper A's rows; keeping its own rows would show
        // them twice.
        b.clear();
    }
    if (m_rsa == 0)
        a.clear();
    if (m_rsb == 0)
        b.clear();
    s.rows = std::move(a);
    s.rows.append(std::move(b));
    return s;
}

bool isSelectedCard(const dbf::RecordView &rec, int daField, int classField, QByteArrayView wanted,
                    bool nonEmptyOnly)
{
    if (nonEmptyOnly && rec.text(daField).trimmed().isEmpty())
        return false;
    // Only the stored code is trimmed here, so a wanted code with blanks around it would match no
    // card.
    return wanted.isEmpty() || rec.text(classField).trimmed() == wanted;
}

QList<int> selectCards(const dbf::Table &cj, const QByteArray &bjdm, bool nonEmptyOnly)
{
    const int daField = cj.fieldIndex("da"), classField = cj.fieldIndex("bjdm");
    // Trimmed once, ahead of the scan, as isSelectedCard() expects.
    const QByteArray wanted = bjdm.trimmed();
    // Views into the table's buffer: a copy of two fields for each of 20,000 cards costs more
    // than the counting.
    return cj.select(
        [&](int r) { return isSelectedCard(cj.record(r), daField, classField, wanted, nonEmptyOnly); });
}

QList<std::pair<QByteArray, QList<int>>> cardsByClass(const dbf::Table &cj, const QList<int> &recnos)
{
    const int classField = cj.fieldIndex("bjdm");
    QHash<QByteArray, QList<int>> byClass;
    for (int r : recnos) {
        // Cards with a blank class code form a class of their own under the empty code, which
        // sorts first.
        const QByteArrayView code = cj.textView(r, classField).trimmed();
        // Looked up without a copy; a class seen first is stored with its own bytes.
        auto it = byClass.find(QByteArray::fromRawData(code.data(), code.size()));
        if (it == byClass.end())
            it = byClass.insert(code.toByteArray(), {});
        it->append(r);
    }
    QList<std::pair<QByteArray, QList<int>>> out;
    for (auto it = byClass.begin(); it != byClass.end(); ++it)
        out.append({it.key(), it.value()});
    // The hash has no fixed order, so the classes are sorted by the bytes of their codes. Within a
    // class the records keep the order of recnos.
    std::sort(out.begin(), out.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    return out;
}

static QList<dbf::Field> groupFields()
{
    // Two fields per group, such as AB and DABL. Five characters are what correctRateText()
    // produces, and they hold counts up to 99999.
    QList<dbf::Field> f;
    for (const QByteArray &g : answerGroups()) {
        f.append(dbf::Field::character(g, 5));
        f.append(dbf::Field::character("D" + g + "L", 5));
    }
    return f;
}

QList<dbf::Field> zdltjFields()
{
    QList<dbf::Field> f = {dbf::Field::character("TH", 4), dbf::Field::character("DA", 5),
                           dbf::Field::memo("dcs"), dbf::Field::character("ZDL", 5)};
    return f + groupFields();
}

QList<dbf::Field> zdltj1Fields()
{
    QList<dbf::Field> f = {dbf::Field::character("bjdm", 30), dbf::Field::character("TH", 4),
                           dbf::Field::character("DA", 5), dbf::Field::character("ZDL", 5)};
    return f + groupFields();
}

bool appendRateRows(dbf::Table &table, const QList<RateRow> &rows, QString *error)
{
    // Stores the message if the caller wants one and returns false, so that a failure is one
    // return statement.
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Only bjdm may be missing, as it is in the ZDLTJ layout; the other fields are required below.
    const int bjdm = table.fieldIndex("bjdm"), th = table.fieldIndex("TH"), da = table.fieldIndex("DA"),
              zdl = table.fieldIndex("ZDL");
    QList<int> counts, rates;
    for (const QByteArray &g : answerGroups()) {
        counts.append(table.fieldIndex(g));
        rates.append(table.fieldIndex("D" + g + "L"));
    }
    // The texts are written straight at the field offsets, so each field must exist and be a
    // character field. This is checked before any record is added, and a failed check leaves the
    // table as it was.
    const QList<dbf::FieldSpan> spans = table.spans();
    for (int f : QList<int>{th, da, zdl} + counts + rates) {
        if (f < 0)
            return failed(QStringLiteral("正答率表缺少字段"));
        if (spans[f].type != dbf::FieldType::Character)
            return failed(QStringLiteral("字段 %1 不是字符字段").arg(QString::fromLatin1(table.fields()[f].name)));
    }
    // The records are filled in one buffer, each text cut and padded as a C field stores it.
    const QByteArray blank = table.blankRecord().bytes();
    const qsizetype len = blank.size();
    QByteArray out;
    out.reserve(rows.size() * len);
    char *rec = nullptr;
    // Copies the text without padding it: the rest of the field keeps the blanks of the blank
    // record.
    const auto put = [&](int f, QByteArrayView text) {
        char *field = rec + spans[f].offset;
        const int cut = textcodec::cutLength(text, spans[f].width);
        if (cut > 0) // an empty view may have no data at all
            std::memcpy(field, text.data(), size_t(cut));
    };
    for (const RateRow &row : rows) {
        out.append(blank);
        // Set again for each row, because append() may move the buffer.
        rec = out.data() + out.size() - len;
        char number[16];
        put(th, QByteArrayView(number, std::snprintf(number, sizeof number, "%d", row.th)));
        put(da, row.da);
        put(zdl, row.zdl);
        if (bjdm >= 0)
            put(bjdm, row.bjdm);
        // Zero counts and empty rates are not written and stay blank in the table.
        for (int g = 0; g < kAnswerGroups; ++g) {
            if (row.counts[g] > 0)
                put(counts[g], QByteArrayView(number, std::snprintf(number, sizeof number, "%d", row.counts[g])));
            if (!row.rates[g].isEmpty())
                put(rates[g], row.rates[g]);
        }
    }
    // All rows go to the table in a single call.
    if (!table.appendRawRecords(out))
        return failed(table.errorString());
    return true;
}

std::unique_ptr<dbf::Table> writeRateTable(const QString &path, const QList<dbf::Field> &fields,
                                           const QList<RateRow> &rows, QString *error)
{
    auto table = dbf::Table::create(path, fields, error);
    // The rows are added only to a table that was created. Both steps report through the same
    // error, and the table object is released when the second one fails.
    if (!table || !appendRateRows(*table, rows, error))
        return nullptr;
    return table;
}

QList<RateRow> printedRows(const QList<RateRow> &rows, std::optional<QuestionRange> range, bool byErrorRate)
{
    // The explicit copy selects the overload that takes a temporary and leaves the caller's list
    // alone; passing rows itself would call this function again without end.
    return printedRows(QList<RateRow>(rows), range, byErrorRate);
}

QList<RateRow> printedRows(QList<RateRow> &&rows, std::optional<QuestionRange> range, bool byErrorRate)
{
    // Filtered in place: the rows of every class are the largest list the statistics hold.
    QList<RateRow> out = std::move(rows);
    // Rows without a rate go first, so the sort below has a number in every row.
    out.removeIf([&](const RateRow &r) {
        return !r.hasRate() || (range && (r.th < range->from || r.th > range->to));
    });
    if (byErrorRate) {
        // The sort has to be stable: questions with equal rates would otherwise lose their order.
        std::stable_sort(out.begin(), out.end(), [](const RateRow &x, const RateRow &y) {
            return x.zdl.trimmed().toDouble() < y.zdl.trimmed().toDouble();
        });
    }
    return out;
}

static bool leftOut(int group, bool withoutLtoO)
{
    // L, M, N and O are groups 11 to 14.
    return withoutLtoO && group >= 11 && group <= 14;
}

QStringList exportColumns(bool byClass, bool withoutLtoO)
{
    // The names must follow the order in which exportRateRows() fills its cells, and both skip
    // groups through leftOut(). That makes 85 columns, 77 without L to O, and one more by class.
    QStringList c;
    if (byClass)
        c << QStringLiteral("班级代码");
    c << QStringLiteral("题号") << QStringLiteral("答案") << QStringLiteral("正答率");
    for (int g = 0; g < kAnswerGroups; ++g) {
        if (leftOut(g, withoutLtoO))
            continue;
        const QString name = QString::fromLatin1(answerGroups()[g]);
        c << name << QStringLiteral("答") + name.toLower() + QStringLiteral("率");
    }
    return c;
}

static sheet::Cell rateCell(const QByteArray &rate)
{
    // An empty rate becomes an empty cell, not a 0, so that it can be told from a real rate of
    // 0.0.
    const QByteArray t = rate.trimmed();
    return t.isEmpty() ? sheet::Cell() : sheet::Cell(t.toDouble());
}

bool exportRateRows(const QString &path, const QString &sheetName, const QList<RateRow> &rows, bool byClass,
                    bool withoutLtoO, QString *error)
{
    QList<sheet::Row> out;
    for (const RateRow &r : rows) {
        // The cells are laid down in the order of exportColumns(); a change in one needs the same
        // change in the other.
        sheet::Row row;
        if (byClass)
            row << sheet::Cell(r.bjdm);
        row << sheet::Cell(r.th) << sheet::Cell(r.da) << rateCell(r.zdl);
        for (int g = 0; g < kAnswerGroups; ++g) {
            if (leftOut(g, withoutLtoO))
                continue;
            row << (r.counts[g] > 0 ? sheet::Cell(r.counts[g]) : sheet::Cell()) << rateCell(r.rates[g]);
        }
        out.append(row);
    }
    return sheet::writeBiff5(path, sheet::sheetNameFor(sheetName), exportColumns(byClass, withoutLtoO), out,
                             error);
}

QStringList rateLayouts(const QString &prefix, const QByteArray &paperCode, const AnswerKind &kind)
{
    // Prefix "y", paper code "A4" and kind '1' with an E set give "yA4zdlbbdx" and then
    // "yA4zdlbbdx1".
    QStringList names;
    for (const QString &family : kind.families())
        names << prefix + QString::fromLatin1(paperCode) + family;
    return names;
}

} // namespace reports
