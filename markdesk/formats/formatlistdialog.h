// The Format List screen ("格式列表维护") over its logic class: two grids and their buttons.
#pragma once

#include <QDialog>

class QPushButton;
class QTableView;

namespace ui {
class TableModel;
}

namespace formats {

class FormatList;

class FormatListDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormatListDialog(FormatList &logic, QWidget *parent = nullptr);
    ~FormatListDialog() override;

    QTableView *availableGrid() const { return m_availableGrid; }
    QTableView *listGrid() const { return m_listGrid; }

private:
    QPushButton *button(const QString &caption, const char *name);
    // Both grids again after a change, each on the given record (0 keeps its row).
    void showTables(int availableRecno = 0, int listRecno = 0);
    int currentRecno(QTableView *grid, ui::TableModel *model) const;

    FormatList &m_logic;
    QTableView *m_availableGrid;
    QTableView *m_listGrid;
    ui::TableModel *m_available;
    ui::TableModel *m_list;
};

} // namespace formats
