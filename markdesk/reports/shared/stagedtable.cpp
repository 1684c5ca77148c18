// Tables built aside and renamed into place.
#include "reports/shared/stagedtable.h"

#include "dbf/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace reports {

namespace {

QString memoOf(const QString &path)
{
    // Swaps the suffix and keeps the dot: zcjtmp.dbf gives zcjtmp.fpt.
    return path.left(path.size() - QFileInfo(path).suffix().size()) + QStringLiteral("fpt");
}

} // namespace

StagedTable::StagedTable(QString finalPath, const QString &tag) : m_final(std::move(finalPath))
{
    // Building in the table's own folder lets place() finish with a rename instead of a copy.
    const QDir dir(QFileInfo(m_final).path());
    const QString prefix = QLatin1Char('.') + tag + QLatin1Char('-');
    // The names begin with a dot, so without the Hidden filter Unix would not list them.
    for (const QString &stale :
         dir.entryList({prefix + QStringLiteral("*.dbf"), prefix + QStringLiteral("*.fpt")}, QDir::Files | QDir::Hidden)) {
        bool number = false;
        // Cuts the process id from between the prefix and the four-character extension: 1234 from
        // ".tag-1234.dbf". A name without a valid id is removed too.
        const qint64 pid = stale.mid(prefix.size(), stale.size() - prefix.size() - 4).toLongLong(&number);
        if (!number || pid <= 0 || !dbf::processRunning(pid))
            QFile::remove(dir.filePath(stale));
    }
    m_path = dir.filePath(prefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".dbf"));
    // The sweep spares this process's own id, so leftovers under it are cleared here. Two objects
    // with the same tag and folder must therefore not be alive at once in one process.
    removeFiles();
}

StagedTable::~StagedTable()
{
    if (!m_placed)
        removeFiles();
}

void StagedTable::removeFiles() const
{
    QFile::remove(m_path);
    QFile::remove(memoOf(m_path));
}

// error must point to a string, since a failure writes to it without a test.
bool StagedTable::place(bool durable, QString *error)
{
    const QString memo = memoOf(m_path);
    const bool hasMemo = QFile::exists(memo);
    bool ok = true;
    if (durable) {
        for (const QString &file : {m_path, memo}) {
            QFile f(file);
            if (!f.exists())
                continue;
            ok = ok && f.open(QIODevice::ReadWrite) && f.flush();
#ifdef Q_OS_UNIX
            ok = ok && ::fsync(f.handle()) == 0;
#endif
        }
    }
    QString why;
    // The table is renamed last, so a memo that can't be moved leaves the old table in place.
    ok = ok && (!hasMemo || dbf::renameOver(memo, memoOf(m_final), &why)) && dbf::renameOver(m_path, m_final, &why);
    if (!ok) {
        *error = QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(m_final));
        return false;
    }
    // From here the destructor has nothing to remove.
    m_placed = true;
    return true;
}

} // namespace reports
