// The Name Import dialog's logic: the source loaded into columns, the mapping to exam number,
// name and class code, and the import that adds the rows to the name library.
#pragma once

#include "dbf/table.h"
#include "registry/columnmapping.h"
#include "registry/sourcefile.h"

#include <QString>

namespace ui {
class Prompter;
}

namespace registry {

// Targets of the name import, in slot order.
enum NameTarget { kTargetKh = 0, kTargetXm = 1, kTargetBjdm = 2 };

// Writes the records to path as the table of the given layout, all at once: the new table is
// built beside the program's work tables and then replaces path by a rename, so the file holds
// either its old records or the new ones, whatever happens on the way. rows hold GBK values in
// field order.
bool replaceTable(const QString &path, const QList<dbf::Field> &fields, const QList<QList<QByteArray>> &rows,
                  const QString &workPath, QString *error);

// Replaces target with the complete table at workPath by a rename (target then holds either its
// old bytes or the new ones) and removes workPath.
bool replaceWith(const QString &workPath, const QString &target, QString *error);

class NameImport {
public:
    // clearLibrary: the operator chose to clear the name library; its records are replaced by
    // the first import instead of being removed before any row was read.
    NameImport(QString programDir, ui::Prompter &prompter, bool clearLibrary);

    // Loads the source when the dialog opens. A source that cannot be read is told to the
    // operator and false returned; an unknown kind loads nothing and returns true. shownName, when
    // given, stands for path in the message (the person's file for a working copy of it).
    bool load(const QString &path, SourceKind kind, const QString &shownName = {});

    const SourceTable &source() const { return m_source; }
    ColumnMapping &mapping() { return m_mapping; }
    const ColumnMapping &mapping() const { return m_mapping; }

    // "导入": the mapped rows (those with an exam number) are added to the name library, all or
    // none. False when refused or when the library could not be written (told to the operator).
    bool importRows();
    // Rows added by the last import.
    int importedCount() const { return m_imported; }

    // The row as it would go into the name library: kh, xm and bjdm as GBK, cut to the library's
    // widths and trimmed; an empty list when the row has no exam number.
    QList<QByteArray> libraryValues(const QStringList &row) const;

private:
    QString m_programDir;
    ui::Prompter &m_prompter;
    bool m_clear;
    SourceTable m_source;
    ColumnMapping m_mapping;
    int m_imported = 0;
};

} // namespace registry
