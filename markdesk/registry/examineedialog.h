// The Examinee screen ("考生信息手工录入及维护") over its logic class.
#pragma once

#include "report/printsink.h"

#include <QDialog>
#include <QList>

class QTableView;
class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QComboBox;

namespace ui {
class Prompter;
class TableModel;
} // namespace ui

namespace registry {

class Examinee;

class ExamineeDialog : public QDialog {
    Q_OBJECT
public:
    ExamineeDialog(Examinee &logic, ui::Prompter &prompter, QWidget *parent = nullptr);
    ~ExamineeDialog() override;

    QTableView *grid() const { return m_grid; }
    // Shows the logic's table, order and current record again.
    void showTable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *button(const QString &caption, QChar letter, const char *name);
    void focusCurrent();

    Examinee &m_logic;
    report::PrintSink m_sink{this}; // the preview of the name list
    ui::Prompter &m_prompter;
    ui::TableModel *m_model = nullptr;
    QTableView *m_grid;
    QLabel *m_searchLabel;
    QLineEdit *m_search;
    QPushButton *m_find;
    QLineEdit *m_from, *m_to, *m_class;
    QCheckBox *m_partial;
    QLineEdit *m_printFrom, *m_printTo;
    QComboBox *m_paper;
    QLineEdit *m_source;
    QList<QWidget *> m_needLibrary; // every control but "退出"
};

} // namespace registry
