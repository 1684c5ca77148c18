// The bench over the real serial link against readersim on a pseudo-terminal.
#include "fake_reader.h"
#include "simreader.h"
#include "tool/omr_window.h"
#include "tool/serial_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace omr;

namespace {

// A four-digit exam number in one row line, read as it stands.
const QByteArray kFormat = "\"B/\n\"T A 1 2/\n\"D 1 0123456789/\n\"F 1 1 U S 1 4 D/\n";

// readersim with a deck, the bench on its port, all in one scratch folder.
class SimRig {
public:
    // Launches nothing yet: files and link settings are put in place here, and START_RIG then
    // starts the simulator and the bench. budgetUnitMicros scales the link's waiting times; a
    // smaller value makes a silent reader time out sooner.
    explicit SimRig(const QByteArray &deck, const QStringList &extraArgs = {}, int budgetUnitMicros = 100)
        : m_sim(dir.path(), deck, extraArgs)
    {
        testsupport::writeAll(dir.file("def.fom"), kFormat);
        reader.link().setPortFileDir(dir.path());
        // Reports of the link join the bench's own messages in one list, so a test can check both
        // and their order.
        reader.link().setReporter([this](const QString &text) { messenger.message(text); });
        // Together with the bench's event pump this lets timers fire while a run waits for the
        // reader; SecondPressDuringARunDoesNothing depends on it.
        reader.link().setIdleHook([] { QCoreApplication::processEvents(); });
        // Silences end sooner than on a real reader; the relative budgets stay.
        reader.link().setBudgetUnitMicros(budgetUnitMicros);
        bench.setEventPump([] { QCoreApplication::processEvents(); });
    }
    // Runs before the members are destroyed, so the port is closed while the simulator object
    // still exists.
    ~SimRig() { reader.closePort(); }

    // Declaration order matters: bench and m_sim are built from dir's path, and bench from reader
    // and messenger, so these come first and are destroyed after them.
    testsupport::ScratchDir dir;
    RecordingMessenger messenger;
    omrtool::SerialReader reader;
    Bench bench{reader, messenger, QDir(dir.path())};
    testsupport::SimulatedReader &sim() { return m_sim; }

private:
    testsupport::SimulatedReader m_sim;
};

// Expands to two statements, so it needs a braced scope. The simulator has to run before start,
// which looks for the reader at once.
#define START_RIG(rig)                                                                                       \
    START_SIMULATOR(rig.sim());                                                                              \
    rig.bench.start()

} // namespace

TEST(CalbenchSim, SerialNumberAndItsSilentReader)
{
    // In the second deck the EEPROM falls silent after three characters: the bench keeps SN1 and
    // shows no message.
    struct Case {
        QByteArray deck;
        QString serial;
    } cases[] = {{"serial SN123456\n", "SN123456"}, {"serial SN123456\neeprom-silent-after 3\n", "SN1"}};
    for (const Case &c : cases) {
        SimRig rig(c.deck);
        START_RIG(rig);
        EXPECT_EQ(rig.bench.portNumber(), 1);
        EXPECT_EQ(rig.bench.serialNumber(), c.serial);
        EXPECT_TRUE(rig.messenger.messages.isEmpty()) << rig.messenger.messages.join('|').toStdString();
    }
}

