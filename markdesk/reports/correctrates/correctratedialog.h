// The Correct Rate dialog ("正答率统计"): the controls over CorrectRateScreen.
#pragma once

#include "reports/correctrates/correctratescreen.h"
#include "reports/shared/prepared.h"
#include "report/printsink.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class Prompter;
}

namespace reports {

class PaperChoiceBox;

// The three buttons that list answers against the statistics ("单人对照", "答错学生打印",
// "答错分项"); a button without an action stays disabled.
struct AnswerListActions {
    std::function<void(CorrectRateScreen &, QWidget *)> comparison;
    std::function<void(CorrectRateScreen &, QWidget *)> wrongPupils;
    std::function<void(CorrectRateScreen &, QWidget *)> wrongByOption;
};

class CorrectRateDialog : public QDialog {
    Q_OBJECT
public:
    CorrectRateDialog(const QString &programDir, ui::Prompter &prompter,
                      const AnswerListActions &actions = {}, QWidget *parent = nullptr);
    CorrectRateScreen &screen() { return m_screen; }
    QPushButton *button(const char *objectName) const;

private:
    // The controls' state into the screen before a button acts on it.
    void takeSettings();
    void showTitle();

    report::PrintSink m_sink; // the preview and printer of the rates
    CorrectRateScreen m_screen;
    QCheckBox *m_byClass = nullptr;
    QComboBox *m_class = nullptr;
    QCheckBox *m_part = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QCheckBox *m_khPart = nullptr;
    QLineEdit *m_khFrom = nullptr;
    QLineEdit *m_khTo = nullptr;
    QLineEdit *m_title = nullptr;
    PaperChoiceBox *m_paper = nullptr;
    QRadioButton *m_byErrorRate = nullptr;
    QRadioButton *m_paperSaving = nullptr;
};

// Runs the dialog modally.
void openCorrectRate(const QString &programDir, ui::Prompter &prompter, QWidget *parent,
                     const AnswerListActions &actions = {});
// The score report's entry for its button "正答率": the dialog reads cj and da itself, so only
// the program folder of the hand-over is used.
DialogTable::Open correctRatesOpener(ui::Prompter &prompter, const AnswerListActions &actions = {});

} // namespace reports
