// The Comprehensive Indicators dialog (and the score report screen's widgets): the layout for paper and "详细打印", the refusal without a
// paper, the stored default paper, and the ten layouts drawn from the demo subject's indicators.
#include "reports/classsheets/indicators.h"
#include "reports/classsheets/indicatorsdialog.h"
#include "reports/shared/paperchoicebox.h"
#include "reports/scorereport/scorereport.h"
#include "reports/scorereport/scorereportdialog.h"
#include "reports/scoresheets/sectionscore.h"

#include "data/tables.h"
#include "demosubject.h"
#include "oracles.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"
#include "widgetcheck.h"
#include "../../../lib/report/report_test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Caption that has to come with the refusal message; the prompter is told to expect the text, the
// number 64 and this caption together.
const QString kInfo = QStringLiteral("提示信息");

// What the stub runner keeps of one print call. The rows are kept as a count only, because the
// runner gets the row source by reference and the tests need no more than its size.
struct Sent {
    QString layout;
    report::Values values;
    int copies = 0;
    int rows = 0;
};

// The demo subject with its indicators prepared by the score report screen.
struct Subject {
    // Declared first so that it is destroyed last, after llsb has closed the table it opened.
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    // Stays at its default value when the screen does not open or prepareIndicators returns
    // nothing. The constructor reports neither case, so a test that reads llsb asserts it first.
    Prepared prepared;
    std::unique_ptr<dbf::Table> llsb;

    // Builds the subject on disk, lets a ScoreReport screen prepare the indicators once, and opens
    // the resulting table for the expected numbers. Failures go through ADD_FAILURE, because the
    // ASSERT macros return from the enclosing function and cannot be used in a constructor.
    Subject()
    {
        QString error;
        if (!testsupport::makeDemoSubject(dir.path(), &demo, &error))
            ADD_FAILURE() << error.toStdString();
        ui::ScriptedPrompter prompter;
        // Queued before the screen runs, since prepareIndicators asks for a spreadsheet name on
        // its way. The empty answer stands for a cancelled save, and the preparation is still
        // expected to hand over its table.
        prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), {});
        // The screen and its prompter end with the constructor. What the tests go on using is the
        // copy in prepared and the table opened from it.
        ScoreReport screen(dir.path(), prompter);
        if (screen.open()) {
            if (auto p = screen.prepareIndicators())
                prepared = *p;
        }
        llsb = dbf::Table::open(prepared.table);
    }
    // Writes the stored default paper directly. Positions count from 1 and 0 means no paper, so
    // call this before building the IndicatorsPrint that is to start with it.
    void setPaper(int position) { examdata::writePaperPosition(dir.path(), position); }
};

} // namespace

// A name is the paper code followed by "dkzhzb", with "bj" added for the detailed print: "b5"
// gives "b5dkzhzbbj" and "lx" without detail gives "lxdkzhzb". An empty paper code gives an empty
// name even when detail is asked for, not a bare suffix.
TEST(Indicators, LayoutNamesFollowPaperAndDetail)
{
    struct Case {
        QByteArray paper;
        bool detailed;
        QString layout;
    };
    for (const Case &c : QList<Case>{{"b5", true, "b5dkzhzbbj"},
                                     {"lx", false, "lxdkzhzb"},
                                     {"a3", false, "a3dkzhzb"},
                                     {"", true, ""}})
        EXPECT_EQ(indicatorsLayout(c.paper, c.detailed), c.layout);
}

