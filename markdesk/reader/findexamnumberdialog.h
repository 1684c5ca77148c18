// The Find Exam Number dialog ("考号查找"): five exam numbers and the search over its logic class.
#pragma once

#include "reader/findexamnumber.h"

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;

namespace reader {

class FindExamNumberDialog : public QDialog {
    Q_OBJECT
public:
    FindExamNumberDialog(const QString &programDir, const QByteArray &formatFile, int kws,
                         ui::Prompter &prompter, ReaderClient &reader, QWidget *parent = nullptr);

    QList<QLineEdit *> fields() const { return m_fields; }
    void find();

private:
    FindExamNumber m_logic;
    QList<QLineEdit *> m_fields;
    QPushButton *m_find = nullptr, *m_exit = nullptr;
};

} // namespace reader
