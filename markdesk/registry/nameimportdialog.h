// The Name Import dialog ("导入") over a loaded NameImport.
#pragma once

#include <QDialog>

namespace ui {
class Prompter;
}

namespace registry {

class NameImport;
class MappingPanel;

class NameImportDialog : public QDialog {
    Q_OBJECT
public:
    NameImportDialog(NameImport &import, ui::Prompter &prompter, QWidget *parent = nullptr);
    MappingPanel *panel() const { return m_panel; }

private:
    NameImport &m_import;
    MappingPanel *m_panel;
};

} // namespace registry
