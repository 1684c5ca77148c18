// The Format Dictionary screen ("格式文件") over its logic class.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ui {
class TableModel;
}

namespace formats {

class FormatDictionary;

class FormatDictionaryDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormatDictionaryDialog(FormatDictionary &logic, QWidget *parent = nullptr);
    ~FormatDictionaryDialog() override;

    QTableView *grid() const { return m_grid; }
    // Every control again from the logic's state, then the focus it asked for.
    void sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *button(const QString &caption, QChar letter, const char *name);

    FormatDictionary &m_logic;
    QRadioButton *m_answerCard;
    QRadioButton *m_otherCard;
    QComboBox *m_formats;
    QLineEdit *m_fileName;
    QLineEdit *m_description;
    QPushButton *m_browse;
    QPushButton *m_save;
    QTableView *m_grid;
    ui::TableModel *m_model;
    bool m_syncing = false;
};

} // namespace formats
