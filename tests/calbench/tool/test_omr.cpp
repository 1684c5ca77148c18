// The bench's handlers against a scripted reader: start-up, calibration, feed timings,
// sampling and the integrated read test.
#include "fake_reader.h"
#include "tempdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace omr;

namespace {

// Members are built in this order and destroyed in reverse: the reader is handed the messenger,
// and the bench is handed both along with the folder's path, so moving a member would pass on
// something not yet constructed. Each test builds a fresh one, so no queue, message or counter
// carries over.
struct Rig {
    testsupport::ScratchDir dir;
    RecordingMessenger messenger;
    FakeReader reader{messenger};
    Bench bench{reader, messenger, QDir(dir.path())};

    // The body runs after the bench has been constructed, so def.fom exists only by the time a
    // handler such as start() is called.
    Rig() { testsupport::writeAll(dir.file("def.fom"), "\"B/\n\"T A 1 2/\n"); }

    // The serial number exchange of one character: ready byte, parameter answer, data byte.
    void queueSerial(const QByteArray &chars)
    {
        // Three bytes go in for each character, so eight characters script 24 replies. A shorter
        // string simply leaves the queue dry, which the bench sees as a silent reader.
        for (char c : chars)
            reader.queue({1, 1, c});
    }
    // One whole transfer is 10 + 40 + 40 = 90 bytes: ten zeros, then the single-sheet level of
    // each of 40 positions, then the no-paper levels. The answer byte that comes before it is left
    // to the caller.
    void queueCalibration(int single, int noPaper)
    {
        for (int k = 0; k < 10; ++k)
            reader.queue({0});
        for (int k = 0; k < 40; ++k)
            reader.queue({single});
        for (int k = 0; k < 40; ++k)
            reader.queue({noPaper});
    }
    bool chartDrawn() const
    {
        const QImage &c = bench.chart();
        // The chart image can be sampled before anything is drawn, so one pixel that turns black
        // with the drawing tells the two states apart.
        return c.pixelColor(26, 60) == QColor(Qt::black);
    }
};

} // namespace

TEST(Startup, ReaderFoundReadsSerialNumberAndDrawsChart)
{
    Rig rig;
    rig.queueSerial("AB12CD34");
    rig.bench.start();
    EXPECT_TRUE(rig.messenger.messages.isEmpty());
    EXPECT_EQ(rig.bench.serialNumber(), "AB12CD34");
    EXPECT_EQ(rig.reader.last, "/");
    EXPECT_TRUE(rig.chartDrawn());
    EXPECT_TRUE(rig.bench.formatView().contains("T A 1 2"));
    // Addresses 208..215, each between the select byte 5 and the read byte 7.
    std::vector<int> expected;
    for (int k = 1; k <= 8; ++k)
        expected.insert(expected.end(), {5, 207 + k, 7});
    // Comparing the whole list also fixes the count: eight rounds of three bytes, matching the 24
    // replies queued, with nothing sent before or after.
    EXPECT_EQ(rig.reader.sent, expected);
}

TEST(Startup, SilentAfterThreeCharactersKeepsThree)
{
    Rig rig;
    // Nine bytes serve three characters; the fourth finds the queue empty. The bench must then
    // keep what it has and say nothing.
    rig.queueSerial("XYZ");
    rig.bench.start();
    EXPECT_EQ(rig.bench.serialNumber(), "XYZ");
    EXPECT_TRUE(rig.messenger.messages.isEmpty());
}

TEST(Startup, NoReaderReportsAndSkipsTheRest)
{
    Rig rig;
    // Port 0 stands for no reader found. With no error text set on the reader, the bench falls
    // back on its own message.
    rig.reader.port = 0;
    rig.bench.start();
    EXPECT_EQ(rig.messenger.messages, QStringList{"阅读机串口未连上！"});
    EXPECT_FALSE(rig.chartDrawn());
    EXPECT_EQ(rig.reader.last, "");
    // Nothing may go out on a port that was not opened, and the format file is not even shown.
    EXPECT_TRUE(rig.reader.sent.empty());
    EXPECT_TRUE(rig.bench.formatView().isEmpty());
}

