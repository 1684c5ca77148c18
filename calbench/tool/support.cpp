// The support contacts of the About page, a deployment setting beside the program.
#include "tool/support.h"

#include <QSettings>

namespace omr {

QStringList supportContacts(const QString &settingsPath)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    QStringList contacts;
    for (int set = 1; set <= 2; ++set) {
        settings.beginGroup(QStringLiteral("support%1").arg(set));
        contacts << settings.value(QStringLiteral("phone"), QStringLiteral("电话：000-00000000")).toString()
                 << settings.value(QStringLiteral("web"), QStringLiteral("www.example.com")).toString()
                 << settings.value(QStringLiteral("mail"), QStringLiteral("support@example.com")).toString();
        settings.endGroup();
    }
    return contacts;
}

} // namespace omr
