// The Item Analysis dialog's rules: paper and class choice, the report of each pass to the
// preview, the printer or a PDF file, and the export of the figures, the item table, the
// distractor tables and the histogram.
#pragma once

#include "items/itemanalysis.h"
#include "items/keyfix.h"
#include "reports/shared/paperchoice.h"

#include "report/sink.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace ui {
class Prompter;
}

namespace items {

// The printed rows of one pass: one per question, with the figures as the page shows them.
report::MemoryRows itemRows(const PaperResult &result);
// The named values of one pass's page: title, the paper's figures, the charts and the note on
// small groups. blankCards counts the cards without any mark that were left out.
QVariantMap itemValues(const PaperResult &result, const QString &title, int blankCards);
// "0.62", or "—" where the figure is not defined (halves upward, as every figure on paper).
QString figure(const std::optional<double> &value);
// "A*40.0  B 20.0 ...": each option's share of all candidates in percent, the key starred.
QString optionText(const ItemResult &item);
// "★区分度低、相关为负", or empty for a question without flags.
QString flagText(const ItemResult &item);
// The paper's figures as lines for the screen and the page.
QStringList paperFigures(const PaperResult &result, int blankCards);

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

    // Where the preview and the print go: the Qt side's report::PrintSink, or a test's sink.
    // Without a sink they are refused with a message.
    void setSink(report::Sink &sink) { m_sink = &sink; }
    bool preview();
    bool print();
    // Asks for the file name, then writes every pass into one PDF file each; with two passes
    // the files are named name-A.pdf and name-B.pdf, and the person is told so.
    bool savePdf();
    bool exportSheet();
    // The dialog left through its exit button: the paper chosen is remembered.
    void exit();

    // The passes of the current class, computed on demand (for tests and the dialog).
    QList<PaperResult> results();
    // Cards of the current class without any mark, left out of the figures.
    int blankCards();
    // The report title of a pass ("3班试题分析（A卷）").
    QString titleFor(const PaperResult &r) const;
    const QString &lastError() const { return m_error; }

    // Revising the key (改答案, 同时接受, 作废) and putting a change back (撤销). The preview
    // touches no table; a refusal is shown (in Chinese) and gives false.
    std::optional<QuestionKey> keyOf(int question);
    bool previewFix(const KeyFix &fix, FixPreview *out);
    // Applies the change, tells the person what was done, and analyses the new scores afresh.
    bool applyFix(const KeyFix &fix, FixPreview *out = nullptr);
    QList<FixRecord> fixRecords();
    // The changes that can be put back; when there is none, the person is told so.
    QList<FixRecord> undoable();

private:
    bool analyse();
    enum class Out { Preview, Print, Pdf };
    bool render(Out out, const QString &pdfPath = {});

    QString m_programDir;
    ui::Prompter &m_prompter;
    QStringList m_classChoices;
    QList<QByteArray> m_classCodes;
    int m_classIndex = 0;
    reports::PaperChoice m_paper;
    QList<PaperResult> m_results;
    int m_blankCards = 0;
    int m_analysedIndex = -1;
    QString m_error;
    report::Sink *m_sink = nullptr;
};

} // namespace items