TEST(Startup, PortFileWithoutNumberShowsItsError)
{
    Rig rig;
    rig.reader.port = 0;
    // A text set here replaces the general message of the previous test, and start() still stops
    // at the same point.
    rig.reader.error = "串口文件 commprot.txt 中的“x”不是有效的整数！";
    rig.bench.start();
    EXPECT_EQ(rig.messenger.messages, QStringList{rig.reader.error});
    EXPECT_FALSE(rig.chartDrawn());
}

TEST(Startup, DiagMarkerLeavesAboutBlank)
{
    for (bool marker : {false, true}) {
        Rig rig;
        if (marker)
            testsupport::writeAll(rig.dir.file("diag.tst"), "");
        rig.bench.setAboutTexts("V1", {"电话：1", "w", "m"});
        rig.bench.start();
        const QImage &about = rig.bench.aboutImage();
        // Counts black pixels for x from 10 to 299 and y from 50 to 299, which is cheaper to keep
        // up than comparing text shapes.
        int dark = 0;
        for (int y = 50; y < 300; ++y)
            for (int x = 10; x < 300; ++x)
                dark += about.pixelColor(x, y) == QColor(Qt::black);
        // Both directions are checked at once: with the marker the count must be 0, without it
        // there must be at least one black pixel.
        EXPECT_EQ(dark == 0, marker) << marker;
    }
}

TEST(Startup, UnreadableFormatFileStopsBeforeTheChart)
{
    Rig rig;
    QFile::remove(rig.dir.file("def.fom"));
    // The reader is ready to answer, so the empty serial number below shows that start() gives up
    // on the format file before it begins the serial exchange.
    rig.queueSerial("AB12CD34");
    rig.bench.start();
    ASSERT_EQ(rig.messenger.messages.size(), 1);
    EXPECT_TRUE(rig.messenger.messages[0].contains("def.fom"));
    EXPECT_FALSE(rig.chartDrawn());
    EXPECT_TRUE(rig.bench.serialNumber().isEmpty());
}

TEST(Startup, ChooserTakesOnlyExistingFiles)
{
    Rig rig;
    // No serial bytes are queued, which is harmless here: a silent reader only leaves the serial
    // number empty.
    rig.bench.start();
    EXPECT_EQ(rig.bench.chooserFolder(), QDir(rig.dir.path()).absolutePath());
    rig.bench.chooseFormatFile(rig.dir.file("missing.fom"));
    // A refused choice leaves the earlier name in place. The default is kept as a bare name, while
    // a chosen file is kept as an absolute path.
    EXPECT_EQ(rig.bench.formatFile(), "def.fom");
    testsupport::writeAll(rig.dir.file("other.fom"), "\"T B 1 2/\n");
    rig.bench.chooseFormatFile(rig.dir.file("other.fom"));
    EXPECT_EQ(rig.bench.formatFile(), QFileInfo(rig.dir.file("other.fom")).absoluteFilePath());
    EXPECT_TRUE(rig.bench.formatView().contains("T B 1 2"));
    // A single "16" ends the run at its first reply, so this run serves only to show which file is
    // loaded into the reader.
    rig.reader.replies = {"16"};
    rig.bench.readCards();
    EXPECT_EQ(rig.reader.loaded, QStringList{rig.bench.formatFile()});
}

TEST(Startup, SupportContactsFromTheSettingsFile)
{
    testsupport::ScratchDir dir;
    testsupport::writeAll(dir.file("support.ini"),
                          "[support1]\nphone=电话：010-1234\n[support2]\nmail=a@b.c\n");
    const QStringList contacts = supportContacts(dir.file("support.ini"));
    // Six entries in a fixed order: phone, web and mail of support1, then the same three of
    // support2. The mail of support2 is therefore at 3 + 2 = 5. Keys that are not given keep their
    // placeholder, so the list never gets shorter here.
    ASSERT_EQ(contacts.size(), 6);
    EXPECT_EQ(contacts[0], "电话：010-1234");
    EXPECT_EQ(contacts[1], "www.example.com");
    EXPECT_EQ(contacts[5], "a@b.c");
    // The installed file holds the placeholders.
    const QStringList installed = supportContacts(MARKHALL_SOURCE_DIR "/install/calbench/support.ini");
    EXPECT_EQ(installed, supportContacts(dir.file("missing.ini")));

    // A contact line is the whole rest of its line: two numbers with a comma, a web address
    // with a semicolon (a settings class would give nothing for the first and cut the second).
    const QStringList lines = supportContactsFromText("\xEF\xBB\xBF; contacts\r\n[Support1]\r\n"
                                                      "Phone = 电话：010-1234, 010-5678\r\n"
                                                      "web=www.example.com/a;b\r\n[other]\r\nmail=x@y.z\r\n"
                                                      "[support2]\r\nmail=\"a@b.c\"\r\n");
    // The byte order mark, the comment line, the CRLF endings, the capitals in section and key and
    // the blanks around the equals sign must all leave the value untouched.
    EXPECT_EQ(lines[0], "电话：010-1234, 010-5678");
    EXPECT_EQ(lines[1], "www.example.com/a;b");
    // The mail line above stands under [other], so it must not be taken for support1, whose
    // placeholder remains.
    EXPECT_EQ(lines[2], "support@example.com");
    // One pair of surrounding quotes is removed from the value.
    EXPECT_EQ(lines[5], "a@b.c");
}