// Takes a single IndicatorsPrint through refusal, confirmation and cancelling. The runner is a
// stub, so the test checks what is handed to the report and draws nothing.
TEST(Indicators, ConfirmRefusesWithoutPaperAndPreviewsEachCopy)
{
    Subject s;
    ASSERT_TRUE(s.llsb);
    // Read before the print object is touched. The fallback of -1 lets the later comparison work
    // even when no position is stored.
    const int stored = examdata::readPaperPosition(s.dir.path()).value_or(-1);
    QList<Sent> sent;
    // Records the call and reports success, so that confirm can return true without a preview. The
    // target is checked here because Sent does not keep the output.
    auto run = [&](const QString &layout, const report::RowSource &rows, const report::Values &values,
                   const report::Output &output, int copies) {
        EXPECT_EQ(output.target, report::Target::Preview);
        sent.append({layout, values, copies, rows.rowCount()});
        report::Result r;
        r.ok = true;
        return r;
    };
    ui::ScriptedPrompter prompter;
    IndicatorsPrint print(s.prepared, prompter, run);
    EXPECT_EQ(print.title, QStringLiteral("综合指标报表"));
    // Position 0 is the state without a paper. confirm has to show the message and return false
    // before it reaches the runner, which is why sent must still be empty.
    print.paper().setPosition(0);
    prompter.expectMessage(QStringLiteral("请先选择打印纸"), 64, kInfo);
    EXPECT_FALSE(print.confirm());
    EXPECT_TRUE(sent.isEmpty());

    // Position 5 is the paper with the code "lx"; together with detailed set to false this makes
    // the layout "lxdkzhzb" expected below.
    print.paper().setPosition(5);
    print.detailed = false;
    print.copies = 2;
    print.title = QStringLiteral("期中综合指标");
    EXPECT_TRUE(print.confirm());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].layout, QStringLiteral("lxdkzhzb"));
    EXPECT_EQ(sent[0].copies, 2);
    // One row for each class and one for the totals, so a subject with 3 classes would give 4.
    EXPECT_EQ(sent[0].rows, s.demo.options.classes + 1);
    // The title edited after construction has to reach the layout, under the name xxbj.
    EXPECT_EQ(sent[0].values.value("xxbj").toString(), QStringLiteral("期中综合指标"));
    // Confirming keeps the stored paper; cancelling stores the one chosen.
    EXPECT_EQ(examdata::readPaperPosition(s.dir.path()).value_or(-1), stored);
    // Both calls ran with position 5, so the change in the stored value can come from cancel
    // alone.
    EXPECT_TRUE(print.cancel());
    EXPECT_EQ(examdata::readPaperPosition(s.dir.path()).value_or(-1), 5);
}

// The combo counts from 0 and the stored position from 1, so position 1 shows as index 0 and index
// 3 is stored as 4.
TEST(IndicatorsDialog, ShowsTheStoredPaperWithItsSizeAndEscStoresNothing)
{
    Subject s;
    // Has to come before the print object is built, because the dialog is expected to come up with
    // this paper already chosen.
    s.setPaper(1);
    ui::ScriptedPrompter prompter;
    IndicatorsPrint print(s.prepared, prompter);
    IndicatorsDialog dialog(print);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("单科综合指标打印设置"));
    EXPECT_EQ(dialog.paperBox()->combo()->currentIndex(), 0);
    // Length is the long side and width the short one, in millimetres: 257 by 182 for the first
    // paper. Choosing index 3 below must refresh the fields at once, giving a length of 364.
    EXPECT_EQ(dialog.paperBox()->pageLengthField()->text(), "257");
    EXPECT_EQ(dialog.paperBox()->pageWidthField()->text(), "182");
    dialog.paperBox()->combo()->setCurrentIndex(3);
    EXPECT_EQ(dialog.paperBox()->pageLengthField()->text(), "364");
    // The combo already stands on index 3 here, so a stored value that is still 1 shows that
    // leaving this way does not write the choice.
    dialog.reject(); // Esc
    EXPECT_EQ(examdata::readPaperPosition(s.dir.path()).value_or(-1), 1);
    // The dialog object still exists after reject, so its cancel button can be clicked. This path
    // does store the choice: index 3 becomes position 4.
    dialog.findChild<QPushButton *>("Command_cancel")->click();
    EXPECT_EQ(examdata::readPaperPosition(s.dir.path()).value_or(-1), 4);
}

