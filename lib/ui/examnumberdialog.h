// The Enter Exam Number dialog ("录入考号"): type or step an exam number for a misread card.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace ui {

class Prompter;

// The sequence step: the text, blanks removed, read as a decimal number, plus delta, written
// back with leading zeros to the text's length ("0099" + 1 -> "0100"). Text that is not a
// number, and a result below zero, leave the text as it was (blanks removed); a result with more
// digits than the text keeps them all ("99" + 1 -> "100").
QString stepSequenceNumber(const QString &text, int delta);

class ExamNumberDialog : public QDialog {
    Q_OBJECT
public:
    ExamNumberDialog(Prompter &prompter, const QString &start, QWidget *parent = nullptr);

    // The number confirmed with the blanks around it removed; empty after cancel.
    QString examNumber() const { return m_result; }
    QLineEdit *field() const { return m_field; }

    void confirm();
    void cancel();
    void step(int delta);

private:
    Prompter &m_prompter;
    QLineEdit *m_field = nullptr;
    QString m_result;
};

} // namespace ui
