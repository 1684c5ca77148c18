// Text that does not fit its room: a label, button, check box, heading or grid cell whose text
// is wider than the control shows, as a person would see it cut or elided.
#pragma once

#include <QStringList>

class QWidget;

namespace ui {

// Every label, button, check box, heading and grid cell (its first 200 rows) of window, shown
// and laid out, whose text is wider than its room, as "name (class): text". Word-wrapped and
// rich-text labels are left out: their room is not a line.
QStringList clippedTexts(QWidget &window);

} // namespace ui
