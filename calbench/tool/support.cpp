// The support contacts of the About page, a deployment setting beside the program. Read here
// rather than through a settings class: that one takes a comma for a list separator and a
// semicolon for a comment anywhere, so "电话：010-1234, 010-5678" would show nothing at all.
#include "tool/support.h"

#include <QFile>

namespace omr {

namespace {

// A settings file of some lines: anything beyond this is no support.ini.
constexpr qint64 kMaxSupportFile = 64 * 1024;

} // namespace

QStringList supportContactsFromText(const QByteArray &text)
{
    const QStringList keys = {QStringLiteral("phone"), QStringLiteral("web"), QStringLiteral("mail")};
    QStringList contacts;
    for (int set = 0; set < 2; ++set)
        contacts << QStringLiteral("电话：000-00000000") << QStringLiteral("www.example.com")
                 << QStringLiteral("support@example.com");
    QByteArray body = text.left(kMaxSupportFile);
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    int set = -1; // the group of the lines that follow: 0, 1, or none of ours
    for (const QByteArray &raw : body.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const QString group = line.mid(1, line.indexOf(']') - 1).trimmed();
            set = group.compare(QStringLiteral("support1"), Qt::CaseInsensitive) == 0   ? 0
                  : group.compare(QStringLiteral("support2"), Qt::CaseInsensitive) == 0 ? 1
                                                                                        : -1;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (set < 0 || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        for (int k = 0; k < int(keys.size()); ++k)
            if (key.compare(keys[k], Qt::CaseInsensitive) == 0)
                contacts[set * 3 + k] = value;
    }
    return contacts;
}

QStringList supportContacts(const QString &settingsPath)
{
    QFile f(settingsPath);
    return supportContactsFromText(f.open(QIODevice::ReadOnly) ? f.read(kMaxSupportFile) : QByteArray());
}

} // namespace omr