TEST(CalbenchSim, CalibrationReadCalibrateAndStore)
{
    // Stored and measured levels differ, so a test can tell which of the two a step brought in.
    // One card is enough for both calibrations.
    SimRig rig("stored-levels 51 204\nmeasured-levels 60 190\nA 0101\n");
    START_RIG(rig);
    rig.bench.readCalibration();
    EXPECT_EQ(rig.bench.levels().single[5], 51);
    EXPECT_EQ(rig.bench.levels().noPaper[5], 204);
    // Sensor 4 (index 5): the bar runs from y 46 to y 88.
    const QImage &chart = rig.bench.chart();
    // x is 26 + 15 * 5 + 6 = 107, inside the bar of index 5 at 15 pixels per sensor; y 88 is
    // already below the bar.
    EXPECT_EQ(chart.pixelColor(26 + 15 * 5 + 6, 46), QColor(Qt::green));
    EXPECT_EQ(chart.pixelColor(26 + 15 * 5 + 6, 87), QColor(Qt::green));
    EXPECT_NE(chart.pixelColor(26 + 15 * 5 + 6, 88), QColor(Qt::green));
    // Storing becomes possible through a calibration, not through a read, and is switched off
    // again once the values are stored.
    EXPECT_FALSE(rig.bench.storeEnabled());

    rig.bench.calibrateAll();
    EXPECT_EQ(rig.bench.levels().single[20], 60);
    EXPECT_EQ(rig.bench.levels().noPaper[20], 190);
    EXPECT_TRUE(rig.bench.storeEnabled());
    rig.bench.storeAll();
    EXPECT_FALSE(rig.bench.storeEnabled());

    // The double-sheet calibration has a store switch of its own.
    rig.bench.calibrateDoubleSheet();
    EXPECT_TRUE(rig.bench.doubleStoreEnabled());
    rig.bench.storeDoubleSheet();
    EXPECT_FALSE(rig.bench.doubleStoreEnabled());
    EXPECT_EQ(rig.messenger.messages, (QStringList{"光电管标定值已被存储！", "光电管标定值已被存储！"}));

    // What was stored is what the next read brings back.
    rig.bench.readCalibration();
    // 60 instead of the deck's 51 shows that the stored value replaced the old one in the reader.
    EXPECT_EQ(rig.bench.levels().single[20], 60);
}

TEST(CalbenchSim, CalibrationWithoutPaperAndFailingEeprom)
{
    {
        // Without a card line the hopper is empty: each calibration reports it, and the levels
        // stay at 0.
        SimRig rig("measured-levels 60 190\n");
        START_RIG(rig);
        rig.bench.calibrateAll();
        rig.bench.calibrateDoubleSheet();
        EXPECT_EQ(rig.messenger.messages, (QStringList{"无纸！", "无纸！"}));
        EXPECT_FALSE(rig.bench.storeEnabled());
        EXPECT_EQ(rig.bench.levels().single[20], 0);
    }
    {
        SimRig rig("measured-levels 60 190\neeprom-write-fails\nA 0101\n");
        START_RIG(rig);
        rig.bench.calibrateAll();
        ASSERT_TRUE(rig.bench.storeEnabled());
        rig.bench.storeAll();
        EXPECT_EQ(rig.messenger.messages, QStringList{"E2PROM ERROR！"});
        // A failed write leaves the store enabled, so it can be tried again without a new
        // calibration.
        EXPECT_TRUE(rig.bench.storeEnabled());
    }
}

TEST(CalbenchSim, FeedTimings)
{
    // The reader holds twice the second and third times, so 20 and 60 read as 10 and 30. The
    // fourth is held divided by 8: 200 would give 1600, but the expected reading is 1000.
    SimRig rig("timing-bytes 100 20 60 200\n");
    START_RIG(rig);
    rig.bench.readFeed();
    EXPECT_EQ(rig.bench.feed(), (FeedTimes{100, 10, 30, 1000}));

    rig.bench.setFeed({250, 120, 7, 15});
    rig.bench.storeFeed();
    EXPECT_EQ(rig.messenger.messages, QStringList{"标定值已被存储！"});
    // Replaces the bench's values without storing them, so the read below must fetch the stored
    // ones from the reader.
    rig.bench.defaultFeed();
    rig.bench.readFeed();
    // Stored as 250, 240, 14 and 1 (15 div 8); 1 reads back as 8.
    EXPECT_EQ(rig.bench.feed(), (FeedTimes{250, 120, 7, 8}));
}

