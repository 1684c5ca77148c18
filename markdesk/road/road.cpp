// The road through the screens' logic, step by step.
#include "road/road.h"

#include "answerkey/standardanswer.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reader/cardreading.h"
#include "reader/readerclient.h"
#include "registry/examinee.h"
#include "registry/nameimport.h"
#include "report/sink.h"
#include "report/report.h"
#include "reports/correctrates/answerlists.h"
#include "reports/classsheets/classsheet.h"
#include "reports/correctrates/correctratescreen.h"
#include "reports/classsheets/indicators.h"
#include "items/itemanalysisscreen.h"
#include "reports/shared/prepared.h"
#include "reports/bands/scoreband.h"
#include "reports/scorereport/scorereport.h"
#include "reports/scoresheets/scoresheet.h"
#include "reports/scoresheets/sectionscore.h"
#include "sheet/sheet.h"
#include "subjective/subjectiveimport.h"
#include "subjective/subjectivescore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace road {

namespace {

// Takes the demo examination through the program's own screen classes, with a prompter answering
// in place of a person. run goes through the steps in order and stops at the first that fails; the
// steps work on one program folder, where a later step finds what an earlier one left.
// writeSources must come before the two imports, because it sets m_namesPath and m_scoresPath. The
// key must be set up before the cards are read, since both steps take their cards from the same
// reader. A step that gives up does so through fail, which stores the reason for error().
int columnOf(const QStringList &titles, const QString &title) { return int(titles.indexOf(title)); }

} // namespace

// m_options comes before m_prompter in the class, so it is already filled when the prompter is
// built from it; options itself has been moved from by then. exam is kept by reference and must
// outlive the Road.
Road::Road(const DemoExam &exam, RoadOptions options)
    : m_exam(exam), m_options(std::move(options)), m_prompter(exam, m_options.outDir, m_options.log)
{
}

void Road::say(const QString &line) const
{
    // An empty std::function throws when called, so a Road without a log needs this test.
    if (m_options.log)
        m_options.log(line);
}

bool Road::fail(const QString &why)
{
    m_error = why;
    say(QStringLiteral("failed: ") + why);
    return false;
}

bool Road::timed(const QString &name, const std::function<bool()> &step)
{
    say(name + QStringLiteral(" ..."));
    QElapsedTimer clock;
    clock.start();
    const bool ok = step();
    // The step is recorded whether it succeeded or not, so after a stopped run the last entry is
    // the failed step.
    m_steps.append({name, clock.elapsed()});
    say(QStringLiteral("%1: %2 ms").arg(name).arg(m_steps.last().ms));
    return ok;
}

bool Road::run(reader::ReaderClient &reader)
{
    // The && chain keeps a later step from starting after a failed one. With reports off the last
    // term is true without printing, so the run still counts as successful.
    return timed(QStringLiteral("sources"), [&] { return writeSources(); }) &&
           timed(QStringLiteral("key"), [&] { return setUpKey(reader); }) &&
           timed(QStringLiteral("names"), [&] { return importNames(); }) &&
           timed(QStringLiteral("reading"), [&] { return readCards(reader); }) &&
           timed(QStringLiteral("scoring"), [&] { return scoreCards(); }) &&
           timed(QStringLiteral("subjective"), [&] { return importSubjectiveScores(); }) &&
           (!m_options.reports || timed(QStringLiteral("reports"), [&] { return printReports(); }));
}

