// markdesk: the marking application. Start-up in the program folder, then the main window.
#include "answerkey/standardanswer.h"
#include "answerkey/standardanswerdialog.h"
#include "data/tables.h"
#include "formats/formatdictionary.h"
#include "formats/formatdictionarydialog.h"
#include "formats/formatlist.h"
#include "formats/formatlistdialog.h"
#include "reader/cardcounting.h"
#include "reader/cardcountingdialog.h"
#include "reader/cardreading.h"
#include "reader/cardreadingdialog.h"
#include "reader/readerclient.h"
#ifdef MARKDESK_SCANNED_IMAGES
#include "reader/readersource.h"
#endif
#include "reader/recordwrite.h"
#include "report/printsink.h"
#include "registry/examinee.h"
#include "registry/examineedialog.h"
#include "reports/correctrates/answerlistactions.h"
#include "reports/classsheets/classsheetdialog.h"
#include "reports/correctrates/correctratedialog.h"
#include "reports/classsheets/indicatorsdialog.h"
#include "items/itemanalysisdialog.h"
#include "reports/shared/prepared.h"
#include "reports/bands/scorebanddialog.h"
#include "reports/scorereport/scorereportdialog.h"
#include "reports/scoresheets/scoresheetdialog.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "subjective/subjectivescore.h"
#include "subjective/subjectivescoredialog.h"
#include "ui/qtprompter.h"
#include "ui/translations.h"

#include <QApplication>
#include <QScreen>

