// The Subjective Score Import dialog ("主观分导入") over a loaded SubjectiveImport.
#pragma once

#include <QDialog>

namespace ui {
class Prompter;
}
namespace registry {
class MappingPanel;
}

namespace subjective {

class SubjectiveImport;

class SubjectiveImportDialog : public QDialog {
    Q_OBJECT
public:
    SubjectiveImportDialog(SubjectiveImport &import, ui::Prompter &prompter, QWidget *parent = nullptr);
    registry::MappingPanel *panel() const { return m_panel; }

private:
    SubjectiveImport &m_import;
    registry::MappingPanel *m_panel;
};

} // namespace subjective
