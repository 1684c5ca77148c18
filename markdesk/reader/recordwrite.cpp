#include "reader/recordwrite.h"

#include "dbf/filelock.h"
#include "dbf/table.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace reader {

namespace {

bool setValue(dbf::Table &table, int recno, const FieldValue &v)
{
    const int f = table.fieldIndex(v.field);
    if (f < 0)
        return true; // a table of another layout lacks the field: nothing to keep there
    if (v.number)
        return table.setNumber(recno, f, *v.number);
    return table.setText(recno, f, v.text);
}

} // namespace

int appendRecord(dbf::Table &table, const RecordValues &values, QString *error)
{
    dbf::Record record = table.blankRecord();
    for (const FieldValue &v : values) {
        const int f = record.fieldIndex(v.field);
        if (f < 0)
            continue; // a table of another layout lacks the field: nothing to keep there
        if (!(v.number ? record.setNumber(f, *v.number) : record.setText(f, v.text))) {
            *error = record.errorString();
            return 0;
        }
    }
    const int recno = table.appendRecord(record);
    if (recno == 0) {
        *error = table.errorString();
        return 0;
    }
    // Stored for every reader of the file; a disk that cannot be forced is still said.
    if (!table.syncToDisk())
        *error = table.errorString();
    return recno;
}

bool replaceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly) || save.write(bytes) != bytes.size() || !save.commit()) {
        *error = save.errorString();
        return false;
    }
    return true;
}

RewriteCopy::RewriteCopy(const QString &tablePath) : m_path(tablePath + QStringLiteral(".new")) {}

RewriteCopy::~RewriteCopy()
{
    if (m_lock && m_lock->isLocked() && !m_kept) {
        QFile::remove(m_path);
        dbf::removeLeftoverTemporaries(m_path);
    }
}

bool RewriteCopy::acquire(QString *error)
{
    // The system lets go of the lock of a killed run, so a lock that is held is a running one's.
    m_lock = std::make_unique<dbf::FileLock>(m_path + QStringLiteral(".lck"));
    if (!m_lock->tryLock()) {
        if (error)
            *error = m_lock->busy()
                         ? QStringLiteral("另一个程序正在改写 %1，请稍后再试").arg(QFileInfo(m_path).completeBaseName())
                         : QStringLiteral("无法建立锁文件：%1").arg(m_lock->errorString());
        m_lock.reset();
        return false;
    }
    // Whoever wrote a copy held this lock, so a copy found now is a dead run's.
    QFile::remove(m_path);
    dbf::removeLeftoverTemporaries(m_path);
    return true;
}

void removeRewriteLeftovers(const QString &tablePath)
{
    RewriteCopy copy(tablePath);
    if (!copy.acquire(nullptr))
        dbf::removeLeftoverTemporaries(tablePath + QStringLiteral(".new"));
}

bool rewriteRecord(const QString &path, int recno, const RecordValues &values, QString *error)
{
    RewriteCopy work(path);
    if (!work.acquire(error))
        return false;
    const QString copyPath = work.path();
    {
        auto table = dbf::Table::open(path, error);
        if (!table)
            return false;
        QList<int> all;
        for (int r = 1; r <= table->recordCount(); ++r)
            all << r;
        if (recno < 1 || recno > table->recordCount()) {
            *error = QStringLiteral("record %1 does not exist").arg(recno);
            return false;
        }
        if (!table->copyTo(copyPath, all)) {
            *error = table->errorString();
            QFile::remove(copyPath);
            return false;
        }
    }
    bool ok = true;
    {
        auto copy = dbf::Table::open(copyPath, error);
        ok = copy != nullptr;
        for (qsizetype i = 0; ok && i < values.size(); ++i) {
            ok = setValue(*copy, recno, values[i]);
            if (!ok)
                *error = copy->errorString();
        }
    }
    if (ok) {
        QFile in(copyPath);
        ok = in.open(QIODevice::ReadOnly);
        if (!ok)
            *error = in.errorString();
        else
            ok = replaceFile(path, in.readAll(), error);
    }
    QFile::remove(copyPath);
    return ok;
}

} // namespace reader
