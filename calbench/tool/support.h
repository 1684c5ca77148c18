// The support contacts of the About page: "support.ini" beside calbench.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace omr {

// The About page's two sets of contact lines (telephone, web, e-mail) from the settings file
// beside the program; neutral placeholders for whatever it does not give.
QStringList supportContacts(const QString &settingsPath);
// The same from the file's text: groups [support1] and [support2], keys phone, web and mail
// (case ignored), ";" or "#" at the start of a line for a comment; a value is the rest of its line.
QStringList supportContactsFromText(const QByteArray &text);

} // namespace omr
