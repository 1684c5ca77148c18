// The answer key of one subject, without a window: the exam parameters in csk, the key da with
// its scores, typed answers, single or multiple choice from the format, and the detailed scores
// daf derived from the key. The Standard Answer screen calls these; so can a test or the demo
// subject that builds a key without a person:
//
//   answerkey::saveExamParameters(dir, {"fmt60.dbf", 60, Fixed::fromInt(100)});
//   answerkey::setScores(dir, {1, 60, Fixed::fromInt(1), Fixed::fromInt(0), 1});
//   answerkey::typeAnswers(dir, {"A", "BD", ...});   // as typed into the grid, record 1 first
//   answerkey::saveTypedAnswers(dir);                  // converts them and rebuilds daf
//
// Every function works on the tables of programDir (data/csk, data/da, data/daf, gsk/...).
#pragma once

#include "textcodec/textcodec.h"
#include "ui/messagestyle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace dbf {
class Table;
}
namespace reader {
class ReaderClient;
}
namespace ui {
class Prompter;
}

namespace answerkey {

// What a step came to. A refusal carries the message box the screen shows (text, style, title);
// a failure (a table that cannot be read or written) carries its reason in message with style
// ui::kStop.
struct Result {
    enum class Outcome { Done, Refused, Declined, Failed };
    Outcome outcome = Outcome::Done;
    QString message;
    int style = ui::kInformation;
    QString title;

    bool ok() const { return outcome == Outcome::Done; }
    static Result done() { return {}; }
    static Result refused(const QString &text, const QString &title, int style = ui::kInformation);
    static Result declined() { return {Outcome::Declined, {}, 0, {}}; }
    static Result failed(const QString &reason);
};

// The message texts the screen and the functions share.
QString noAnswerTableMessage();        // "没有答案库，请先进行阅卷参数设置"
QString noSubjectAnswerTableMessage(); // "没有本科目的答案库，请先进行阅卷参数设置"
QString setScoresFirstMessage();       // "请先设置分数"
QString countChangeQuestion();         // "本次设置题数与成绩库原有题数不同，是否清除原成绩库？"

constexpr int kMaxQuestions = 200;

struct ExamParameters {
    QByteArray gswj;        // format file name as the format list holds it; empty: none chosen
    int questionCount = 0;  // kgts, 0..200
    textcodec::Fixed total; // zfs, 0..1000 with one decimal
};

// Saving the exam parameters ("保 存" B). The exam-number width comes from the first "F" line of
// gsk/<gswj>. When a nonzero stored count differs from the new one, confirmCountChange is asked
// first (no callback counts as Yes); No gives Declined with nothing written, Yes deletes
// data/cj.dbf and the .cdx and .xls files of data/. da is emptied when its record count is not
// 2N, then filled up to 2N blank records numbered 1..N twice; daf is created when missing.
Result saveExamParameters(const QString &programDir, const ExamParameters &params,
                          const std::function<bool()> &confirmCountChange = {});

struct ScoreRange {
    int first = 0;
    int last = 0;
    textcodec::Fixed full;    // df of each question
    textcodec::Fixed partial; // bdf
    int section = 1;          // bf, 1..10
};

// Setting the scores of a range ("保 存" D) on both paper blocks. A range reaching the last
// question also turns every section number 0 into 1.
Result setScores(const QString &programDir, const ScoreRange &range);

// "AB卷答案相同": csk.dax, 1 or 0.
Result setSameAnswers(const QString &programDir, bool same);

// Writes texts into the answer column (daa) of da as a person types them into the grid:
// answers[i] goes to record i + 1 (block A first, then block B).
Result typeAnswers(const QString &programDir, const QList<QByteArray> &answers);

// Saving typed answers ("存盘"): every record's answer column is converted (a set of A..E in
// alphabetical order, one letter A..O, or empty; anything else is left as typed), then, when
// scores are set and da and daf exist, daf is rebuilt. The conversion stays stored when a
// later step refuses.
Result saveTypedAnswers(const QString &programDir);

// The conversion of one typed answer column: the code, the pattern and the sm it gives.
struct TypedAnswer {
    enum class Kind { Set, Single, Empty, Unchanged };
    Kind kind = Kind::Unchanged;
    char code = '\0';
    QByteArray pattern;
};
TypedAnswer convertTypedAnswer(QByteArrayView typed);

// Single or multiple choice for every question from the format's "F" and letter "D" lines
// (both blocks): "S" where the key's code is among the letters of its field's D line, "M"
// otherwise and where the key is blank, "." or ">".
void decideSingleOrMultiple(dbf::Table &da, const QList<QByteArray> &formatLines, int questionCount);

// daa from da and sm for the given records; a code outside the answer codes keeps its daa.
void writePatterns(dbf::Table &da, const QList<int> &recnos);

// The detailed-score rebuild: daf emptied and refilled from da, one record per key record, the
// key's own answer at df and every proper subset of a multiple-answer key at bdf.
Result rebuildDetailedScores(dbf::Table &da, dbf::Table &daf);
// The same over data/da.dbf and data/daf.dbf (daf created when missing).
Result rebuildDetailedScores(const QString &programDir);
// The rebuild of one record: daf record `record` derived afresh from da record `record`, the
// other records (and their hand-set scores) left as they are.
Result rebuildDetailedScoreRecord(const dbf::Table &da, int record, dbf::Table &daf);

// The scores the rebuild gives one key record (code, pattern, df, bdf): a daf field name in
// lower case and its score; every field not listed is 0.
struct DerivedScore {
    QByteArray field;
    textcodec::Fixed score;
};
QList<DerivedScore> derivedScores(QByteArrayView code, QByteArrayView daa, textcodec::Fixed full,
                                  textcodec::Fixed part);

// Reading a key card ("读 答 案"): the format of csk.gswj is sent, then cards are fed until one is
// read, the feeder is empty or an error ends the loop; reader statuses are shown through the
// prompter as every reading screen shows them. The card's answers go into the block of its paper
// type (both blocks when csk.dax is 1), sm is decided from the format, the patterns are written
// and daf is rebuilt; then "读卡完毕". A refusal before the reader is used comes back as a
// Result and nothing is shown; Done means the loop ran (whether or not a card was read).
Result readKeyCard(const QString &programDir, reader::ReaderClient &reader, ui::Prompter &prompter);

// The option letters of a key pattern ("A......" -> "A", ".B.D..." -> "BD", ".....F." -> "F",
// "......K" -> "K"); empty when the text is no pattern of a single answer or an A..E set.
QByteArray patternOptions(QByteArrayView daa);

// Whether a key code is one of the 31 codes that name options ("A".."Z", "\", "[", "]", "^", "_").
bool isOptionCode(char code);

} // namespace answerkey
