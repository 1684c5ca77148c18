// The main window: controls built here, every action handed to the Bench.
#include "tool/omr_window.h"

#include "ui/filedialogs.h"
#include "ui/qtprompter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace omr {

// Builds the six tab pages and keeps their controls in step with a Bench. A click or edit goes
// from the widget's signal to a Bench handler, and the outcome comes back through Bench::changed,
// which refresh turns into new contents for the controls of one area. The page builders must run
// before the first refresh, because they set the widget pointers it uses. m_updating is shared by
// refresh, pushFeed and the grey scroll bars and keeps values written by refresh from returning to
// the bench as user input.
void BoxMessenger::message(const QString &text)
{
    // A plain box with 确定, titled as the window.
    ui::makeMessageBox(text, ui::kPlain, QStringLiteral("标定测试程序"))->exec();
}

namespace {

// The label has no parent yet; the layout or scroll area it is put into takes ownership. Top-left
// alignment keeps the image's first pixel in the corner when the label is larger than the image.
QLabel *imageLabel(const QImage &image)
{
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The inner widget keeps its own size, so an image wider than the page scrolls instead of being
// squeezed. The area takes ownership of the widget.
QScrollArea *scrolling(QWidget *inner)
{
    auto *area = new QScrollArea;
    area->setWidget(inner);
    area->setWidgetResizable(false);
    return area;
}

// The range has to be set before the value: a new QSpinBox ends at 99, so a start value of 100
// would otherwise be cut to 99.
QSpinBox *spin(int low, int high, int value)
{
    auto *box = new QSpinBox;
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

// A page with a default button: Return or Enter that no control takes for itself presses it.
class DefaultButtonPage : public QWidget {
public:
    // Not owned here; the button is a child of the page. While it is null, Return passes through
    // to the base class.
    QPushButton *defaultButton = nullptr;

protected:
    // Qt handles default buttons only inside a QDialog, and this page is a plain widget in a tab,
    // so the key is caught here once the focused child has ignored it. Key_Enter is the one on the
    // number pad.
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && defaultButton &&
            defaultButton->isEnabled()) {
            // click() runs the connected handler before it returns. Returning without the base
            // call leaves the event accepted, so it does not travel on to the parent.
            defaultButton->click();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// A scroll area that does not resize its widget ignores a new pixmap's size, so the label is
// resized by hand and the scroll range follows. Labels with a fixed size keep that size.
void setImage(QLabel *label, const QImage &image)
{
    label->setPixmap(QPixmap::fromImage(image));
    label->resize(image.size());
}

} // namespace

BenchWindow::BenchWindow(Bench &bench, QWidget *parent) : QWidget(parent), m_bench(bench)
{
    setWindowTitle(QStringLiteral("标定测试程序"));
    m_tabs = new QTabWidget;
    m_tabs->addTab(calibrationPage(), QStringLiteral("标定"));
    m_tabs->addTab(samplingPage(), QStringLiteral("通道采样"));
    m_tabs->addTab(greyPage(), QStringLiteral("光标灰度"));
    m_tabs->addTab(curvePage(), QStringLiteral("曲线采样"));
    m_tabs->addTab(testPage(), QStringLiteral("综合测试"));
    m_tabs->addTab(aboutPage(), QStringLiteral("关于"));
    m_tabs->setCurrentIndex(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs);
    // Connected only after the tabs are added and the first is selected, since adding the first
    // tab already emits currentChanged and would call pageChanged during construction.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { m_bench.pageChanged(); });
    connect(&m_bench, &Bench::changed, this, &BenchWindow::refresh);
    // Fits a 1024 x 768 screen with its frame; the wide snapshot strip scrolls instead.
    resize(kWindowSize);
    // Without a primary screen the window keeps kWindowSize and the position the platform gives
    // it.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // The margin of 16 by 40 leaves room for the frame. With 1024 x 728 available the limit is
        // 1008 x 688 and 1000 x 640 stays; with 800 x 600 it becomes 784 x 560, unless the minimum
        // size hint is larger, which wins.
        resize(size().boundedTo(avail.size() - QSize(16, 40)).expandedTo(minimumSizeHint()));
        QPoint at = avail.center() - rect().center();
        // A window larger than the available area would get a position beyond the left or top
        // edge; the limit keeps its title bar reachable.
        move(std::max(at.x(), avail.left()), std::max(at.y(), avail.top()));
    }
    // First fill from the bench, which may have changed before the window was connected.
    // ReadButton is not in the list, so the check boxes start as testPage sets them.
    for (auto area :
         {Bench::Area::About, Bench::Area::Chart, Bench::Area::CalibrationButtons, Bench::Area::Feed,
          Bench::Area::Serial, Bench::Area::Snapshots, Bench::Area::Sampling, Bench::Area::Grey,
          Bench::Area::Curves, Bench::Area::FormatView, Bench::Area::Results, Bench::Area::Counter})
        refresh(area);
}

// Compares the whole caption, inner spaces included, and returns the first match. Some captions
// occur more than once, such as the read button on the grey, curve and test pages, so such a
// caption reaches only one of them.
QPushButton *BenchWindow::button(const QString &caption) const
{
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// The bench is closed before the event is accepted, and the close is never refused, not even while
// sampling runs.
void BenchWindow::closeEvent(QCloseEvent *event)
{
    m_bench.close();
    event->accept();
}

QWidget *BenchWindow::calibrationPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *sensors = new QGroupBox(QStringLiteral("光电转换标定"));
    auto *sl = new QGridLayout(sensors);
    m_chart = imageLabel(m_bench.chart());
    // The fixed size keeps the chart's place in the grid whatever image refresh sets later.
    m_chart->setFixedSize(omrtool::kChartSize);
    sl->addWidget(m_chart, 0, 0, 1, 5);
    auto *legend = new QLabel(
        QStringLiteral("标定值：（S:同步块；D:双张电路，上面单页，下面无纸； 1~38对应从下向上38路光电管）"));
    sl->addWidget(legend, 1, 0, 1, 5);
    auto *read = new QPushButton(QStringLiteral("读出原来标定值"));
    auto *calibrate = new QPushButton(QStringLiteral("标定所有光电管"));
    m_store = new QPushButton(QStringLiteral("保存所有光电管标定值"));
    auto *dbl = new QPushButton(QStringLiteral("标定双张电路"));
    m_doubleStore = new QPushButton(QStringLiteral("保存双张电路标定值"));
    // Only the two store buttons are members, because refresh enables and disables them; the
    // others need no later access.
    QPushButton *buttons[] = {read, calibrate, m_store, dbl, m_doubleStore};
    for (int k = 0; k < 5; ++k)
        sl->addWidget(buttons[k], 2, k);
    connect(read, &QPushButton::clicked, &m_bench, &Bench::readCalibration);
    connect(calibrate, &QPushButton::clicked, &m_bench, &Bench::calibrateAll);
    connect(m_store, &QPushButton::clicked, &m_bench, &Bench::storeAll);
    connect(dbl, &QPushButton::clicked, &m_bench, &Bench::calibrateDoubleSheet);
    connect(m_doubleStore, &QPushButton::clicked, &m_bench, &Bench::storeDoubleSheet);
    layout->addWidget(sensors);

    auto *lower = new QHBoxLayout;
    auto *feed = new QGroupBox(QStringLiteral("走纸标定"));
    auto *fl = new QGridLayout(feed);
    // The start values equal the defaults of FeedTimes, and they are set before the signals are
    // connected, so building the page pushes nothing to the bench.
    m_pick = spin(0, 250, 100);
    m_free = spin(0, 120, 0);
    m_reverse = spin(0, 120, 30);
    m_feed = spin(0, 1000, 10);
    const QString labels[] = {QStringLiteral("搓纸时间："), QStringLiteral("自由时间："),
                              QStringLiteral("反转时间："), QStringLiteral("送纸时间：")};
    QSpinBox *fields[] = {m_pick, m_free, m_reverse, m_feed};
    for (int k = 0; k < 4; ++k) {
        fl->addWidget(new QLabel(labels[k]), k, 0);
        fl->addWidget(fields[k], k, 1);
        fl->addWidget(new QLabel(QStringLiteral("ms")), k, 2);
        // A change in one field sends all four, because the bench takes the times as one set.
        connect(fields[k], &QSpinBox::valueChanged, this, &BenchWindow::pushFeed);
    }
    m_feedRead = new QPushButton(QStringLiteral("读出原来标定值"));
    auto *defaults = new QPushButton(QStringLiteral("缺省值"));
    auto *storeFeed = new QPushButton(QStringLiteral("保存标定值"));
    fl->addWidget(m_feedRead, 0, 3);
    fl->addWidget(defaults, 1, 3);
    fl->addWidget(storeFeed, 2, 3);
    connect(m_feedRead, &QPushButton::clicked, &m_bench, &Bench::readFeed);
    connect(defaults, &QPushButton::clicked, &m_bench, &Bench::defaultFeed);
    connect(storeFeed, &QPushButton::clicked, &m_bench, &Bench::storeFeed);
    lower->addWidget(feed);

    auto *serialBox = new QHBoxLayout;
    serialBox->addWidget(new QLabel(QStringLiteral("序列号：")));
    m_serial = new QLineEdit;
    m_serial->setObjectName(QStringLiteral("serial"));
    // Text that refresh sets beyond eight characters is cut by the line edit.
    m_serial->setMaxLength(8);
    m_serial->setFixedWidth(120);
    serialBox->addWidget(m_serial);
    serialBox->addStretch();
    lower->addLayout(serialBox);
    layout->addLayout(lower);
    layout->addStretch();
    return page;
}

QWidget *BenchWindow::samplingPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_snapshots = imageLabel(m_bench.snapshots());
    auto *area = scrolling(m_snapshots);
    layout->addWidget(area);
    // The caption comes from the bench and changes as sampling is switched, so the object name
    // below is the steady way to find this button.
    m_sample = new QPushButton(m_bench.samplingCaption());
    m_sample->setObjectName(QStringLiteral("sample"));
    connect(m_sample, &QPushButton::clicked, &m_bench, &Bench::toggleSampling);
    layout->addWidget(m_sample, 0, Qt::AlignLeft);
    return page;
}

QWidget *BenchWindow::greyPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    m_greyCols = imageLabel(m_bench.greyColumnHeader());
    m_greyRows = imageLabel(m_bench.greyRowHeader());
    m_greyGrid = imageLabel(m_bench.greyGrid());
    // Fixed sizes keep both headers aligned with the grid while the images are swapped during
    // scrolling.
    m_greyCols->setFixedSize(omrtool::kGreyColHeaderSize);
    m_greyRows->setFixedSize(omrtool::kGreyRowHeaderSize);
    m_greyGrid->setFixedSize(omrtool::kGreyGridSize);
    grid->addWidget(m_greyCols, 0, 1);
    grid->addWidget(m_greyRows, 1, 0, Qt::AlignTop);
    grid->addWidget(m_greyGrid, 1, 1);
    m_vBar = new QScrollBar(Qt::Vertical);
    m_hBar = new QScrollBar(Qt::Horizontal);
    grid->addWidget(m_vBar, 1, 2);
    grid->addWidget(m_hBar, 2, 1);
    // Either bar sends both positions. The guard matters because setRange and setValue in refresh
    // also emit valueChanged, at a moment when the other bar may still hold its old position.
    auto scrolled = [this] {
        if (!m_updating)
            m_bench.scrollGrey(m_hBar->value(), m_vBar->value());
    };
    connect(m_hBar, &QScrollBar::valueChanged, this, scrolled);
    connect(m_vBar, &QScrollBar::valueChanged, this, scrolled);

