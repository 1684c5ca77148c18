// The Card Counting screen ("分卡") over its logic class.
#pragma once

#include "reader/cardcounting.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace reader {

// Owns the logic object by value but holds the prompter and the reader only through it, as
// references, so both must outlive the dialog.
class CardCountingDialog : public QDialog {
    Q_OBJECT
public:
    CardCountingDialog(const QString &programDir, ui::Prompter &prompter, ReaderClient &reader,
                       QWidget *parent = nullptr);

    QSpinBox *needed() const { return m_needed; }
    QComboBox *formats() const { return m_formats; }
    QLineEdit *current() const { return m_current; }
    void count();

private:
    // Built before the constructor body runs, which reads the default number and the format list
    // from it.
    CardCounting m_logic;
    QSpinBox *m_needed = nullptr;
    QLineEdit *m_current = nullptr;
    QComboBox *m_formats = nullptr;
    QPushButton *m_count = nullptr, *m_exit = nullptr;
};

} // namespace reader
