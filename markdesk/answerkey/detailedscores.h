// The Detailed Score Settings dialog's table ("详细分数设置"): daf in a grid of 44 columns, every
// score editable and stored when its cell is left.
#pragma once

#include "ui/tablemodel.h"

#include <QList>
#include <QString>
#include <memory>

namespace answerkey {

// The 44 columns in order: 题号, 答案, ".", "A".."O", "AB".."ABCDE".
QList<ui::GridColumn> detailedScoreColumns();

class DetailedScores {
public:
    explicit DetailedScores(QString programDir);
    ~DetailedScores();
    // Opens data/daf.dbf on its first record; false with errorString().
    bool open();
    dbf::Table *table() const { return m_daf.get(); }
    QString errorString() const { return m_error; }
    // "退 出": daf is closed (the key grid becomes current again).
    void exit();

private:
    QString m_programDir;
    std::unique_ptr<dbf::Table> m_daf;
    QString m_error;
};

} // namespace answerkey