    auto *controls = new QVBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("通道数:")));
    // The upper limit matches the 38 values that greyTransfer stores for a row.
    m_channels = spin(1, 38, 23);
    connect(m_channels, &QSpinBox::valueChanged, &m_bench, &Bench::setGreyChannels);
    controls->addWidget(m_channels);
    m_values = new QRadioButton(QStringLiteral("显示数值"));
    m_image = new QRadioButton(QStringLiteral("显示图象"));
    m_image->setChecked(true);
    // One connection serves both radio buttons: they exclude each other, so choosing the image
    // unchecks this one and sends false.
    connect(m_values, &QRadioButton::toggled, &m_bench, &Bench::setGreyShowValues);
    controls->addWidget(m_values);
    controls->addWidget(m_image);
    auto *read = new QPushButton(QStringLiteral("读    卡"));
    connect(read, &QPushButton::clicked, &m_bench, &Bench::greyRead);
    controls->addWidget(read);
    controls->addStretch();
    grid->addLayout(controls, 0, 3, 3, 1);
    // The empty column and row take up the spare space, so the fixed-size images stay together at
    // the top left.
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *BenchWindow::curvePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_curves = imageLabel(m_bench.curveImage());
    layout->addWidget(scrolling(m_curves));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("通道（1~38）:")));
    // The range is the one Bench::setCurveChannel clamps to, and 1 is the bench's own start value,
    // so field and bench agree before the first edit.
    m_curveChannel = spin(1, 40, 1);
    connect(m_curveChannel, &QSpinBox::valueChanged, &m_bench, &Bench::setCurveChannel);
    row->addWidget(m_curveChannel);
    m_curveRead = new QPushButton(QStringLiteral("读    卡"));
    connect(m_curveRead, &QPushButton::clicked, &m_bench, &Bench::curveRead);
    row->addWidget(m_curveRead);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

