// The OLE compound-file container (version 3, 512-byte sectors) holding one stream, as the
// Excel 5.0/95 workbook needs it.
#pragma once

#include <QByteArray>
#include <QString>

namespace sheet::cfb {

// A whole compound file with one stream named streamName under the root. Streams under 4096
// bytes are padded with zeros to 4096 so that they need no mini stream; large streams get as
// many FAT sectors as they need (with DIFAT sectors beyond 109 of them).
QByteArray compoundFile(const QString &streamName, const QByteArray &stream);

} // namespace sheet::cfb
