// The screen driver: long random sequences of every markdesk screen's actions, answered by a
// person who presses any button and types anything, over random starting states of the exam
// tables and a reader that answers every status, garbage and silence. Everything follows from
// one seed, so a finding is reproduced by its seed and episode.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace screendriver {

enum class Screen {
    Formats,      // the format list and the format dictionary
    AnswerKey,    // the standard answer and its detailed scores
    CardReading,  // card reading, scoring, finding an exam number
    CardCounting, // card counting
    Examinees,    // the examinee screen and the name import
    Subjective,   // subjective scores and their import
    ScoreReport,  // the score report and every print dialog it opens
    ScoreBands,   // score bands and echelons
    CorrectRate,  // correct rates and the answer lists
    ItemAnalysis, // item analysis
};

QStringList screenNames();
bool screenByName(const QString &name, Screen *screen);

struct Options {
    uint64_t seed = 1;
    long actions = 500;       // actions to run for the screen, over as many episodes as it takes
    int episodeActions = 400; // at most this many actions in one episode
    int renderPercent = 5;    // actions that render their reports for real (slow)
    bool bigTables = true;    // the 20,000-record starting state may be chosen
    long onlyEpisode = -1;    // >= 0: run this episode alone (reproducing a finding)
    bool knownFaults = false; // also the actions into faults known and not mended yet
    bool verbose = false;     // print every action
    QString workDir;          // scratch folder (the base states and the episode's program folder)
};

struct Counts {
    long actions = 0;
    long episodes = 0;
    long prompts = 0;
    long readerCalls = 0;
    long tablesChecked = 0;
    // Where the time went: making and copying the starting states, the screen's actions, and
    // the checks of what an episode left.
    qint64 setupMs = 0, actionMs = 0, checkMs = 0;
    QMap<QString, long> states; // starting states used
    QMap<QString, long> perAction;
};

// A finding: what went wrong, with the seed and episode that reproduce it.
struct Finding {
    long episode = 0;
    QString what;
};

// Runs the screen; the findings (tables dbfread cannot open, work files left in data/). A crash
// or a sanitizer report ends the process itself, after the episode line printed on stderr.
QList<Finding> run(Screen screen, const Options &options, Counts *counts);

} // namespace screendriver
