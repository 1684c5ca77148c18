// A table built aside and put in its place only when the job that builds it is whole, so that a
// stop (取消), a failure or a kill before that leaves the table as it was.
#pragma once

#include <QString>

namespace reports {

// The table is built under a hidden name beside its own (".<tag>-<pid>.dbf", its memo file
// ".<tag>-<pid>.fpt") and renamed over it by place(). Copies that a killed program left are
// removed when one is made; a running program's stay. Unplaced, the copy goes with the object.
class StagedTable {
public:
    StagedTable(QString finalPath, const QString &tag);
    ~StagedTable();
    StagedTable(const StagedTable &) = delete;
    StagedTable &operator=(const StagedTable &) = delete;

    // Where to build the table.
    const QString &path() const { return m_path; }
    const QString &finalPath() const { return m_final; }

    // The memo file, then the table renamed over the old ones; durable puts them on the disk
    // first, so that a power cut finds the old table or the new one. The table must be closed.
    bool place(bool durable, QString *error);

private:
    void removeFiles() const;

    QString m_final, m_path;
    bool m_placed = false;
};

} // namespace reports
