// The Subjective Score Import dialog ("主观分导入") over a loaded SubjectiveImport.
#pragma once

#include "registry/mappingpanel.h"

namespace subjective {

class SubjectiveImport;

class SubjectiveImportDialog : public registry::MappingImportDialog {
    Q_OBJECT
public:
    SubjectiveImportDialog(SubjectiveImport &import, ui::Prompter &prompter, QWidget *parent = nullptr);
};

} // namespace subjective
