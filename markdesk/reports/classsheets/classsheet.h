// The Class Sheet dialog's rules ("单科打印设置" over zcjtmp): one score sheet per class with its
// pupils, a two-line summary and a text grid of every objective question (key, correct count and
// percentage, the choices A to D), previewed or printed, as many copies as asked for.
#pragma once

#include "dbf/table.h"
#include "report/report.h"
#include "reports/shared/paperchoice.h"
#include "reports/shared/prepared.h"
#include "reports/shared/printparts.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>

class QWidget;

namespace ui {
class Prompter;
}

namespace reports {

// The option letters of a code as the class sheet reads them: A..E, and F, G on a single-choice
// question, as themselves; F, G on a multiple-choice question and H..O on every question as
// option sets; P.._ as option sets; nothing for "." and every other code.
QByteArray classSheetLetters(char code, char sm);

// count / cards x 100 as a whole number, halves upward, right-aligned in three (" 67", "100").
QString wholePercent(int count, int cards);

// One question of the grid, for one paper or for both merged.
struct SheetQuestion {
    int th = 0;
    QByteArray key;              // key letters; empty without a key
    int correct = 0;             // cards whose letters equal the key's
    int cards = 0;               // divisor of the percentage; 0 when the paper has no cards
    bool merged = false;         // papers A and B counted together (the count shows 0 too)
    std::array<int, 4> single{}; // cards that chose exactly A, B, C, D
};

// One cell of the grid: 43 columns wide, or 47 with the wider A..D columns of kkk1. A key of
// five letters shows as "A-E" in its four columns.
QString sheetCell(const SheetQuestion &q, bool wide);
// kkk (three cells a line, wide = false) or kkk1 (two cells, wide = true): the header line, then
// the questions down the first column first; every line ends with a carriage return.
QString statisticsGrid(const QList<SheetQuestion> &questions, bool wide);

// The key as the sheet reads it: questions 1..kgts of paper A, then of paper B.
struct SheetKey {
    struct Row {
        int th = 0;
        char code = '.';
        char sm = 'S';
    };
    QList<Row> rows;
    int kgts() const { return int(rows.size() / 2); }
};
SheetKey readSheetKey(const dbf::Table &da);

// Counts the cards of one class and gives the grid's questions.
class SheetCounter {
public:
    explicit SheetCounter(const SheetKey &key);
    // cj.da as stored: "A卷" or "B卷", a blank, one code per question. Cards with another label
    // are left out, as the correct-rate statistics leave them out.
    void add(QByteArrayView cjDa);
    int cardsA() const { return m_rsa; }
    int cardsB() const { return m_rsb; }
    // Paper A's questions then paper B's; one paper's alone when the other has no cards; with
    // merge (papers A and B share their key) and cards of both, paper A's questions counted over
    // both papers.
    QList<SheetQuestion> questions(bool merge) const;

private:
    struct Counts {
        QHash<QByteArray, int> byLetters;
    };
    SheetQuestion question(int row, int cards) const;

    const SheetKey &m_key;
    QList<Counts> m_counts; // one per key row
    int m_rsa = 0;
    int m_rsb = 0;
};

// The summary of one class: counts and scores of its rows (the absent pupils are added later and
// not counted).
struct ClassSummary {
    int rs = 0;
    textcodec::Fixed kgfMax, kgfMin, kgfAverage; // objective score
    textcodec::Fixed zcjMax, zcjMin, zcjAverage; // total
    textcodec::Fixed excellentRate, passRate;    // per cent, two decimals
    // ks1: the two summary lines, each ending with carriage returns as the layouts expect.
    QString ks1() const;
};
ClassSummary classSummary(const dbf::Table &table, const QList<int> &recnos, const textcodec::Fixed &yxf,
                          const textcodec::Fixed &jgf);

class ClassSheetPrint {
public:
    // prepared.table is zcjtmp in prepared.programDir, with the values qb, pxfs, pp, yxf and
    // jgf. run receives the report (report::PrintSink on the Qt side).
    ClassSheetPrint(Prepared prepared, ui::Prompter &prompter, RunReport run = {});

    // The controls' state; the dialog writes them before each action.
    QString title = QStringLiteral("成绩单");
    int copies = 1;
    bool someQuestions = false; // "部分题打印"
    QString fromQuestion, toQuestion;
    QDate today = QDate::currentDate();
    PaperChoice &paper() { return m_paper; }
    const PaperChoice &paper() const { return m_paper; }

    // "b5ddd" ... "lxddd"; empty without a paper.
    QString layoutName() const;
    // The table of the class being printed, in the program folder.
    QString classTablePath() const;

    // "按班级预览打印" and "按班级直接打印": true when every class's sheet went out (the dialog
    // then closes); false after a refusal, with the sheets before it already produced.
    bool previewByClass();
    bool printByClass();
    // "取消": keeps the paper in mrz.dtz.
    void cancel();

private:
    bool byClass(report::Target output);
    // The pupils of a class with the absent ones added, in the chosen order; nullptr on failure.
    std::unique_ptr<dbf::Table> classTable(dbf::Table &zcjtmp, const QList<int> &recnos,
                                           const QByteArray &code);
    bool inRange(int th) const;

    Prepared m_prepared;
    ui::Prompter &m_prompter;
    RunReport m_run;
    PaperChoice m_paper;
};

} // namespace reports