TEST(Calibration, StoreButtonFollowsCalibrateAndStore)
{
    Rig rig;
    EXPECT_FALSE(rig.bench.storeEnabled());
    // The 1 accepts the calibrate command; the 90 level bytes follow it.
    rig.reader.queue({1});
    rig.queueCalibration(51, 204);
    rig.bench.calibrateAll();
    EXPECT_TRUE(rig.bench.storeEnabled());
    EXPECT_EQ(rig.bench.levels().single[7], 51);
    EXPECT_EQ(rig.bench.levels().noPaper[39], 204);
    // Columns are 15 pixels wide and start at x = 26, so this is x = 134, three pixels into column
    // 7.
    EXPECT_EQ(rig.bench.chart().pixelColor(26 + 15 * 7 + 3, 50), QColor(Qt::green));

    // Status 80 is a failed store. The button has to stay enabled so that the user can try again;
    // only the answer 0 switches it off.
    rig.reader.queue({80});
    rig.bench.storeAll();
    EXPECT_TRUE(rig.bench.storeEnabled());
    rig.reader.queue({0});
    rig.bench.storeAll();
    EXPECT_FALSE(rig.bench.storeEnabled());
    EXPECT_EQ(rig.messenger.messages, (QStringList{"E2PROM ERROR！", "光电管标定值已被存储！"}));
    // One command byte for each press: 10 calibrates, 11 stores, and the failed store is not
    // repeated by itself.
    EXPECT_EQ(rig.reader.sent, (std::vector<int>{10, 11, 11}));
}

TEST(Calibration, NoPaperAndSilenceChangeNothing)
{
    Rig rig;
    // Answer 16 means no paper, and no level bytes follow it, so the handler must not go on to
    // read any.
    rig.reader.queue({16});
    rig.bench.calibrateAll();
    rig.reader.queue({16});
    rig.bench.calibrateDoubleSheet();
    EXPECT_EQ(rig.messenger.messages, (QStringList{"无纸！", "无纸！"}));
    EXPECT_FALSE(rig.bench.storeEnabled());
    EXPECT_FALSE(rig.bench.doubleStoreEnabled());

    // Silence in the middle of the transfer: values so far kept, chart not redrawn.
    rig.messenger.messages.clear();
    rig.reader.queue({1});
    // Ten leading zeros and two levels of 99 fill single[0] and single[1]; the reader is silent
    // when single[2] is due, which therefore stays 0.
    for (int k = 0; k < 12; ++k)
        rig.reader.queue({k < 10 ? 0 : 99});
    rig.bench.readCalibration();
    EXPECT_EQ(rig.messenger.messages, QStringList{"通信错！"});
    EXPECT_EQ(rig.bench.levels().single[1], 99);
    EXPECT_EQ(rig.bench.levels().single[2], 0);
    EXPECT_EQ(rig.bench.chart().pixelColor(30, 60), omrtool::kButtonFace); // never drawn in green
}

