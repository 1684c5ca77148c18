/*
 * Ties the general mapping dialog to one SubjectiveImport, whose importRows it runs through a
 * captured reference, so the import must outlive the dialog.
 */
#include "subjective/subjectiveimportdialog.h"

#include "subjective/subjectiveimport.h"

namespace subjective {

SubjectiveImportDialog::SubjectiveImportDialog(SubjectiveImport &import, ui::Prompter &prompter,
                                               QWidget *parent)
    : registry::MappingImportDialog(QStringLiteral("主观分导入"), import.mapping(), prompter,
                                    import.source().titles, [&import] { import.importRows(); }, parent)
{
}

} // namespace subjective
