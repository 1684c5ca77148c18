// The Section Score Print dialog's rules ("单科打印设置" over zcjtmp): the section scores of the
// whole selection or class by class, with or without section ranks or as statistics only, the
// class comparison table, and the spreadsheet after each print.
#pragma once

#include "dbf/table.h"
#include "reports/shared/paperchoice.h"
#include "reports/shared/prepared.h"
#include "reports/scoresheets/scoresheet.h"
#include "sheet/sheet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace ui {
class Prompter;
}

namespace reports {

// Sections of a zcjtmp-shaped table: the slots 1..10 whose score field bfk is numeric (the
// unused slots are empty text fields).
int sectionCount(const dbf::Table &table);

// {paper}bff, {paper}bffm with section ranks, {paper}bfftj for statistics only; empty without a
// paper.
QString sectionScoreLayout(const QByteArray &paperCode, bool statisticsOnly, bool ranks);

// Headings the section layouts take as values: bt1..bt10 "大题k" and mt1..mt10 "名次" for the
// sections in use, empty for the others (so those columns drop out), and khbt over the first
// column of the statistics layout.
report::Values sectionHeadings(int sections, const QString &firstColumn = QStringLiteral("项目"));

// Appends the three statistics records "最高分", "最低分" and "平均分" over the records there:
// maximum, minimum and average of zcj and of every section score (blank counts as 0), with
// bjmc = njmc = 10000.
bool appendSectionStatistics(dbf::Table &table, int sections, QString *error = nullptr);

// Ranks every section over the first `count` records again (descending score, competition ranks).
bool rankSectionsAgain(dbf::Table &table, int count, int sections, QString *error = nullptr);

// The comparison table at path: kh C(8) the class code, zcj N(5,1), bf1..bfK N(5,1), bf(K+1)..bf10
// empty C(5). One record per distinct non-empty class code of source with the class's averages
// (blank scores count as 0), then one without a code over every record that has one.
bool buildClassComparison(const dbf::Table &source, int sections, const QString &path,
                          QString *error = nullptr);

// The spreadsheet after a section print: 考号, 姓名, 班级代码, 客观分, 大题1 .. 大题K.
QStringList sectionSheetColumns(int sections);
QList<sheet::Row> sectionSheetRows(const dbf::Table &table, int sections);

class SectionScorePrint {
public:
    // prepared.table is zcjtmp in prepared.programDir.
    // run receives the report (report::PrintSink on the Qt side).
    SectionScorePrint(Prepared prepared, ui::Prompter &prompter, RunReport run = {});

    // The controls' state; the dialog writes them before each action.
    QString title;
    int copies = 1;
    bool statisticsOnly = false; // "只打印统计结果"
    bool ranks = false;          // "打印名次"
    bool rankAgain = false;      // "重新排名"
    const Prepared &prepared() const { return m_prepared; }
    PaperChoice &paper() { return m_paper; }
    const PaperChoice &paper() const { return m_paper; }

    // The layout for the current paper and options; empty without a paper.
    QString layoutName() const;
    // Work tables in the program folder: the table printed (the selection or one class with its
    // statistics), its three statistics records alone, and the class comparison.
    QString workTablePath() const;
    QString statisticsTablePath() const;
    QString comparisonTablePath() const;

    bool confirm();        // "确定": preview, then its spreadsheet
    bool compareClasses(); // "班级各部分平均分对比"
    bool previewByClass(); // "按班级预览打印"
    bool printByClass();   // "按班级直接打印"
    void cancel();         // "取消": keeps the paper in mrz.dtz

private:
    enum class ByClass { Preview, Print };
    bool byClass(ByClass how);
    // Applies the options to the work table, prints it and offers its spreadsheet.
    bool printWorkTable(const QString &title, report::Target output, const QString &sheetName);
    std::unique_ptr<dbf::Table> open(const QString &path);
    bool failed(const QString &error);

    Prepared m_prepared;
    ui::Prompter &m_prompter;
    RunReport m_run;
    PaperChoice m_paper;
};

} // namespace reports