TEST(Calibration, DoubleSheetUpdatesOnlyD)
{
    Rig rig;
    // After the answer come just two bytes, the single and no-paper levels of index 1, the only
    // position this calibration touches.
    rig.reader.queue({1, 51, 204});
    rig.bench.calibrateDoubleSheet();
    EXPECT_TRUE(rig.bench.doubleStoreEnabled());
    EXPECT_FALSE(rig.bench.storeEnabled());
    EXPECT_EQ(rig.bench.levels().single[1], 51);
    EXPECT_EQ(rig.bench.levels().noPaper[1], 204);
    // Column 1 at x = 44. Blue sets this calibration apart from the green of the full one.
    EXPECT_EQ(rig.bench.chart().pixelColor(26 + 15 + 3, 46), QColor(Qt::blue));
    rig.reader.queue({0});
    rig.bench.storeDoubleSheet();
    EXPECT_FALSE(rig.bench.doubleStoreEnabled());
    // The double-sheet pair has its own commands, 25 to calibrate and 26 to store, and its own
    // store button.
    EXPECT_EQ(rig.reader.sent, (std::vector<int>{25, 26}));
}

TEST(FeedTiming, ReadScalesAndClamps)
{
    Rig rig;
    // The 1 is the answer, then four times in the reader's units: the first is taken as it is, the
    // second and third are halved (20 gives 10, 60 gives 30), the fourth is multiplied by 8 and
    // limited.
    rig.reader.queue({1, 100, 20, 60, 200});
    rig.bench.readFeed();
    EXPECT_EQ(rig.bench.feed(), (FeedTimes{100, 10, 30, 1000})); // 200 * 8 = 1600 shown at 1000
    EXPECT_TRUE(rig.bench.feedReadEnabled());
    // Byte 33 opens a query and the next byte is its number, here 10. The diagnostic display uses
    // the same form.
    EXPECT_EQ(rig.reader.sent, (std::vector<int>{33, 10}));

    // Silent after two bytes: fields unchanged, no message.
    rig.bench.setFeed({1, 2, 3, 4});
    // Two of the four times arrive. The fields may change only once all four are in, otherwise old
    // and new values would be mixed.
    rig.reader.queue({1, 7, 8});
    rig.bench.readFeed();
    EXPECT_EQ(rig.bench.feed(), (FeedTimes{1, 2, 3, 4}));
    EXPECT_TRUE(rig.bench.feedReadEnabled());
    EXPECT_TRUE(rig.messenger.messages.isEmpty());
}

TEST(FeedTiming, StoreSendsScaledValues)
{
    // The bytes sent are 37 and the four times, scaled the opposite way to reading: the middle two
    // doubled, the last divided by 8 and rounded down. So 15 and 10 both go out as 1, and 1000 as
    // 125. The upper limits keep each value within a byte.
    struct Case {
        FeedTimes times;
        std::vector<int> sent;
        int answer;
        QString message;
    } cases[] = {
        {{100, 0, 30, 15}, {37, 100, 0, 60, 1}, 0, "标定值已被存储！"},
        {{250, 120, 120, 1000}, {37, 250, 240, 240, 125}, 0, "标定值已被存储！"},
        {{100, 0, 30, 10}, {37, 100, 0, 60, 1}, 80, "E2PROM ERROR！"},
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.bench.setFeed(c.times);
        // Five acknowledgements, one for each byte sent, then the result of the store: 0 for
        // success, 80 for a memory error.
        rig.reader.queue({1, 1, 1, 1, 1, c.answer});
        rig.bench.storeFeed();
        EXPECT_EQ(rig.reader.sent, c.sent);
        EXPECT_EQ(rig.messenger.messages, QStringList{c.message});
    }
    // The upper limits are 250, 120, 120 and 1000, and a negative entry becomes 0.
    EXPECT_EQ(clampedFeed({300, -1, 121, 5000}), (FeedTimes{250, 0, 120, 1000}));
    Rig rig;
    rig.bench.setFeed({1, 2, 3, 4});
    rig.bench.defaultFeed();
    EXPECT_EQ(rig.bench.feed(), (FeedTimes{100, 0, 30, 10}));
    // Restoring the defaults changes only the fields; the reader learns of them when they are
    // stored.
    EXPECT_TRUE(rig.reader.sent.empty());
}

