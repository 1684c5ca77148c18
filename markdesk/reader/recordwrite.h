// Writing a card's record so that no reader of the table ever finds it half written: appended in
// one write, or changed in a copy of the table that then replaces it.
#pragma once

#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace dbf {
class FileLock;
class Table;
}

namespace reader {

// One field's new value: GBK text, or a number when `number` is set.
struct FieldValue {
    QByteArray field;
    QByteArray text;
    std::optional<textcodec::Fixed> number;
};
using RecordValues = QList<FieldValue>;

// Appends a record holding values (the other fields blank) in one write, then forces it to the
// disk. Its record number, 0 with *error when nothing was appended; *error is also set when the
// record is stored but could not be forced to the disk.
int appendRecord(dbf::Table &table, const RecordValues &values, QString *error);

// Replaces the file at path with bytes: written beside it, flushed to the disk and renamed over
// it, so that the old or the new file is found whatever happens.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *error);

// Sets values in record recno of the table at path through a copy that replaces the file. No
// Table of the file may be open while this runs (the caller reopens its own).
bool rewriteRecord(const QString &path, int recno, const RecordValues &values, QString *error);

// The copy "<table>.new" that a rewrite builds beside a table, held under the lock file
// "<table>.new.lck" while it exists, so that what a killed run left of it is removed by the
// next rewrite or start and never a copy a running program is writing.
class RewriteCopy {
public:
    explicit RewriteCopy(const QString &tablePath);
    ~RewriteCopy(); // the copy goes unless it was kept; the lock is let go
    RewriteCopy(const RewriteCopy &) = delete;
    RewriteCopy &operator=(const RewriteCopy &) = delete;

    // Takes the lock and removes what a dead run left. False with *error while a running
    // program holds it.
    bool acquire(QString *error);
    QString path() const { return m_path; }
    // The copy has taken the table's place (or is otherwise not to be removed).
    void keep() { m_kept = true; }

private:
    QString m_path;
    std::unique_ptr<dbf::FileLock> m_lock;
    bool m_kept = false;
};

// At start: removes the copy of the table at tablePath and its temporaries when a dead run left
// them, nothing while a running program holds the lock.
void removeRewriteLeftovers(const QString &tablePath);

} // namespace reader
