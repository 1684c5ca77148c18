// A small program folder for the answer-key tests: a format file in gsk/ and a reader that
// answers the key-card protocol from a queue of statuses and card lines.
#pragma once

#include "dbf/table.h"
#include "reader/readerclient.h"
#include "tempdir.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPair>

namespace keytest {

// A four-option card: 5-digit exam number (digit type 01), then 10 questions of type 02 (ABCD)
// and 5 of type 03, whose single marks include F.
inline QList<QByteArray> smallFormat()
{
    return {"D 01 0123456789",
            "D 02 ABCD",
            "D 03 ABCDEF",
            "T A 040 01",
            "F 001 02 D S 01 05 R",
            "F 001 10 D S 01 01 R",
            "F 001 11 D S 01 03 R",
            "F 012 02 R M 02 10 D",
            "F 012 08 R M 03 05 D"};
}

inline bool writeFormat(const QString &programDir, const QString &name, const QList<QByteArray> &lines)
{
    QDir().mkpath(QDir(programDir).filePath(QStringLiteral("gsk")));
    auto t = dbf::Table::create(QDir(programDir).filePath(QStringLiteral("gsk/") + name),
                                {dbf::Field::character("F", 30)});
    if (!t)
        return false;
    for (const QByteArray &l : lines) {
        const int r = t->append();
        if (r == 0 || !t->setText(r, "F", l))
            return false;
    }
    return true;
}

// Replies to "/ " with the next status, to the data request with the next card line; the
// format lines are echoed.
class KeyCardReader : public reader::ScriptedReaderClient {
public:
    explicit KeyCardReader(QList<QPair<QByteArray, QByteArray>> feed) : m_feed(std::move(feed))
    {
        setResponder([this](const QByteArray &sent, const QByteArray &buffer) -> QByteArray {
            if (sent == "/ ") {
                m_current = m_feed.isEmpty() ? qMakePair(QByteArray("16"), QByteArray()) : m_feed.takeFirst();
                return m_current.first;
            }
            if (sent.startsWith("001"))
                return m_current.second;
            return buffer;
        });
    }

private:
    QList<QPair<QByteArray, QByteArray>> m_feed;
    QPair<QByteArray, QByteArray> m_current;
};

} // namespace keytest
