// The OLE compound-file container: written (version 3, 512-byte sectors) holding one stream, as
// the Excel 5.0/95 workbook needs it, and read for the workbook stream of an .xls file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace sheet::cfb {

// A whole compound file with one stream named streamName under the root. Streams under 4096
// bytes are padded with zeros to 4096 so that they need no mini stream; large streams get as
// many FAT sectors as they need (with DIFAT sectors beyond 109 of them).
QByteArray compoundFile(const QString &streamName, const QByteArray &stream);

// Whether bytes begin with the compound file's signature.
bool isCompoundFile(QByteArrayView file);

enum class ReadStatus { Found, NotFound, Damaged };

// The first stream under any name of `names` (tried in that order) of a compound file, whole
// and cut to its recorded size. Damaged when the header, a sector chain or a directory entry
// does not fit the file: every sector number, chain length and size is checked against it.
ReadStatus readStream(QByteArrayView file, const QStringList &names, QByteArray *stream);

} // namespace sheet::cfb
