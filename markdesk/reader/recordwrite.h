// Writing a card's record so that no reader of the table ever finds it half written: appended in
// one write, or changed in a copy of the table that then replaces it.
#pragma once

#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace dbf {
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

} // namespace reader