TEST(Sampling, HistoryKeepsTwentyAndTimeoutStops)
{
    Rig rig;
    // The first caption has blanks between its two characters; after a stop it comes back without
    // them, so the two texts are compared separately.
    EXPECT_EQ(rig.bench.samplingCaption(), "采    样");
    rig.bench.toggleSampling();
    EXPECT_TRUE(rig.bench.sampling());
    EXPECT_EQ(rig.bench.samplingCaption(), "停止");
    // Each tick reads 40 bytes, all equal to the tick's number, so a row can be recognised later
    // by its value.
    for (int s = 1; s <= 21; ++s) {
        for (int k = 0; k < 40; ++k)
            rig.reader.queue({s});
        rig.bench.sampleTick();
    }
    ASSERT_EQ(rig.bench.history().size(), 20u);
    // The 21st row pushes out the first: the front is now the row of tick 2 and the back that of
    // tick 21.
    EXPECT_EQ(rig.bench.history().front()[0], 2);
    EXPECT_EQ(rig.bench.history().back()[39], 21);
    EXPECT_TRUE(rig.bench.sampling());

    rig.bench.sampleTick(); // silent reader
    EXPECT_FALSE(rig.bench.sampling());
    EXPECT_EQ(rig.bench.samplingCaption(), "采样");
    // This message ends in a plain exclamation mark, unlike the full-width one of the calibration
    // transfers, so the two strings are not interchangeable.
    EXPECT_EQ(rig.messenger.messages, QStringList{"通信错!"});
    EXPECT_EQ(rig.bench.history().size(), 20u);

    // Sampling starts again without a new tick; leaving the page must stop it just as a timeout
    // does.
    rig.bench.toggleSampling();
    rig.bench.pageChanged();
    EXPECT_FALSE(rig.bench.sampling());
    EXPECT_EQ(rig.bench.samplingCaption(), "采样");
}

TEST(GreyLevel, NoPaperLeavesTheGridAndAReadDrawsIt)
{
    Rig rig;
    // A copy of a QImage shares its pixels only until one side is painted on, so this one keeps
    // the state from before the read.
    const QImage before = rig.bench.greyGrid();
    rig.reader.replies = {"16"};
    rig.bench.greyRead();
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
    EXPECT_EQ(rig.bench.greyGrid(), before);
    EXPECT_EQ(rig.reader.lines, (QList<QByteArray>{"B", "L 90 38 30", "/"}));

    rig.reader.replies = {"OK"};
    // The row count comes first, then 38 bytes for each row: 2 * 38 = 76.
    rig.reader.queue({2});
    for (int k = 0; k < 76; ++k)
        rig.reader.queue({17});
    rig.bench.greyRead();
    EXPECT_EQ(rig.bench.greyTable().rows.size(), 2u);
    EXPECT_EQ(rig.bench.greyView().vPos, 4);
    // Two rows: row 1 in column 38, row 2 in column 37; channel 1 on line 19.
    EXPECT_EQ(rig.bench.greyGrid().pixelColor(15 * 38 + 2, 15 * 19 + 2), QColor(0, 0, 0));
    EXPECT_EQ(rig.bench.greyGrid().pixelColor(15 * 37 + 2, 15 * 19 + 2), QColor(0, 0, 0));
    EXPECT_EQ(rig.bench.greyGrid().pixelColor(15 * 36 + 2, 15 * 19 + 2), QColor(Qt::white));
}

