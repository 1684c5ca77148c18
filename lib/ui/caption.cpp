/*
 * Adds an access marker such as "(&D)" to a caption and strips markers for display.
 */
#include "ui/caption.h"

namespace ui {

QString accessCaption(const QString &caption, QChar letter)
{
    return caption + QStringLiteral("(&") + letter.toUpper() + QLatin1Char(')');
}

QString shownCaption(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A lone ampersand at the very end is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i; // "&&" keeps one ampersand, "&D" keeps the D
        out += caption[i];
    }
    return out;
}

} // namespace ui
