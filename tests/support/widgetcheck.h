// Checks shared by the window tests: a control found by its object name, and a window that fits
// a 1024x768 screen, shows no text cut short and is saved as a PNG when MARKHALL_SCREENSHOT_DIR is
// set (under xvfb-run).
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/clipcheck.h"

namespace testsupport {

template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// The object names of the controls a person can still use: buttons, check boxes, editable
// fields, drop-downs and grids that are enabled.
inline QStringList usableControls(QWidget &w)
{
    QStringList out;
    for (QWidget *c : w.findChildren<QWidget *>()) {
        auto *edit = qobject_cast<QLineEdit *>(c);
        const bool control = qobject_cast<QAbstractButton *>(c) || qobject_cast<QComboBox *>(c) ||
                             qobject_cast<QAbstractItemView *>(c) || qobject_cast<QAbstractSpinBox *>(c) ||
                             (edit && !edit->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(c->parent()));
        if (control && c->isEnabled() && !c->objectName().isEmpty())
            out << c->objectName();
    }
    out.sort();
    return out;
}

inline void shoot(QWidget &window, const char *name)
{
    const QSize least = window.minimumSizeHint();
    EXPECT_LE(least.width(), 1024) << name;
    EXPECT_LE(least.height(), 740) << name; // the title bar takes the rest
    if (!window.isVisible()) {
        window.show();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ui::clippedTexts(window), QStringList()) << name;
    const QString shots = qEnvironmentVariable("MARKHALL_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    QCoreApplication::processEvents();
    QString file = QString::fromLatin1(name);
    if (!file.endsWith(QLatin1String(".png")))
        file += QLatin1String(".png");
    window.grab().save(QDir(shots).filePath(file));
}

} // namespace testsupport