TEST(CurveSampling, SelectsChannelAndDrawsBothCurves)
{
    Rig rig;
    // The channel number turns up as the first figure of the "* 7 0.42 10" line that curveRead()
    // sends.
    rig.bench.setCurveChannel(7);
    // a b c d K, one mark (words 1, 2), M = 3, the two curves; then an empty grey table.
    rig.reader.queue({10, 20, 30, 40, 1});
    rig.reader.queueWord(1);
    rig.reader.queueWord(2);
    rig.reader.queueWord(3);
    // With M = 3 the first three bytes are the sync curve and the next three the channel curve.
    // The last 0 is the grey table's row count, so no cells follow.
    rig.reader.queue({5, 6, 7, 8, 9, 10, 0});
    rig.bench.curveRead();
    EXPECT_EQ(rig.reader.lines, (QList<QByteArray>{"B", "L 90 38 30", "* 7 0.42 10", "/ "}));
    EXPECT_EQ(rig.bench.curves().sync, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(rig.bench.curves().channel, (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(rig.bench.curves().marks, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_TRUE(rig.bench.curveReadEnabled());
    // Here the curves (30) come before the grey table (32); a card read with the curve box asks
    // for them the other way round.
    EXPECT_EQ(rig.reader.sent, (std::vector<int>{30, 32}));
}

TEST(Diagnostic, QueriesInOrderAndTheDecisionFlagStopsThem)
{
    for (int flag : {0, 1}) {
        Rig rig;
        // Curves: levels, two marks, two samples per curve.
        rig.reader.queue({150, 60, 30, 170, 2});
        // Two marks of two words each, (1, 2) and (3, 4), then the sample count 2, which calls for
        // the four curve bytes queued next.
        for (int w : {1, 2, 3, 4, 2})
            rig.reader.queueWord(w);
        rig.reader.queue({9, 9, 9, 9});
        // Query 3: one mark but the last, 16 bytes; query 4: its flag.
        rig.reader.queue({1});
        for (int k = 0; k < 16; ++k)
            rig.reader.queue({100});
        // Each query is answered by 1 before its data. The second byte is the decision flag: at 0
        // the display ends here, so nothing is queued for queries 5 to 7.
        rig.reader.queue({1, flag});
        if (flag == 1) {
            for (int w : {10, 20, 30, 40})
                rig.reader.queueWord(w);
            rig.reader.queue({1, 1}); // query 5: R = 1, so 3 rows
            for (int k = 0; k < 3 * 20; ++k)
                rig.reader.queue({10});
            rig.reader.queue({1});
            for (int k = 0; k < 36 * 18 + 3 * 18; ++k)
                rig.reader.queue({20});
            rig.reader.queue({1});
            for (int k = 0; k < 3 * 12; ++k)
                rig.reader.queue({5});
        }
        rig.bench.fullDiagnostic();
        const std::vector<int> queried = flag ? std::vector<int>{30, 33, 3, 33, 4, 33, 5, 33, 6, 33, 7}
                                              : std::vector<int>{30, 33, 3, 33, 4};
        EXPECT_EQ(rig.reader.sent, queried) << flag;
        // An empty queue shows that each query took exactly its own number of bytes. One byte too
        // few would shift all later data; one too many would run into silence.
        EXPECT_TRUE(rig.reader.incoming.empty()) << flag;
        EXPECT_TRUE(rig.messenger.messages.isEmpty()) << flag;
        const QImage &about = rig.bench.aboutImage();
        // Has to be an ASSERT, because the pixel loop below reads as far as x = 619 and y = 359.
        ASSERT_EQ(about.size(), omrtool::kDiagSize);
        // The figures of query 7 (5, so red) only when the flag let the display go on.
        int red = 0;
        for (int y = 315; y < 360; ++y)
            for (int x = 320; x < 620; ++x)
                red += about.pixelColor(x, y) == QColor(Qt::red);
        EXPECT_EQ(red > 0, flag == 1) << flag;
    }
}

namespace {

// A run of the read test: replies scripted per card as "OK" + data, ending with a status.
void scriptCards(FakeReader &reader, int cards, const QByteArray &end)
{
    // A card takes two replies, one for the feed and one for its data, so three cards and the
    // closing status make seven. The digit at the end numbers the cards from A1230.
    for (int k = 0; k < cards; ++k)
        reader.replies.insert(reader.replies.end(), {"OK", "A123" + QByteArray::number(k)});
    reader.replies.push_back(end);
}

} // namespace

TEST(ReadTest, ContinuousRunListsCardsAndStopsAtEmptyHopper)
{
    Rig rig;
    scriptCards(rig.reader, 3, "16");
    rig.bench.readCards();
    EXPECT_EQ(rig.bench.results(), (QStringList{"A1230", "A1231", "A1232"}));
    EXPECT_EQ(rig.bench.sheetCounter(), 3);
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
    EXPECT_TRUE(rig.bench.ready());
    // The format is loaded once per run, not once per card.
    EXPECT_EQ(rig.reader.loaded, QStringList{rig.dir.file("def.fom")});
    const QByteArray request = QByteArray("001") + QByteArray(500, ' ');
    // The lines pair up with the seven replies: "/ " feeds a card and the 503-byte request fetches
    // its data. The last "/ " is the one answered by "16", so no request follows it.
    EXPECT_EQ(rig.reader.lines, (QList<QByteArray>{"/ ", request, "/ ", request, "/ ", request, "/ "}));

    // The counter grows over runs until cleared.
    scriptCards(rig.reader, 1, "16");
    rig.bench.readCards();
    EXPECT_EQ(rig.bench.sheetCounter(), 4);
    rig.bench.clearResults();
    EXPECT_EQ(rig.bench.sheetCounter(), 0);
    EXPECT_TRUE(rig.bench.results().isEmpty());
}

TEST(ReadTest, StatusEndingsAndTheFirstCardFlag)
{
    Rig rig;
    rig.bench.curveSampling = true;
    // A non-zero load result is reported but does not stop the run, which goes on to feed and
    // meets the empty hopper.
    rig.reader.loadResult = 1;
    rig.reader.replies = {"16"};
    rig.bench.readCards();
    // First card of the program's life: no curves.
    EXPECT_EQ(rig.messenger.messages, (QStringList{"格式库未正确传送！", "无纸！"}));
    EXPECT_TRUE(rig.reader.sent.empty());

    // A later "16" with the curve box shows the curves first (grey 32, curves 30).
    rig.messenger.messages.clear();
    rig.reader.loadResult = 0;
    rig.reader.replies = {"03"};
    rig.bench.readCards();
    // The silent transfers report for themselves before the status message.
    EXPECT_EQ(rig.messenger.messages, (QStringList{"通信错！", "通信错！", "双张错！"}));
    EXPECT_EQ(rig.reader.sent, (std::vector<int>{32, 30}));
    rig.messenger.messages.clear();
    rig.reader.replies = {"16"};
    rig.bench.readCards();
    EXPECT_EQ(rig.messenger.messages.last(), "无纸！");
    EXPECT_EQ(rig.reader.sent, (std::vector<int>{32, 30, 32, 30}));

    rig.messenger.messages.clear();
    rig.reader.replies = {"08"};
    rig.bench.readCards();
    EXPECT_EQ(rig.messenger.messages, QStringList{"通讯错 ！"});
    // After "08" the link itself is in doubt, so no curves are fetched and the count stays at the
    // four bytes of the two earlier runs.
    EXPECT_EQ(rig.reader.sent.size(), 4u);
}

TEST(ReadTest, BarcodesInContinuousMode)
{
    struct Case {
        bool pause, marker;
        QStringList results;
        int counter;
        bool diagShown;
    } cases[] = {
        // An error is listed and the run goes on.
        {false, false, {"A1230", "1234", "A1231", "03", "A1232", "1234"}, 3, false},
        // With the pause box the run stops at the error, uncounted.
        {true, false, {"A1230", "1234", "A1231", "03"}, 1, false},
        // With the marker file the diagnostic display appears and the run stops.
        {false, true, {"A1230", "1234", "A1231", "03"}, 1, true},
    };
    for (const Case &c : cases) {
        Rig rig;
        if (c.marker)
            testsupport::writeAll(rig.dir.file("diag.tst"), "");
        rig.bench.readBarcode = true;
        rig.bench.pauseOnBarcodeError = c.pause;
        // Three cards are always scripted; in the two cases that stop at the second card, the
        // remaining replies stay unused.
        scriptCards(rig.reader, 3, "16");
        rig.reader.barcodes = {"OK", "03", "OK"};
        rig.bench.readCards();
        EXPECT_EQ(rig.bench.results(), c.results) << c.pause << c.marker;
        EXPECT_EQ(rig.bench.sheetCounter(), c.counter) << c.pause << c.marker;
        EXPECT_TRUE(rig.bench.ready());
        // The diagnostic display opens with command 30. No bytes are queued for it, so it falls
        // silent there and 30 is all that is sent.
        EXPECT_EQ(rig.reader.sent == std::vector<int>{30}, c.diagShown) << c.pause << c.marker;
    }
}

TEST(ReadTest, SingleReads)
{
    {
        // Without the curve box: the card data string only, whatever the barcode box says.
        Rig rig;
        rig.bench.continuous = false;
        rig.bench.readBarcode = true;
        // More cards are scripted than a single read may take, so a run that failed to stop would
        // show up as extra results.
        scriptCards(rig.reader, 3, "16");
        rig.bench.readCards();
        EXPECT_EQ(rig.bench.results(), QStringList{"A1230"});
        EXPECT_EQ(rig.bench.sheetCounter(), 0);
        EXPECT_TRUE(rig.reader.barcodes.empty() || rig.reader.barcodes.size() == 0);
        EXPECT_TRUE(rig.messenger.messages.isEmpty());
        EXPECT_TRUE(rig.reader.sent.empty());
    }
    {
        // With curves and barcode: an error lists the code and the digits, uncounted.
        Rig rig;
        rig.bench.continuous = false;
        rig.bench.readBarcode = true;
        rig.bench.curveSampling = true;
        rig.reader.digits = "12100";
        scriptCards(rig.reader, 1, "16");
        rig.reader.barcodes = {"03"};
        rig.bench.readCards();
        // The digits follow the error code only in a single read; the continuous run lists the
        // code alone.
        EXPECT_EQ(rig.bench.results(), (QStringList{"A1230", "03", "12100"}));
        EXPECT_EQ(rig.bench.sheetCounter(), 0);
        EXPECT_EQ(rig.reader.sent, (std::vector<int>{32, 30}));
    }
    {
        Rig rig;
        rig.bench.continuous = false;
        rig.bench.readBarcode = true;
        rig.bench.curveSampling = true;
        scriptCards(rig.reader, 1, "16");
        rig.reader.barcodes = {"OK"};
        rig.bench.readCards();
        // A good barcode lists its digits without a code, and only then is the sheet counted.
        EXPECT_EQ(rig.bench.results(), (QStringList{"A1230", "1234"}));
        EXPECT_EQ(rig.bench.sheetCounter(), 1);
    }
}

TEST(ReadTest, SecondPressDuringARunIsIgnored)
{
    Rig rig;
    scriptCards(rig.reader, 2, "16");
    int presses = 0;
    rig.reader.onGetReply = [&] {
        // True on the second reply only, when the first card's data is due. The nested call has to
        // return at once, or it would load the format again and use up replies meant for the outer
        // run.
        if (presses++ == 1)
            rig.bench.readCards(); // as a click processed while the run waits
    };
    rig.bench.readCards();
    // Guards the test itself: without a second reply the nested press would never have happened
    // and the checks below would prove nothing.
    EXPECT_GT(presses, 1);
    EXPECT_EQ(rig.reader.loaded.size(), 1);
    EXPECT_EQ(rig.bench.results().size(), 2);
    EXPECT_EQ(rig.bench.sheetCounter(), 2);
    EXPECT_EQ(rig.messenger.messages, QStringList{"无纸！"});
}

TEST(ReadTest, ClosingTheWindowEndsTheRun)
{
    Rig rig;
    scriptCards(rig.reader, 3, "16");
    int replies = 0;
    rig.reader.onGetReply = [&] {
        // Replies 1 and 2 belong to the first card; the window closes while the second is being
        // fed, so only one result is listed.
        if (++replies == 3)
            rig.bench.close();
    };
    rig.bench.readCards();
    EXPECT_TRUE(rig.reader.closed);
    EXPECT_EQ(rig.bench.results().size(), 1);
    // The user ended this run, so it stops without a status message, yet the bench must still
    // return to ready.
    EXPECT_TRUE(rig.messenger.messages.isEmpty());
    EXPECT_TRUE(rig.bench.ready());
}

TEST(Status, TextsAndMessages)
{
    // The text has at most two characters: 100 becomes "OK", 3 is padded to "03", 120 and 255 are
    // cut to "12" and "25", and 0 stays a single digit. The message works from the number itself,
    // so an unknown 120 is shown in full.
    struct Case {
        int n;
        QByteArray text;
        QString message;
    } cases[] = {{100, "OK", "OK"},  {3, "03", "双张错！"},       {16, "16", "无纸！"},
                 {0, "0", "0"},      {120, "12", "120"},          {73, "73", "卡纸！"},
                 {255, "25", "255"}, {80, "80", "EEPROM写入错！"}};
    for (const Case &c : cases) {
        EXPECT_EQ(omrtool::StatusText(c.n), c.text) << c.n;
        EXPECT_EQ(omrtool::StatusMessage(c.n), c.message) << c.n;
    }
    EXPECT_EQ(omrtool::replyMessage("08"), "通讯错 ！");
    // A reply that is no known status is shown as it came.
    EXPECT_EQ(omrtool::replyMessage("?x"), "?x");
}

// Every status message the tool can show is in Chinese.
TEST(BenchMessages, EveryStatusSpeaksChinese)
{
    // Covers each value a status byte can hold. Code 100 gives "OK", so the word check has to let
    // that pass.
    for (int n = 0; n < 256; ++n)
        EXPECT_TRUE(ui::englishWords(omrtool::StatusMessage(n)).isEmpty()) << omrtool::StatusMessage(n).toStdString();
}
