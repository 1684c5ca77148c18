// Sending a format to the reader, and the format list that screens offer in drop-down lists.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace reader {

class ReaderClient;

// Every record's F, blanks on both sides removed, sent and followed by a fetch whose reply is
// not looked at; in physical order. False with *error when the table cannot be opened or the
// reader fails (the lines sent before stay sent).
bool sendFormatFile(ReaderClient &reader, const QString &formatTablePath, QString *error = nullptr);

// The format file gswj in the gsk folder of programFolder (the working folder when empty). The
// name is matched without regard to case, as the format list may spell it either way; a name
// that is not plain is refused.
bool sendFormat(ReaderClient &reader, const QByteArray &gswj, QString *error = nullptr,
                const QString &programFolder = {});

// The path of gsk/<gswj> below programFolder, resolved without regard to case; empty (with
// *error) when gswj is not a plain format name (examdata::isPlainFormatName).
QString formatFilePath(const QByteArray &gswj, const QString &programFolder = {}, QString *error = nullptr);

struct FormatEntry {
    QByteArray gsdm; // two-digit code
    QString gsmc;    // description shown in the list
    QByteArray gswj; // format file name, blanks removed
};

// The entries of gsk/gsk.dbf in record order; empty with *error when it cannot be opened.
QList<FormatEntry> formatList(const QString &gskTablePath = QStringLiteral("gsk/gsk.dbf"),
                              QString *error = nullptr);
// The descriptions for a drop-down list; the position chosen indexes the entries.
QStringList formatDescriptions(const QList<FormatEntry> &entries);

} // namespace reader
