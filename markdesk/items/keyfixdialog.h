// The small windows of a revision of the key: choosing the change (改答案, 同时接受, 作废),
// choosing a change to put back (撤销), and the preview of whom it moves. They only collect and
// show; ItemAnalysisScreen holds the rules.
#pragma once

#include "items/keyfix.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QListWidget;

namespace items {

class KeyFixChoiceDialog : public QDialog {
    Q_OBJECT
public:
    // options: the letters the card offers for the question ("ABCD").
    KeyFixChoiceDialog(FixKind kind, int question, const QuestionKey &key, const QByteArray &options,
                       QWidget *parent = nullptr);
    KeyFix fix() const;

private:
    FixKind m_kind;
    int m_question;
    QComboBox *m_paper = nullptr;
    QLineEdit *m_letters = nullptr;
    QRadioButton *m_fullMarks = nullptr;
};

class UndoChoiceDialog : public QDialog {
    Q_OBJECT
public:
    UndoChoiceDialog(const QList<FixRecord> &undoable, QWidget *parent = nullptr);
    // The number of the change chosen; 0 for none.
    int chosen() const;

private:
    QList<FixRecord> m_records;
    QListWidget *m_list = nullptr;
};

// The preview: the figures of the year and of each class, and the top of the year before and
// after. Accepted through "应用".
class FixPreviewDialog : public QDialog {
    Q_OBJECT
public:
    FixPreviewDialog(const FixPreview &preview, QWidget *parent = nullptr);
};

} // namespace items
