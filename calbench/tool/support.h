// The support contacts of the About page: "support.ini" beside calbench.
#pragma once

#include <QString>
#include <QStringList>

namespace omr {

// The About page's two sets of contact lines (telephone, web, e-mail) from the settings file
// beside the program; neutral placeholders for whatever it does not give.
QStringList supportContacts(const QString &settingsPath);

} // namespace omr
