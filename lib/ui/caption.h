// Captions with an access letter: "系统维护" with D becomes "系统维护(&D)", shown as 系统维护(D)
// with the D underlined and opened by Alt+D.
#pragma once

#include <QString>

namespace ui {

QString accessCaption(const QString &caption, QChar letter);

// The caption without its access marker ("系统维护(&D)" -> "系统维护(D)").
QString shownCaption(const QString &caption);

} // namespace ui
