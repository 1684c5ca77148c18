// The Item Analysis dialog: a thin window over ItemAnalysisScreen.
#pragma once

#include "reports/itemanalysisscreen.h"
#include "reports/paperchoicebox.h"

#include <QDialog>

class QComboBox;
class QLabel;

namespace reports {

class ItemAnalysisDialog : public QDialog {
    Q_OBJECT
public:
    ItemAnalysisDialog(const QString &programDir, ui::Prompter &prompter, QWidget *parent = nullptr);
    // False when there is nothing to analyse (the reason was shown); the dialog is not to be shown.
    bool ready() const { return m_ready; }

private:
    void showSummary();

    ItemAnalysisScreen m_screen;
    PaperChoiceBox *m_paper = nullptr;
    QComboBox *m_class = nullptr;
    QLabel *m_summary = nullptr;
    bool m_ready = false;
};

// Opens the dialog modally when the subject can be analysed.
void openItemAnalysis(const QString &programDir, ui::Prompter &prompter, QWidget *parent);

} // namespace reports
