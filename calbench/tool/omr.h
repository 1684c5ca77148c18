// The calibration bench: start-up, the handlers of every page and the state they share. The
// window binds its controls to this object and shows its images; it holds no rule of its own.
#pragma once

#include "tool/omrtool.h"
#include "tool/support.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace omr {

// How the bench reaches the person: modal message boxes (OK button).
class Messenger {
public:
    virtual ~Messenger() = default;
    virtual void message(const QString &text) = 0;
};

// The four paper-feed times in milliseconds, in the order pick, free, reverse, feed.
struct FeedTimes {
    int pick = 100, free = 0, reverse = 30, feed = 10;
    bool operator==(const FeedTimes &) const = default;
};
// Values outside a field's range are shown at the nearest limit.
FeedTimes clampedFeed(FeedTimes times);

class Bench : public QObject {
    Q_OBJECT
public:
    enum class Area {
        About,
        Chart,
        CalibrationButtons,
        Feed,
        Serial,
        Snapshots,
        Sampling,
        Grey,
        Curves,
        FormatView,
        Results,
        Counter,
        ReadButton
    };
    Q_ENUM(Area)

    // folder is the process's current directory as the tool sees it (diag.tst, def.fom).
    Bench(omrtool::ReaderLink &link, Messenger &messenger, QDir folder, QObject *parent = nullptr);

    // Version text and the three contact lines of each of the two sets on the About page.
    void setAboutTexts(const QString &version, const QStringList &contactLines);
    // Start-up sequence, when the main window is created.
    void start();
    // Window closed: puts the port back.
    void close();
    // Lets the window process pending events while the reader works.
    void setEventPump(std::function<void()> pump) { m_pump = std::move(pump); }

    bool diagMarker() const;
    int portNumber() const { return m_portNumber; }
    QString serialNumber() const { return m_serial; }

    // Calibration page.
    void readCalibration();
    void calibrateAll();
    void storeAll();
    void calibrateDoubleSheet();
    void storeDoubleSheet();
    bool storeEnabled() const { return m_storeEnabled; }
    bool doubleStoreEnabled() const { return m_doubleStoreEnabled; }
    const omrtool::CalibrationLevels &levels() const { return m_levels; }
    const QImage &chart() const { return m_chart; }

    void readFeed();
    void defaultFeed();
    void storeFeed();
    void setFeed(const FeedTimes &times);
    FeedTimes feed() const { return m_feed; }
    bool feedReadEnabled() const { return m_feedReadEnabled; }

    // Channel Sampling page.
    void toggleSampling();
    void sampleTick();
    void pageChanged();
    bool sampling() const { return m_timer.isActive(); }
    QString samplingCaption() const;
    const std::deque<omrtool::Snapshot> &history() const { return m_history; }
    const QImage &snapshots() const { return m_snapshots; }

    // Grey Level page.
    void greyRead();
    void greyTransferAndDisplay();
    void setGreyChannels(int channels);
    void setGreyShowValues(bool values);
    void scrollGrey(int hPos, int vPos);
    const omrtool::GreyView &greyView() const { return m_greyView; }
    const omrtool::GreyTable &greyTable() const { return m_grey; }
    const QImage &greyGrid() const { return m_greyGrid; }
    const QImage &greyColumnHeader() const { return m_greyCols; }
    const QImage &greyRowHeader() const { return m_greyRows; }

    // Curve Sampling page.
    void curveRead();
    void curveTransferAndDisplay();
    void setCurveChannel(int channel) { m_curveChannel = std::clamp(channel, 1, 40); }
    int curveChannel() const { return m_curveChannel; }
    bool curveReadEnabled() const { return m_curveReadEnabled; }
    const omrtool::Curves &curves() const { return m_curves; }
    const QImage &curveImage() const { return m_curveImage; }

    // The engineering display, drawn on the About page's area.
    void fullDiagnostic();
    const QImage &aboutImage() const { return m_about; }

    // Integrated Test page.
    QString formatFile() const { return m_formatFile; }
    void setFormatFile(const QString &name) { m_formatFile = name; }
    // The chooser's pick: an existing file becomes the field and is shown in the view.
    void chooseFormatFile(const QString &path);
    QString chooserFolder() const { return m_chooserFolder; }
    QString formatView() const { return m_formatView; }
    void readCards();
    void clearResults();
    QStringList results() const { return m_results; }
    int sheetCounter() const { return m_sheetCounter; }
    bool ready() const { return m_ready; }
    bool continuous = true, pauseOnBarcodeError = false, readBarcode = false, curveSampling = false;

signals:
    void changed(omr::Bench::Area area);

private:
    bool startCalibration(int command);
    bool storeCalibration(int command);
    bool showFormatFile();
    void readSerialNumber();
    void drawChart();
    void appendResult(const QString &line);
    void pumpEvents();
    QString resolve(const QString &name) const;

    omrtool::ReaderLink &m_link;
    Messenger &m_messenger;
    QDir m_folder;
    std::function<void()> m_pump;
    QString m_version;
    QStringList m_contacts;

    int m_portNumber = 0;
    QString m_serial;
    QImage m_about;

    omrtool::CalibrationLevels m_levels;
    QImage m_chart;
    bool m_storeEnabled = false, m_doubleStoreEnabled = false;
    FeedTimes m_feed;
    bool m_feedReadEnabled = true;

    QTimer m_timer;
    std::deque<omrtool::Snapshot> m_history;
    QImage m_snapshots;

    omrtool::GreyTable m_grey;
    omrtool::GreyView m_greyView;
    QImage m_greyGrid, m_greyCols, m_greyRows;

    int m_curveChannel = 1;
    bool m_curveReadEnabled = true;
    omrtool::Curves m_curves;
    omrtool::DiagTables m_diag;
    QImage m_curveImage;

    QString m_formatFile = QStringLiteral("def.fom");
    QString m_chooserFolder;
    QString m_formatView;
    QStringList m_results;
    int m_sheetCounter = 0;
    bool m_ready = true;
    bool m_firstCard = true;
    bool m_closed = false;
    QString m_samplingCaption;
};

} // namespace omr