// Every one of the ten layouts drawn from the demo subject: each class and the totals row with
// the numbers of llsb, on one page of its paper.
TEST(IndicatorsLayouts, EveryPaperShowsEveryClassAndTheTotals)
{
    Subject s;
    ASSERT_TRUE(s.llsb);
    // Uses the layouts of the build's report folder, so the real drawing is tested. MARKHALL_DIST
    // has to be a string literal, as it is joined to the path at compile time.
    report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report"));
    // Sizes are portrait, in millimetres. The order of the list below is the order of the paper
    // positions, because the index plus 1 goes to setPosition; an entry in the wrong place would
    // be checked against another paper's layout.
    struct Paper {
        QByteArray code;
        double width, height;
    };
    const QList<Paper> papers = {{"b5", 182, 257}, {"a4", 210, 297}, {"a3", 297, 420}, {"b4", 257, 364},
                                 {"lx", 241, 279}};
    for (int position = 1; position <= papers.size(); ++position) {
        const Paper &paper = papers[position - 1];
        for (bool detailed : {true, false}) {
            const QString name = indicatorsLayout(paper.code, detailed);
            SCOPED_TRACE(name.toStdString());
            // The layout name is part of the file name, so none of the ten runs can read a PDF
            // left by another.
            const QString pdf = s.dir.file(name + ".pdf");
            ui::ScriptedPrompter prompter;
            // This runner drops the preview output it is given and draws the same layout, rows and
            // values to a PDF, which can be measured and read without a window.
            IndicatorsPrint print(s.prepared, prompter,
                                  [&](const QString &layout, const report::RowSource &rows,
                                      const report::Values &values, const report::Output &, int copies) {
                                      return report::run(layout, rows, values, report::Output::pdf(pdf), copies);
                                  });
            print.paper().setPosition(position);
            print.detailed = detailed;
            // Fatal, because everything after it reads the PDF that confirm should have produced.
            ASSERT_TRUE(print.confirm());
            const reporttest::PdfInfo info = reporttest::pdfInfo(pdf);
            EXPECT_EQ(info.pages, 1);
            // The detailed print on the two small papers is turned on its side, so width and
            // height change places: detailed a4 is expected at 297 by 210, while detailed a3 stays
            // at 297 by 420. The 1.5 mm tolerance absorbs rounding of the page size.
            const bool landscape = detailed && (paper.code == "b5" || paper.code == "a4");
            EXPECT_NEAR(info.widthMm, landscape ? paper.height : paper.width, 1.5);
            EXPECT_NEAR(info.heightMm, landscape ? paper.width : paper.height, 1.5);
            const QString text = testsupport::pdfText(pdf);
            EXPECT_TRUE(text.contains(QStringLiteral("综合指标报表")));
            // Records count from 1 up to and including recordCount, which also covers the totals
            // row.
            for (int r = 1; r <= s.llsb->recordCount(); ++r) {
                // The class, its count, its average and its pass rate stand on one line.
                const QString bj = s.llsb->string(r, "bj");
                // The count has to follow the class directly, while other columns may stand before
                // the average and the pass rate. The class is escaped because it is free text. All
                // four values go in with one arg call, so a percent sign inside a class name is
                // not taken for a placeholder.
                const QString line = QStringLiteral("(^|\\n)\\s*%1\\s+%2\\s.*%3\\s.*%4")
                                         .arg(QRegularExpression::escape(bj),
                                              QString::fromLatin1(s.llsb->numberOr0(r, "rs").toText()),
                                              QString::fromLatin1(s.llsb->numberOr0(r, "pjf").toText()),
                                              QString::fromLatin1(s.llsb->numberOr0(r, "jgl").toText()));
                EXPECT_TRUE(text.contains(QRegularExpression(line))) << bj.toStdString() << "\n"
                                                                      << text.toStdString();
            }
            if (detailed) {
                // The detailed print carries every count and rank.
                EXPECT_TRUE(text.contains(QStringLiteral("低分名次")));
                const QString pmc = QString::fromLatin1(s.llsb->numberOr0(1, "dmc").toText());
                // The rank has to end a line, so this fails when the last column of the detailed
                // print is cut off. The first record is enough for that.
                EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\s%1\\s*(\\n|$)").arg(pmc))));
            }
        }
    }
}

