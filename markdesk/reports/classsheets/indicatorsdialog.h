// The Comprehensive Indicators dialog ("单科综合指标打印设置") over its rules.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace ui {
class Prompter;
}

namespace reports {

class IndicatorsPrint;
class PaperChoiceBox;
struct Prepared;

// The "综合指标" entry of the score report's dialogs: the dialog over the prepared llsb.
void openIndicators(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent);

class IndicatorsDialog : public QDialog {
    Q_OBJECT
public:
    IndicatorsDialog(IndicatorsPrint &logic, QWidget *parent = nullptr);

    PaperChoiceBox *paperBox() const { return m_paper; }

private:
    void takeFields();

    IndicatorsPrint &m_logic;
    QLineEdit *m_title;
    PaperChoiceBox *m_paper;
    QSpinBox *m_copies;
    QCheckBox *m_detailed;
};

} // namespace reports
