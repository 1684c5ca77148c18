// The demo subject: a program folder holding one scored examination (name list, exam parameters,
// key, read cards), for the report tests, the benchmarks and the demo.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

struct DemoOptions {
    int classes = 6;        // class codes "1" .. classes
    int perClass = 50;      // pupils per class in the name list
    int questions = 40;     // objective questions: three sections (50 %, 25 %, 25 %)
    int absentCards = 3;    // cards with no mark at all (read, but every answer ".")
    int withoutCard = 6;    // pupils of the name list with no card
    int subjectiveOnly = 1; // cj records without card data (subjective score only)
    unsigned seed = 2026;
    bool questionScores = true; // T1..TN in cj
};

struct DemoPupil {
    QByteArray kh;   // exam number, 8 digits: 2026, class (2 digits), seat (rest)
    QByteArray xm;   // GBK name, 2 or 3 characters
    QByteArray bjdm; // class code
};

struct DemoSubject {
    QString programDir;
    DemoOptions options;
    QList<DemoPupil> pupils;  // the name list, in its record order
    QStringList cards;        // card data strings as the reader returns them: paper letter, field data
    QList<QByteArray> noCard; // exam numbers of the pupils without a card
    int kws = 8;
    double fullScore = 0;      // csk.zfs
    double objectiveScore = 0; // csk.kgfs
    int sections = 3;
    bool keyByAnswerKey = false; // the key was made by the answer-key functions
};

// Builds the demo subject in programDir (created when missing). The installation files of the
// build's program folder (data/mrz.dbf, gsk/, report/) are copied when it exists; otherwise
// data/mrz.dbf is created with paper A4. Writes data/xmk, csk, da, daf and cj, scored: every
// card's answers looked up in daf, the section, question, objective and total scores filled.
// Ranks in cj stay 0. False with *error on a failure.
bool makeDemoSubject(const QString &programDir, DemoSubject *subject, QString *error = nullptr,
                     const DemoOptions &options = {});

// The cards as a readersim deck file (one card line each, paper letter then field data).
bool writeDemoDeck(const DemoSubject &subject, const QString &path, QString *error = nullptr);

// Class codes of the demo, ascending as the reports list them.
QList<QByteArray> demoClasses(const DemoSubject &subject);

} // namespace testsupport
