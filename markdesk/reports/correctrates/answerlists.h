// Who answered what, beside the correct rates: the individual comparison (every pupil's answers
// that differ from the key, "单人对照"), the wrong-answer pupils of every question ("答错学生打印")
// and the pupils grouped by the wrong option they chose ("答错分项"), with the comparison's
// spreadsheet. They take the Correct Rate dialog's settings from its CorrectRateScreen.
#pragma once

#include "reports/correctrates/correctratescreen.h"
#include "reports/shared/printparts.h"
#include "sheet/sheet.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ui {
class Prompter;
}

namespace reports {

// One entry of the comparison: the question number left-aligned in three, the pupil's letters,
// the key in brackets, blanks up to 16 characters ("7  AB(A)" and eight blanks).
constexpr int kEntryWidth = 16;
constexpr int kPieceWidth = 240; // 15 entries
constexpr int kPieceFields = 14; // dtms1 .. dtms14
QByteArray comparisonEntry(int th, const QByteArray &letters, const QByteArray &key);
// A list cut into its 240-character pieces (the last one shorter); none for an empty list.
QList<QByteArray> comparisonPieces(const QByteArray &list);
// The list with a carriage return after every perLine entries, for a printed line of that many.
QByteArray comparisonLines(const QByteArray &list, int perLine);
// How the key shows in an entry: its letters, the code itself where it has none, "." for none.
QByteArray comparisonKey(char code, char sm);

// The comparison's spreadsheet: 考号, 姓名, 班级代码, 客观分, 错题情况1 .. 错题情况pieces.
QStringList comparisonColumns(int pieces);
// The note row that heads the spreadsheet (empty class code and exam number).
sheet::Row comparisonNoteRow(int pieces);

class AnswerLists {
public:
    // Every layout goes to run for the preview (report::PrintSink on the Qt side, which owns the
    // preview window: the parent of the actions below is not used for it).
    explicit AnswerLists(ui::Prompter &prompter, RunReport run = {});

    // "单人对照": the comparison of every card (or of an exam-number range), the zdldr
    // layout, then the spreadsheet offer.
    void comparison(CorrectRateScreen &screen, QWidget *parent = nullptr);
    // "答错学生打印": per question of the statistics, the pupils who did not give the key.
    void wrongPupils(CorrectRateScreen &screen, QWidget *parent = nullptr);
    // "答错分项": per question, a line per wrong single option with the pupils who chose it.
    void wrongByOption(CorrectRateScreen &screen, QWidget *parent = nullptr);

    // Printed entries per line of the comparison on each paper: the zdldr layouts are as wide.
    static int entriesPerLine(const QByteArray &paperCode);

private:
    bool failed(const QString &error);
    QString workTable(const CorrectRateScreen &screen, const QString &name) const;
    QString title(const CorrectRateScreen &screen, const QString &kind) const;

    ui::Prompter &m_prompter;
    RunReport m_run;
};

} // namespace reports
