// Revising the key after the marking.
#include "items/keyfix.h"

#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/examsetup.h"
#include "data/scorelookup.h"
#include "data/tables.h"
#include "reader/scoring.h"
#include "reports/shared/ranking.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <memory>
#include <vector>

namespace items {

using answerkey::Result;
using textcodec::Fixed;

namespace {

// Changes the key of one question after marking: a new answer, an additional accepted answer, a
// voided question, or the undo of an earlier change. plan() checks a request and works out the key
// records before and after, computePreview() rescores the cards in memory against them, and
// neither writes anything. previewFix stops there; applyFix goes on to write da and daf, append a
// row with both states to the record table, and run the scoring again. Scores are held as integers
// in tenths of a point, and paper A's records come before paper B's in both key tables.
const QString kInfoTitle = QStringLiteral("提示信息");
// A limit on rank, not on rows: if two candidates share rank 20 both are listed, making 21 rows.
constexpr int kTopRanks = 20;

// The daf field of each slot of KeyRecord::scores.
const QList<QByteArray> &scoreFieldNames()
{
    // The position in this list is the index into KeyRecord::scores, and encode() stores the
    // scores in that order too. Reordering the names would change the meaning of states already
    // recorded, and the list must not outgrow the 42 slots.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> n{"wt"};
        n += examdata::dafOptionFieldNames();
        return n;
    }();
    return names;
}

// Returns -1 for a field without a slot; callers test for that before indexing.
int slotOf(QByteArrayView field)
{
    const QList<QByteArray> &names = scoreFieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] == field)
            return i;
    }
    return -1;
}

// Only the first character counts, and an empty field reads as a blank, which is neither 'M' nor
// 'S'.
char smOf(const KeyRecord &k)
{
    return k.sm.isEmpty() ? ' ' : k.sm[0];
}

QString paperText(QByteArrayView paper)
{
    if (paper == "AB")
        return QStringLiteral("A卷和B卷");
    return QString::fromLatin1(paper) + QStringLiteral("卷");
}

// Rescaling to one decimal and taking the raw integer turns 2.5 points into 25, so comparisons and
// sums stay exact.
int64_t tenthsOf(const dbf::Table &t, int recno, QByteArrayView field)
{
    return t.numberOr0(recno, field).rescaled(1).raw;
}

KeyRecord readRecord(const dbf::Table &da, const dbf::Table &daf, int recno)
{
    KeyRecord k;
    k.code = da.text(recno, "da");
    k.daa = da.text(recno, "daa");
    k.sm = da.text(recno, "sm");
    k.df = tenthsOf(da, recno, "df");
    k.bdf = tenthsOf(da, recno, "bdf");
    // daf may be shorter than da here; its fields are read only when the record exists.
    if (recno <= daf.recordCount()) {
        const QList<QByteArray> &names = scoreFieldNames();
        for (int i = 0; i < names.size(); ++i)
            k.scores[size_t(i)] = tenthsOf(daf, recno, names[i]);
    }
    return k;
}

// Writes the record into da and daf (daf's copies of the key as the rebuild makes them).
bool writeRecord(dbf::Table &da, dbf::Table &daf, int recno, const KeyRecord &k, QString *error)
{
    // Stops at the first field that fails, and the message is then taken from the table that
    // reported it, da here and daf below.
    bool ok = da.setText(recno, "da", k.code) && da.setText(recno, "daa", k.daa) &&
              da.setText(recno, "sm", k.sm) && da.setNumber(recno, "df", Fixed::fromRaw(k.df, 1)) &&
              da.setNumber(recno, "bdf", Fixed::fromRaw(k.bdf, 1));
    if (!ok) {
        *error = da.errorString();
        return false;
    }
    ok = daf.setText(recno, "da", k.code) && daf.setText(recno, "daa", k.daa);
    const QList<QByteArray> &names = scoreFieldNames();
    for (int i = 0; ok && i < names.size(); ++i)
        ok = daf.setNumber(recno, names[i], Fixed::fromRaw(k.scores[size_t(i)], 1));
    if (!ok)
        *error = daf.errorString();
    return ok;
}

// The scores the detailed-score rebuild gives the record's own key.
std::array<int64_t, 42> derivedOf(const KeyRecord &k)
{
    // Slots the derivation does not mention stay 0, meaning that answer earns nothing.
    std::array<int64_t, 42> out = {};
    for (const answerkey::DerivedScore &d :
         answerkey::derivedScores(k.code, k.daa, Fixed::fromRaw(k.df, 1), Fixed::fromRaw(k.bdf, 1))) {
        const int s = slotOf(d.field);
        if (s >= 0)
            out[size_t(s)] = d.score.rescaled(1).raw;
    }
    return out;
}

// The key record after a change by the rules of typed answers and the detailed-score rebuild.
KeyRecord withNewKey(const KeyRecord &old, const answerkey::TypedAnswer &t)
{
    // The copy carries over df and bdf, so a new answer keeps the marks the question is worth. The
    // scores are replaced as a whole, which drops any set by hand.
    KeyRecord k = old;
    k.code = QByteArray(1, t.code);
    k.daa = t.pattern;
    k.sm = t.kind == answerkey::TypedAnswer::Kind::Set ? "M" : "S";
    k.scores = derivedOf(k);
    return k;
}

QString lettersText(QByteArrayView letters)
{
    return letters.isEmpty() ? QStringLiteral("无") : QString::fromLatin1(letters);
}