QWidget *BenchWindow::testPage()
{
    auto *page = new DefaultButtonPage;
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("格式文件：")), 0, 0);
    m_formatFile = new QLineEdit(m_bench.formatFile());
    // textEdited fires for typing only, so the setText calls in this file do not send the name
    // back to the bench.
    connect(m_formatFile, &QLineEdit::textEdited, &m_bench, &Bench::setFormatFile);
    grid->addWidget(m_formatFile, 0, 1);
    auto *chooser = new QPushButton(QStringLiteral("..."));
    chooser->setFixedWidth(30);
    chooser->setAutoDefault(true); // a focused button takes Return itself
    connect(chooser, &QPushButton::clicked, this, [this] {
        const QString path = ui::openFileName(this, QString(), m_bench.chooserFolder(), QString());
        m_bench.chooseFormatFile(path);
        // The name is read back because the bench decides whether the pick replaces the old one.
        m_formatFile->setText(m_bench.formatFile());
    });
    grid->addWidget(chooser, 0, 2);
    m_formatView = new QPlainTextEdit;
    m_formatView->setReadOnly(true);
    m_formatView->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(m_formatView, 1, 0, 1, 3);
    m_results = new QPlainTextEdit;
    m_results->setReadOnly(true);
    m_results->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(m_results, 0, 3, 3, 1);

    auto *side = new QVBoxLayout;
    m_counter = new QLabel;
    side->addWidget(m_counter);
    auto *read = new QPushButton(QStringLiteral("读    卡"));
    read->setDefault(true);
    read->setAutoDefault(true);
    // The default flag set on the button has no effect on keys pressed elsewhere in a plain
    // widget; this pointer is what the page's key handler uses.
    page->defaultButton = read;
    connect(read, &QPushButton::clicked, &m_bench, &Bench::readCards);
    side->addWidget(read);
    auto *clear = new QPushButton(QStringLiteral("清    除"));
    clear->setAutoDefault(true);
    connect(clear, &QPushButton::clicked, &m_bench, &Bench::clearResults);
    side->addWidget(clear);
    m_continuous = new QCheckBox(QStringLiteral("连续读卡"));
    m_continuous->setChecked(m_bench.continuous);
    m_pause = new QCheckBox(QStringLiteral("条码错误暂停"));
    m_barcode = new QCheckBox(QStringLiteral("读条码"));
    m_curveBox = new QCheckBox(QStringLiteral("曲线采样"));
    // The four options are plain public fields of the bench, not slots, hence the lambdas.
    connect(m_continuous, &QCheckBox::toggled, this, [this](bool on) { m_bench.continuous = on; });
    connect(m_pause, &QCheckBox::toggled, this, [this](bool on) { m_bench.pauseOnBarcodeError = on; });
    connect(m_barcode, &QCheckBox::toggled, this, [this](bool on) { m_bench.readBarcode = on; });
    connect(m_curveBox, &QCheckBox::toggled, this, [this](bool on) { m_bench.curveSampling = on; });
    for (QCheckBox *box : {m_continuous, m_pause, m_barcode, m_curveBox})
        side->addWidget(box);
    side->addStretch();
    grid->addLayout(side, 0, 4, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    return page;
}

