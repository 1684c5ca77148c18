// The windows of the road, grabbed as a person sees them.
#include "road/screens.h"

#include "answerkey/standardanswer.h"
#include "answerkey/standardanswerdialog.h"
#include "reader/cardreading.h"
#include "reader/cardreadingdialog.h"
#include "reader/readerclient.h"
#include "registry/examinee.h"
#include "registry/examineedialog.h"
#include "items/itemanalysisdialog.h"
#include "reports/bands/scorebanddialog.h"
#include "shell/mainwindow.h"
#include "subjective/subjectivescore.h"
#include "subjective/subjectivescoredialog.h"
#include "ui/clipcheck.h"

#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>

namespace road {

namespace {

// Without a valid size the widget takes its own preferred one. The number is padded to two digits,
// as in "03-examinees.png". A failed save gives an empty string, which grabScreens drops from its
// list.
QString grab(QStringList *clipped, QWidget &w, const QString &outDir, int n, const QString &name, QSize size = {})
{
    if (size.isValid())
        w.resize(size);
    else
        w.adjustSize();
    const QString path = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(n, 2, 10, QLatin1Char('0')).arg(name));
    const bool saved = w.grab().save(path);
    // Checked after the resize and the grab, because what is cut depends on the final layout. It
    // runs even if the picture could not be saved.
    if (clipped) {
        for (const QString &text : ui::clippedTexts(w))
            clipped->append(name + QStringLiteral(": ") + text);
    }
    return saved ? path : QString();
}

} // namespace

// Each block owns its logic and its dialog, with the dialog declared last so that it is destroyed
// before the logic it refers to. The number rises only when a screen is grabbed: if the standard
// answers do not open, the examinees become 02 and no gap is left.
QStringList grabScreens(const QString &programDir, const QString &outDir, ui::Prompter &prompter,
                        reader::LibraryReaderClient &reader, QStringList *clipped)
{
    QDir().mkpath(outDir);
    QStringList files;
    int n = 0;
    {
        // A callback that does nothing is enough for setScreen to enable an entry. Machine test
        // and exit are passed too, but setScreen ignores them as they are enabled already.
        shell::MainWindow window(programDir, prompter, reader);
        // Every screen is there: the menus as markdesk shows them.
        for (const shell::MenuDef &menu : shell::menuTable())
            for (const shell::MenuEntryDef &entry : menu.entries)
                window.setScreen(entry.entry, [](QWidget *) {});
        // Width 1024 has a background of its own in pictureForWidth; a width without one would
        // leave the plain fill.
        files << grab(clipped, window, outDir, ++n, QStringLiteral("main-window"), {1024, 768});
    }
    {
        answerkey::StandardAnswer logic(programDir, prompter, reader);
        if (logic.open()) {
            answerkey::StandardAnswerDialog dialog(logic, prompter);
            files << grab(clipped, dialog, outDir, ++n, QStringLiteral("standard-answer"));
        }
    }
    {
        registry::Examinee logic(programDir, prompter);
        if (logic.open()) {
            registry::ExamineeDialog dialog(logic, prompter);
            files << grab(clipped, dialog, outDir, ++n, QStringLiteral("examinees"));
        }
    }
    {
        reader::CardReading logic(programDir, prompter, reader);
        logic.open();
        reader::CardReadingDialog dialog(logic, prompter, reader);
        files << grab(clipped, dialog, outDir, ++n, QStringLiteral("card-reading"));
    }
    {
        subjective::SubjectiveScore logic(programDir, prompter);
        if (logic.open()) {
            subjective::SubjectiveScoreDialog dialog(logic, prompter);
            files << grab(clipped, dialog, outDir, ++n, QStringLiteral("subjective-scores"));
        }
        // Runs whether or not open() succeeded, and after the dialog is gone, as that lives only
        // inside the if.
        logic.close();
    }
    {
        reports::ScoreBandDialog dialog(programDir, prompter);
        files << grab(clipped, dialog, outDir, ++n, QStringLiteral("score-bands"));
    }
    {
        items::ItemAnalysisDialog dialog(programDir, prompter);
        files << grab(clipped, dialog, outDir, ++n, QStringLiteral("item-analysis"), QSize(1000, 700));
        // The same dialog on its charts, and the distractor table of the first question.
        if (auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabs_stfx"))) {
            // Extra views of this dialog reuse n without raising it, so they share the number of
            // the main picture and sort beside it.
            tabs->setCurrentIndex(1);
            files << grab(clipped, dialog, outDir, n, QStringLiteral("item-analysis-charts"), QSize(1000, 700));
            // Back to the first tab, so the boxes below are opened from the same view as the first
            // picture.
            tabs->setCurrentIndex(0);
        }
        // Questions count from 0 here, but from 1 in questionKey and showFixPreview. A null box
        // means there is nothing to grab.
        if (QDialog *box = dialog.showDistractors(0)) {
            files << grab(clipped, *box, outDir, n, QStringLiteral("item-analysis-distractors"));
            box->close();
        }
        // The preview of a changed key for question 1 (nothing is applied).
        if (const auto key = items::questionKey(programDir, 1)) {
            // The new key must differ from the present one for the preview to show a change: "A"
            // becomes "B", and anything else, such as "C", becomes "A".
            const QByteArray other = key->a.letters() == "A" ? "B" : "A";
            // A shared key is changed for both papers at once, otherwise for paper A alone.
            const QByteArray paper = key->shared() ? "AB" : "A";
            if (QDialog *box = dialog.showFixPreview({items::FixKind::Change, 1, paper, other})) {
                files << grab(clipped, *box, outDir, n, QStringLiteral("item-analysis-keyfix"), QSize(900, 640));
                box->close();
            }
        }
    }
    // Removes the empty strings of failed saves, so the result names only files that were written.
    files.removeAll(QString());
    return files;
}

} // namespace road
