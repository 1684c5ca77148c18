// The hand-over from the Single-Subject Score Report screen to the print dialogs it opens: the
// work table it prepared and the named values, and one entry per dialog.
#pragma once

#include "report/report.h"

#include <QString>
#include <functional>

class QWidget;

namespace reports {

// What a preparing action hands to its dialog. table is the path of the work table in the
// program folder (zcjtmp1, zcjtmp, llsb ...); values are the named values the layouts receive.
struct Prepared {
    QString table;
    report::Values values;
    QString programDir; // the program folder (data/, report/ below it)
};

// The dialogs of the score report. A dialog that is not part of this build is not provided;
// the screen disables its button.
enum class ReportDialog { ScoreSheet, SectionScores, Indicators, CorrectRates, ClassSheets, ScoreBands };

class ReportDialogs {
public:
    virtual ~ReportDialogs() = default;
    virtual bool provides(ReportDialog which) const = 0;

    // Each runs its modal dialog over the prepared data and returns when it closes.
    virtual void scoreSheet(const Prepared &prepared, QWidget *parent) = 0;    // "打印设置"
    virtual void sectionScores(const Prepared &prepared, QWidget *parent) = 0; // "部分成绩打印"
    virtual void indicators(const Prepared &prepared, QWidget *parent) = 0;    // "综合指标"
    virtual void correctRates(const Prepared &prepared, QWidget *parent) = 0;  // "正答率"
    virtual void classSheets(const Prepared &prepared, QWidget *parent) = 0;   // "成绩单正答率打印"
    virtual void scoreBands(const Prepared &prepared, QWidget *parent) = 0;
};

// ReportDialogs as a table of functions: an empty entry is a dialog not provided. The program
// fills in the entries of the dialogs it has.
class DialogTable : public ReportDialogs {
public:
    using Open = std::function<void(const Prepared &, QWidget *)>;
    Open scoreSheetDialog;
    Open sectionScoresDialog;
    Open indicatorsDialog;
    Open correctRatesDialog;
    Open classSheetsDialog;
    Open scoreBandsDialog;

    bool provides(ReportDialog which) const override { return bool(entry(which)); }
    void scoreSheet(const Prepared &p, QWidget *w) override { call(scoreSheetDialog, p, w); }
    void sectionScores(const Prepared &p, QWidget *w) override { call(sectionScoresDialog, p, w); }
    void indicators(const Prepared &p, QWidget *w) override { call(indicatorsDialog, p, w); }
    void correctRates(const Prepared &p, QWidget *w) override { call(correctRatesDialog, p, w); }
    void classSheets(const Prepared &p, QWidget *w) override { call(classSheetsDialog, p, w); }
    void scoreBands(const Prepared &p, QWidget *w) override { call(scoreBandsDialog, p, w); }

private:
    const Open &entry(ReportDialog which) const
    {
        switch (which) {
        case ReportDialog::ScoreSheet: return scoreSheetDialog;
        case ReportDialog::SectionScores: return sectionScoresDialog;
        case ReportDialog::Indicators: return indicatorsDialog;
        case ReportDialog::CorrectRates: return correctRatesDialog;
        case ReportDialog::ClassSheets: return classSheetsDialog;
        case ReportDialog::ScoreBands: break;
        }
        return scoreBandsDialog;
    }
    static void call(const Open &open, const Prepared &p, QWidget *w)
    {
        if (open)
            open(p, w);
    }
};

} // namespace reports
