// The Detailed Score Settings dialog's table.
#include "answerkey/detailedscores.h"

#include "data/tables.h"
#include "dbf/table.h"

namespace answerkey {

// Supplies the column list of the detailed score grid and holds its daf table from open() to
// exit(). Question number and answer are marked false and every score column true; the option
// columns follow the name list that the rebuild also fills. table() is null before open() and
// after exit().
QList<ui::GridColumn> detailedScoreColumns()
{
    QList<ui::GridColumn> out = {{"th", QStringLiteral("题号"), false},
                                 {"daa", QStringLiteral("答案"), false},
                                 {"wt", QStringLiteral("."), true}};
    for (const QByteArray &name : examdata::dafOptionFieldNames())
        out.append({name, QString::fromLatin1(name.toUpper()), true});
    return out;
}

DetailedScores::DetailedScores(QString programDir) : m_programDir(std::move(programDir)) {}

DetailedScores::~DetailedScores() = default;

bool DetailedScores::open()
{
    m_daf = dbf::Table::open(examdata::dataPath(m_programDir, QStringLiteral("daf.dbf")), &m_error);
    return m_daf != nullptr;
}

void DetailedScores::exit()
{
    m_daf.reset();
}

} // namespace answerkey
