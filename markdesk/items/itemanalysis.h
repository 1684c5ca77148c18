// Item analysis of the objective questions: how hard each question was, how well it separated
// strong from weak candidates, which options drew whom, and how reliable the paper was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace items {

// Bit of a mark mask for an error mark; bits 0..14 are the options 'A'..'O'.
constexpr uint16_t kErrorBit = 0x8000;

// One pass of answers to analyse. Papers A and B go into one pass when they share their key,
// otherwise each paper is a pass of its own. The answers are held by question (one column of
// every candidate's value per question), so that the figures of a question read memory in a row.
struct ItemInput {
    QByteArray paper; // "A", "B", or "AB" for papers merged
    int questions = 0;
    QList<double> fullScore;   // per question
    QList<QByteArray> key;     // per question: the key's option letters ("C", "ABD"); empty when none
    QList<QByteArray> options; // per question: the letters the card offers ("ABCD")
    std::vector<std::vector<int16_t>> scores; // [question][candidate]: tenths of a point
    std::vector<std::vector<uint16_t>> marks; // [question][candidate]: bit i for option 'A'+i, kErrorBit

    int candidates() const { return scores.empty() ? 0 : int(scores.front().size()); }
    // Sets questions and empty columns with room for n candidates.
    void reserve(int questionCount, int n);
    // One candidate's row (scores in points); unreadable marks an error mark.
    void addCandidate(const QList<double> &rowScores, const QList<uint16_t> &rowChoices,
                      const QList<uint8_t> &rowUnreadable = {});
};

// Who chose one option (or left the question blank): counts by group and the point-biserial
// of having chosen it against the rest of the total.
struct OptionRow {
    char letter = 'A';  // '.' for no mark
    bool inKey = false;
    int upper = 0, middle = 0, lower = 0;
    int count() const { return upper + middle + lower; }
    double share = 0;       // of all candidates
    std::optional<double> rpb; // undefined when all or none chose it
};

struct ItemResult {
    int question = 0;
    double fullScore = 0;
    QByteArray key;
    double p = 0;                // mean score / full score
    std::optional<double> d;     // upper 27 % minus lower 27 %, in shares of the full score
    std::optional<double> rpb;   // question score against the rest of the total
    std::optional<double> alphaIfDeleted; // the paper's alpha without this question
    QList<OptionRow> options;    // the options of the card, in letter order
    OptionRow blank;             // no mark
    double blankShare = 0;       // no mark
    int upperKey = 0;            // upper-group candidates who gave exactly the key
    bool flagged = false;
    QStringList reasons;         // why it is flagged, for the person
};

// The bins of the histogram of totals: equal widths covering 0..maxTotal, the full mark in the
// last bin; one bin per whole point on small papers.
struct Bins {
    int count = 1;
    double width = 1;
    int64_t maxTenths = 0;
    bool perPoint = false;
    // The bin of a total given in tenths of a point.
    int binOf(int64_t totalTenths) const;
    double from(int b) const { return b * width; }
    // The upper end of bin b: its own score per point, else the next bin's start (the last: max).
    double to(int b) const { return perPoint ? b : std::min(double(maxTenths) / 10, (b + 1) * width); }
};
Bins binsFor(double maxTotal);

struct PaperResult {
    QByteArray paper;
    int candidates = 0;
    int groupSize = 0;  // candidates in each of the upper and lower groups
    int middleSize = 0; // the rest
    double mean = 0;
    double sd = 0;      // population standard deviation of the totals
    double median = 0;
    double lowest = 0, highest = 0;
    std::optional<double> reliability; // KR-20, or Cronbach's alpha for unequal or partial scores
    bool kr20 = true;                  // which of the two the figure is
    std::optional<double> sem;         // sd * sqrt(1 - reliability)
    double meanP = 0;
    std::optional<double> meanD;       // over the questions whose D is defined
    double maxTotal = 0;               // sum of the full scores
    double passLine = 0;               // 60 % of maxTotal
    Bins bins;
    QList<int> histogram; // candidates per bin
    QList<ItemResult> items;
};

// The statistics of one pass. Candidates with no answers are the caller's to leave out.
PaperResult analyseItems(const ItemInput &input);


// The discrimination band of D in words, read from D as printed (two decimals): 很好 from 0.40,
// 良好 0.30 to 0.39, 尚可 0.20 to 0.29, 需修改 below; "—" when D is undefined.
QString bandOf(const std::optional<double> &d);
// A figure as printed (two decimals, halves upward), for the band and the flags.
double printedD(double v);

// The D below which a question is flagged (on D as printed).
constexpr double kLowDiscrimination = 0.2;
// Below this many candidates the figures are printed with a warning.
constexpr int kStableCandidates = 10;

struct ItemLoad {
    QList<ItemInput> passes;
    int blankCards = 0; // cards read with no mark at all, left out (records without a card are not counted)
    QString error;      // for the person when the tables cannot be analysed
};

// Reads csk, da, cj (its T fields from scoring) and the card format below programDir; only the
// records of classCode when it is not empty (compared in full, blanks around ignored).
ItemLoad loadItems(const QString &programDir, const QByteArray &classCode = {});

} // namespace items
