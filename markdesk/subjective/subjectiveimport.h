// The Subjective Score Import dialog's logic ("主观分导入"): a worksheet or table of hand-marked
// scores mapped to exam number, class code and subjective score, written into the score table.
#pragma once

#include "registry/columnmapping.h"

#include <QString>

namespace ui {
class Prompter;
}

namespace subjective {

enum SubjectiveTarget { kTargetKh = 0, kTargetBjdm = 1, kTargetZgf = 2 };

class SubjectiveImport {
public:
    SubjectiveImport(QString programDir, QString sourcePath, QString scoreTablePath, ui::Prompter &prompter);

    // Reads the source (".dbf" or ".xls" by its ending); a source that cannot be read is told and
    // false returned.
    bool load();

    const registry::SourceTable &source() const { return m_source; }
    registry::ColumnMapping &mapping() { return m_mapping; }

    // "导入": every row with an exam number either scores the record it matches or, with a score
    // other than 0, becomes a new record. All rows or none reach the score table: a score that
    // does not fit the table refuses the whole import.
    bool importRows();
    // What the last import did.
    int matched() const { return m_matched; }
    int added() const { return m_added; }

    QString sourcePath() const { return m_sourcePath; }

private:
    QString m_programDir;
    QString m_sourcePath;
    QString m_scorePath;
    ui::Prompter &m_prompter;
    registry::SourceTable m_source;
    registry::ColumnMapping m_mapping;
    int m_matched = 0;
    int m_added = 0;
};

} // namespace subjective