TEST(CalbenchSim, ContinuousReadWithBarcodes)
{
    SimRig rig("A 0101 barcode=12345678\nA 0102 barcode=00000002\nA 0103 barcode=5566\n");
    START_RIG(rig);
    rig.bench.readBarcode = true;
    rig.bench.readCards();
    EXPECT_EQ(rig.bench.results(), (QStringList{"A0101", "12345678", "A0102", "00000002", "A0103", "5566"}));
    EXPECT_EQ(rig.bench.sheetCounter(), 3);
    // The run goes on until the hopper is empty, which is what this message reports.
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
    EXPECT_TRUE(rig.bench.ready());
}

TEST(CalbenchSim, ACardWithoutDataIsNeitherListedNorCounted)
{
    // The second card's data request fails (the reader falls silent, or sends more than it
    // announced): its status must not stand in the list as card data.
    for (const char *fault : {"silence=12", "count=+3"}) {
        SCOPED_TRACE(fault);
        // A budget unit of 20 instead of 100 shortens the wait for the silent card.
        SimRig rig(QByteArray("A 0101\nA 0102 ") + fault + "\nA 0103\n", {}, 20);
        START_RIG(rig);
        rig.bench.readCards();
        // A0103 is missing too: the failure ends the run before the third card.
        EXPECT_EQ(rig.bench.results(), QStringList{"A0101"});
        EXPECT_EQ(rig.bench.sheetCounter(), 1);
        EXPECT_EQ(rig.messenger.messages.last(), "通讯错 ！");
        EXPECT_TRUE(rig.bench.ready());
    }
}

TEST(CalbenchSim, BarcodeErrorWithAndWithoutPause)
{
    const QByteArray deck = "A 0101 barcode=1234\nA 0102 barcode=5678 badcheck\nA 0103 barcode=9900\n";
    {
        SimRig rig(deck);
        START_RIG(rig);
        rig.bench.readBarcode = true;
        rig.bench.readCards();
        // The reply 03 is listed in place of the digits. Without the pause the card still counts
        // and the run goes on.
        EXPECT_EQ(rig.bench.results(), (QStringList{"A0101", "1234", "A0102", "03", "A0103", "9900"}));
        EXPECT_EQ(rig.bench.sheetCounter(), 3);
        EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
    }
    {
        SimRig rig(deck);
        START_RIG(rig);
        rig.bench.readBarcode = true;
        rig.bench.pauseOnBarcodeError = true;
        rig.bench.readCards();
        EXPECT_EQ(rig.bench.results(), (QStringList{"A0101", "1234", "A0102", "03"}));
        // With the pause, the card with the bad barcode is listed but not counted.
        EXPECT_EQ(rig.bench.sheetCounter(), 1);
        EXPECT_TRUE(rig.messenger.messages.isEmpty());
        // The next press goes on with the card left in the hopper.
        rig.bench.readCards();
        // Results and counter carry on from the stopped run: mid(4) skips the four lines already
        // checked, and the counter goes from 1 to 2.
        EXPECT_EQ(rig.bench.results().mid(4), (QStringList{"A0103", "9900"}));
        EXPECT_EQ(rig.bench.sheetCounter(), 2);
    }
}

TEST(CalbenchSim, SecondPressDuringARunDoesNothing)
{
    SimRig rig("feed-ms 30\nA 0101\nA 0102\nA 0103\n");
    START_RIG(rig);
    int pressed = 0;
    // Clicks that arrive while the run waits for the reader.
    QTimer clicker;
    clicker.setInterval(5);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // Presses are made while a run is on; a press outside it would start a run of its own.
        if (!rig.bench.ready()) {
            ++pressed;
            rig.bench.readCards();
        }
    });
    clicker.start();
    rig.bench.readCards();
    clicker.stop();
    // Without a press during the run the checks below would prove nothing.
    EXPECT_GT(pressed, 0);
    EXPECT_EQ(rig.bench.results(), (QStringList{"A0101", "A0102", "A0103"}));
    EXPECT_EQ(rig.bench.sheetCounter(), 3);
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
}

