// The exam tables of markdesk: their layouts and the functions that create them when missing.
// Paths are relative to the program folder: tables live in data/ and gsk/ below it.
#pragma once

#include "dbf/table.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace examdata {

// programDir + "/data/" + fileName, and programDir + "/gsk/" + fileName.
QString dataPath(const QString &programDir, const QString &fileName);
QString gskPath(const QString &programDir, const QString &fileName);

// A format file name, as a table holds it or a person types it, names a file inside gsk/: not
// empty, no folder or drive in it, not beginning with a dot. Every name is checked here before
// it is joined to the folder, so that a table cannot send a screen outside it.
bool isPlainFormatName(const QString &name);
// The message for a name that is not.
QString notAFormatNameMessage(const QString &name);

QList<dbf::Field> xmkFields();
QList<dbf::Field> cskFields();
QList<dbf::Field> daFields();
// The 41 option-score field names of daf after wt, in table order: a..o, then the option sets.
const QList<QByteArray> &dafOptionFieldNames();
QList<dbf::Field> dafFields();
// cj as the Card Reading screen creates it: da is C(questionCount + 4), then bf1/mc1 ..
// bfK/mcK for K sections.
QList<dbf::Field> cjFields(int questionCount, int sectionCount);
// cj as the Subjective Score screen creates it: the first nine fields (bjdm C(20)) and bf1.
QList<dbf::Field> cjSubjectiveFields(int questionCount);
// The columns that come to cj later: a section score added by scoring (bfK N(5,1)), a section
// rank (mcK N(5)) and the score of question j (Tj N(4,1)), added and filled by scoring.
dbf::Field cjAddedSectionField(int section);
dbf::Field cjRankField(int section);
dbf::Field cjQuestionField(int question);
QList<dbf::Field> mrzFields();
QList<dbf::Field> gskFields();
QList<dbf::Field> ygskFields();
QList<dbf::Field> formatFileFields();

// Widths left open by the layouts: the format list's description and file name.
constexpr int kGsmcWidth = 40;
constexpr int kGswjWidth = 12;

// Opens the table at path, creating it with the layout first when the file is missing.
// An existing table is opened as it is (its layout is not checked). nullptr + *error on failure.
std::unique_ptr<dbf::Table> openOrCreate(const QString &path, const QList<dbf::Field> &fields,
                                         QString *error = nullptr);
// csk always holds one record: a missing table is created with a blank one, and an empty one
// gets one.
std::unique_ptr<dbf::Table> openOrCreateCsk(const QString &path, QString *error = nullptr);

// The paper list of every print dialog, in this order; mrz.dtz keeps the position (1 to 5) of
// the paper chosen last.
const QStringList &paperCaptions();
// The code that begins the names of the layouts for the paper at position 1..5 ("b5", "a4",
// "a3", "b4", "lx"); empty outside 1..5.
QByteArray paperCode(int position);
// The position held in data/mrz.dbf; nullopt (with *error when the table cannot be read) when
// the table is missing or holds no position 1..5.
std::optional<int> readPaperPosition(const QString &programDir, QString *error = nullptr);
// Writes the position into the first record of data/mrz.dbf (adding one when it is empty). The
// table belongs to the installation and is not created here.
bool writePaperPosition(const QString &programDir, int position, QString *error = nullptr);

// Deletes every spreadsheet file (*.xls) in data/, as deleting all read cards and changing
// the question count do. False with *error naming a file that could not be deleted.
bool removeDataSpreadsheets(const QString &programDir, QString *error = nullptr);

// The total full score of a key: half the sum of df over all its records (papers A and B),
// exact at two decimals.
textcodec::Fixed keyFullScore(const dbf::Table &da);

// Question j of paper A is record j of da and daf, of paper B record questionCount + j.
inline int keyRecord(int question, bool paperA, int questionCount)
{
    return paperA ? question : questionCount + question;
}

} // namespace examdata
