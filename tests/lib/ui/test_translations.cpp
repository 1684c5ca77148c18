// Qt's own texts in Chinese: the translation each program loads from its folder.
#include "tempdir.h"
#include "ui/translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <gtest/gtest.h>

// Checks three things about the look of the programs: which folder Qt's texts are taken from,
// whether the built programs really show them, and how line edits are drawn. The first test calls
// the lookup directly, the second starts the programs as child processes and reads their standard
// output, and the third compares rendered pixels. The first two need a filled program folder at
// MARKHALL_DIST.
TEST(Translations, TheProgramFolderGoesFirstThenQtsOwn)
{
    EXPECT_EQ(ui::translationFolder(QStringLiteral(MARKHALL_DIST)),
              QStringLiteral(MARKHALL_DIST "/translations"));
    EXPECT_EQ(ui::translationFolder(QStringLiteral(MARKHALL_DIST "/dsp_test")),
              QStringLiteral(MARKHALL_DIST "/dsp_test/translations"));
    // With no translations subfolder here, the lookup falls back to the path Qt itself reports.
    testsupport::ScratchDir bare;
    EXPECT_EQ(ui::translationFolder(bare.path()), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

// Every program, started from the program folder, shows Qt's standard buttons in Chinese; a
// program folder copied elsewhere keeps its translation.
TEST(Translations, EveryProgramShowsStandardButtonsInChinese)
{
    const QString dist = QStringLiteral(MARKHALL_DIST);
    testsupport::ScratchDir copy;
    ASSERT_TRUE(testsupport::copyTree(dist, copy.path()));
    const QStringList programs = {QStringLiteral("markdesk"), QStringLiteral("dsp_test/calbench"),
                                  QStringLiteral("xlsconv"), QStringLiteral("barsheet"),
                                  QStringLiteral("rdrprobe")};
    for (const QString &folder : {dist, copy.path()}) {
        for (const QString &program : programs) {
            const QString path = QDir(folder).filePath(program);
            // Existence is checked in dist for both rounds, so a program missing only from the
            // copy fails later, at its start.
            if (!QFile::exists(QDir(dist).filePath(program))) {
                ADD_FAILURE() << program.toStdString() << " is not built";
                continue;
            }
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MARKHALL_QT_TEXTS"), QStringLiteral("1"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p.setProcessEnvironment(env);
            // Both rounds run in the copy, so a program started from dist has a working directory
            // that is not its own folder.
            p.setWorkingDirectory(copy.path());
            p.start(path, {});
            ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("确定 取消"))
                << path.toStdString();
        }
    }
}

// A read-only field is drawn in the window's grey, an editable one stays white.
TEST(ReadOnlyFields, LookDifferentFromEditableOnes)
{
    qApp->setStyleSheet(ui::kReadOnlyFields);
    QLineEdit editable, readOnly;
    readOnly.setReadOnly(true);
    const auto background = [](QLineEdit &e) {
        e.resize(120, 24);
        // (60, 12) is the middle of the 120 by 24 field, away from the frame and with no text over
        // it.
        return e.grab().toImage().pixelColor(60, 12);
    };
    EXPECT_EQ(background(readOnly), readOnly.palette().color(QPalette::Window));
    EXPECT_NE(background(editable), background(readOnly));
    // The style sheet belongs to the whole application and would otherwise stay on for later tests
    // in this process.
    qApp->setStyleSheet(QString());
}
