// The Score Sheet Print Settings dialog ("单科打印设置") and the Section Score Print dialog, bound to
// their rules; and the entries the score report opens them through.
#pragma once

#include "reports/shared/prepared.h"
#include "reports/scoresheets/scoresheet.h"
#include "reports/scoresheets/sectionscore.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ui {
class Prompter;
}

namespace reports {

class PaperChoiceBox;

class ScoreSheetDialog : public QDialog {
    Q_OBJECT
public:
    ScoreSheetDialog(ScoreSheetPrint &logic, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    PaperChoiceBox *paperBox() const { return m_paper; }
    QRadioButton *arrangementButton(Arrangement a) const { return m_arrangement[int(a)]; }
    QSpinBox *copiesField() const { return m_copies; }
    QCheckBox *ranksBox() const { return m_ranks; }
    QCheckBox *subjectiveObjectiveBox() const { return m_subjectiveObjective; }
    // "确定", "按班级连续预览打印", "按班级连续直接打印", "生成EXCEL文件", "按班级生成EXCEL文件", "取消".
    QPushButton *button(int index) const { return m_buttons[index]; }

private:
    void pull();

    ScoreSheetPrint &m_logic;
    QLineEdit *m_title = nullptr;
    PaperChoiceBox *m_paper = nullptr;
    QRadioButton *m_arrangement[3] = {};
    QSpinBox *m_copies = nullptr;
    QCheckBox *m_ranks = nullptr;
    QCheckBox *m_subjectiveObjective = nullptr;
    QPushButton *m_buttons[6] = {};
};

class SectionScoreDialog : public QDialog {
    Q_OBJECT
public:
    SectionScoreDialog(SectionScorePrint &logic, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    PaperChoiceBox *paperBox() const { return m_paper; }
    QSpinBox *copiesField() const { return m_copies; }
    QCheckBox *statisticsOnlyBox() const { return m_statisticsOnly; }
    QCheckBox *ranksBox() const { return m_ranks; }
    QCheckBox *rankAgainBox() const { return m_rankAgain; }
    // "确定", "班级各部分平均分对比", "按班级预览打印", "按班级直接打印", "取消".
    QPushButton *button(int index) const { return m_buttons[index]; }

private:
    void pull();

    SectionScorePrint &m_logic;
    QLineEdit *m_title = nullptr;
    PaperChoiceBox *m_paper = nullptr;
    QSpinBox *m_copies = nullptr;
    QCheckBox *m_statisticsOnly = nullptr;
    QCheckBox *m_ranks = nullptr;
    QCheckBox *m_rankAgain = nullptr;
    QPushButton *m_buttons[5] = {};
};

// The entries of reports::DialogTable: each runs its dialog modally over the prepared data.
void runScoreSheetDialog(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent);
void runSectionScoreDialog(const Prepared &prepared, ui::Prompter &prompter, QWidget *parent);
// Fills scoreSheetDialog and sectionScoresDialog of the score report's table; the prompter must
// outlive the table.
void addScoreSheetDialogs(DialogTable &table, ui::Prompter &prompter);

} // namespace reports
