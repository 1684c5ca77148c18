// The hand-over for the print dialog tests, made by the score report screen's own preparing steps.
#include "handover.h"

#include "dbf/table.h"
#include "reports/scorereport/scorereport.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

namespace handover {

namespace {

// Always returns false, so a failing step in make can store its reason and leave in one return
// statement. A null error drops the reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

// Fills demo step by step, so a false return can leave it partly filled: if the section scores
// fail, subject and scoreSheet are already set.
bool make(const QString &dir, Demo *demo, QString *error, const Options &options)
{
    if (!testsupport::makeDemoSubject(dir, &demo->subject, error))
        return false;
    ui::ScriptedPrompter prompter;
    reports::ScoreReport screen(dir, prompter);
    if (!screen.open())
        return fail(error,
                    QStringLiteral("the score report did not open: ") + prompter.messages().join(", "));
    // A reference, so the later write to s.absent reaches the screen before the tables are
    // prepared.
    reports::ReportSettings &s = screen.settings();
    screen.sortOrderChanged(reports::SortOrder(options.px));
    s.absent = options.absent;
    // With an empty onlyClass neither class call is made, and the screen keeps the class selection
    // it opened with.
    if (!options.onlyClass.isEmpty()) {
        screen.byClassToggled(true);
        screen.classChosen(options.onlyClass);
    }
    const auto sheet = screen.prepareScoreSheet();
    if (!sheet)
        return fail(error, QStringLiteral("no score sheet: ") + prompter.messages().join(", "));
    demo->scoreSheet = *sheet;
    // prepareScoreSheet rebuilds zcjtmp1, prepareSectionScores zcjtmp: both stay valid.
    const auto sections = screen.prepareSectionScores();
    if (!sections)
        return fail(error, QStringLiteral("no section scores: ") + prompter.messages().join(", "));
    demo->sectionScores = *sections;

    QString why;
    auto t = dbf::Table::open(demo->scoreSheet.table, &why);
    if (!t)
        return fail(error, why);
    demo->candidates = demo->absent = 0;
    // Records count from 1. The conditional picks the counter that ++ raises, so candidates plus
    // absent equals the record count.
    for (int r = 1; r <= t->recordCount(); ++r)
        ++(t->number(r, "km01_zcj") ? demo->candidates : demo->absent);
    return true;
}

} // namespace handover