// Owns the open key tables for one operation. questions is the count per paper, so da holds twice
// as many records.
struct Tables {
    std::unique_ptr<dbf::Table> da, daf;
    bool sameAnswers = false; // of the exam setup
    int questions = 0;
};

Result openKey(const QString &programDir, Tables *t)
{
    const QString daPath = examdata::dataPath(programDir, QStringLiteral("da.dbf"));
    const QString dafPath = examdata::dataPath(programDir, QStringLiteral("daf.dbf"));
    // A missing table is a refusal, as no key has been entered yet; a table that exists but cannot
    // be opened is reported as a failure.
    if (!QFile::exists(daPath) || !QFile::exists(dafPath))
        return Result::refused(answerkey::noAnswerTableMessage(), kInfoTitle);
    QString why;
    t->da = dbf::Table::open(daPath, &why);
    if (!t->da)
        return Result::failed(QStringLiteral("答案库 data/da.dbf 无法打开：%1").arg(why));
    t->daf = dbf::Table::open(dafPath, &why);
    if (!t->daf)
        return Result::failed(QStringLiteral("评分库 data/daf.dbf 无法打开：%1").arg(why));
    t->sameAnswers = examdata::readExamSetup(programDir).setup.sameAnswers;
    // 40 records mean 20 questions, with records 1 to 20 for paper A and 21 to 40 for paper B. An
    // odd count such as 41 halves to 20, fails the check that 2 * 20 equals 41, and is refused.
    // daf must match da record for record.
    t->questions = t->da->recordCount() / 2;
    if (t->questions == 0 || t->da->recordCount() != 2 * t->questions ||
        t->daf->recordCount() != t->da->recordCount())
        return Result::refused(QStringLiteral("答案库与评分库不完整，请先在标准答案录入中设置答案"),
                               kInfoTitle);
    return Result::done();
}

bool sameAnswers(const Tables &t)
{
    return t.sameAnswers;
}

// The key records a change writes: record number and new state.
struct Planned {
    QList<int> recnos;
    QList<KeyRecord> before, after;
    QString kind, oldKey, newKey, what;
    QStringList notes;
    int undoOf = 0;
};

Result refuse(const QString &text)
{
    return Result::refused(text + QStringLiteral("，没有改动。"), kInfoTitle, ui::kExclamation);
}