TEST(CalbenchSim, SamplingViewsAndPageScreenshots)
{
    // Four cards, because the grey read and the curve read take one each before readCards gets the
    // last two.
    SimRig rig("serial SN123456\nstored-levels 51 204\ntiming-bytes 100 20 60 80\n"
               "A 0101\nA 0102\nA 0103 barcode=12345678\nA 0104 barcode=00000002\n");
    START_RIG(rig);
    rig.bench.setAboutTexts("V1.0.0", {"电话：000-00000000", "www.example.com", "support@example.com"});
    BenchWindow window(rig.bench);
    rig.bench.start(); // again, now that the window listens
    window.show();
    rig.bench.readCalibration();
    rig.bench.readFeed();
    rig.bench.sampleTick();
    rig.bench.sampleTick();
    EXPECT_EQ(rig.bench.history().size(), 2u);
    rig.bench.greyRead();
    EXPECT_FALSE(rig.bench.greyTable().rows.empty());
    rig.bench.setCurveChannel(3);
    rig.bench.curveRead();
    EXPECT_FALSE(rig.bench.curves().sync.empty());
    EXPECT_EQ(rig.bench.curves().sync.size(), rig.bench.curves().channel.size());
    rig.bench.readBarcode = true;
    rig.bench.readCards();
    // The grey and curve reads took the first two cards.
    EXPECT_EQ(rig.bench.results(), (QStringList{"A0103", "12345678", "A0104", "00000002"}));
    EXPECT_EQ(rig.bench.sheetCounter(), 2);
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"})
        << rig.messenger.messages.join('|').toStdString();
    // The window's list holds the same lines, appended one by one.
    QStringList texts;
    for (QPlainTextEdit *edit : window.findChildren<QPlainTextEdit *>())
        texts << edit->toPlainText();
    EXPECT_TRUE(texts.contains(rig.bench.results().join('\n'))) << texts.join("|").toStdString();

    // Pictures are saved if CALBENCH_SHOTS names a folder; otherwise the loop is skipped.
    const QString shots = qEnvironmentVariable("CALBENCH_SHOTS");
    if (!shots.isEmpty()) {
        for (int k : {0, 1, 2, 3, 4, 5}) {
            if (k != 1)
                window.tabs()->setCurrentIndex(k);
            else {
                window.tabs()->setCurrentIndex(1);
                rig.bench.sampleTick(); // after the tab change, which stops the timer
            }
            // Lets the tab change be handled before the window is grabbed.
            QCoreApplication::processEvents();
            window.grab().save(QStringLiteral("%1/sim-%2.png").arg(shots).arg(k));
        }
    }
}

TEST(CalbenchSim, BarcodeErrorWithMarkerFileShowsTheDiagnosticDisplay)
{
    SimRig rig("A 0101 barcode=1234 badcheck\nA 0102 barcode=5678\n");
    // An empty file is enough, as its presence brings up the diagnostic display. It has to be in
    // the folder before the error occurs.
    testsupport::writeAll(rig.dir.file("diag.tst"), "");
    START_RIG(rig);
    EXPECT_EQ(rig.bench.aboutImage().size(), omrtool::kAboutSize);
    rig.bench.readBarcode = true;
    rig.bench.readCards();
    EXPECT_EQ(rig.bench.results(), (QStringList{"A0101", "03"}));
    // With the marker file the barcode error ends the run although pauseOnBarcodeError is not set,
    // and the card is not counted.
    EXPECT_EQ(rig.bench.sheetCounter(), 0);
    const QImage &diag = rig.bench.aboutImage();
    ASSERT_EQ(diag.size(), omrtool::kDiagSize);
    int blue = 0;
    // The comparison adds 1 for each blue pixel in the top-left area of 400 by 160.
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 400; ++x)
            blue += diag.pixelColor(x, y) == QColor(Qt::blue);
    EXPECT_GT(blue, 100); // both curves at half height
    EXPECT_TRUE(rig.messenger.messages.isEmpty()) << rig.messenger.messages.join('|').toStdString();
    const QString shots = qEnvironmentVariable("CALBENCH_SHOTS");
    if (!shots.isEmpty())
        diag.copy(0, 0, 1000, 600).save(shots + "/sim-diag.png");
}

