// Start-up and the page handlers of the calibration bench.
#include "tool/omr.h"

#include "textcodec/fileerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <textcodec/textcodec.h>

namespace omr {

namespace {
constexpr long kFormatPause = 30000;
constexpr long kCurvePause = 10001L * 101L;
// The request is 503 bytes long: three digits and 500 spaces. readCards sends it after an OK
// status to fetch the card's data.
const QByteArray kDataRequest = QByteArray("001") + QByteArray(500, ' ');
} // namespace

// The limits also keep each value within one byte as storeFeed sends it: pick up to 250, free and
// reverse doubled up to 240, and feed divided by 8 up to 125.
FeedTimes clampedFeed(FeedTimes t)
{
    t.pick = std::clamp(t.pick, 0, 250);
    t.free = std::clamp(t.free, 0, 120);
    t.reverse = std::clamp(t.reverse, 0, 120);
    t.feed = std::clamp(t.feed, 0, 1000);
    return t;
}

Bench::Bench(omrtool::ReaderLink &link, Messenger &messenger, QDir folder, QObject *parent)
    : QObject(parent), m_link(link), m_messenger(messenger), m_folder(std::move(folder))
{
    // The interval is in milliseconds. The timer stays idle until toggleSampling starts it.
    m_timer.setInterval(300);
    connect(&m_timer, &QTimer::timeout, this, &Bench::sampleTick);
    m_about = omrtool::blankImage(omrtool::kAboutSize);
    m_chart = omrtool::blankImage(omrtool::kChartSize, omrtool::kButtonFace);
    m_snapshots = omrtool::blankImage(omrtool::kSnapshotSize);
    m_greyGrid = omrtool::blankImage(omrtool::kGreyGridSize);
    m_greyCols = omrtool::blankImage(omrtool::kGreyColHeaderSize, omrtool::kButtonFace);
    m_greyRows = omrtool::blankImage(omrtool::kGreyRowHeaderSize, omrtool::kButtonFace);
    m_curveImage = omrtool::blankImage(omrtool::kCurveSize);
    m_samplingCaption = QStringLiteral("采    样");
}

void Bench::setAboutTexts(const QString &version, const QStringList &contactLines)
{
    m_version = version;
    m_contacts = contactLines;
}

// The folder is looked at on each call, so adding or removing the marker file takes effect while
// the program runs.
bool Bench::diagMarker() const
{
    return m_folder.exists(QStringLiteral("diag.tst"));
}

QString Bench::resolve(const QString &name) const
{
    return QDir::isAbsolutePath(name) ? name : m_folder.absoluteFilePath(name);
}

void Bench::start()
{
    // Stays empty without a reader, so a reply request then leaves its buffer alone.
    m_link.setLastCommand(QByteArray());
    m_link.resetFormatTables();
    m_ready = true;
    m_portNumber = m_link.findPort();
    if (m_portNumber == 0) {
        // A port file without a number stops the start-up with its own error, before any search.
        const QString error = m_link.portError();
        m_messenger.message(error.isEmpty() ? QStringLiteral("阅读机串口未连上！") : error);
        return;
    }
    // With the marker present the picture stays blank here; fullDiagnostic later draws its tables
    // on the same image.
    if (!diagMarker()) {
        omrtool::drawAbout(m_about, m_version, m_contacts);
        emit changed(Area::About);
    }
    m_chooserFolder = m_folder.absolutePath();
    // An unreadable format file ends the start-up here, so the chart, the history and the serial
    // number are left as they were.
    if (!showFormatFile())
        return;
    m_levels = omrtool::CalibrationLevels{};
    drawChart();
    m_greyView = omrtool::GreyView{};
    m_history.clear();
    m_link.setLastCommand("/");
    // While this is set, readCards treats a 16 as a plain lack of paper. It is cleared once a card
    // has been read.
    m_firstCard = true;
    readSerialNumber();
    // readSerialNumber stops at the first missing answer and keeps what it has, so only a length
    // of 8 means that the whole number arrived.
    if (m_serial.size() == 8) {
        m_sheetCounter = 0;
        emit changed(Area::Counter);
    }
}

// The flag is for a readCards call that is still waiting for a reply when the window closes: it
// tests the flag after getReply and leaves before using the closed port again.
void Bench::close()
{
    m_closed = true;
    m_timer.stop();
    m_link.closePort();
}

// On failure the message gives the reason and m_formatView keeps its earlier text.
bool Bench::showFormatFile()
{
    QFile file(resolve(m_formatFile));
    if (!file.open(QIODevice::ReadOnly)) {
        m_messenger.message(QStringLiteral("无法打开文件 \"%1\"：%2").arg(m_formatFile, textcodec::fileErrorText(file)));
        return false;
    }
    m_formatView = textcodec::fromGbk(file.readAll());
    emit changed(Area::FormatView);
    return true;
}

// Each character takes one round: byte 5 and its echo, a parameter naming the position, then byte
// 7, which is answered by the character. The number is shown as it grows.
void Bench::readSerialNumber()
{
    m_serial.clear();
    emit changed(Area::Serial);
    for (int k = 1; k <= 8; ++k) {
        m_link.sendByte(5);
        if (!m_link.receiveEchoed(2000, false))
            return;
        // The parameter runs from 208 for the first character (k = 1) to 215 for the eighth.
        if (!m_link.sendParameter(207 + k, 2000))
            return;
        m_link.sendByte(7);
        auto c = m_link.receiveEchoed(2000, false);
        if (!c)
            return;
        m_serial += QChar(*c);
        emit changed(Area::Serial);
    }
}

void Bench::drawChart()
{
    omrtool::drawCalibrationChart(m_chart, m_levels);
    emit changed(Area::Chart);
}

void Bench::readCalibration()
{
    // Bytes left from an earlier exchange are dropped, or the first of them would be taken as the
    // answer to command 12.
    m_link.purgeReceive();
    m_link.sendByte(12);
    if (!m_link.receiveEchoed(8000, true))
        return;
    if (!omrtool::receiveCalibration(m_link, m_levels))
        return;
    drawChart();
}

// Both calibrations start with their command byte; the reader answers 16 when it holds no card.
bool Bench::startCalibration(int command)
{
    m_link.sendByte(command);
    auto answer = m_link.receiveEchoed(6000, true);
    if (!answer)
        return false;
    if (*answer == 16) {
        m_messenger.message(QStringLiteral("无纸！"));
        return false;
    }
    return true;
}

// Storing answers 80 when the EEPROM write failed; the store button then stays enabled.
bool Bench::storeCalibration(int command)
{
    m_link.sendByte(command);
    auto answer = m_link.receiveEchoed(20000, true);
    if (!answer)
        return false;
    if (*answer == 80) {
        m_messenger.message(QStringLiteral("E2PROM ERROR！"));
        return false;
    }
    m_messenger.message(QStringLiteral("光电管标定值已被存储！"));
    return true;
}

void Bench::calibrateAll()
{
    // The levels are received only if the reader accepted the command. Any failure returns before
    // the store button is enabled, so an incomplete calibration does not enable it.
    if (!startCalibration(10) || !omrtool::receiveCalibration(m_link, m_levels))
        return;
    drawChart();
    m_storeEnabled = true;
    emit changed(Area::CalibrationButtons);
}

void Bench::storeAll()
{
    if (!storeCalibration(11))
        return;
    // The button is disabled only after a successful store, so a failed one can be tried again
    // without calibrating anew.
    m_storeEnabled = false;
    emit changed(Area::CalibrationButtons);
}

void Bench::calibrateDoubleSheet()
{
    if (!startCalibration(25) || !omrtool::receiveDoubleSheet(m_link, m_levels))
        return;
    drawChart();
    m_doubleStoreEnabled = true;
    emit changed(Area::CalibrationButtons);
}

void Bench::storeDoubleSheet()
{
    if (!storeCalibration(26))
        return;
    m_doubleStoreEnabled = false;
    emit changed(Area::CalibrationButtons);
}

void Bench::setFeed(const FeedTimes &times)
{
    m_feed = clampedFeed(times);
    emit changed(Area::Feed);
}

void Bench::readFeed()
{
    // The button is off for the length of the exchange and is enabled again on failure too, since
    // a failed step only clears ok instead of returning.
    m_feedReadEnabled = false;
    emit changed(Area::Feed);
    std::array<int, 4> bytes{};
    bool ok = m_link.query(10, 8000);
    for (int k = 0; ok && k < 4; ++k) {
        auto b = m_link.receiveEchoed(4000, false);
        ok = b.has_value();
        if (ok)
            bytes[k] = *b;
    }
    // The reader holds free and reverse doubled and feed divided by 8. Bytes 100, 60, 40 and 50
    // become 100, 30, 20 and 400. A feed byte of 200 would give 1600 and is clamped to 1000. If
    // any byte is missing, m_feed stays unchanged.
    if (ok)
        m_feed = clampedFeed({bytes[0], bytes[1] / 2, bytes[2] / 2, bytes[3] * 8});
    m_feedReadEnabled = true;
    emit changed(Area::Feed);
}

void Bench::defaultFeed()
{
    setFeed(FeedTimes{});
}

void Bench::storeFeed()
{
    m_link.sendByte(37);
    if (!m_link.receiveEchoed(6000, true))
        return;
    // This is the inverse of the conversion in readFeed. Integer division keeps feed in steps of
    // 8: 500 is sent as 62 and reads back as 496.
    const int values[] = {m_feed.pick, m_feed.free * 2, m_feed.reverse * 2, m_feed.feed / 8};
    for (int v : values)
        if (!m_link.sendParameter(v, 100))
            return;
    auto answer = m_link.receiveEchoed(6000, true);
    if (!answer)
        return;
    m_messenger.message(*answer == 80 ? QStringLiteral("E2PROM ERROR！")
                                      : QStringLiteral("标定值已被存储！"));
}

QString Bench::samplingCaption() const
{
    return m_samplingCaption;
}

void Bench::toggleSampling()
{
    if (m_timer.isActive()) {
        m_timer.stop();
        m_samplingCaption = QStringLiteral("采样");
    } else {
        m_timer.start();
        m_samplingCaption = QStringLiteral("停止");
    }
    emit changed(Area::Sampling);
}

void Bench::pageChanged()
{
    // Without this the ticks would go on sending snapshot requests over the link after the page
    // had changed.
    m_timer.stop();
    m_samplingCaption = QStringLiteral("采样");
    emit changed(Area::Sampling);
}

void Bench::sampleTick()
{
    auto snapshot = omrtool::channelSnapshot(m_link);
    if (!snapshot) {
        // The timer is stopped before the message, because a message box runs an event loop in
        // which further ticks would fire and pile up more messages.
        m_timer.stop();
        m_messenger.message(QStringLiteral("通信错!"));
        m_samplingCaption = QStringLiteral("采样");
        emit changed(Area::Sampling);
        return;
    }
    m_history.push_back(*snapshot);
    // New snapshots go to the back and the oldest leave from the front, so at most kHistoryRows
    // remain.
    while (int(m_history.size()) > omrtool::kHistoryRows)
        m_history.pop_front();
    omrtool::drawSnapshots(m_snapshots, m_history);
    emit changed(Area::Snapshots);
}

void Bench::greyRead()
{
    // The two format lines must be compiled before "/" starts the reader. A reply of 16 means no
    // card, so nothing is transferred and the old grid stays.
    m_link.compileFormatLine("B");
    m_link.compileFormatLine("L 90 38 30");
    m_link.sendCommandLine("/");
    const QByteArray reply = m_link.getReply();
    if (reply == "16") {
        m_messenger.message(omrtool::StatusMessage(16));
        return;
    }
    greyTransferAndDisplay();
}

void Bench::greyTransferAndDisplay()
{
    // The order matters: the view is set up from the values just transferred, and the drawing
    // needs both.
    omrtool::greyTransfer(m_link, m_grey);
    omrtool::setUpGreyView(m_greyView, m_grey);
    omrtool::drawGreyGrid(m_greyGrid, m_greyCols, m_greyRows, m_grey, m_greyView);
    emit changed(Area::Grey);
}

void Bench::setGreyChannels(int channels)
{
    // Nothing is redrawn here; the new count is stored in the view for a later drawing.
    m_greyView.channels = std::clamp(channels, 1, 38);
}

void Bench::setGreyShowValues(bool values)
{
    m_greyView.showValues = values;
    omrtool::drawGreyGrid(m_greyGrid, m_greyCols, m_greyRows, m_grey, m_greyView);
    emit changed(Area::Grey);
}

void Bench::scrollGrey(int hPos, int vPos)
{
    m_greyView.hPos = hPos;
    m_greyView.vPos = vPos;
    omrtool::drawGreyGrid(m_greyGrid, m_greyCols, m_greyRows, m_grey, m_greyView);
    emit changed(Area::Grey);
}

void Bench::curveRead()
{
    m_curveReadEnabled = false;
    emit changed(Area::Curves);
    m_link.compileFormatLine("B");
    m_link.compileFormatLine("L 90 38 30");
    // For channel 5 this gives the line "* 5 0.42 10".
    m_link.compileFormatLine("* " + QByteArray::number(m_curveChannel) + " 0.42 10");
    m_link.sendCommandLine("/ ");
    curveTransferAndDisplay();
    // The reader gets this pause between the curve transfer and the grey transfer below. It is
    // about 34 times kFormatPause.
    omrtool::pause(kCurvePause);
    m_curveReadEnabled = true;
    emit changed(Area::Curves);
    greyTransferAndDisplay();
}

void Bench::curveTransferAndDisplay()
{
    omrtool::curveTransfer(m_link, m_curves);
    omrtool::drawCurves(m_curveImage, m_curves);
    emit changed(Area::Curves);
}

void Bench::fullDiagnostic()
{
    // The tables are emptied first, so if the curve transfer fails, the drawing shows no values
    // from an earlier run.
    m_diag = omrtool::DiagTables{};
    if (omrtool::curveTransfer(m_link, m_curves))
        omrtool::diagTransfer(m_link, m_curves, m_diag);
    omrtool::drawDiagnostic(m_about, m_curves, m_diag);
    emit changed(Area::About);
}

void Bench::chooseFormatFile(const QString &path)
{
    // An empty path, or one that is not a file, leaves the current format file in place.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    m_formatFile = QFileInfo(path).absoluteFilePath();
    showFormatFile();
}

void Bench::appendResult(const QString &line)
{
    m_results << line;
    emit changed(Area::Results);
}

void Bench::pumpEvents()
{
    if (m_pump)
        m_pump();
}

void Bench::clearResults()
{
    m_results.clear();
    m_sheetCounter = 0;
    emit changed(Area::Results);
    emit changed(Area::Counter);
}

void Bench::readCards()
{
    // Events are processed during a run, so a second click could arrive here before the first call
    // has ended. m_ready turns it away, and each exit goes through stop, which sets it again.
    if (!m_ready)
        return;
    m_ready = false;
    emit changed(Area::ReadButton);
    auto stop = [this] {
        m_ready = true;
        emit changed(Area::ReadButton);
    };
    // The path goes to the link directly: a "/" inside it would end an "S" command line.
    if (m_link.loadFormatLibrary(resolve(m_formatFile)) == 1)
        m_messenger.message(QStringLiteral("格式库未正确传送！"));
    // Only the continuous branch comes back to the top; a single read returns at the end of the
    // first pass.
    for (;;) {
        m_link.sendCommandLine("/ ");
        const QByteArray status = m_link.getReply();
        // The window closed while the reader worked: the port is gone, so is the person.
        if (m_closed)
            return stop();
        if (status != "OK") {
            if (status == "08") {
                m_messenger.message(omrtool::StatusMessage(8));
            } else if (status == "16" && m_firstCard) {
                // Before the first card, 16 gets the plain message. After one has been read it
                // falls to the branch below, like other statuses, and ends the run through
                // replyMessage.
                m_messenger.message(omrtool::StatusMessage(16));
            } else {
                // With curve sampling on, the grey values and curves of the rejected card are
                // fetched before the message appears.
                if (curveSampling) {
                    m_firstCard = false;
                    greyTransferAndDisplay();
                    curveTransferAndDisplay();
                }
                m_messenger.message(omrtool::replyMessage(status));
            }
            return stop();
        }
        m_firstCard = false;
        m_link.sendCommandLine(kDataRequest);
        // A request that got no data leaves the last command as the start: the reply would be
        // a status query's, never card data. The card is not listed or counted.
        if (m_link.lastCommand() != "0") {
            m_messenger.message(omrtool::StatusMessage(8));
            return stop();
        }
        appendResult(textcodec::fromGbk(m_link.getReply()));
        if (continuous) {
            if (readBarcode) {
                const QByteArray result = m_link.decodeBarcode();
                if (result != "OK") {
                    appendResult(QString::fromLatin1(result));
                    // Both exits come before the counter, so a card that stops the run on its
                    // barcode is listed but not counted. If neither applies, the card is counted
                    // and the run goes on.
                    if (pauseOnBarcodeError)
                        return stop();
                    if (diagMarker()) {
                        fullDiagnostic();
                        return stop();
                    }
                } else {
                    appendResult(QString::fromLatin1(m_link.barcodeDigits()));
                }
            }
            omrtool::pause(kFormatPause);
            ++m_sheetCounter;
            emit changed(Area::Counter);
            // Clicks and repaints are handled here between cards. The continuous flag is tested
            // once per card, so if it is cleared now, the next card is still read and the run then
            // ends.
            pumpEvents();
            continue;
        }
        // Without curve sampling a single read ends here, with no barcode decoding and no change
        // to the counter.
        if (!curveSampling)
            return stop();
        greyTransferAndDisplay();
        curveTransferAndDisplay();
        if (readBarcode) {
            const QByteArray result = m_link.decodeBarcode();
            if (result != "OK") {
                appendResult(QString::fromLatin1(result));
                // Unlike in the continuous branch, the digits are listed after a failed decoding
                // too.
                appendResult(QString::fromLatin1(m_link.barcodeDigits()));
                return stop();
            }
            appendResult(QString::fromLatin1(m_link.barcodeDigits()));
        }
        omrtool::pause(kFormatPause);
        ++m_sheetCounter;
        emit changed(Area::Counter);
        pumpEvents();
        if (diagMarker())
            fullDiagnostic();
        return stop();
    }
}

} // namespace omr