// Validates the request and fills the plan from the current tables without writing. On a refusal
// the plan may be partly filled, so callers use it only after an ok result.
Result plan(const QString &programDir, const Tables &t, const KeyFix &fix, Planned *p)
{
    const int n = t.questions;
    if (fix.kind == FixKind::Undo) {
        QString why;
        const QList<FixRecord> records = readFixRecords(programDir, &why);
        if (!why.isEmpty())
            return Result::failed(why);
        auto rec = std::find_if(records.begin(), records.end(),
                                [&](const FixRecord &r) { return r.xh == fix.undoOf; });
        // A row with undoOf set is itself an undo, and an undo cannot be undone in turn.
        if (rec == records.end() || rec->undoOf != 0)
            return refuse(QStringLiteral("修改记录中没有第%1条修改").arg(fix.undoOf));
        if (rec->undone)
            return refuse(QStringLiteral("第%1条修改已撤销").arg(fix.undoOf));
        if (rec->question < 1 || rec->question > n)
            return refuse(QStringLiteral("第%1条修改的题号不在答案库中").arg(fix.undoOf));
        auto table = dbf::Table::open(examdata::dataPath(programDir, recordTableName()), &why);
        if (!table)
            return Result::failed(why);
        // The row is searched again because FixRecord does not carry the four encoded states,
        // which are read from the table below.
        int row = 0;
        for (int r = 1; r <= table->recordCount(); ++r) {
            if (table->numberOr0(r, "xh").rescaled(0).raw == fix.undoOf)
                row = r;
        }
        for (const char paper : {'A', 'B'}) {
            if (!rec->paper.contains(paper))
                continue;
            const auto old = KeyRecord::decode(table->text(row, paper == 'A' ? "jza" : "jzb"));
            const auto made = KeyRecord::decode(table->text(row, paper == 'A' ? "xza" : "xzb"));
            if (!old || !made)
                return Result::failed(
                    QStringLiteral("修改记录 data/%1 第%2条已损坏").arg(recordTableName()).arg(fix.undoOf));
            const int recno = examdata::keyRecord(rec->question, paper == 'A', n);
            const KeyRecord now = readRecord(*t.da, *t.daf, recno);
            // The undo goes ahead only if the record still equals the state the change left
            // behind. Otherwise restoring the old state would also wipe out whatever was altered
            // later. One differing paper is enough to refuse the whole undo.
            if (!(now == *made))
                return refuse(QStringLiteral("%1第%2题的答案或分数在第%3条修改之后又有改动，不能撤销")
                                  .arg(paperText(QByteArray(1, paper)))
                                  .arg(rec->question)
                                  .arg(fix.undoOf));
            // now was just found equal to the recorded new state, so the plan swaps the two: the
            // state after the undo is the one from before the change.
            p->recnos << recno;
            p->before << now;
            p->after << *old;
        }
        p->kind = QStringLiteral("撤销");
        p->oldKey = QString::fromLatin1(p->before.first().letters());
        p->newKey =
            QStringLiteral("撤销第%1条，恢复%2").arg(fix.undoOf).arg(lettersText(p->after.first().letters()));
        p->what = QStringLiteral("撤销第%1条修改（%2第%3题%4）")
                      .arg(fix.undoOf)
                      .arg(paperText(rec->paper))
                      .arg(rec->question)
                      .arg(rec->kind);
        p->undoOf = fix.undoOf;
        return Result::done();
    }

    const int q = fix.question;
    if (q < 1 || q > n)
        return refuse(QStringLiteral("题号错误"));
    if (fix.paper != "A" && fix.paper != "B" && fix.paper != "AB")
        return refuse(QStringLiteral("请选择A卷、B卷或两卷"));
    // With 20 questions, question 5 is record 5 for paper A and record 25 for paper B.
    const KeyRecord a = readRecord(*t.da, *t.daf, q);
    const KeyRecord b = readRecord(*t.da, *t.daf, n + q);
    // Both papers can be changed together only if answer and kind agree, since the texts and the
    // recorded old key are taken from the first record alone.
    if (fix.paper == "AB" && !(a.code == b.code && a.sm == b.sm))
        return refuse(QStringLiteral("A卷与B卷第%1题的答案不同，请分别修改").arg(q));
    // When the setup says the papers share their answers, changing one alone would make them
    // differ.
    if (fix.paper != "AB" && sameAnswers(t))
        return refuse(QStringLiteral("本科目AB卷答案相同，请同时修改A卷和B卷"));
    for (const char paper : {'A', 'B'}) {
        if (fix.paper.contains(paper)) {
            p->recnos << examdata::keyRecord(q, paper == 'A', n);
            p->before << (paper == 'A' ? a : b);
        }
    }
    const KeyRecord &first = p->before.first();
    const QString where = QStringLiteral("%1第%2题").arg(paperText(fix.paper)).arg(q);
    p->oldKey = QString::fromLatin1(first.letters());

    switch (fix.kind) {
    case FixKind::Change: {
        // Other kinds of typed entry are turned away, so withNewKey only has to tell a set from a
        // single letter.
        const answerkey::TypedAnswer typed = answerkey::convertTypedAnswer(fix.letters);
        if (typed.kind != answerkey::TypedAnswer::Kind::Single &&
            typed.kind != answerkey::TypedAnswer::Kind::Set)
            return refuse(
                QStringLiteral("“%1”不是答案：应为A到O中的一个字母，或按字母顺序的A到E中的两到五个字母")
                    .arg(QString::fromLatin1(fix.letters)));
        // Each paper's record is recalculated from its own marks, as df may differ between A and
        // B.
        for (const KeyRecord &k : std::as_const(p->before)) {
            if (k.df == 0)
                return refuse(
                    QStringLiteral("%1的满分为0，请先撤销作废或在标准答案录入中设置分数").arg(where));
            const KeyRecord next = withNewKey(k, typed);
            // Compares answer and kind but not the scores, so retyping the present answer is
            // refused and does not reset scores set by hand.
            if (next.code == k.code && next.sm == k.sm)
                return refuse(
                    QStringLiteral("%1的答案已是%2").arg(where, QString::fromLatin1(next.letters())));
            p->after << next;
        }
        p->kind = QStringLiteral("改答案");
        p->newKey = QString::fromLatin1(p->after.first().letters());
        p->what = QStringLiteral("%1：答案由 %2 改为 %3").arg(where, lettersText(first.letters()), p->newKey);
        // Scores that differ from what the key itself would yield were set separately, for
        // instance by an accepted second answer. The user is told because the change discards
        // them.
        if (first.scores != derivedOf(first))
            p->notes << QStringLiteral("该题原有的手工分数设置（同时接受的答案等）由新答案的分数代替。");
        return Result::done();
    }
    case FixKind::Accept: {
        const QByteArray letters = textcodec::trimmed(fix.letters).toUpper();
        const char code = examdata::codeForOptions(letters);
        if (letters.isEmpty() || code == '\0' || code == examdata::kNoMark)
            return refuse(QStringLiteral("“%1”不是答案：应为A到O中的一个字母，或A到E中的两到五个字母")
                              .arg(QString::fromLatin1(fix.letters)));
        // The typed order does not matter: "CA" is compared as "AC" with the letters the code
        // stands for.
        QByteArray sorted = letters;
        std::sort(sorted.begin(), sorted.end());
        for (const KeyRecord &k : std::as_const(p->before)) {
            // Accepting another answer adds to a key, so a record whose code is no option code has
            // nothing to add to.
            if (k.code.size() != 1 || !answerkey::isOptionCode(k.code[0]))
                return refuse(QStringLiteral("%1没有标准答案，不能同时接受其他答案").arg(where));
            if (k.df == 0)
                return refuse(QStringLiteral("%1的满分为0（已作废不计分）").arg(where));
            // daf scores a card's code by the field the code names for the question's kind: the
            // answer can be accepted only where its own code names it.
            const char sm = smOf(k);
            if (examdata::optionLetters(code, sm) != sorted) {
                if (sm == 'M')
                    return refuse(
                        QStringLiteral(
                            "%1是多选题，卡上的代码“%2”在多选题中表示选项%3，评分库无法给单个选项%2记分")
                            .arg(where, QString(QLatin1Char(code)),
                                 QString::fromLatin1(examdata::optionLetters(code, sm))));
                return refuse(
                    QStringLiteral("%1是单选题，选项%2与单个选项%3共用代码“%3”，评分库无法给选项组合%2记分")
                        .arg(where, QString::fromLatin1(sorted), QString(QLatin1Char(code))));
            }
            const int s = slotOf(examdata::dafField(code, sm));
            if (s < 0)
                return refuse(QStringLiteral("评分库没有答案%1的分数").arg(QString::fromLatin1(sorted)));
            // Covers the key's own answer as well as one accepted earlier, since both already earn
            // df.
            if (k.scores[size_t(s)] >= k.df)
                return refuse(QStringLiteral("%1的答案%2已得满分").arg(where, QString::fromLatin1(sorted)));
            KeyRecord next = k;
            // Only the slot of the accepted answer is raised to the full mark; the key, its kind
            // and the full marks stay the same, so the original answer goes on scoring as before.
            next.scores[size_t(s)] = k.df;
            p->after << next;
        }
        p->kind = QStringLiteral("同时接受");
        p->newKey = QStringLiteral("%1或%2").arg(lettersText(first.letters()), QString::fromLatin1(sorted));
        p->what =
            QStringLiteral("%1：答案 %2 之外同时接受 %3，得满分 %4")
                .arg(where, lettersText(first.letters()), QString::fromLatin1(sorted), tenthsText(first.df));
        p->notes << QStringLiteral(
            "同时接受的答案只记在详细分数中：以后读标准答案、存盘或重新分配评分库会取消它。");
        return Result::done();
    }
    case FixKind::Void: {
        for (const KeyRecord &k : std::as_const(p->before)) {
            KeyRecord next = k;
            if (fix.voidMode == VoidMode::FullMarks) {
                if (k.df == 0)
                    return refuse(QStringLiteral("%1的满分为0，无法给全体满分").arg(where));
                // Every slot pays the full mark, so the answer given no longer matters as long as
                // its code names a daf field. Codes that name none are counted in computePreview
                // and reported in a note.
                next.scores.fill(k.df);
                if (next.scores == k.scores)
                    return refuse(QStringLiteral("%1已作废，每位考生已得满分").arg(where));
            } else {
                // Requires zero full marks and zero in every slot. A question with df 0 that still
                // pays something in a slot can be voided to clear it.
                if (k.df == 0 &&
                    std::all_of(k.scores.begin(), k.scores.end(), [](int64_t v) { return v == 0; }))
                    return refuse(QStringLiteral("%1已不计入总分").arg(where));
                // Clearing df takes the question out of the key's total, and clearing the slots
                // makes sure no answer earns marks for it.
                next.df = 0;
                next.bdf = 0;
                next.scores.fill(0);
            }
            p->after << next;
        }
        p->kind = QStringLiteral("作废");
        if (fix.voidMode == VoidMode::FullMarks) {
            p->newKey = QStringLiteral("作废，全体得%1分").arg(tenthsText(first.df));
            p->what = QStringLiteral("%1作废：每位考生得满分 %2").arg(where, tenthsText(first.df));
        } else {
            p->newKey = QStringLiteral("作废，不计入总分");
            p->what = QStringLiteral("%1作废：不计入总分（满分 %2 分减去）").arg(where, tenthsText(first.df));
        }
        return Result::done();
    }
    // Undo has returned before this switch; the case is listed so that the switch names all kinds.
    case FixKind::Undo:
        break;
    }
    return refuse(QStringLiteral("未知的修改"));
}

