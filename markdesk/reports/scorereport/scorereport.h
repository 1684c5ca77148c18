// The Single-Subject Score Report screen: the working copy dkcj of the scores with names and
// ranks, the report settings shared by every printout, the selection, and the preparing actions
// that hand their work tables to the print dialogs.
#pragma once

#include "reports/shared/prepared.h"

#include "dbf/table.h"
#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace ui {
class Prompter;
}

namespace reports {

// The option group "排序方式设置", numbered as the layouts receive it (px, pxfs).
enum class SortOrder { ExamNumber = 1, ClassRank = 2, YearRank = 3 };

// The buttons of the screen besides "关闭".
enum class Action { PrintSettings, SectionScores, ClassSheets, Indicators, CorrectRates };

struct ReportSettings {
    textcodec::Fixed excellent; // "优秀分数线："
    textcodec::Fixed pass;      // "及格分数线："
    textcodec::Fixed low;       // "低分分数线："
    bool byClass = false;       // "按班级打印"
    QByteArray classCode;       // the class chosen in the list (empty: none)
    bool partial = false;       // "部分打印"
    QByteArray from, to;        // "从", "到" as typed
    SortOrder order = SortOrder::ExamNumber;
    bool absent = false; // "打印缺考生"
};

class ScoreReport {
public:
    // dialogs may be null (no dialog provided at all); it must outlive the screen.
    ScoreReport(QString programDir, ui::Prompter &prompter, ReportDialogs *dialogs = nullptr);
    ~ScoreReport();

    // Opening the screen (and again after every dialog): the checks, dkcj with its names and
    // ranks, the default settings. False when a message stopped it.
    bool open();

    ReportSettings &settings() { return m_settings; }
    const ReportSettings &settings() const { return m_settings; }
    // Which controls are enabled (an action also needs its dialog).
    bool enabled(Action action) const;
    bool byClassEnabled() const { return m_byClassEnabled; }
    bool sortEnabled() const { return m_sortEnabled; }
    bool partialEnabled() const { return m_partialEnabled; }
    bool classListEnabled() const { return m_byClassEnabled && m_settings.byClass; }
    bool rangeEnabled() const { return m_partialEnabled && m_settings.partial; }
    // Digits the range fields take under the current order: 15 by exam number, 5 by rank.
    int rangeDigits() const;

    // The class codes of dkcj, ascending; K, the number of sections.
    const QList<QByteArray> &classList() const { return m_classes; }
    int sectionCount() const { return m_sections; }
    // The working copy (null before a successful opening) and the records the grid shows.
    const dbf::Table *dkcj() const { return m_dkcj.get(); }
    dbf::Table *dkcj() { return m_dkcj.get(); }
    QList<int> gridOrder() const;

    // Events of the settings.
    void byClassToggled(bool on);
    // Choosing an entry of the class list; the empty entry shows "请先选择班级再操作!".
    void classChosen(const QByteArray &code);
    void partialToggled(bool on);
    void sortOrderChanged(SortOrder order);

    // The buttons: prepare, open the dialog, then open the screen again.
    void printSettings(QWidget *parent = nullptr); // "打印设置"
    void sectionScores(QWidget *parent = nullptr); // "部分成绩打印"
    void classSheets(QWidget *parent = nullptr);   // "成绩单正答率打印"
    void indicators(QWidget *parent = nullptr);    // "综合指标"
    void correctRates(QWidget *parent = nullptr);  // "正答率"

    // The preparing steps alone (what the buttons hand to their dialogs); nullopt when a check
    // or a message stopped them, or the person at a step of the job (取消): every table is then
    // as it was, the work tables taking their places only when the job is whole. Used by the
    // buttons and by tests.
    std::optional<Prepared> prepareScoreSheet();
    std::optional<Prepared> prepareSectionScores();
    std::optional<Prepared> prepareClassSheets();
    std::optional<Prepared> prepareIndicators();

    // The common checks of the preparing actions, then the selection: record numbers of dkcj
    // in the sort order. nullopt after a refusal.
    std::optional<QList<int>> checkedSelection();
    // The selection without the checks (the range as typed, bad bounds select nothing).
    QList<int> selection() const;

    // Paths of the work tables in the program folder.
    QString workTable(const QString &name) const;

private:
    void disableAll();
    void afterDialog(bool clearPartial);
    QList<int> ordered(QList<int> recnos) const;
    // Name-library candidates of the classes in selected, without a record there: kh, xm, bjdm.
    struct Absent {
        QByteArray kh, xm, bjdm;
    };
    QList<Absent> absentCandidates(const QList<int> &selected) const;
    bool appendAbsent(dbf::Table &table, const QList<Absent> &absent, QString *error);
    bool failed(const QString &why);
    QString selectionTitle(const QString &plain, const QString &classSuffix) const;
    report::Values lineValues() const;

    QString m_dir;
    ui::Prompter &m_prompter;
    ReportDialogs *m_dialogs;
    ReportSettings m_settings;
    std::unique_ptr<dbf::Table> m_dkcj;
    QList<QByteArray> m_classes;
    int m_sections = 0;
    int m_questions = 0;
    int m_dax = 0;
    bool m_actionsEnabled = false;
    bool m_byClassEnabled = false;
    bool m_sortEnabled = false;
    bool m_partialEnabled = false;
    // Per dkcj record, computed once when opening: trimmed class code and exam number.
    QList<QByteArray> m_class;
    QList<QByteArray> m_kh;
};

// The pxx sort key: the class code without blanks, left-filled with "0" to 30, then the exam
// number without blanks, left-filled with "0" to 20.
QByteArray sortKey(QByteArrayView classCode, QByteArrayView examNumber);

// Rate text of the score sheet: count / n × 100 with two decimals, "%" appended ("12.50%").
QString rateText(int count, int n);

} // namespace reports
