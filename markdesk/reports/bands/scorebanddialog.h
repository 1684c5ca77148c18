// The Score Band dialog ("分数段打印"): a thin window over ScoreBandScreen.
#pragma once

#include "report/printsink.h"
#include "reports/bands/scoreband.h"
#include "reports/shared/paperchoicebox.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace reports {

class ScoreBandDialog : public QDialog {
    Q_OBJECT
public:
    ScoreBandDialog(const QString &programDir, ui::Prompter &prompter, QWidget *parent = nullptr);
    ScoreBandScreen &screen() { return m_screen; }

    // Only "退出" closes the dialog: Esc and the window's close do nothing.
    void reject() override {}

private:
    void takeFields();

    report::PrintSink m_sink; // the preview of the bands and echelons
    ScoreBandScreen m_screen;
    QCheckBox *m_byClass = nullptr;
    QComboBox *m_class = nullptr;
    QLineEdit *m_upper = nullptr;
    QLineEdit *m_lower = nullptr;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_title = nullptr;
    PaperChoiceBox *m_paper = nullptr;
    QRadioButton *m_landscape = nullptr;
    QSpinBox *m_copies = nullptr;
};

// Opens the dialog modally (the menu entry "分数段统计" and the score report's band button).
void openScoreBands(const QString &programDir, ui::Prompter &prompter, QWidget *parent);

} // namespace reports
