// Pictures of the real screens over the program folder the road has walked, for the README's
// walk-through: each screen's logic opened as markdesk opens it, its window grabbed to a PNG.
#pragma once

#include <QString>
#include <QStringList>

namespace reader {
class LibraryReaderClient;
}
namespace ui {
class Prompter;
}

namespace road {

// Writes NN-name.png into outDir; the files written. clipped, when given, gains each text that
// a screen shows cut ("screen: control (class): text").
QStringList grabScreens(const QString &programDir, const QString &outDir, ui::Prompter &prompter,
                        reader::LibraryReaderClient &reader, QStringList *clipped = nullptr);

} // namespace road