// What the preview needs of every card.
struct Card {
    QByteArray kh, xm, bjdm;
    bool paperA = false;
    int64_t before = 0, zgf = 0;
};

// Rescores the cards in memory and compares with the stored totals. It only reads, so it serves
// the preview and runs in applyFix before the first write. *out is filled on success alone.
Result computePreview(const QString &programDir, const Tables &t, const Planned &p, FixPreview *out,
                      QList<int64_t> *afterTotals = nullptr)
{
    const QString cjPath = examdata::dataPath(programDir, QStringLiteral("cj.dbf"));
    if (!QFile::exists(cjPath))
        return Result::refused(QStringLiteral("没有成绩库"), kInfoTitle);
    QString why;
    auto cj = dbf::Table::open(cjPath, &why);
    if (!cj)
        return Result::failed(QStringLiteral("成绩库 data/cj.dbf 无法打开：%1").arg(why));

    const int n = t.questions;
    // Every question scored as scoring does; the records of the change from their new state.
    const examdata::ScoreLookup lookup(*t.da, *t.daf);
    // One row of 128 scores per key record, so each answer on a card costs a single lookup. With
    // 20 questions, question 3 of paper B is record 23 and its row starts at 22 * 128 = 2816; code
    // 'A' (65) is then entry 2881.
    std::vector<int64_t> table(size_t(2 * n) * 128);
    for (int r = 1; r <= 2 * n; ++r) {
        const int j = r > n ? r - n : r;
        for (int c = 0; c < 128; ++c)
            table[size_t(r - 1) * 128 + size_t(c)] = lookup.tenths(r <= n, j, char(c));
    }
    // Runs after the general fill so that the changed records override the scores read from the
    // tables, which still hold the old key. Codes outside the printable ASCII range score 0.
    for (int i = 0; i < p.recnos.size(); ++i) {
        for (int c = 0; c < 128; ++c)
            table[size_t(p.recnos[i] - 1) * 128 + size_t(c)] =
                (c >= 32 && c < 127) ? p.after[i].scoreOf(char(c)) : 0;
    }

    const int count = cj->recordCount();
    const int khF = cj->fieldIndex("kh"), xmF = cj->fieldIndex("xm"), bjF = cj->fieldIndex("bjdm");
    const int daF = cj->fieldIndex("da"), zcjF = cj->fieldIndex("zcj"), zgfF = cj->fieldIndex("zgf");
    // Answers and totals are indispensable. Without the number, name, class or zgf field the
    // preview still works, with blanks or 0 in their place.
    if (daF < 0 || zcjF < 0)
        return Result::failed(QStringLiteral("成绩库 data/cj.dbf 缺少字段 da 或 zcj"));
    std::vector<Card> cards(static_cast<size_t>(count));
    QList<int64_t> before(count), after(count);
    QList<QByteArray> classes(count);
    const QList<int> touched = p.recnos;
    int errorMarks = 0;
    for (int r = 1; r <= count; ++r) {
        Card &c = cards[size_t(r - 1)];
        c.kh = khF >= 0 ? cj->text(r, khF) : QByteArray();
        c.xm = xmF >= 0 ? cj->text(r, xmF) : QByteArray();
        c.bjdm = bjF >= 0 ? textcodec::trimmed(cj->textView(r, bjF)) : QByteArray();
        const QByteArrayView da = cj->textView(r, daF);
        // The first character of the answer field names the paper. Anything but 'A', an empty
        // field included, is scored as paper B.
        c.paperA = !da.isEmpty() && da[0] == 'A';
        const auto zcj = cj->number(r, zcjF);
        // A total that is not filled in counts as 0, so such a card shows its whole new total as a
        // rise.
        c.before = zcj ? zcj->rescaled(1).raw : 0;
        const auto zgf = zgfF >= 0 ? cj->number(r, zgfF) : std::nullopt;
        c.zgf = zgf ? zgf->rescaled(1).raw : 0;
        // Points at the first row of the card's own paper; paper B starts n rows further on.
        const int64_t *base = table.data() + size_t(c.paperA ? 0 : n) * 128;
        int64_t kgf = 0;
        for (int j = 1; j <= n; ++j) {
            const auto code = uchar(examdata::cjAnswerCode(da, j));
            // The unsigned conversion matters: a byte above 127 would be negative as a signed char
            // and index before the table. Such codes add 0.
            kgf += code < 128 ? base[size_t(j - 1) * 128 + code] : 0;
        }
        // An error mark scores nothing whatever daf holds.
        for (const int rec : touched) {
            if ((rec <= n) == c.paperA &&
                examdata::dafField(examdata::cjAnswerCode(da, rec > n ? rec - n : rec), 'S').isEmpty()) {
                ++errorMarks;
                // One bad mark is enough to count the candidate, so a card is counted once.
                break;
            }
        }
        before[r - 1] = c.before;
        // zgf is added unchanged, since a key change affects only the part scored from the
        // answers. The total before is the one stored in cj, the total after is computed here.
        after[r - 1] = kgf + c.zgf;
        classes[r - 1] = c.bjdm;
    }
    // The needed columns now sit in cards and the total lists, so the table can be released before
    // the ranking.
    cj.reset();

    const QList<int> yearBefore = reports::competitionRanks(before);
    const QList<int> yearAfter = reports::competitionRanks(after);
    const QList<int> classBefore = reports::competitionRanks(before, classes);
    const QList<int> classAfter = reports::competitionRanks(after, classes);

    FixPreview pv;
    pv.what = p.what;
    pv.notes = p.notes;
    QMap<QByteArray, ClassFigures> byClass;
    // Takes the change in tenths: a delta of -25 can raise fall to 25, or 2.5 points, and leaves
    // rise alone. A rank may move without a change of total when others pass the candidate, so
    // rankMoved is counted apart from changed.
    auto add = [](ClassFigures &f, int64_t delta, bool rankMoved) {
        ++f.candidates;
        if (delta != 0)
            ++f.changed;
        f.rise = std::max(f.rise, delta);
        f.fall = std::max(f.fall, -delta);
        if (rankMoved)
            ++f.rankMoves;
    };
    for (int i = 0; i < count; ++i) {
        const int64_t delta = after[i] - before[i];
        add(pv.year, delta, yearBefore[i] != yearAfter[i]);
        ClassFigures &f = byClass[classes[i]];
        f.bjdm = classes[i];
        add(f, delta, classBefore[i] != classAfter[i]);
    }
    // QMap keeps its keys sorted, so the classes come out in order of their code bytes.
    pv.classes = byClass.values();
    auto top = [&](const QList<int> &ranks) {
        std::vector<int> idx;
        for (int i = 0; i < count; ++i) {
            if (ranks[i] <= kTopRanks)
                idx.push_back(i);
        }
        // A stable sort leaves candidates of equal rank in the order of the cj table.
        std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) { return ranks[x] < ranks[y]; });
        QList<RankRow> rows;
        for (const int i : idx) {
            const Card &c = cards[size_t(i)];
            rows.append({c.kh, c.xm, c.bjdm, before[i], after[i], yearBefore[i], yearAfter[i]});
        }
        return rows;
    };
    pv.topBefore = top(yearBefore);
    pv.topAfter = top(yearAfter);
    // The note matters when a changed record gives full marks for every slot, because a candidate
    // might then expect the marks whatever is on the card.
    if (errorMarks > 0 && std::any_of(p.after.begin(), p.after.end(), [](const KeyRecord &k) {
            return k.df > 0 &&
                   std::all_of(k.scores.begin(), k.scores.end(), [&](int64_t v) { return v == k.df; });
        }))
        pv.notes << QStringLiteral(
                        "有%1位考生该题为多涂或无法识别（>），评分库不给这样的答案记分，他们该题仍得0分。")
                        .arg(errorMarks);
    int64_t fullBefore = 0, fullAfter = 0;
    for (int i = 0; i < p.recnos.size(); ++i) {
        fullBefore += p.before[i].df;
        fullAfter += p.after[i].df;
    }
    if (fullBefore != fullAfter) {
        // The key's total is half the sum over both papers, at two decimals.
        const Fixed total = examdata::keyFullScore(*t.da).rescaled(2);
        // The sums are in tenths over the changed records, and half of that in hundredths is a
        // factor of 5. Voiding a 2-point question on both papers drops 40 tenths, and 40 * 5 = 200
        // takes 2.00 off; on one paper alone it takes off 1.00.
        const Fixed reduced = total - Fixed::fromRaw((fullBefore - fullAfter) * 5, 2);
        auto text = [](const Fixed &f) {
            // Shows no more decimals than needed: 15000 prints as "150", 14950 as "149.5" and
            // 14925 as "149.25".
            return f.raw % 100 == 0 ? QString::number(f.raw / 100)
                                    : QString::number(f.toDouble(), 'f', f.raw % 10 ? 2 : 1);
        };
        pv.notes << QStringLiteral(
                        "答案库的总分由 %1 变为 "
                        "%2；考试参数中的“总分分数”（优秀、及格线所依）未改，需要时请在标准答案录入中修改。")
                        .arg(text(total), text(reduced));
    }
    if (afterTotals)
        *afterTotals = after;
    *out = pv;
    return Result::done();
}

