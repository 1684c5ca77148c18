// Correct-answer rates: how many cards chose each answer group at every objective question, and
// the share that gave the key, per paper or with papers A and B merged; the statistics tables
// ZDLTJ / ZDLTJ1, their spreadsheet export and the names of their layouts. No widgets, no person.
#pragma once

#include "dbf/table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace reports {

// The 41 answer groups: A .. O, then the sets of two or more of A .. E (AB, AC, ... ABCDE), in
// the order of the statistics rows.
constexpr int kAnswerGroups = 41;
const QList<QByteArray> &answerGroups();
// The group a code is counted in (0 .. 40), read with the question kind sm ('M' multiple
// choice: F .. O are sets); -1 for "." and codes without letters (">", blanks, anything else).
int answerGroupOf(char code, char sm);
// The key letters of a standard answer as the statistics show them: "." for no key, the group's
// letters, empty for a code without letters.
QByteArray keyLetters(char code, char sm);
// count / cards x 100 in five characters, one decimal, halves upward (" 66.7", "100.0");
// empty when cards is 0.
QByteArray correctRateText(int count, int cards);

// One question of the key, as a row of da.
struct KeyQuestion {
    int th = 0;
    char code = ' '; // da, a blank for an empty key
    char sm = 'S';
};

// Questions 1..kgts of paper A, then of paper B, from data/da.dbf (kgts = half its rows).
QList<KeyQuestion> readKey(const dbf::Table &da);

// The answer-kind flag BBBZ ('1' .. '4') and whether some key is a set with E.
struct AnswerKind {
    char bbbz = '2';
    bool eCombination = false;
    // The layout families to run, in order ("zdlbbdx" then "zdlbbdx1" ...).
    QStringList families() const;
};
AnswerKind answerKind(const QList<KeyQuestion> &key);

// One row of the statistics: a question of one paper.
struct RateRow {
    QByteArray bjdm; // by-class statistics only, the whole trimmed class code
    bool paperA = true;
    int th = 0;
    QByteArray da;  // key letters (see keyLetters)
    QByteArray zdl; // correct rate; empty when the row has none (no key, no cards)
    std::array<int, kAnswerGroups> counts{};
    std::array<QByteArray, kAnswerGroups> rates; // empty where the count is 0
    bool hasRate() const { return !zdl.isEmpty(); }
};

struct RateStatistics {
    int rsa = 0; // cards of paper A ("A卷")
    int rsb = 0; // cards of paper B ("B卷")
    // The rows that stay: paper A then paper B; one paper's rows alone when the other has no
    // cards or the two were merged (qd = 1).
    QList<RateRow> rows;
    bool twoPasses() const; // rows of both papers stayed
};

// Counts cards into the rows of a key; add() takes cj.da as stored ("A卷 " then the codes).
// Cards labelled neither "A卷" nor "B卷" are left out of the counts and of both divisors, so
// that no rate exceeds 100 %.
class RateCounter {
public:
    explicit RateCounter(const QList<KeyQuestion> *key);
    void add(QByteArrayView cjDa);
    int cardsA() const { return m_rsa; }
    int cardsB() const { return m_rsb; }
    // The rates of every row, the merge of the papers when qd and both have cards, and the
    // removal of the rows of a paper without cards.
    RateStatistics finish(bool qd, const QByteArray &bjdm = {}) const;

private:
    const QList<KeyQuestion> *m_key;
    int m_kgts = 0;
    // Plain arrays: the count is bumped for every answer of every card.
    std::vector<std::array<int, kAnswerGroups>> m_counts;
    std::vector<const signed char *> m_rowGroups; // each row's group of every code (shared tables)

    int m_rsa = 0;
    int m_rsb = 0;
};

// The cards of cj for the statistics: records whose answer string is not empty (nonEmptyOnly)
// or all, of one class (the whole code, blanks around it ignored) or of every class (empty).
QList<int> selectCards(const dbf::Table &cj, const QByteArray &bjdm, bool nonEmptyOnly);
// selectCards()'s test for one record of cj (wanted trimmed), for scans of cj's file.
bool isSelectedCard(const dbf::RecordView &rec, int daField, int classField, QByteArrayView wanted,
                    bool nonEmptyOnly);
// The class codes of the given records, trimmed, distinct and ascending, with their records.
QList<std::pair<QByteArray, QList<int>>> cardsByClass(const dbf::Table &cj, const QList<int> &recnos);

// ZDLTJ: TH, DA, the memo dcs, ZDL, then per answer group its count G and its share "D" G "L".
QList<dbf::Field> zdltjFields();
// ZDLTJ1: bjdm C(30) (a class code is kept whole, not cut to eight characters), then the fields of
// ZDLTJ without dcs.
QList<dbf::Field> zdltj1Fields();
// Appends rows to a table of either layout. False with *error on a write failure.
bool appendRateRows(dbf::Table &table, const QList<RateRow> &rows, QString *error = nullptr);
// Writes a table of the given layout holding rows (overwriting it). nullptr + *error on failure.
std::unique_ptr<dbf::Table> writeRateTable(const QString &path, const QList<dbf::Field> &fields,
                                           const QList<RateRow> &rows, QString *error = nullptr);

// The rows of a pass that are printed: those with a correct rate, within the question range
// (inclusive, when given), in question order or by ascending correct rate (ties keep question
// order).
struct QuestionRange {
    int from = 0;
    int to = 0;
};
QList<RateRow> printedRows(const QList<RateRow> &rows, std::optional<QuestionRange> range, bool byErrorRate);
QList<RateRow> printedRows(QList<RateRow> &&rows, std::optional<QuestionRange> range, bool byErrorRate);

// The spreadsheet export: "题号", "答案", "正答率", then per group its count under its name and
// its rate as "答" + letters in lower case + "率"; byClass puts "班级代码" in front, withoutLtoO
// leaves out the groups L, M, N and O. Counts and rates are numbers, empty where the table is.
QStringList exportColumns(bool byClass, bool withoutLtoO);
bool exportRateRows(const QString &path, const QString &sheetName, const QList<RateRow> &rows, bool byClass,
                    bool withoutLtoO, QString *error = nullptr);

// The layout names: prefix ("y" whole year, "s" by class paper-saving, "" by class normal) +
// paper code + family.
QStringList rateLayouts(const QString &prefix, const QByteArray &paperCode, const AnswerKind &kind);

} // namespace reports
