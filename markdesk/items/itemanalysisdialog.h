// The Item Analysis dialog: a thin window over ItemAnalysisScreen, with the item table, the
// paper's figures and the charts on screen.
#pragma once

#include "items/itemanalysisscreen.h"
#include "report/printsink.h"
#include "reports/shared/paperchoicebox.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;

namespace items {

class ItemTableModel;

// The charts of one pass, painted by the same routine as the report's.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget *parent = nullptr);
    void setResult(const PaperResult &result);
    QSize sizeHint() const override { return {760, 300}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaperResult m_result;
};

class ItemAnalysisDialog : public QDialog {
    Q_OBJECT
public:
    ItemAnalysisDialog(const QString &programDir, ui::Prompter &prompter, QWidget *parent = nullptr);
    // False when there is nothing to analyse (the reason was shown); the dialog is not to be shown.
    bool ready() const { return m_ready; }
    // The distractor table of the question in a row of the view (as sorted), in a window-modal
    // dialog that deletes itself when closed; null for a row without a question.
    QDialog *showDistractors(int viewRow);
    // The pass shown when papers A and B are analysed apart.
    void setPass(int index);
    // Revising the key of the question selected: the choice of the change, its preview and,
    // when the person applies it, the change and the figures shown afresh.
    void fixKey(FixKind kind);
    // Putting a recorded change back, with the same preview.
    void undoFix();
    // The preview of a change in a window-modal dialog that deletes itself when closed (its
    // "应用" applies the change); null when the change is refused.
    QDialog *showFixPreview(const KeyFix &fix);

private:
    void showResults();
    // The question of the selected row; 0 without a selection.
    int selectedQuestion() const;
    void updateFixButtons();

    report::PrintSink m_sink; // the preview and printer of the passes
    ItemAnalysisScreen m_screen;
    QList<PaperResult> m_results;
    reports::PaperChoiceBox *m_paper = nullptr;
    QComboBox *m_class = nullptr;
    QComboBox *m_pass = nullptr;
    QLabel *m_passLabel = nullptr;
    QLabel *m_summary = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_table = nullptr;
    ItemTableModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    ChartView *m_charts = nullptr;
    QList<QPushButton *> m_fixButtons;
    bool m_ready = false;
};

// Opens the dialog modally when the subject can be analysed.
void openItemAnalysis(const QString &programDir, ui::Prompter &prompter, QWidget *parent);

} // namespace items