bool Road::writeSources()
{
    QDir().mkpath(m_options.sourceDir);
    QDir().mkpath(m_options.outDir);
    const QDir src(m_options.sourceDir);
    const QString csv = src.filePath(QStringLiteral("names.csv"));
    {
        // The inner block closes the file before LibreOffice opens it, so nothing is left in the
        // write buffer.
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(m_exam.nameListCsv()) < 0)
            return fail(QStringLiteral("cannot write ") + csv);
    }
    m_namesPath = csv;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (m_options.xlsxNames && !soffice.isEmpty()) {
        // The list as a school keeps it: a workbook LibreOffice saved.
        QProcess lo;
        // The separate profile under the source folder keeps this run apart from a LibreOffice the
        // user has open. The filter settings have to suit the text that nameListCsv writes, so
        // change them together.
        lo.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                               QUrl::fromLocalFile(src.filePath(QStringLiteral(".libreoffice"))).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("--infilter=CSV:44,34,76,1,1/2/2/2/3/2"), QStringLiteral("--convert-to"),
                           QStringLiteral("xlsx"), QStringLiteral("--outdir"), m_options.sourceDir, csv});
        lo.waitForFinished(180000);
        const QString xlsx = src.filePath(QStringLiteral("names.xlsx"));
        if (QFile::exists(xlsx))
            m_namesPath = xlsx;
        else
            say(QStringLiteral("LibreOffice made no workbook; the names come from ") + csv);
    }
    if (m_namesPath == csv) {
        // The name import reads CSV as GBK, as schools' files come.
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(textcodec::toGbk(QString::fromUtf8(m_exam.nameListCsv()))) < 0)
            return fail(QStringLiteral("cannot write ") + csv);
    }
    say(QStringLiteral("name list: ") + m_namesPath);

    const QList<QStringList> marked = m_exam.subjectiveRows();
    QString error;
    // Strictly less, so the heading row fits as well: exactly kMaxRows scores already go to the
    // table.
    if (marked.size() < sheet::kMaxRows) {
        m_scoresPath = src.filePath(QStringLiteral("subjective.xls"));
        QList<sheet::Row> rows;
        for (const QStringList &r : marked)
            rows.append({r[0], r[1], r[2].toDouble()});
        if (!sheet::writeBiff5(m_scoresPath, QStringLiteral("主观分"),
                               {QStringLiteral("考号"), QStringLiteral("班级代码"), QStringLiteral("主观分")}, rows,
                               &error))
            return fail(error);
    } else {
        // More rows than a worksheet holds: the scores come as a table.
        m_scoresPath = src.filePath(QStringLiteral("subjective.dbf"));
        QFile::remove(m_scoresPath);
        // importSubjectiveScores falls back on this field order when it finds no Chinese titles,
        // and setText and setNumber below go by the same positions.
        auto t = dbf::Table::create(m_scoresPath, {dbf::Field::character("kh", 20), dbf::Field::character("bjdm", 30),
                                                   dbf::Field::numeric("zgf", 5, 1)},
                                    &error);
        if (!t)
            return fail(error);
        QList<dbf::Record> records;
        for (const QStringList &r : marked) {
            dbf::Record rec = t->blankRecord();
            rec.setText(0, r[0].toLatin1());
            rec.setText(1, r[1].toLatin1());
            rec.setNumber(2, textcodec::Fixed::fromDouble(r[2].toDouble(), 1));
            records.append(rec);
        }
        if (!t->appendRecords(records))
            return fail(t->errorString());
    }
    say(QStringLiteral("hand-marked scores: ") + m_scoresPath);
    return true;
}

bool Road::setUpKey(reader::ReaderClient &reader)
{
    answerkey::StandardAnswer key(m_options.programDir, m_prompter, reader);
    if (!key.open())
        return fail(QStringLiteral("the Standard Answer screen did not open"));
    const QStringList formats = key.formatItems();
    // find_if gives end() when nothing matches, which makes the index equal to the list's size;
    // the test below catches that before the index is used.
    key.formatIndex = int(std::find_if(formats.begin(), formats.end(),
                                       [](const QString &f) { return f.startsWith(QStringLiteral("60题")); }) -
                          formats.begin());
    if (key.formatIndex >= formats.size())
        return fail(QStringLiteral("no 60-question format in the format list"));
    say(QStringLiteral("  format: ") + formats[key.formatIndex]);
    key.questionCount = kQuestions;
    key.total = textcodec::Fixed::fromDouble(m_exam.total, 1);
    key.saveParameters();
    for (const ScoreRange &r : m_exam.ranges) {
        // The numbers go in as text, as a person would type them: the first range becomes 1, 30, 2
        // and 0 with section 1.
        key.range = {QString::number(r.first), QString::number(r.last), QString::number(r.full),
                     QString::number(r.partial), r.section};
        key.saveScores();
    }
    // The key cards of papers A and B come first in the hopper.
    key.readAnswers();
    // One call takes one key card, A and then B. Afterwards the reader stands at the first pupil's
    // card, where readCards goes on.
    key.readAnswers();
    say(QStringLiteral("  key total: ") + key.currentTotal());
    key.exit();
    auto da = dbf::Table::open(examdata::dataPath(m_options.programDir, QStringLiteral("da.dbf")));
    // The calls above are not tested one by one; the table is the proof, as two papers of 60
    // questions make 120 records.
    if (!da || da->recordCount() != 2 * kQuestions)
        return fail(QStringLiteral("the key holds %1 records").arg(da ? da->recordCount() : 0));
    return true;
}