// Builds everything the screens share as locals of main and hands them on by reference. The screen
// callbacks capture these locals with [&], so they must stay declared in this scope and alive
// until app.exec() returns. Moving one into an inner block would leave the callbacks with a
// dangling reference.
int main(int argc, char **argv)
{
    // Comes before the QApplication is constructed, since Qt loads its platform plugin in that
    // constructor.
    shell::quietPlatformMessages();
    QApplication app(argc, argv);
    ui::prepareApplication(app);
    const QString folder = shell::programFolder();
    // Every relative path of the program resolves from its own folder.
    shell::startUp(folder);

    // Made before the window, because the window's constructor takes it and the repairs below may
    // already have something to report.
    ui::QtPrompter prompter;
    // The Correct Rate dialog's answer lists (单人对照, 答错学生打印, 答错分项).
    report::PrintSink printSink;
    reports::AnswerLists answerLists(prompter, printSink);
    // A card count killed while its format file held the changed "T A" line: put it back.
    QString restoreError;
    // Runs before a window exists, so that no screen can open a format file that still holds a
    // counting line. A failure is reported but does not stop the start.
    reader::restoreCountingFormats(folder, &restoreError);
    if (!restoreError.isEmpty())
        prompter.message(QStringLiteral("格式文件无法恢复：\n%1").arg(restoreError), ui::kStop,
                         QStringLiteral("错误"));
    // A scoring or card rewrite killed half-way left its copy of cj beside it.
    reader::removeRewriteLeftovers(examdata::dataPath(folder, QStringLiteral("cj.dbf")));
    reader::LibraryReaderClient readerClient(folder);
#ifdef MARKDESK_SCANNED_IMAGES
    // Card reading and the key cards read from the mark reader or from scanned images.
    reader::ReaderSource cardSource(readerClient, prompter);
#else
    // The same name in both builds: here a plain alias of the reader client, in the other branch
    // an object wrapped around it. The callbacks below use cardSource without knowing which one
    // they have.
    reader::ReaderClient &cardSource = readerClient;
#endif
    shell::MainWindow window(folder, prompter, readerClient);
    // The window had to be built with the prompter, so the parent can only be set now. Messages
    // shown before this line have no window behind them.
    prompter.setParent(&window);
    printSink.setParent(&window);
    // The logic object and its dialog live for one opening of the screen and go when exec()
    // returns, so state kept between openings has to be on disk. Here a failed open() means that
    // no dialog is shown.
    window.setScreen(shell::Entry::FormatList, [&](QWidget *parent) {
        formats::FormatList logic(folder, prompter);
        if (!logic.open())
            return;
        formats::FormatListDialog dialog(logic, parent);
        dialog.exec();
    });
    // Unlike the format list, the dialog is shown whatever comes of open().
    window.setScreen(shell::Entry::FormatDictionary, [&](QWidget *parent) {
        formats::FormatDictionary logic(folder, prompter);
        logic.open();
        formats::FormatDictionaryDialog dialog(logic, parent);
        dialog.exec();
    });
    // Takes cardSource because the key can also be read from cards. A failed open() ends it
    // without a dialog.
    window.setScreen(shell::Entry::StandardAnswer, [&](QWidget *parent) {
        answerkey::StandardAnswer logic(folder, prompter, cardSource);
        if (!logic.open())
            return;
        answerkey::StandardAnswerDialog dialog(logic, prompter, parent);
        dialog.exec();
    });
    window.setScreen(shell::Entry::Examinee, [&](QWidget *parent) {
        registry::Examinee logic(folder, prompter);
        logic.open();
        registry::ExamineeDialog dialog(logic, prompter, parent);
        dialog.exec();
    });
    window.setScreen(shell::Entry::CorrectRate, [&](QWidget *parent) {
        reports::openCorrectRate(folder, prompter, parent, reports::answerListActions(answerLists));
    });
    window.setScreen(shell::Entry::ItemAnalysis,
                     [&](QWidget *parent) { items::openItemAnalysis(folder, prompter, parent); });
    window.setScreen(shell::Entry::SubjectiveScore, [&](QWidget *parent) {
        subjective::SubjectiveScore logic(folder, prompter);
        logic.open();
        subjective::SubjectiveScoreDialog dialog(logic, prompter, parent);
        dialog.exec();
    });
    window.setScreen(shell::Entry::ScoreBand,
                     [&](QWidget *parent) { reports::openScoreBands(folder, prompter, parent); });
    // Logic and dialog get the same cardSource, so both work on one source of cards. The dialog
    // opens even when open() finds the exam not ready.
    window.setScreen(shell::Entry::PaperEntry, [&](QWidget *parent) {
        reader::CardReading logic(folder, prompter, cardSource);
        logic.open();
        reader::CardReadingDialog dialog(logic, prompter, cardSource, parent);
        dialog.exec();
    });
    // Takes readerClient and not cardSource: counting off paper cards needs the mark reader
    // itself, in either build.
    window.setScreen(shell::Entry::CardCounting, [&](QWidget *parent) {
        reader::CardCountingDialog dialog(folder, prompter, readerClient, parent);
        dialog.exec();
    });
    // The print dialogs of the score report; an entry left empty disables its button.
    reports::DialogTable reportDialogs;
    // The table is filled completely before the ScoreReport callback is registered. That callback
    // refers to this one table and does not build its own.
    reportDialogs.indicatorsDialog = [&](const reports::Prepared &prepared, QWidget *parent) {
        reports::openIndicators(prepared, prompter, parent);
    };
    reportDialogs.correctRatesDialog =
        reports::correctRatesOpener(prompter, reports::answerListActions(answerLists));
    reports::addScoreSheetDialogs(reportDialogs, prompter);
    reportDialogs.classSheetsDialog = reports::classSheetsOpener(prompter);
    window.setScreen(shell::Entry::ScoreReport, [&](QWidget *parent) {
        reports::openScoreReport(folder, prompter, reportDialogs, parent);
    });
    // Ends the event loop started below, which lets main return and destroy its locals in reverse
    // order.
    QObject::connect(&window, &shell::MainWindow::systemExited, &app, &QApplication::quit);
    // The full screen first, for desktops whose window manager does not maximise.
    window.setGeometry(window.screen()->availableGeometry());
    // Follows setGeometry, so the window already fills the available area where this request has
    // no effect.
    window.showMaximized();
    return app.exec();
}
