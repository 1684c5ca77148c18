// The Single-Subject Score Report screen ("单科成绩报表") over its logic class.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRegularExpressionValidator;
class QTableView;

namespace ui {
class Prompter;
class TableModel;
}

namespace reports {

class ScoreReport;
class ReportDialogs;
enum class Action;

// The menu entry "单科成绩报表": opens the screen (with its actions disabled when the opening
// refused) and runs it modally; dialogs must provide the print dialogs of this build.
void openScoreReport(const QString &programDir, ui::Prompter &prompter, ReportDialogs &dialogs, QWidget *parent);

class ScoreReportDialog : public QDialog {
    Q_OBJECT
public:
    // logic has been opened already.
    explicit ScoreReportDialog(ScoreReport &logic, QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid; }
    QPushButton *actionButton(Action action) const;
    // Shows the logic's table, settings and enabled controls again.
    void showState();

private:
    QPushButton *button(const QString &caption, QChar letter, const char *name);
    void takeSettings();
    void run(void (ScoreReport::*action)(QWidget *));
    void showGrid();

    ScoreReport &m_logic;
    ui::TableModel *m_model;
    QTableView *m_grid;
    QDoubleSpinBox *m_excellent, *m_pass, *m_low;
    QCheckBox *m_byClass, *m_partial, *m_absent;
    QComboBox *m_classes;
    QLineEdit *m_from, *m_to;
    QRegularExpressionValidator *m_digits;
    QButtonGroup *m_order;
    QList<QPushButton *> m_actions; // in the order of Action
    bool m_showing = false;
};

} // namespace reports
