// The Standard Answer screen ("读标准答案") over its logic class.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace ui {
class Prompter;
class TableModel;
} // namespace ui

namespace answerkey {

class StandardAnswer;
class DetailedScores;

class StandardAnswerDialog : public QDialog {
    Q_OBJECT
public:
    StandardAnswerDialog(StandardAnswer &logic, ui::Prompter &prompter, QWidget *parent = nullptr);
    ~StandardAnswerDialog() override;

    QTableView *grid() const { return m_grid; }
    // Runs the Detailed Score Settings dialog on the opened daf; tests replace it.
    std::function<void(DetailedScores &)> runDetailedScores;
    // Every control again from the logic.
    void sync();

private:
    QPushButton *button(const QString &caption, QChar letter, const char *name);
    // The values typed into the fields, handed to the logic before a button acts.
    void takeFields();
    void openDetailedScores();

    StandardAnswer &m_logic;
    ui::Prompter &m_prompter;
    QComboBox *m_format;
    QSpinBox *m_count;
    QDoubleSpinBox *m_total;
    QLineEdit *m_first, *m_last, *m_full, *m_partial;
    QSpinBox *m_section;
    QLabel *m_currentTotal;
    QCheckBox *m_same, *m_manual;
    QPushButton *m_saveTyped;
    QTableView *m_grid;
    ui::TableModel *m_model;
    bool m_syncing = false;
};

} // namespace answerkey
