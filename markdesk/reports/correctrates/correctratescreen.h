// The Correct Rate dialog's rules ("正答率统计"): its settings, the whole-year print and the two
// by-class prints with their exports, over data/cj, data/da and data/csk of the program folder.
// The dialog beside it binds the controls; the person is reached through a Prompter only.
#pragma once

#include "report/report.h"
#include "report/sink.h"
#include "reports/correctrates/correctrate.h"
#include "reports/shared/paperchoice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace ui {
class Prompter;
}

namespace reports {

// How a layout reaches paper: preview, or straight to the default printer. Tests replace it.
using LayoutRunner = std::function<report::Result(const QString &layout, const report::RowSource &rows,
                                                  const report::Values &values, bool preview)>;

// The statistics of one build, as the prints and the wrong-answer lists use them.
struct YearStatistics {
    QList<KeyQuestion> key;
    AnswerKind kind;
    RateStatistics stats;
    QList<int> cards; // the records of cj counted (lscjk)
};

class CorrectRateScreen {
public:
    CorrectRateScreen(QString programDir, ui::Prompter &prompter);

    // Opening: the paper from mrz, qd from csk.dax, the class list from cj, the title.
    void open();
    const QList<QByteArray> &classes() const { return m_classes; }
    // False when cj was missing at opening: "正答率统计", "单人对照", the two by-class prints and
    // "答错学生打印" are disabled.
    bool printsEnabled() const { return m_printsEnabled; }
    bool qd() const { return m_qd; }

    // "按班打印" and the class list: both set the title.
    void setByClass(bool on);
    bool byClass() const { return m_byClass; }
    void chooseClass(const QByteArray &bjdm);
    QByteArray chosenClass() const { return m_class; }
    // "报表标题".
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // "部分题打印" with the question numbers of "从" and "到".
    void setQuestionRange(bool on, int from, int to);
    std::optional<QuestionRange> questionRange() const;
    // "单人对照部分打印" with its exam numbers (used by the individual comparison).
    void setExamNumberRange(bool on, const QByteArray &from, const QByteArray &to);
    bool examNumberRange() const { return m_khRange; }
    QByteArray examNumberFrom() const { return m_khFrom; }
    QByteArray examNumberTo() const { return m_khTo; }
    // "按错误率排序" (else "按题号排序").
    void setOrderByErrorRate(bool on) { m_byErrorRate = on; }
    bool orderByErrorRate() const { return m_byErrorRate; }
    // "按班级打印省纸方式" (else "按班级打印正常方式").
    void setPaperSaving(bool on) { m_paperSaving = on; }
    bool paperSaving() const { return m_paperSaving; }
    PaperChoice &paper() { return m_paper; }
    const PaperChoice &paper() const { return m_paper; }

    // "正答率统计": the statistics, then per pass the export offer and the preview.
    void printYear();
    // "按班级预览打印" (preview) and "按班级直接打印" (straight to the printer).
    void printByClass(bool preview);
    // "退出": stores the paper position. False when it could not be written.
    bool exit();

    // Builds the whole-year statistics (or the chosen class's) into ZDLTJ, with the messages of a
    // refusal; nullopt when refused or failed.
    std::optional<YearStatistics> buildStatistics();

    void setRunner(LayoutRunner runner) { m_runner = std::move(runner); }
    // Where the prints go: the Qt side's report::PrintSink, or a test's sink. Without a sink or a
    // runner a print is refused with a message.
    void setSink(report::Sink &sink);
    QString programDir() const { return m_programDir; }

private:
    QString dataFile(const char *name) const;
    void offerExport(const QList<RateRow> &rows, const QString &defaultName, bool byClass, bool withoutLtoO);
    bool refusedPaper(const AnswerKind &kind);
    bool runLayouts(const QStringList &layouts, const QList<RateRow> &rows, bool byClass,
                    const report::Values &values, bool preview);
    void failed(const QString &reason);

    QString m_programDir;
    ui::Prompter &m_prompter;
    PaperChoice m_paper;
    LayoutRunner m_runner;

    QList<QByteArray> m_classes;
    bool m_printsEnabled = true;
    bool m_qd = false;
    bool m_byClass = false;
    QByteArray m_class;
    QString m_title;
    bool m_range = false;
    int m_from = 0;
    int m_to = 0;
    bool m_khRange = false;
    QByteArray m_khFrom;
    QByteArray m_khTo;
    bool m_byErrorRate = false;
    bool m_paperSaving = true;
};

// The rows as the layouts receive them: the fields of ZDLTJ (byClass: of ZDLTJ1), then jb, the
// row's paper ("A卷" or "B卷"). Cells are made when the layout reads them.
class RateRowSource : public report::RowSource {
public:
    RateRowSource(QList<RateRow> rows, bool byClass);
    int rowCount() const override { return int(m_rows.size()); }
    int columnIndex(const QString &name) const override;
    QString text(int row, int column) const override;

private:
    QList<RateRow> m_rows;
    QStringList m_columns;
    bool m_byClass;
};
RateRowSource rateRowSource(const QList<RateRow> &rows, bool byClass);

} // namespace reports
