// The Detailed Score Settings dialog ("详细分数设置"): the 44-column grid over an open daf.
#pragma once

#include <QDialog>

class QTableView;

namespace ui {
class Prompter;
class TableModel;
} // namespace ui

namespace answerkey {

class DetailedScores;

class DetailedScoresDialog : public QDialog {
    Q_OBJECT
public:
    DetailedScoresDialog(DetailedScores &logic, ui::Prompter &prompter, QWidget *parent = nullptr);
    ~DetailedScoresDialog() override;

    QTableView *grid() const { return m_grid; }

private:
    DetailedScores &m_logic;
    QTableView *m_grid;
    ui::TableModel *m_model;
};

} // namespace answerkey
