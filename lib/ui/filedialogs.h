// File dialogs that never open the files they list, for every program of the suite.
#pragma once

#include <QString>

class QCoreApplication;
class QFileDialog;
class QWidget;

namespace ui {

// Qt's own icon provider guesses each file's type from its content, and reading a FIFO or
// /proc/kmsg blocks the dialog for good. This gives the dialog an icon provider that goes by the
// kind of entry alone (folder, file, link, drive) and Qt's own widgets, so that its texts follow
// the loaded translation; its detail columns are headed, and sizes and dates written, in Chinese.
void makeSafe(QFileDialog &dialog);

// Every QFileDialog the application shows, including those Qt opens itself (the print dialog's
// file chooser), is made safe before it is first shown. Call once after the application object
// exists.
void guardFileDialogs(QCoreApplication &app);

// QFileDialog::getOpenFileName and getSaveFileName over a safe dialog. directory may name a
// file (save: the proposed name).
QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                     const QString &filter);
QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                     const QString &filter);

} // namespace ui
