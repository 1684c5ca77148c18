// The Score Sheet Print Settings dialog's rules ("单科打印设置" over zcjtmp1): the layout for the
// chosen options, the statistics of a printed set, previews and direct prints of the whole
// selection or class after class, and the spreadsheets of both.
#pragma once

#include "dbf/table.h"
#include "report/report.h"
#include "reports/shared/paperchoice.h"
#include "reports/shared/printparts.h"
#include "reports/shared/prepared.h"
#include "sheet/sheet.h"
#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace ui {
class Prompter;
}

namespace reports {

enum class Arrangement { Portrait, Landscape, SingleColumn }; // "纵向", "横向", "单列打印"

// [y] paper "dk" {z,h,d} [d]: "y" when subjective and objective scores are left out, a final "d"
// when ranks are. Empty when paperCode is.
QString scoreSheetLayout(const QByteArray &paperCode, Arrangement arrangement, bool ranks,
                         bool subjectiveObjective);

// The statistics of a printed set: only the records with a class rank other than 0 count, so
// the absent candidates listed with it do not.
struct SheetStatistics {
    int rs = 0, yxr = 0, jgr = 0, dfr = 0;
    textcodec::Fixed zgf, zdf, pjf; // highest, lowest (one decimal), average (two)
    textcodec::Fixed yxl, jgl, dfl; // rates in per cent, two decimals

    // rs, zgf, zdf, pjf, yxr, jgr, dfr, yxl, jgl, dfl (rates as "12.50%") and the lines yxf,
    // jgf, dff, added to (and replacing those of) base.
    report::Values values(const ScoreLines &lines, report::Values base) const;
};

// Over the given records of a zcjtmp1-shaped table (km01_zcj, km01_bjmc).
SheetStatistics sheetStatistics(const dbf::Table &table, const QList<int> &recnos, const ScoreLines &lines);

// The spreadsheet of a score sheet: 考号, 姓名, 班级代码, 成绩, 客观分, 主观分, 班名次, 级名次,
// one row per record in the order given, then the six statistics rows.
QStringList scoreSheetColumns();
QList<sheet::Row> scoreSheetRows(const dbf::Table &table, const QList<int> &recnos,
                                 const SheetStatistics &stats);

class ScoreSheetPrint {
public:
    // prepared.table is zcjtmp1 in prepared.programDir.
    // run receives the report (report::PrintSink on the Qt side).
    ScoreSheetPrint(Prepared prepared, ui::Prompter &prompter, RunReport run = {});

    // The controls' state; the dialog writes them before each action.
    QString title;
    Arrangement arrangement = Arrangement::Portrait;
    int copies = 1;
    bool ranks = true;
    bool subjectiveObjective = false;
    const Prepared &prepared() const { return m_prepared; }
    PaperChoice &paper() { return m_paper; }
    const PaperChoice &paper() const { return m_paper; }

    // The layout for the current paper and options; empty without a paper.
    QString layoutName() const;
    // The class table a by-class action makes current, in the program folder.
    QString classTablePath() const;

    bool confirm();        // "确定": the whole selection, previewed once per copy
    bool previewByClass(); // "按班级连续预览打印"
    bool printByClass();   // "按班级连续直接打印"
    bool exportSheet();    // "生成EXCEL文件"
    bool exportByClass();  // "按班级生成EXCEL文件"
    void cancel();         // "取消": keeps the paper in mrz.dtz

private:
    bool byClass(report::Target output);
    bool writeSheet(const QString &defaultName, const QList<sheet::Row> &rows);
    std::unique_ptr<dbf::Table> openTable();
    // Record numbers of the table in the sort order handed over (px).
    QList<int> sheetOrder(const dbf::Table &table) const;

    Prepared m_prepared;
    ui::Prompter &m_prompter;
    RunReport m_run;
    PaperChoice m_paper;
    ScoreLines m_lines;
};

} // namespace reports