// The screen's widgets follow its logic: the grid, the class list, the range fields' masks and
// the buttons of the dialogs this build provides.
TEST(ScoreReportDialog, ControlsBindToTheScreen)
{
    Subject s;
    ui::ScriptedPrompter prompter;
    int opened = 0;
    // Just one entry is filled in, which is why the Indicators button is expected to be enabled
    // and the PrintSettings button disabled. The table is passed by address, so it has to outlive
    // logic.
    DialogTable dialogs;
    dialogs.indicatorsDialog = [&](const Prepared &, QWidget *) { ++opened; };
    ScoreReport logic(s.dir.path(), prompter, &dialogs);
    // The logic is opened before the dialog is built on it, so the widgets find the records
    // already loaded.
    ASSERT_TRUE(logic.open());
    ScoreReportDialog dialog(logic);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("单科成绩报表"));
    EXPECT_EQ(dialog.grid()->model()->rowCount(), logic.dkcj()->recordCount());
    EXPECT_TRUE(dialog.actionButton(Action::Indicators)->isEnabled());
    EXPECT_FALSE(dialog.actionButton(Action::PrintSettings)->isEnabled());
    // All six columns at the size the screen opens with, 15-digit exam numbers whole.
    dialog.show();
    // Lets the pending show and layout events run; before that the viewport and column widths are
    // not final and the checks below would measure the wrong sizes.
    QCoreApplication::processEvents();
    QTableView *grid = dialog.grid();
    // A maximum of 0 means there is nothing to scroll sideways. The loop then checks that the
    // right edge of each column lies within the viewport.
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < 6; ++c)
        EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c), grid->viewport()->width()) << c;
    testsupport::shoot(dialog, "scorereport");

    // The class list is tied to this check box: disabled until it is clicked, then filled with one
    // entry more than there are classes.
    auto *byClass = dialog.findChild<QCheckBox *>("check_bj");
    auto *classes = dialog.findChild<QComboBox *>("combo_bj");
    EXPECT_FALSE(classes->isEnabled());
    byClass->click();
    ASSERT_TRUE(classes->isEnabled());
    EXPECT_EQ(classes->count(), s.demo.options.classes + 1);
    classes->setCurrentIndex(2);
    // setCurrentIndex from code does not send activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand.
    emit classes->activated(2);
    // The grid now follows gridOrder instead of the whole table, and has to have fewer rows than
    // dkcj has records.
    EXPECT_EQ(dialog.grid()->model()->rowCount(), logic.gridOrder().size());
    EXPECT_LT(dialog.grid()->model()->rowCount(), logic.dkcj()->recordCount());

    // Ranges start disabled. Once switched on, the field takes 15 characters, and 5 after
    // option_njmc is chosen, so the limit has to follow the radio buttons.
    auto *from = dialog.findChild<QLineEdit *>("text_from");
    EXPECT_FALSE(from->isEnabled());
    dialog.findChild<QCheckBox *>("check_bf")->click();
    EXPECT_TRUE(from->isEnabled());
    EXPECT_EQ(from->maxLength(), 15);
    dialog.findChild<QRadioButton *>("option_njmc")->click();
    EXPECT_EQ(from->maxLength(), 5);
    // Typed key by key, since setText would bypass a validator. The letter is dropped and the
    // digits on both sides of it stay.
    QTest::keyClicks(from, "1x2");
    EXPECT_EQ(from->text(), "12");

    // The action runs with the settings of the widgets, then the screen is opened again.
    dialog.findChild<QCheckBox *>("check_bf")->click();
    // Queued before the click, because the action asks for the file name while click is still
    // running.
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), {});
    dialog.actionButton(Action::Indicators)->click();
    EXPECT_EQ(opened, 1);
    // Reopening puts the widgets back to their starting state: class filter off, all records in
    // the grid again and option_xh chosen.
    EXPECT_FALSE(byClass->isChecked());
    EXPECT_EQ(dialog.grid()->model()->rowCount(), logic.dkcj()->recordCount());
    EXPECT_TRUE(dialog.findChild<QRadioButton *>("option_xh")->isChecked());
}

