/*
 * Prepares an application at its start: Qt's Chinese texts, the guard on file dialogs and the grey
 * look of read-only fields. prepareApplication() runs the steps, and the translator goes in before
 * the button captions are read, because a button takes its text when it is made.
 */
#include "ui/translations.h"

#include "ui/filedialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace ui {

namespace {

const QString kQtBase = QStringLiteral("qtbase_zh_CN");

} // namespace

const QString kReadOnlyFields =
    QStringLiteral("QLineEdit[readOnly=\"true\"] { background-color: palette(window); }");

namespace {

} // namespace

QString translationFolder(const QString &programFolder)
{
    const QString own = QDir(programFolder).filePath(QStringLiteral("translations"));
    if (QFileInfo::exists(QDir(own).filePath(kQtBase + QStringLiteral(".qm"))))
        return own;
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool loadQtTranslations(QCoreApplication &app)
{
    // Installing does not hand over ownership, and the translator must live as long as it is in
    // use, so the application is its parent.
    auto *translator = new QTranslator(&app);
    if (!translator->load(kQtBase, translationFolder(QCoreApplication::applicationDirPath()))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QString standardButtonTexts()
{
    // Never shown, but it is a widget, so a QApplication must exist.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Ok)->text() + QLatin1Char(' ') +
           box.button(QDialogButtonBox::Cancel)->text();
}

void prepareApplication(QCoreApplication &app)
{
    // The result is ignored: a missing translation does not keep the program from starting.
    loadQtTranslations(app);
    guardFileDialogs(app);
    // A field that cannot be typed into looks so, as on Windows: grey, not white.
    if (auto *widgets = qobject_cast<QApplication *>(&app))
        widgets->setStyleSheet(widgets->styleSheet() + kReadOnlyFields);
    if (qEnvironmentVariableIsSet("MARKHALL_QT_TEXTS")) {
        std::fprintf(stdout, "%s\n", standardButtonTexts().toUtf8().constData());
        std::fflush(stdout);
        std::exit(0);
    }
}

} // namespace ui