bool Road::importNames()
{
    registry::Examinee screen(m_options.programDir, m_prompter);
    if (!screen.open())
        return fail(QStringLiteral("the Examinee screen did not open"));
    int imported = -1;
    // The callback runs in place of the import dialog, out of browse below, so it and the queued
    // path must be set before that call.
    screen.setImportDialog([&](registry::NameImport &import) {
        const QStringList titles = import.source().titles;
        const QStringList wanted{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码")};
        // t is the place in wanted and also the target handed to mapDirect, so the order of the
        // titles matters. A title the file lacks is left unmapped.
        for (int t = 0; t < wanted.size(); ++t) {
            const int column = columnOf(titles, wanted[t]);
            if (column >= 0)
                import.mapping().mapDirect(m_prompter, {column}, t);
        }
        if (import.importRows())
            imported = import.importedCount();
    });
    m_prompter.queueOpenFile(m_namesPath);
    screen.browse();
    say(QStringLiteral("  names imported: %1").arg(imported));
    // Absent pupils are in the name list too, so the count is compared with all pupils, not with
    // the cards.
    if (imported != m_exam.pupils.size())
        return fail(QStringLiteral("%1 of %2 names imported").arg(imported).arg(m_exam.pupils.size()));
    return true;
}

bool Road::readCards(reader::ReaderClient &reader)
{
    reader::CardReading screen(m_options.programDir, m_prompter, reader);
    screen.open();
    if (!screen.isReady())
        return fail(QStringLiteral("the Card Reading screen is not ready"));
    // The lambda refers to the local screen, so it is taken back after the reading; otherwise the
    // prompter would keep a reference to a destroyed object.
    m_prompter.setCurrentExamNumber([&] { return screen.enteredExamNumber().toLatin1(); });
    int shown = 0;
    screen.setTick([&] {
        // The next report is counted from the last one: after a line at 53 cards the next comes at
        // 103 or later.
        if (screen.cardsThisRun() >= shown + 50) {
            shown = screen.cardsThisRun();
            say(QStringLiteral("  cards read: %1").arg(shown));
        }
    });
    screen.readCards();
    m_prompter.setCurrentExamNumber({});
    say(QStringLiteral("  cards read: %1, in the score table: %2").arg(screen.cardsThisRun()).arg(screen.cardsRead()));
    return true;
}

bool Road::scoreCards()
{
    int shown = 0;
    const reader::ScoringResult result = reader::scoreCardTables(
        m_options.programDir, -1, [&](int done, int total) {
            // The final count is told even when fewer than 2000 cards have passed since the last
            // line, so the log ends on the full number.
            if (done == total || done >= shown + 2000) {
                shown = done;
                say(QStringLiteral("  scored: %1 of %2").arg(done).arg(total));
            }
        });
    // A year too large for the worksheets is scored all the same; the message says so.
    if (result.outcome == reader::ScoringOutcome::ExportsRefused)
        say(QStringLiteral("  ") + result.message);
    // fail stands last so that it runs only for the remaining outcomes; it stores the message and
    // makes the result false.
    return result.outcome == reader::ScoringOutcome::Scored ||
           result.outcome == reader::ScoringOutcome::ExportsRefused || fail(result.message);
}

bool Road::importSubjectiveScores()
{
    subjective::SubjectiveScore screen(m_options.programDir, m_prompter);
    if (!screen.open())
        return fail(QStringLiteral("the Subjective Score screen did not open"));
    int matched = -1;
    screen.setImportDialog([&](subjective::SubjectiveImport &import) {
        const QStringList titles = import.source().titles;
        const QList<std::pair<QString, int>> wanted{{QStringLiteral("考号"), subjective::kTargetKh},
                                                    {QStringLiteral("班级代码"), subjective::kTargetBjdm},
                                                    {QStringLiteral("主观分"), subjective::kTargetZgf}};
        for (int i = 0; i < wanted.size(); ++i) {
            // The sheet names its columns; the table of a large year has them in this order.
            int column = columnOf(titles, wanted[i].first);
            // The table's titles are kh, bjdm and zgf, so none of the three is found there and the
            // position decides: i = 2 maps the third column to the score.
            if (column < 0 && i < titles.size())
                column = i;
            import.mapping().mapDirect(m_prompter, {column}, wanted[i].second);
        }
        if (import.importRows())
            matched = import.matched();
    });
    m_prompter.queueOpenFile(m_scoresPath);
    screen.browse();
    screen.close();
    say(QStringLiteral("  hand-marked scores matched: %1").arg(matched));
    // Zero matches still pass; matched stays at -1, and the step fails, when the import did not
    // run or importRows returned false.
    return matched >= 0 || fail(QStringLiteral("the hand-marked scores were not imported"));
}

bool Road::printReports()
{
    const QString dir = m_options.programDir;
    // The layouts of the program folder, as markdesk finds them beside itself.
    report::setLayoutDir(QDir(dir).filePath(QStringLiteral("report")));
    // Every print-out a numbered PDF file in the output folder.
    report::FolderSink sink(QDir(m_options.outDir).absolutePath());
    reports::DialogTable dialogs;
    // The lambdas take the place of the dialogs: each builds a print object from the prepared data
    // and makes its calls at once. They hold the sink by reference, so both it and the table must
    // outlive the screen that uses them.
    dialogs.scoreSheetDialog = [&](const reports::Prepared &p, QWidget *) {
        reports::ScoreSheetPrint print(p, m_prompter, sink);
        print.confirm();
        print.exportSheet();
        print.previewByClass();
        print.exportByClass();
    };
    dialogs.sectionScoresDialog = [&](const reports::Prepared &p, QWidget *) {
        reports::SectionScorePrint print(p, m_prompter, sink);
        print.confirm();
        print.compareClasses();
    };
    dialogs.indicatorsDialog = [&](const reports::Prepared &p, QWidget *) {
        reports::IndicatorsPrint print(p, m_prompter, sink);
        print.title = p.values.value(QStringLiteral("xxbj")).toString();
        print.confirm();
    };
    dialogs.classSheetsDialog = [&](const reports::Prepared &p, QWidget *) {
        reports::ClassSheetPrint print(p, m_prompter, sink);
        print.previewByClass();
    };
    {
        reports::ScoreReport screen(dir, m_prompter, &dialogs);
        if (!screen.open())
            return fail(QStringLiteral("the score report did not open"));
        say(QStringLiteral("  score sheets"));
        screen.printSettings();
        say(QStringLiteral("  section scores"));
        screen.sectionScores();
        say(QStringLiteral("  class indicators"));
        screen.indicators();
        say(QStringLiteral("  class sheets with answer statistics"));
        screen.classSheets();
    }
    {
        say(QStringLiteral("  score bands and echelons"));
        reports::ScoreBandScreen bands(dir, m_prompter);
        bands.setSink(sink);
        bands.open();
        // Set after open and before the two prints, so both run with these limits.
        bands.limits() = {140, 60, 10};
        bands.bandPrint();
        bands.echelonPrint();
    }
    {
        say(QStringLiteral("  correct-answer rates"));
        reports::CorrectRateScreen rates(dir, m_prompter);
        rates.setSink(sink);
        rates.open();
        // When printing is not enabled this group is passed over without failing the road. The
        // answer lists are inside the test too, as they work on the opened rates screen.
        if (rates.printsEnabled()) {
            rates.printYear();
            rates.printByClass(true);
            say(QStringLiteral("  answer comparison and wrong-answer lists"));
            reports::AnswerLists lists(m_prompter, sink);
            lists.comparison(rates);
            lists.wrongPupils(rates);
            lists.wrongByOption(rates);
        }
    }
    {
        say(QStringLiteral("  item analysis"));
        items::ItemAnalysisScreen analysis(dir, m_prompter);
        if (analysis.open()) {
            analysis.savePdf();
            analysis.exportSheet();
        }
    }
    return true;
}

RoadSummary Road::summary() const
{
    RoadSummary s;
    auto cj = dbf::Table::open(examdata::dataPath(m_options.programDir, QStringLiteral("cj.dbf")));
    if (!cj)
        return s;
    double sum = 0;
    for (int r = 1; r <= cj->recordCount(); ++r) {
        // Rows without answers are left out, so they neither count as candidates nor pull the
        // average down.
        if (textcodec::trimmed(cj->text(r, "da")).isEmpty())
            continue;
        const double v = cj->numberOr0(r, "zcj").toDouble();
        // The first candidate sets both extremes, because the starting 0 would otherwise stay as
        // the lowest. candidates is therefore raised only after these tests.
        s.highest = s.candidates ? std::max(s.highest, v) : v;
        s.lowest = s.candidates ? std::min(s.lowest, v) : v;
        sum += v;
        ++s.candidates;
    }
    s.average = s.candidates ? sum / s.candidates : 0;
    return s;
}

} // namespace road