QByteArray nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toLatin1();
}

} // namespace

int64_t KeyRecord::scoreOf(char code) const
{
    // A code that names no daf field, or one without a slot, earns 0. The kind of the question
    // decides which field a code names, so the same code can score differently on single and
    // multiple choice.
    const QByteArray field = examdata::dafField(code, smOf(*this));
    const int s = field.isEmpty() ? -1 : slotOf(field);
    return s < 0 ? 0 : scores[size_t(s)];
}

QByteArray KeyRecord::letters() const
{
    // The pattern in daa takes precedence; the code is the fallback when the pattern yields no
    // options. A "." there means no key, returned as empty.
    const QByteArray l = answerkey::patternOptions(daa);
    if (!l.isEmpty())
        return l;
    return code.trimmed() == "." ? QByteArray() : code.trimmed();
}

// Six parts joined by '|', the last being the 42 scores joined by commas. decode() depends on this
// layout and operator== on the decoded values, so a change here would make recorded states
// unreadable. With two-digit scores that last part takes 84 digits and 41 commas, 125 characters.
QByteArray KeyRecord::encode() const
{
    QByteArray out =
        code + '|' + daa + '|' + sm + '|' + QByteArray::number(df) + '|' + QByteArray::number(bdf) + '|';
    for (size_t i = 0; i < scores.size(); ++i) {
        if (i)
            out += ',';
        out += QByteArray::number(scores[i]);
    }
    return out;
}

