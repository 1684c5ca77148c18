// The zip container of .xlsx and .ods workbooks, read from memory.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

namespace sheet {

// Every part of a zip archive, each checked whole: it inflates to its stated size and checksum,
// and an XML part is well-formed to its end. Parts stored with a method other than deflate are
// checked for nothing and kept out of parts().
class ZipArchive {
public:
    // False with *error when any part is damaged. keep selects the parts held after the check
    // (the others are inflated, checked and dropped); all are held when keep is empty.
    bool open(QByteArrayView zip, QString *error, const QList<QByteArray> &keep = {});
    bool contains(const QByteArray &name) const { return m_parts.contains(name); }
    QByteArray part(const QByteArray &name) const { return m_parts.value(name); }
    QList<QByteArray> names() const { return m_names; }

private:
    QHash<QByteArray, QByteArray> m_parts;
    QList<QByteArray> m_names; // every part, in the archive's order
};

} // namespace sheet
