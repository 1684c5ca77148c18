// Scoring the read cards ("判   分"): every answer code of every card in data/cj.dbf looked up in
// the detailed scores data/daf.dbf, the objective score kgf, the total zcj, the section sums and
// the per-question fields T1..TN written into cj, then the two Excel 2.0 exports in data/.
// Callable without a window: the Card Reading screen shows the result's message, a test or the
// demo subject calls it directly.
#pragma once

#include "ui/messagestyle.h"

#include <QString>
#include <functional>

namespace reader {

enum class ScoringOutcome {
    Scored,           // cj scored and both exports written: "判分完毕"
    ExportsRefused,   // cj scored, but the exports could not be written (too many cards, a write
                      // failure): the message says which and why; no export is left half or stale
    NoKey,            // data/da.dbf missing: "没有答案库"
    NoScoreTable,     // data/cj.dbf missing: "没有成绩库"
    NoCards,          // cj holds no record
    NoDetailedScores, // daf missing or empty: "请先读标准答案"; nothing is scored
    Failed,           // a table could not be read or written; cj is as it was
};

struct ScoringResult {
    ScoringOutcome outcome = ScoringOutcome::Failed;
    QString message; // the text shown to the person
    QString title;
    int style = ui::kInformation; // message box style
    int cards = 0;   // cards scored
    // NoKey, NoScoreTable and NoCards leave the Card Reading screen not ready.
    bool leavesNotReady() const;
    bool scored() const { return outcome == ScoringOutcome::Scored || outcome == ScoringOutcome::ExportsRefused; }
};

// Called as cards are scored (done of total); the screen keeps its window alive from it.
using ScoringProgress = std::function<void(int done, int total)>;

// File names of the two exports in data/.
QString scoresExportName();  // "各题目得分情况表.xls"
QString answersExportName(); // "各题目答题情况表.xls"

// Scores every card of programDir/data/cj.dbf. sectionCount is the number of distinct section
// numbers of the key as the screen took it when it opened (-1: taken from the key now). The
// sections are numbered by count: the k-th smallest section number of the key scores into column
// bf<k> (a key without gaps maps section k to bf<k>; a section 0 counts as 1 and is changed to 1
// in the key).
//
// cj is rewritten as a whole into a temporary file that then takes its place in one rename: a
// process killed at any moment leaves either the old or the new cj, each with every card. The
// caller must hold no open handle of cj on systems that refuse to replace an open file, and
// should reload its tables of cj afterwards.
//
// Excel 2.0 worksheets hold 16,384 rows: with more than 16,383 cards the exports are not written
// (older exports of those names are removed) and the outcome says so.
ScoringResult scoreCardTables(const QString &programDir, int sectionCount = -1,
                              const ScoringProgress &progress = {});

// The same for callers that need only success: true when cj was scored and both exports were
// written; otherwise false with the message in *error.
bool scoreCards(const QString &programDir, const ScoringProgress &progress = {}, QString *error = nullptr);

} // namespace reader
