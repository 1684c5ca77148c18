// The controls of the column mapping shared by both import dialogs: source, target and mapping
// lists, and the mapping buttons with their number and text fields.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

class QListWidget;
class QSpinBox;
class QLineEdit;
class QPushButton;

namespace ui {
class Prompter;
}

namespace registry {

class ColumnMapping;

class MappingPanel : public QWidget {
    Q_OBJECT
public:
    MappingPanel(ColumnMapping &mapping, ui::Prompter &prompter, const QStringList &titles,
                 QWidget *parent = nullptr);

    QListWidget *sourceList() const { return m_sources; }
    QListWidget *targetList() const { return m_targets; }
    QListWidget *mappingList() const { return m_lines; }
    QSpinBox *fromField() const { return m_from; }
    QSpinBox *toField() const { return m_to; }
    QLineEdit *valueField() const { return m_value; }
    QSpinBox *positionField() const { return m_position; }

    void mapDirect();
    void mapMiddle();
    void mapJoined();
    void mapFixed();
    void removeLine();

private:
    QList<int> selectedSources() const;
    int selectedTarget() const;
    void showLines();

    ColumnMapping &m_mapping;
    ui::Prompter &m_prompter;
    QListWidget *m_sources;
    QListWidget *m_targets;
    QListWidget *m_lines;
    QSpinBox *m_from;
    QSpinBox *m_to;
    QLineEdit *m_value;
    QSpinBox *m_position;
};

// The window of either import: the mapping panel, "导入" running the import and "退出".
class MappingImportDialog : public QDialog {
    Q_OBJECT
public:
    MappingImportDialog(const QString &caption, ColumnMapping &mapping, ui::Prompter &prompter,
                        const QStringList &titles, std::function<void()> importRows, QWidget *parent);
    MappingPanel *panel() const { return m_panel; }

private:
    MappingPanel *m_panel;
};

} // namespace registry
