// The exam setup data/csk.dbf and the sections of the key data/da.dbf, read in one place for
// every screen that needs them.
#pragma once

#include "data/carddata.h"
#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QString>

namespace dbf {
class Table;
}

namespace examdata {

// csk's first record, typed.
struct ExamSetup {
    QByteArray formatFile;          // gswj, blanks on both sides removed; empty: none chosen
    int questionCount = 0;          // kgts
    int examNumberWidth = 0;        // kws
    textcodec::Fixed total;         // zfs
    textcodec::Fixed objective;     // kgfs
    bool sameAnswers = false;       // dax is 1: papers A and B share one key
    bool subjectiveOnCard = false;  // zgf: the subjective score is marked on the card
    CardLayout layout;              // where the fields lie in the card data
};

// What reading the setup found. Only Read carries a setup; the others say why not, so that each
// screen keeps its own words for a missing or an empty table.
struct ExamSetupRead {
    enum class State { Missing, Unreadable, NoRecord, Read };
    State state = State::Missing;
    ExamSetup setup;
    QString reason; // the table's own error, when Unreadable
    QString error;  // a Chinese message for anything but Read

    bool ok() const { return state == State::Read; }
};

// data/csk.dbf of programDir.
ExamSetupRead readExamSetup(const QString &programDir);
// The setup held by an open csk (a table without records gives the empty setup).
ExamSetup examSetupOf(const dbf::Table &csk);

// The number of sections of a key: the distinct section numbers (bf) of its records, a blank or
// zero bf counting as section 1, as scoring scores it. 0 for a key without records.
int keySectionCount(const dbf::Table &da);

} // namespace examdata
