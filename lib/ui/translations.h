// Qt's own texts (file dialogs, standard buttons, context menus, print preview) in Chinese.
#pragma once

#include <QString>

class QCoreApplication;

namespace ui {

// The folder of Qt's translations that a program uses: "translations" in its own folder when
// that holds the file, so that a copied program folder keeps it, else Qt's installed folder.
QString translationFolder(const QString &programFolder);

// Loads qtbase_zh_CN from translationFolder(the application's folder) and installs it. False
// when no such file could be loaded (Qt's texts then stay English).
bool loadQtTranslations(QCoreApplication &app);

// The style rule that greys read-only one-line fields; prepareApplication installs it.
extern const QString kReadOnlyFields;

// The captions Qt gives its standard OK and Cancel buttons under the loaded translation.
QString standardButtonTexts();

// What every program does at start apart from its own work: Qt's Chinese texts, and file
// dialogs that never open the files they list (ui/filedialogs.h). With MARKHALL_QT_TEXTS set in
// the environment the program writes standardButtonTexts() to standard output and ends, so that a
// test sees what each program loads from its folder.
void prepareApplication(QCoreApplication &app);

} // namespace ui
