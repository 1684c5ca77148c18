// Revising the key after the marking: a question's answer changed, a second answer accepted for
// full marks, or the question voided; each first as a preview of whom it moves (computed in
// memory, no table touched), then applied through the key's own rules and a new scoring of every
// card, and kept in the record table data/xgjl.dbf (修改记录), from which it can be put back.
//
//   items::KeyFix fix{items::FixKind::Change, 7, "AB", "D"};
//   items::FixPreview p;
//   if (items::previewFix(dir, fix, &p).ok() && /* the person agrees */ true)
//       items::applyFix(dir, fix, &p);
#pragma once

#include "answerkey/answerkey.h"
#include "dbf/table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace items {

enum class FixKind { Change, Accept, Void, Undo };
enum class VoidMode {
    FullMarks, // every candidate gets the question's full score
    Removed,   // the question leaves the total: its full score becomes 0
};

struct KeyFix {
    FixKind kind = FixKind::Change;
    int question = 0;
    QByteArray paper = "A"; // "A", "B", or "AB" for both papers
    QByteArray letters;     // Change: the new key; Accept: the answer accepted beside the key
    VoidMode voidMode = VoidMode::FullMarks;
    int undoOf = 0; // Undo: the number (xh) of the change put back; question and paper unused
};

// One key record in memory: what da and daf hold for one question of one paper.
struct KeyRecord {
    QByteArray code; // da
    QByteArray daa;
    QByteArray sm;
    int64_t df = 0, bdf = 0;             // tenths
    std::array<int64_t, 42> scores = {}; // tenths: wt, then the option fields in daf's order

    // The score scoring gives a card's code on this record, in tenths.
    int64_t scoreOf(char code) const;
    // The options of the key ("B", "BD"), as the grid shows them; the code when it names none.
    QByteArray letters() const;
    // One line of text for the record table; decode gives nullopt for a damaged text.
    QByteArray encode() const;
    static std::optional<KeyRecord> decode(QByteArrayView text);
    bool operator==(const KeyRecord &o) const = default;
};

// The figures of one class (or of the year, with an empty code).
struct ClassFigures {
    QByteArray bjdm;
    int candidates = 0;
    int changed = 0;   // totals that change
    int64_t rise = 0;  // the largest rise of a total, tenths
    int64_t fall = 0;  // the largest fall, tenths, as a positive number
    int rankMoves = 0; // candidates whose rank in the class (for the year: in the year) moves
};

struct RankRow {
    QByteArray kh, xm, bjdm;
    int64_t before = 0, after = 0; // totals in tenths
    int rankBefore = 0, rankAfter = 0;
};

struct FixPreview {
    QString what; // "A卷和B卷第7题：答案由 B 改为 D"
    ClassFigures year;
    QList<ClassFigures> classes; // ascending class codes
    QList<RankRow> topBefore;    // year ranks 1..20 before (all who share rank 20)
    QList<RankRow> topAfter;     // and after
    QStringList notes;           // what the person must know beside the figures
};

// How a preview is shown and told: the lines of text of the figures.
QStringList previewLines(const FixPreview &p);
// A score in tenths as the tables print it ("12", "12.5").
QString tenthsText(int64_t tenths);

// The record table data/xgjl.dbf.
QString recordTableName();
QList<dbf::Field> recordFields();

struct FixRecord {
    int xh = 0;
    QByteArray rq;    // "2027-01-02 13:05"
    QByteArray paper; // "A", "B", "AB"
    int question = 0;
    QString kind; // "改答案", "同时接受", "作废", "撤销"
    QString oldKey, newKey;
    int moved = 0;  // candidates whose total moved
    int undoOf = 0; // for an undo, the change it put back
    bool undone = false;
};
// The rows of the record table in order; an empty list when there is none yet.
QList<FixRecord> readFixRecords(const QString &programDir, QString *error = nullptr);
// The lines printed at the foot of the item analysis report; empty without changes.
QStringList fixRecordLines(const QList<FixRecord> &records);
// The changes that can still be put back (not undone, not themselves an undo).
QList<FixRecord> undoableFixes(const QList<FixRecord> &records);

// The key of one question as the choice of a change needs it.
struct QuestionKey {
    int questions = 0; // N
    KeyRecord a, b;
    bool sameAnswers = false; // csk.dax: the change goes to both papers
    bool shared() const { return a.code == b.code && a.sm == b.sm; }
};
std::optional<QuestionKey> questionKey(const QString &programDir, int question, QString *error = nullptr);

// The preview of a change: refused (with the message in Chinese, nothing changed) where the key
// cannot take it, e.g. an answer daf cannot score.
answerkey::Result previewFix(const QString &programDir, const KeyFix &fix, FixPreview *out);
// Applies the change: da and daf written, the change recorded, every card scored again (cj
// rewritten in one replacing write, the two exports remade). out gets the figures applied. The
// message of a Done result says what was done.
answerkey::Result applyFix(const QString &programDir, const KeyFix &fix, FixPreview *out = nullptr);

} // namespace items
