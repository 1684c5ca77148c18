// The Subjective Score screen ("手工录入主观分") over its logic class.
#pragma once

#include <QDialog>
#include <QTableView>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui {
class Prompter;
class TableModel;
} // namespace ui

namespace subjective {

class SubjectiveScore;

// A grid whose editor, left forward with Tab or Enter, moves to the same column of the next row.
class ScoreGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class SubjectiveScoreDialog : public QDialog {
    Q_OBJECT
public:
    SubjectiveScoreDialog(SubjectiveScore &logic, ui::Prompter &prompter, QWidget *parent = nullptr);
    ~SubjectiveScoreDialog() override;

    ScoreGrid *grid() const { return m_grid; }
    void showTable();

protected:
    void reject() override;

private:
    SubjectiveScore &m_logic;
    ui::Prompter &m_prompter;
    ui::TableModel *m_model;
    ScoreGrid *m_grid;
    QCheckBox *m_byClass;
    QComboBox *m_classes;
    QLineEdit *m_source;
};

} // namespace subjective
