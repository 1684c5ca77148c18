// The check that a text meant for a person carries no English.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The Latin words of a message text that no person of the suite should meet: words of English or
// of the platform's own messages. File names, capitals (answer letters, field names, Excel, PDF)
// and the few names of the system's own texts are not counted.
QStringList englishWords(const QString &text);

} // namespace ui
