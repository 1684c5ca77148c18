/*
 * Hands a loaded import's mapping and titles to the shared mapping dialog and runs importRows() as
 * its action.
 */
#include "registry/nameimportdialog.h"

#include "registry/nameimport.h"

namespace registry {

// The action holds import by reference, so import must outlive the dialog. importRows() reports
// its own outcome, hence the ignored result.
NameImportDialog::NameImportDialog(NameImport &import, ui::Prompter &prompter, QWidget *parent)
    : MappingImportDialog(QStringLiteral("导入"), import.mapping(), prompter, import.source().titles,
                          [&import] { import.importRows(); }, parent)
{
}

} // namespace registry
