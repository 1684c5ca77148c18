// demoroad: the road of the demo examination without a person. It lays out the sources, starts
// the reader simulator with the demo deck, walks every screen's logic and leaves every report as
// PDF and every export as a spreadsheet in the output folder.
#include "reader/readerclient.h"
#include "road/road.h"
#include "road/screens.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstdio>
#ifdef DEMOROAD_SCANNED
#include "data/formatfile.h"
#include "dbf/table.h"
#include "omrimage/cardformat.h"
#include "omrimage/cardpainter.h"
#include "omrimage/scanfaults.h"
#include "reader/cardreading.h"
#include "reader/cardreadingdialog.h"
#include "reader/doubtfulmarkdialog.h"
#include "reader/readersource.h"
#include "reader/scanreaderclient.h"
#include "simulator/deck.h"

#include <QFileInfo>
#include <QTimer>
#include "simulator/deckpages.h"

#include <random>
#endif

namespace {

// Every text the road was shown must be Chinese: the English found is told and fails the run.
bool reportEnglish(const road::RoadPrompter &prompter, const std::function<void(const QString &)> &log)
{
    // Goes through the whole list before judging, so one run names every English text at once.
    for (const QString &text : prompter.english())
        log(QStringLiteral("English shown: ") + text);
    return prompter.english().isEmpty();
}

} // namespace

