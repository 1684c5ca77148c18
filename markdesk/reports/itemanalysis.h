// Item analysis of the objective questions: how hard each question was, how well it separated
// strong from weak candidates, which options drew whom, and how reliable the paper was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace reports {

// One pass of answers to analyse: candidates by questions. Papers A and B go into one pass when
// they share their key, otherwise each paper is a pass of its own.
struct ItemInput {
    QByteArray paper; // "A", "B", or "AB" for papers merged
    int questions = 0;
    QList<double> fullScore;    // per question
    QList<QByteArray> key;      // per question: the key's option letters ("C", "ABD"); empty when none
    QList<QByteArray> options;  // per question: the letters the card offers ("ABCD")
    QList<double> scores;       // candidates x questions, row by row
    QList<uint16_t> choices;    // candidates x questions: bit i set when option 'A'+i was marked
    QList<uint8_t> unreadable;  // candidates x questions: 1 for an error mark
    int candidates() const { return questions ? int(scores.size() / questions) : 0; }
    void addCandidate(const QList<double> &rowScores, const QList<uint16_t> &rowChoices,
                      const QList<uint8_t> &rowUnreadable);
};

struct OptionShare {
    char letter = 'A';
    double share = 0;    // of all candidates
    int upper = 0;       // candidates of the upper group who marked it
    bool inKey = false;
};

struct ItemResult {
    int question = 0;
    double fullScore = 0;
    QByteArray key;
    double p = 0;                // mean score / full score
    std::optional<double> d;     // upper 27 % minus lower 27 %, in shares of the full score
    std::optional<double> rpb;   // question score against the rest of the total
    QList<OptionShare> options;
    double blankShare = 0;       // no mark
    int upperKey = 0;            // upper-group candidates who gave exactly the key
    bool flagged = false;
    QStringList reasons;         // why it is flagged, for the person
};

struct PaperResult {
    QByteArray paper;
    int candidates = 0;
    int groupSize = 0; // candidates in each of the upper and lower groups
    double mean = 0;
    double sd = 0;                   // population standard deviation of the totals
    std::optional<double> reliability; // KR-20, or Cronbach's alpha for unequal or partial scores
    bool kr20 = true;                // which of the two the figure is
    std::optional<double> sem;       // sd * sqrt(1 - reliability)
    double maxTotal = 0;             // sum of the full scores
    QList<int> histogram;            // totals counted in bins of binWidth from 0
    double binWidth = 1;
    QList<ItemResult> items;
};

// The statistics of one pass. Candidates with no answers are the caller's to leave out.
PaperResult analyseItems(const ItemInput &input);

// The D, point-biserial and difficulty limits that flag a question.
constexpr double kLowDiscrimination = 0.2;
// Below this many candidates the figures are printed with a warning.
constexpr int kStableCandidates = 10;

struct ItemLoad {
    QList<ItemInput> passes;
    int absent = 0; // records left out: no card, or no mark at all
    QString error;  // for the person when the tables cannot be analysed
};

// Reads csk, da, cj (its T fields from scoring) and the card format below programDir; only the
// records of classCode when it is not empty (compared in full, blanks around ignored).
ItemLoad loadItems(const QString &programDir, const QByteArray &classCode = {});

} // namespace reports