TEST(CalbenchSim, NoReaderOnAnyPort)
{
    testsupport::ScratchDir dir;
    // Points the port search at the scratch folder, which holds no port, so a real reader on the
    // machine is not found.
    qputenv("READER_PORT_DIR", dir.path().toLocal8Bit());
    RecordingMessenger messenger;
    omrtool::SerialReader reader;
    reader.link().setPortFileDir(dir.path());
    testsupport::writeAll(dir.file("def.fom"), kFormat);
    Bench bench(reader, messenger, QDir(dir.path()));
    bench.start();
    qunsetenv("READER_PORT_DIR");
    EXPECT_EQ(messenger.messages, QStringList{"阅读机串口未连上！"});
    EXPECT_EQ(bench.portNumber(), 0);
    EXPECT_TRUE(reader.lastCommand().isEmpty());
    EXPECT_EQ(testsupport::readAll(dir.file("commprot.txt")).trimmed(), "1");
}

TEST(CalbenchSim, APortWithoutSpaceParityIsNamedAtStart)
{
    testsupport::ScratchDir dir;
    RecordingMessenger messenger;
    // The link opens its ports through this function: port 2 exists but refuses the parity, the
    // rest are absent. The refusal must be reported by its own message, not as a missing reader.
    omrtool::SerialReader reader([](int n) -> std::unique_ptr<omr::Port> {
        if (n != 2)
            return nullptr;
        auto p = std::make_unique<omr::MemoryPort>();
        p->refusesParity = true;
        return p;
    });
    reader.link().setPortFileDir(dir.path());
    testsupport::writeAll(dir.file("def.fom"), kFormat);
    Bench bench(reader, messenger, QDir(dir.path()));
    bench.start();
    EXPECT_EQ(messenger.messages,
              QStringList{"串口不支持空校验，未联机，请换用支持空校验的串口或USB转串口线！"});
    EXPECT_EQ(bench.portNumber(), 0);
}

TEST(CalbenchSim, SingleReadWithCurvesAndBarcode)
{
    SimRig rig("A 0101 barcode=20261231\n");
    START_RIG(rig);
    // Reads one card and stops, so no message about an empty hopper appears.
    rig.bench.continuous = false;
    rig.bench.curveSampling = true;
    rig.bench.readBarcode = true;
    rig.bench.readCards();
    EXPECT_EQ(rig.bench.results(), (QStringList{"A0101", "20261231"}));
    EXPECT_EQ(rig.bench.sheetCounter(), 1);
    EXPECT_FALSE(rig.bench.greyTable().rows.empty());
    EXPECT_FALSE(rig.bench.curves().sync.empty());
    EXPECT_TRUE(rig.messenger.messages.isEmpty()) << rig.messenger.messages.join('|').toStdString();

    // The hopper is empty now: the grey page's read says so and keeps its grid.
    const QImage grid = rig.bench.greyGrid();
    rig.bench.greyRead();
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
    EXPECT_EQ(rig.bench.greyGrid(), grid);
}

TEST(CalbenchSim, PacedReaderWithRealBudgets)
{
    // Bytes at 115200 baud and a feed time per card, against the budgets of a real reader.
    SimRig rig("serial SN123456\nA 0101 barcode=1234\nA 0102 barcode=5678\n", {"--pace", "--feed-ms", "150"},
               400);
    // The budget unit is four times the rig's default, since bytes now take time and each card
    // needs 150 ms to feed.
    START_RIG(rig);
    EXPECT_EQ(rig.bench.serialNumber(), "SN123456");
    rig.bench.readBarcode = true;
    rig.bench.readCards();
    EXPECT_EQ(rig.bench.results(), (QStringList{"A0101", "1234", "A0102", "5678"}));
    EXPECT_EQ(rig.bench.sheetCounter(), 2);
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
}
