// The Card Reading screen ("读卡") over its logic class: the grid of cj, the reading options, the
// counters and the buttons. It holds no rule of its own.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace ui {
class Prompter;
class TableModel;
} // namespace ui

namespace reader {

class CardReading;
class ReaderClient;

class CardReadingDialog : public QDialog {
    Q_OBJECT
public:
    CardReadingDialog(CardReading &logic, ui::Prompter &prompter, ReaderClient &reader,
                      QWidget *parent = nullptr);
    ~CardReadingDialog() override;

    QTableView *grid() const { return m_grid; }
    // Shows the logic's table, counters and current record again.
    void showState();

private:
    QPushButton *button(const QString &caption, QChar letter, const char *name);
    void takeOptions();
    void readCards();
    void score();
    void findExamNumber();
    void fillClasses();
    void focusCurrent();
    void keepAlive();

    CardReading &m_logic;
    ui::Prompter &m_prompter;
    ReaderClient &m_reader;
    ui::TableModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QLabel *m_read = nullptr, *m_thisRun = nullptr, *m_entered = nullptr, *m_progress = nullptr;
    QCheckBox *m_checkNames = nullptr, *m_checkDigits = nullptr, *m_checkClass = nullptr;
    QSpinBox *m_digits = nullptr;
    QLineEdit *m_class = nullptr, *m_from = nullptr, *m_to = nullptr;
    QComboBox *m_classes = nullptr;
    QList<QWidget *> m_inputs; // what the loop disables while it runs
};

} // namespace reader