std::optional<KeyRecord> KeyRecord::decode(QByteArrayView text)
{
    // The trim removes the padding of the fixed-width field. An empty field, as left for a paper
    // the change did not touch, splits into one part and is rejected.
    const QList<QByteArray> parts = text.toByteArray().trimmed().split('|');
    if (parts.size() != 6)
        return std::nullopt;
    KeyRecord k;
    k.code = parts[0];
    k.daa = parts[1];
    k.sm = parts[2];
    bool ok1 = false, ok2 = false;
    k.df = parts[3].toLongLong(&ok1);
    k.bdf = parts[4].toLongLong(&ok2);
    const QList<QByteArray> values = parts[5].split(',');
    // A wrong number of scores, or a value that is not a whole number, makes the entire state
    // invalid; nothing is filled in by default.
    if (!ok1 || !ok2 || values.size() != qsizetype(k.scores.size()))
        return std::nullopt;
    for (size_t i = 0; i < k.scores.size(); ++i) {
        bool ok = false;
        k.scores[i] = values[qsizetype(i)].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return k;
}

QString tenthsText(int64_t tenths)
{
    // The sign is handled apart because integer division would lose it: -5 tenths gives 0 for the
    // whole part, yet must print as "-0.5". 20 prints as "2".
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const int64_t a = tenths < 0 ? -tenths : tenths;
    return sign + (a % 10 == 0 ? QString::number(a / 10) : QStringLiteral("%1.%2").arg(a / 10).arg(a % 10));
}

QStringList previewLines(const FixPreview &p)
{
    QStringList lines{p.what};
    auto figures = [](const ClassFigures &f, const QString &rankWord) {
        return QStringLiteral("%1人，总分变动%2人，最大升%3分，最大降%4分，%5名次变动%6人")
            .arg(f.candidates)
            .arg(f.changed)
            .arg(tenthsText(f.rise), tenthsText(f.fall), rankWord)
            .arg(f.rankMoves);
    };
    lines << QStringLiteral("全年级：") + figures(p.year, QStringLiteral("年级"));
    // Candidates without a class form a group of their own, shown with a placeholder name; other
    // class codes are converted from GBK for display.
    for (const ClassFigures &c : p.classes)
        lines << QStringLiteral("%1班：").arg(c.bjdm.isEmpty() ? QStringLiteral("（无班级）")
                                                               : textcodec::fromGbk(c.bjdm)) +
                     figures(c, QStringLiteral("班级"));
    lines += p.notes;
    return lines;
}

QString recordTableName()
{
    return QStringLiteral("xgjl.dbf");
}

QList<dbf::Field> recordFields()
{
    using dbf::Field;
    // jza and jzb hold the encoded state before a change for papers A and B, xza and xzb the state
    // after. Their width of 254 is the limit applyFix checks before it writes.
    return {Field::numeric("xh", 5),      Field::character("rq", 16),   Field::character("jx", 2),
            Field::numeric("th", 3),      Field::character("lx", 8),    Field::character("yda", 10),
            Field::character("xda", 40),  Field::numeric("rs", 6),      Field::numeric("cxh", 5),
            Field::logical("ycx"),        Field::character("jza", 254), Field::character("jzb", 254),
            Field::character("xza", 254), Field::character("xzb", 254)};
}

QList<FixRecord> readFixRecords(const QString &programDir, QString *error)
{
    QList<FixRecord> out;
    const QString path = examdata::dataPath(programDir, recordTableName());
    // No table yet simply means no changes so far: an empty list and no error. A table that cannot
    // be opened also gives an empty list, so callers must look at the error text to tell the two
    // apart.
    if (!QFile::exists(path))
        return out;
    QString why;
    auto t = dbf::Table::open(path, &why);
    if (!t) {
        if (error)
            *error = QStringLiteral("修改记录 data/%1 无法打开：%2").arg(recordTableName(), why);
        return out;
    }
    for (int r = 1; r <= t->recordCount(); ++r) {
        FixRecord f;
        f.xh = int(t->numberOr0(r, "xh").rescaled(0).raw);
        f.rq = t->text(r, "rq");
        f.paper = t->text(r, "jx");
        f.question = int(t->numberOr0(r, "th").rescaled(0).raw);
        f.kind = t->string(r, "lx");
        f.oldKey = t->string(r, "yda");
        f.newKey = t->string(r, "xda");
        f.moved = int(t->numberOr0(r, "rs").rescaled(0).raw);
        f.undoOf = int(t->numberOr0(r, "cxh").rescaled(0).raw);
        // An unset flag is read as not undone.
        f.undone = t->logical(r, "ycx").value_or(false);
        out.append(f);
    }
    return out;
}

QStringList fixRecordLines(const QList<FixRecord> &records)
{
    if (records.isEmpty())
        return {};
    QStringList lines{QStringLiteral("答案修改记录（共%1条）：").arg(records.size())};
    for (const FixRecord &f : records) {
        QString line = QStringLiteral("%1. %2  %3第%4题  %5  原答案 %6 → %7  总分变动%8人")
                           .arg(f.xh)
                           .arg(QString::fromLatin1(f.rq), paperText(f.paper))
                           .arg(f.question)
                           .arg(f.kind, f.oldKey.isEmpty() ? QStringLiteral("无") : f.oldKey, f.newKey)
                           .arg(f.moved);
        if (f.undone)
            line += QStringLiteral("（已撤销）");
        lines << line;
    }
    return lines;
}

QList<FixRecord> undoableFixes(const QList<FixRecord> &records)
{
    QList<FixRecord> out;
    for (const FixRecord &f : records) {
        // Leaves out undo rows as well as changes already undone, the same two cases plan()
        // refuses.
        if (f.undoOf == 0 && !f.undone)
            out << f;
    }
    return out;
}

// An unusable key fills the error text; a question number out of range returns nothing and leaves
// the text as it was.
std::optional<QuestionKey> questionKey(const QString &programDir, int question, QString *error)
{
    Tables t;
    const Result opened = openKey(programDir, &t);
    if (!opened.ok()) {
        if (error)
            *error = opened.message;
        return std::nullopt;
    }
    if (question < 1 || question > t.questions)
        return std::nullopt;
    QuestionKey k;
    k.questions = t.questions;
    k.a = readRecord(*t.da, *t.daf, question);
    k.b = readRecord(*t.da, *t.daf, t.questions + question);
    k.sameAnswers = sameAnswers(t);
    return k;
}

// Runs the same checks and computation as applyFix, so what it refuses applyFix would refuse on
// the same data. out may be null and is written on success alone.
Result previewFix(const QString &programDir, const KeyFix &fix, FixPreview *out)
{
    Tables t;
    Result r = openKey(programDir, &t);
    if (!r.ok())
        return r;
    Planned p;
    r = plan(programDir, t, fix, &p);
    if (!r.ok())
        return r;
    FixPreview pv;
    r = computePreview(programDir, t, p, &pv);
    if (r.ok() && out)
        *out = pv;
    return r;
}

// The order matters: everything that can be refused is settled first, then the key tables are
// written, then the record row, and the rescoring comes last because it reads what was written.
Result applyFix(const QString &programDir, const KeyFix &fix, FixPreview *out)
{
    Tables t;
    Result r = openKey(programDir, &t);
    if (!r.ok())
        return r;
    Planned p;
    r = plan(programDir, t, fix, &p);
    if (!r.ok())
        return r;
    FixPreview pv;
    r = computePreview(programDir, t, p, &pv);
    if (!r.ok())
        return r;

    // The record row is made before anything is written, so a key it cannot hold stays as it was.
    QByteArray states[4]; // jza jzb xza xzb
    for (int i = 0; i < p.recnos.size(); ++i) {
        // Slot 0 is paper A and slot 1 paper B, with the new states two places further on. The
        // paper that is not changed keeps empty strings.
        const int slot = p.recnos[i] > t.questions ? 1 : 0;
        states[slot] = p.before[i].encode();
        states[2 + slot] = p.after[i].encode();
    }
    for (const QByteArray &s : states) {
        if (s.size() > 254)
            return Result::failed(QStringLiteral("该题的分数设置过长，无法记入修改记录"));
    }
    QString why;
    auto record =
        examdata::openOrCreate(examdata::dataPath(programDir, recordTableName()), recordFields(), &why);
    if (!record)
        return Result::failed(QStringLiteral("修改记录 data/%1 无法打开：%2").arg(recordTableName(), why));
    // One above the highest number in use, not the row count; an empty table starts at 1. Undo
    // finds its change by this number, so it must be unique.
    int next = 1;
    for (int i = 1; i <= record->recordCount(); ++i)
        next = std::max<int>(next, int(record->numberOr0(i, "xh").rescaled(0).raw) + 1);

    for (int i = 0; i < p.recnos.size(); ++i) {
        if (!writeRecord(*t.da, *t.daf, p.recnos[i], p.after[i], &why))
            return Result::failed(QStringLiteral("答案库无法写入：%1").arg(why));
        // A new key takes its detailed scores from the Standard Answer screen's own rebuild.
        if (fix.kind == FixKind::Change) {
            // Done for a new answer only. Accepted answers and voided questions differ from what
            // the key would yield, so a rebuild would erase them, and an undo has to restore its
            // recorded scores exactly.
            const Result rebuilt = answerkey::rebuildDetailedScoreRecord(*t.da, p.recnos[i], *t.daf);
            if (!rebuilt.ok())
                return rebuilt;
        }
        // What the tables now hold is what an undo must find.
        const int slot = p.recnos[i] > t.questions ? 1 : 0;
        states[2 + slot] = readRecord(*t.da, *t.daf, p.recnos[i]).encode();
    }
    QByteArray paper;
    // Gives "A", "B" or "AB" in the order of the records; a later undo reads from this which
    // states to restore.
    for (const int rec : std::as_const(p.recnos))
        paper += rec > t.questions ? 'B' : 'A';
    const int question = p.recnos.first() > t.questions ? p.recnos.first() - t.questions : p.recnos.first();
    dbf::Record row = record->blankRecord();
    bool ok = row.setNumber("xh", Fixed::fromInt(next)) && row.setText("rq", nowText()) &&
              row.setText("jx", paper) && row.setNumber("th", Fixed::fromInt(question)) &&
              row.setString("lx", p.kind) && row.setString("yda", p.oldKey) &&
              row.setString("xda", p.newKey) && row.setNumber("rs", Fixed::fromInt(pv.year.changed)) &&
              row.setNumber("cxh", Fixed::fromInt(p.undoOf)) && row.setLogical("ycx", false) &&
              row.setText("jza", states[0]) && row.setText("jzb", states[1]) &&
              row.setText("xza", states[2]) && row.setText("xzb", states[3]);
    // appendRecord returns 0 on failure. The message comes from the row if a value did not fit a
    // field, otherwise from the table.
    if (!ok || record->appendRecord(row) == 0)
        return Result::failed(QStringLiteral("修改记录 data/%1 无法写入：%2")
                                  .arg(recordTableName(), ok ? record->errorString() : row.errorString()));
    // The undo has its own row by now; here the change it reverses is flagged, so it is no longer
    // offered and cannot be undone twice.
    if (p.undoOf != 0) {
        for (int i = 1; i <= record->recordCount(); ++i) {
            if (record->numberOr0(i, "xh").rescaled(0).raw == p.undoOf && !record->setLogical(i, "ycx", true))
                return Result::failed(QStringLiteral("修改记录 data/%1 无法写入：%2")
                                          .arg(recordTableName(), record->errorString()));
        }
    }
    // The handles are released first because the scoring gets only the directory and works from
    // the tables there.
    record.reset();
    t.da.reset();
    t.daf.reset();

    const reader::ScoringResult scored = reader::scoreCardTables(programDir);
    // Handed out before the scoring result is examined, since the key has changed by now even if
    // the scoring did not finish.
    if (out)
        *out = pv;
    if (!scored.scored())
        return Result::failed(
            QStringLiteral("答案已改动（修改记录第%1条），但重新判分没有完成：%2。请在阅卷中再按“判分”。")
                .arg(next)
                .arg(scored.message));
    Result done = Result::done();
    done.message = QStringLiteral("%1\n已记入修改记录第%2条，重新判分完毕，总分变动%3人。")
                       .arg(p.what)
                       .arg(next)
                       .arg(pv.year.changed);
    done.title = kInfoTitle;
    // The scores are done in this case, so the result stays a success, with the scoring's message
    // added and a warning icon.
    if (scored.outcome == reader::ScoringOutcome::ExportsRefused) {
        done.message += QLatin1Char('\n') + scored.message;
        done.style = ui::kExclamation;
    }
    return done;
}

} // namespace items