QWidget *BenchWindow::aboutPage()
{
    m_about = imageLabel(m_bench.aboutImage());
    return scrolling(m_about);
}

void BenchWindow::pushFeed()
{
    // While refresh writes the fields one by one, the first change would otherwise hand the bench
    // a mix. Going from 100, 0, 30, 10 to 120, 20, 30, 10 would push 120, 0, 30, 10.
    if (m_updating)
        return;
    m_bench.setFeed({m_pick->value(), m_free->value(), m_reverse->value(), m_feed->value()});
}

void BenchWindow::refresh(Bench::Area area)
{
    // A plain flag, not a counter: a refresh started from inside this switch would clear it early
    // and leave the rest of the outer one unguarded. Each case must also end in break, not return,
    // or the flag would stay set and user input would be ignored.
    m_updating = true;
    switch (area) {
    case Bench::Area::About:
        setImage(m_about, m_bench.aboutImage());
        break;
    case Bench::Area::Chart:
        setImage(m_chart, m_bench.chart());
        break;
    case Bench::Area::CalibrationButtons:
        m_store->setEnabled(m_bench.storeEnabled());
        m_doubleStore->setEnabled(m_bench.doubleStoreEnabled());
        break;
    case Bench::Area::Feed: {
        const FeedTimes t = m_bench.feed();
        m_pick->setValue(t.pick);
        m_free->setValue(t.free);
        m_reverse->setValue(t.reverse);
        m_feed->setValue(t.feed);
        m_feedRead->setEnabled(m_bench.feedReadEnabled());
        break;
    }
    case Bench::Area::Serial:
        m_serial->setText(m_bench.serialNumber());
        // Paints at once instead of waiting for the event loop, so the number shows even if the
        // caller keeps working.
        m_serial->repaint();
        break;
    case Bench::Area::Snapshots:
        setImage(m_snapshots, m_bench.snapshots());
        // setImage has just fitted the label to the image; this widens it to the scroll width and
        // keeps the image's height.
        m_snapshots->resize(omrtool::kSnapshotScrollWidth, m_snapshots->height());
        break;
    case Bench::Area::Sampling:
        m_sample->setText(m_bench.samplingCaption());
        break;
    case Bench::Area::Grey: {
        const omrtool::GreyView &v = m_bench.greyView();
        // The last position is range minus page plus one: a range of 37 with a page of 10 gives 0
        // to 28. When the page is larger, as with 5 and 10, the result of -4 becomes the lower
        // limit and the range is -4 to 0. It is set before the value, which the bar clamps to it.
        m_hBar->setRange(std::min(0, v.hRange - v.hPage + 1), std::max(0, v.hRange - v.hPage + 1));
        m_hBar->setPageStep(std::max(1, v.hPage));
        m_hBar->setValue(v.hPos);
        m_vBar->setRange(std::min(0, v.vRange - v.vPage + 1), std::max(0, v.vRange - v.vPage + 1));
        m_vBar->setPageStep(std::max(1, v.vPage));
        m_vBar->setValue(v.vPos);
        setImage(m_greyGrid, m_bench.greyGrid());
        setImage(m_greyCols, m_bench.greyColumnHeader());
        setImage(m_greyRows, m_bench.greyRowHeader());
        break;
    }
    case Bench::Area::Curves:
        setImage(m_curves, m_bench.curveImage());
        m_curveRead->setEnabled(m_bench.curveReadEnabled());
        break;
    case Bench::Area::FormatView:
        m_formatView->setPlainText(m_bench.formatView());
        m_formatFile->setText(m_bench.formatFile());
        break;
    case Bench::Area::Results: {
        // A long run appends line by line instead of setting the whole list again each time.
        const QStringList results = m_bench.results();
        // Exactly one line more than shown counts as an append, which relies on the earlier lines
        // being unchanged. With 3 shown and 4 in the list only the last is added; an emptied list
        // or a jump of several lines rewrites the text.
        if (results.size() == m_resultsShown + 1 && m_resultsShown > 0)
            m_results->appendPlainText(results.last());
        else
            m_results->setPlainText(results.join(QLatin1Char('\n')));
        m_resultsShown = int(results.size());
        // Keeps the newest line in view.
        m_results->moveCursor(QTextCursor::End);
        break;
    }
    case Bench::Area::Counter:
        m_counter->setText(QStringLiteral("第 %1 张").arg(m_bench.sheetCounter()));
        break;
    case Bench::Area::ReadButton:
        // A box that changes emits toggled, and its lambda writes back the same value just read.
        m_continuous->setChecked(m_bench.continuous);
        m_pause->setChecked(m_bench.pauseOnBarcodeError);
        m_barcode->setChecked(m_bench.readBarcode);
        m_curveBox->setChecked(m_bench.curveSampling);
        break;
    }
    m_updating = false;
}

} // namespace omr
