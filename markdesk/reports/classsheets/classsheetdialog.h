// The Class Sheet dialog ("单科打印设置" of "成绩单正答率打印"): the controls over ClassSheetPrint.
#pragma once

#include "reports/classsheets/classsheet.h"
#include "reports/shared/prepared.h"
#include "report/printsink.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ui {
class Prompter;
}

namespace reports {

class PaperChoiceBox;

class ClassSheetDialog : public QDialog {
    Q_OBJECT
public:
    ClassSheetDialog(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent = nullptr,
                     RunReport run = {});
    ClassSheetPrint &print() { return m_print; }
    QPushButton *button(const char *objectName) const;

private:
    // The controls' state into the logic before a button acts on it.
    void takeSettings();

    report::PrintSink m_sink; // the preview and printer, unless run says otherwise
    ClassSheetPrint m_print;
    QLineEdit *m_title = nullptr;
    PaperChoiceBox *m_paper = nullptr;
    QSpinBox *m_copies = nullptr;
    QCheckBox *m_part = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
};

// The score report's entry for its button "成绩单正答率打印".
DialogTable::Open classSheetsOpener(ui::Prompter &prompter);

} // namespace reports
