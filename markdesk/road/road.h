// The road of one examination through markdesk, driven through the screens' logic as a person
// would walk it: the key set up and its cards read, the names imported, the cards read and
// scored, the hand-marked scores imported, and every report printed (to PDF) and exported.
#pragma once

#include "road/demoexam.h"
#include "road/roadprompter.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>

namespace reader {
class ReaderClient;
}

namespace road {

struct RoadOptions {
    QString programDir; // a program folder (a copy of the build's), holding gsk/, report/, xlsconv
    QString outDir;     // PDFs and spreadsheets of the reports
    QString sourceDir;  // where the name list and the hand-marked scores are put for importing
    bool xlsxNames = true;  // the name list as LibreOffice's .xlsx (else CSV)
    bool reports = true;    // every report family; false stops after the scores
    std::function<void(const QString &)> log; // progress and what was asked, line by line
};

struct RoadStep {
    QString name;
    qint64 ms = 0;
};

struct RoadSummary {
    int candidates = 0; // cards in cj
    double average = 0, highest = 0, lowest = 0;
};

class Road {
public:
    Road(const DemoExam &exam, RoadOptions options);

    // The reader must serve exam.deck() on the program folder's port from its first card on.
    bool run(reader::ReaderClient &reader);

    // The steps one by one (run calls them in this order).
    bool writeSources();
    bool setUpKey(reader::ReaderClient &reader);
    bool importNames();
    bool readCards(reader::ReaderClient &reader);
    bool scoreCards();
    bool importSubjectiveScores();
    bool printReports();

    RoadPrompter &prompter() { return m_prompter; }
    const QList<RoadStep> &steps() const { return m_steps; }
    RoadSummary summary() const;
    const QString &error() const { return m_error; }

private:
    bool timed(const QString &name, const std::function<bool()> &step);
    bool fail(const QString &why);
    void say(const QString &line) const;

    const DemoExam &m_exam;
    RoadOptions m_options;
    RoadPrompter m_prompter;
    QList<RoadStep> m_steps;
    QString m_error;
    QString m_namesPath, m_scoresPath;
};

} // namespace road