#ifdef DEMOROAD_SCANNED
namespace {

// The deck's cards drawn as a scanner delivers them (a slight tilt and noise, the double feed as
// two cards on a page, the jam as a blank page), then the road over those pages.
// The reading screen after the scanned run, the doubtful-mark question and the printed card.
void grabScannedScreens(const QString &programDir, const QString &outDir, const QString &pagesDir,
                        const omrimage::CardFormat &format, ui::Prompter &prompter, const std::function<void(const QString &)> &log)
{
    QDir().mkpath(outDir);
    reader::LibraryReaderClient markReader(programDir);
    reader::ReaderSource source(markReader, prompter);
    // The source is switched to the pages before the reading screen is made from it and opened.
    source.useScannedImages(pagesDir);
    {
        reader::CardReading logic(programDir, prompter, source);
        logic.open();
        // The dialog is built on logic; declared after it, it is also destroyed before it.
        reader::CardReadingDialog dialog(logic, prompter, source);
        dialog.resize(1000, 640);
        const QString path = QDir(outDir).filePath(QStringLiteral("scan-01-card-reading.png"));
        // grab draws the widget without its being shown, so no visible window is needed.
        if (dialog.grab().save(path))
            log(QStringLiteral("screen: ") + path);
    }
    {
        // A card with a half-erased mark, as the question shows it.
        omrimage::CardContent content;
        // The pieces join into one raw card: paper A, number 20270101, the digits 1000 and twenty
        // answers.
        content.marks = omrimage::marksOfRaw(format, "A20270101" "1000" "ABCDABCDABCDABCDABCD");
        // The weaker ink is what should make this mark doubtful. When the reading calls no mark
        // doubtful, the question is not asked and there is no picture of it.
        content.marks[12].ink = 0.3;
        omrimage::ScanFaults tilt;
        tilt.rotation = 1;
        const omrimage::PageReading r = omrimage::readCard(format, omrimage::scanCard(format, content, tilt, 150, 1));
        const std::vector<int> doubtful = r.doubtful();
        if (r.ok && !doubtful.empty()) {
            const QString path = QDir(outDir).filePath(QStringLiteral("scan-02-doubtful-mark.png"));
            // askDoubtfulMark holds the program until its window is closed, so the timer has to be
            // set first. It fires inside the modal loop after 300 ms, takes the picture and closes
            // the window, and that lets the call return.
            QTimer::singleShot(300, [&] {
                if (QWidget *w = QApplication::activeModalWidget()) {
                    if (w->grab().save(path))
                        log(QStringLiteral("screen: ") + path);
                    w->close();
                }
            });
            const omrimage::MarkReading &m = r.marks[size_t(doubtful.front())];
            reader::askDoubtfulMark(reader::circledMark(r, m),
                                    QStringLiteral("文件“scan0007.jpg”第 1 页第 %1 行第 %2 列的涂点").arg(m.row).arg(m.channel),
                                    nullptr);
        }
    }
    const QString pdf = QDir(outDir).filePath(QStringLiteral("scan-03-printed-card.pdf"));
    if (omrimage::writeBlankCardsPdf(format, pdf, QStringLiteral("2027 学年期中考试 数学")))
        log(QStringLiteral("printed card: ") + pdf);
}

int runScanned(const road::DemoExam &exam, const road::RoadOptions &options, const QString &deckPath,
               const QString &pagesDir, const std::function<void(const QString &)> &log, const QString &shots)
{
    sim::Deck deck;
    QString error;
    // The deck is read back from the file main wrote, so the misread numbers, the double feed and
    // the jam become pages like the other cards.
    if (!sim::loadDeck(deckPath, deck, &error)) {
        std::fprintf(stderr, "demoroad: %s\n", qPrintable(error));
        return 1;
    }
    auto file = dbf::Table::open(QDir(options.programDir).filePath(QStringLiteral("gsk/fmt60.dbf")));
    if (!file) {
        std::fputs("demoroad: no gsk/fmt60.dbf in the program folder\n", stderr);
        return 1;
    }
    QList<QByteArray> lines;
    for (const QByteArray &l : examdata::formatLines(*file))
        lines.append(l.trimmed());
    const omrimage::CardFormat format = omrimage::compileFormat(lines);
    QDir().mkpath(pagesDir);
    std::mt19937 rng(2027);
    std::uniform_real_distribution<double> tilt(-1.5, 1.5);
    for (size_t i = 0; i < deck.cards.size(); ++i) {
        omrimage::ScanFaults faults;
        // The tilt is drawn before the test for an existing page, so a kept page uses up its
        // number too, and page 5 is tilted alike whether or not pages 1 to 4 were there.
        faults.rotation = tilt(rng);
        faults.noise = 3;
        // The first card is scan0001.jpg; four padded digits keep the names in card order when
        // sorted, up to 9999 cards.
        const QString name = QDir(pagesDir).filePath(QStringLiteral("scan%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
        // The pages are drawn alike every time: those an earlier run left are kept.
        if (QFileInfo::exists(name))
            continue;
        const QImage page = sim::scanDeckCard(format, deck.cards[i], faults, 150, uint32_t(i + 1));
        // JPEG as a scanner saves them: a PNG of the scan noise costs a third of a second a page
        // and 1 MB.
        if (!page.save(name, "JPEG", 90)) {
            std::fputs("demoroad: cannot write the scanned pages\n", stderr);
            return 1;
        }
    }
    log(QStringLiteral("%1 scanned pages in %2").arg(deck.cards.size()).arg(pagesDir));
    QDir().mkpath(options.outDir);
    road::Road road(exam, options);
    // The client is given the road's own prompter, so the road is made first and outlives it.
    reader::ScanReaderClient client(pagesDir, road.prompter());
    const bool ok = road.run(client);
    // A stopped road does not end the function: the counts and the summary are still told, and the
    // result becomes 1 at the end.
    if (!ok)
        log(QStringLiteral("the road stopped: ") + road.error());
    const road::RoadSummary s = road.summary();
    log(QStringLiteral("pages %1, refused %2, marks asked %3")
            .arg(client.pagesRead())
            .arg(client.pagesRefused())
            .arg(client.marksAsked()));
    log(QStringLiteral("subject: %1 candidates, average %2, highest %3, lowest %4")
            .arg(s.candidates)
            .arg(s.average, 0, 'f', 2)
            .arg(s.highest, 0, 'f', 1)
            .arg(s.lowest, 0, 'f', 1));
    // The pictures have no say in the result, which depends on the road alone.
    if (!shots.isEmpty())
        grabScannedScreens(options.programDir, shots, pagesDir, format, road.prompter(), log);
    return ok ? 0 : 1;
}

} // namespace
#endif

int main(int argc, char **argv)
{
    // Qt picks its platform in the QApplication constructor, so this must come first. The setting
    // is made only when neither display is named and the user has chosen no platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("The road of the demo examination through markdesk, headless."));
    args.addHelpOption();
    const QCommandLineOption program({QStringLiteral("program")}, QStringLiteral("program folder (a copy of the build's)"),
                                     QStringLiteral("dir"));
    const QCommandLineOption out({QStringLiteral("out")}, QStringLiteral("folder of the reports"), QStringLiteral("dir"));
    const QCommandLineOption sim({QStringLiteral("readersim")}, QStringLiteral("the reader simulator to start"),
                                 QStringLiteral("path"));
    const QCommandLineOption pupils({QStringLiteral("pupils")}, QStringLiteral("pupils of the year (300)"),
                                    QStringLiteral("n"), QStringLiteral("300"));
    const QCommandLineOption classes({QStringLiteral("classes")}, QStringLiteral("classes (6)"), QStringLiteral("n"),
                                     QStringLiteral("6"));
    const QCommandLineOption csv({QStringLiteral("csv-names")}, QStringLiteral("import the names from CSV, not .xlsx"));
    const QCommandLineOption noReports({QStringLiteral("no-reports")}, QStringLiteral("stop after the scores"));
    const QCommandLineOption prepare({QStringLiteral("prepare")},
                                     QStringLiteral("only lay out the deck, the name list and the hand-marked scores "
                                                    "in <program>/demo, for a person to walk the road"));
    const QCommandLineOption shots({QStringLiteral("screenshots")},
                                   QStringLiteral("after the road, save a picture of every screen in dir"),
                                   QStringLiteral("dir"));
    const QCommandLineOption scanned({QStringLiteral("scanned")},
                                     QStringLiteral("read the cards from their rendered images (扫描图像), put in dir, "
                                                    "instead of the reader simulator"),
                                     QStringLiteral("dir"));
    args.addOptions({program, out, sim, pupils, classes, csv, noReports, prepare, shots});
#ifdef DEMOROAD_SCANNED
    // Without scanning built in, the option is not registered, and process below stops at
    // --scanned as unknown.
    args.addOption(scanned);
#endif
    args.process(app);
    // --program and --out are needed in every mode, together with one of --readersim, --scanned
    // and --prepare. Wrong usage gives 2, a failure later on gives 1.
    if (!args.isSet(program) || !args.isSet(out) || (!args.isSet(sim) && !args.isSet(prepare) && !args.isSet(scanned))) {
        std::fputs("demoroad: --program, --out and --readersim (or --scanned, or --prepare) are needed (--help)\n", stderr);
        return 2;
    }
    QTextStream console(stdout);
    auto log = [&](const QString &line) {
        // Qt::endl flushes, so a line is seen as soon as it is written, even when the output goes
        // to a file.
        console << line << Qt::endl;
    };

    const QString dir = QDir(args.value(program)).absolutePath();
    // The seed and the twists keep their defaults, so equal counts of pupils and classes give the
    // same examination again.
    const road::DemoExam exam = road::makeDemoExam(args.value(pupils).toInt(), args.value(classes).toInt());
    const QString ports = QDir(dir).filePath(QStringLiteral("demo/ports"));
    // Making demo/ports also makes demo, where the deck is written next.
    QDir().mkpath(ports);
    const QString deckPath = QDir(dir).filePath(QStringLiteral("demo/deck.txt"));
    {
        // The block closes both files before the simulator or the road needs them.
        QFile deck(deckPath);
        if (!deck.open(QIODevice::WriteOnly) || deck.write(exam.deck()) < 0) {
            std::fputs("demoroad: cannot write the deck\n", stderr);
            return 1;
        }
        // The 1 has to agree with the --port value given to the simulator below.
        QFile port(QDir(dir).filePath(QStringLiteral("commprot.txt")));
        if (port.open(QIODevice::WriteOnly))
            port.write("1\n");
    }
    road::RoadOptions options;
    options.programDir = dir;
    options.outDir = QDir(args.value(out)).absolutePath();
    options.sourceDir = QDir(dir).filePath(QStringLiteral("demo"));
    options.xlsxNames = !args.isSet(csv);
    options.reports = !args.isSet(noReports);
    options.log = log;
    // Ends with the deck and the source files in place and no reader started; the Road is made for
    // writeSources alone.
    if (args.isSet(prepare)) {
        road::Road road(exam, options);
        if (!road.writeSources())
            return 1;
        log(QStringLiteral("deck: ") + deckPath);
        return 0;
    }

#ifdef DEMOROAD_SCANNED
    // Returns before the simulator would be started, as the pages take its place.
    if (args.isSet(scanned))
        return runScanned(exam, options, deckPath, args.value(scanned), log, args.value(shots));
#endif
    // A child process takes over the environment as it is at its start, so the folder must be set
    // before that.
    qputenv("READER_PORT_DIR", ports.toLocal8Bit());
    QProcess reader;
    // With both channels merged, the ready line is found whichever one it is written to.
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(args.value(sim), {QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--deck"), deckPath});
    // The tests run left to right: up to 10 seconds for the start, up to 10 more for the first
    // output, and what has arrived by then must hold the word ready.
    if (!reader.waitForStarted(10000) || !reader.waitForReadyRead(10000) || !reader.readAll().contains("ready")) {
        std::fprintf(stderr, "demoroad: the reader simulator did not start: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    log(QStringLiteral("reader simulator on port 1 with %1").arg(deckPath));

    QDir().mkpath(options.outDir);
    int status = 0;
    {
        // The block destroys the road and the client before the simulator is told to stop, so the
        // client does not outlive its partner.
        reader::LibraryReaderClient client(dir);
        road::Road road(exam, options);
        // A failed run still gives the file counts, step times and summary below, which show how
        // far it came; status remembers the failure.
        if (!road.run(client)) {
            log(QStringLiteral("the road stopped: ") + road.error());
            status = 1;
        }
        const road::RoadSummary s = road.summary();
        const QStringList pdfs = QDir(options.outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        const QStringList sheets = QDir(options.outDir).entryList({QStringLiteral("*.xls")}, QDir::Files);
        log(QStringLiteral("reports: %1 PDF files and %2 spreadsheets in %3")
                .arg(pdfs.size())
                .arg(sheets.size())
                .arg(options.outDir));
        QStringList times;
        for (const road::RoadStep &step : road.steps())
            times << QStringLiteral("%1 %2 ms").arg(step.name).arg(step.ms);
        log(QStringLiteral("steps: ") + times.join(QStringLiteral(", ")));
        if (args.isSet(shots)) {
            QStringList clipped;
            // grabScreens is called once, before the loop body first runs, so clipped is complete
            // for the loop below. A single cut text is enough to fail the run.
            for (const QString &file : road::grabScreens(dir, args.value(shots), road.prompter(), client, &clipped))
                log(QStringLiteral("screen: ") + file);
            for (const QString &text : clipped)
                log(QStringLiteral("cut text: ") + text);
            if (!clipped.isEmpty())
                status = 1;
        }
        log(QStringLiteral("subject: %1 candidates, average %2, highest %3, lowest %4")
                .arg(s.candidates)
                .arg(s.average, 0, 'f', 2)
                .arg(s.highest, 0, 'f', 1)
                .arg(s.lowest, 0, 'f', 1));
        // Checked last, because the screenshots use the same prompter and may add to its list.
        if (!reportEnglish(road.prompter(), log))
            status = 1;
    }
    // terminate only asks; five seconds are allowed, and the QProcess destructor kills a simulator
    // that is still running then.
    reader.terminate();
    reader.waitForFinished(5000);
    return status;
}