// What the screen prepares goes through the print rules of the score sheet and the section
// scores to paper: every candidate of the selection, and the absent ones, on the page.
TEST(ScoreReportHandOver, ScoreSheetAndSectionScoresPrintWhatTheScreenPrepared)
{
    // Only the directory of this subject is used here; a second screen on it makes its own
    // preparations.
    Subject s;
    report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report"));
    ui::ScriptedPrompter prompter;
    ScoreReport screen(s.dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    // These settings are written straight into the screen, without widgets. They have to be
    // complete before the prepare calls, which build their tables from them.
    screen.settings().absent = true;
    screen.settings().byClass = true;
    screen.settings().classCode = testsupport::demoClasses(s.demo).value(1);
    screen.sortOrderChanged(SortOrder::ClassRank);
    const QString pdf = s.dir.file("out.pdf");
    // Both prints write to the same out.pdf, so the text of the first has to be read before the
    // second is confirmed.
    auto toPdf = [&](const QString &layout, const report::RowSource &rows, const report::Values &values,
                     const report::Output &, int copies) {
        return report::run(layout, rows, values, report::Output::pdf(pdf), copies);
    };

    const auto sheet = screen.prepareScoreSheet();
    ASSERT_TRUE(sheet);
    // The expected exam numbers come from the very table that was handed over, not from the demo
    // data, so the test follows whatever selection the screen made.
    auto zcjtmp1 = dbf::Table::open(sheet->table);
    ASSERT_TRUE(zcjtmp1);
    ScoreSheetPrint sheetPrint(*sheet, prompter, toPdf);
    // Position 2 is a4. It is set explicitly so that the result does not depend on the stored
    // paper.
    sheetPrint.paper().setPosition(2);
    ASSERT_TRUE(sheetPrint.confirm());
    QString text = testsupport::pdfText(pdf);
    for (int r = 1; r <= zcjtmp1->recordCount(); ++r)
        EXPECT_TRUE(text.contains(zcjtmp1->string(r, "kh"))) << zcjtmp1->string(r, "kh").toStdString();
    // The pass rate travels in the values and not in the rows, so it is checked on its own.
    EXPECT_TRUE(text.contains(sheet->values.value("jgl").toString()));

    const auto sections = screen.prepareSectionScores();
    ASSERT_TRUE(sections);
    auto zcjtmp = dbf::Table::open(sections->table);
    ASSERT_TRUE(zcjtmp);
    SectionScorePrint sectionPrint(*sections, prompter, toPdf);
    sectionPrint.paper().setPosition(2);
    // Confirming the section scores also offers a spreadsheet, named after the value xxbk. The
    // empty answer declines it, and the paper print is still expected to go ahead.
    prompter.expectSaveFile(QStringLiteral("EXCEL"), sections->values.value("xxbk").toString() + "各大题成绩",
                            QStringLiteral("XLS"), {});
    ASSERT_TRUE(sectionPrint.confirm());
    // The file now holds the section scores, so it is read again before the second table is
    // compared.
    text = testsupport::pdfText(pdf);
    for (int r = 1; r <= zcjtmp->recordCount(); ++r)
        EXPECT_TRUE(text.contains(zcjtmp->string(r, "kh"))) << zcjtmp->string(r, "kh").toStdString();
}
