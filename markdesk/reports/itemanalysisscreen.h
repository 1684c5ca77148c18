// The Item Analysis dialog's rules: paper and class choice, the report of each pass to the
// preview, the printer or a PDF file, and the export with one row per question.
#pragma once

#include "reports/paperchoice.h"

#include "report/report.h"
#include "reports/itemanalysis.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QWidget;

namespace ui {
class Prompter;
}

namespace reports {

// The printed rows of one pass: one per question, with the figures as the page shows them.
report::MemoryRows itemRows(const PaperResult &result);
// The named values of one pass's page: title, candidates, mean, deviation, reliability, the
// histogram block and the note on small groups.
QVariantMap itemValues(const PaperResult &result, const QString &title, int absent);
// The histogram of the totals as lines of a monospaced block.
QString histogramText(const PaperResult &result);
// "0.62", or "—" where the figure is not defined.
QString figure(const std::optional<double> &value);

class ItemAnalysisScreen {
public:
    ItemAnalysisScreen(QString programDir, ui::Prompter &prompter);

    // Reads the class list and the stored paper. False (after a message) when there is nothing
    // to analyse; the dialog then offers only its exit.
    bool open();
    // "全部" first, then the class codes in ascending order.
    QStringList classChoices() const { return m_classChoices; }
    void setClassIndex(int index) { m_classIndex = index; }
    int classIndex() const { return m_classIndex; }
    // Paper position 1..5 of the shared paper list; 0 when none is chosen.
    int paper() const { return m_paper.position(); }
    void setPaper(int position) { m_paper.setPosition(position); }
    // The layout of the chosen paper ("a4stfx"); empty without a paper.
    QString layoutName() const;

    bool preview(QWidget *parent = nullptr);
    bool print();
    // Asks for the file name, then writes every pass into one PDF file each.
    bool savePdf();
    bool exportSheet();
    // The dialog left through its exit button: the paper chosen is remembered.
    void exit();

    // The passes of the current class, computed on demand (for tests and the widget's summary).
    QList<PaperResult> results();
    const QString &lastError() const { return m_error; }

private:
    bool analyse();
    QString titleFor(const PaperResult &r) const;
    enum class Out { Preview, Print, Pdf };
    bool render(Out out, QWidget *parent, const QString &pdfPath = {});

    QString m_programDir;
    ui::Prompter &m_prompter;
    QStringList m_classChoices;
    QList<QByteArray> m_classCodes;
    int m_classIndex = 0;
    PaperChoice m_paper;
    QList<PaperResult> m_results;
    int m_absent = 0;
    int m_analysedIndex = -1;
    QString m_error;
};

} // namespace reports
