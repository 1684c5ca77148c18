// The Name Import dialog ("导入") over a loaded NameImport.
#pragma once

#include "registry/mappingpanel.h"

namespace registry {

class NameImport;

class NameImportDialog : public MappingImportDialog {
    Q_OBJECT
public:
    NameImportDialog(NameImport &import, ui::Prompter &prompter, QWidget *parent = nullptr);
};

} // namespace registry
