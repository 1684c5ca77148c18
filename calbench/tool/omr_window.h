// The main window "标定测试程序": six tab pages bound to a Bench.
#pragma once

#include "tool/omr.h"

#include <QWidget>

// Shows a Bench in a window of six tab pages and its messages in modal boxes. The window keeps
// only a reference, so the Bench must outlive it. The constructor calls the page builders, which
// fill the control pointers; Qt's parent chain owns those controls, so nothing here deletes them.
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QSpinBox;
class QTabWidget;

namespace omr {

// Modal message boxes with an OK button.
class BoxMessenger : public Messenger {
public:
    void message(const QString &text) override;
};

class BenchWindow : public QWidget {
    Q_OBJECT
public:
    // The size wished for; the constructor reduces it on a small screen.
    static constexpr QSize kWindowSize{1000, 640};

    explicit BenchWindow(Bench &bench, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // The page widgets by their captions, for tests and screenshots.
    QPushButton *button(const QString &caption) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *calibrationPage();
    QWidget *samplingPage();
    QWidget *greyPage();
    QWidget *curvePage();
    QWidget *testPage();
    QWidget *aboutPage();
    // Runs for each Bench::changed and rewrites only the controls of the given area.
    void refresh(Bench::Area area);
    void pushFeed();

    Bench &m_bench;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_chart = nullptr;
    QPushButton *m_store = nullptr, *m_doubleStore = nullptr, *m_feedRead = nullptr;
    QSpinBox *m_pick = nullptr, *m_free = nullptr, *m_reverse = nullptr, *m_feed = nullptr;
    QLineEdit *m_serial = nullptr;
    QLabel *m_snapshots = nullptr;
    QPushButton *m_sample = nullptr;
    QLabel *m_greyGrid = nullptr, *m_greyCols = nullptr, *m_greyRows = nullptr;
    QScrollBar *m_hBar = nullptr, *m_vBar = nullptr;
    QSpinBox *m_channels = nullptr;
    QRadioButton *m_values = nullptr, *m_image = nullptr;
    QLabel *m_curves = nullptr;
    QSpinBox *m_curveChannel = nullptr;
    QPushButton *m_curveRead = nullptr;
    QLineEdit *m_formatFile = nullptr;
    QPlainTextEdit *m_formatView = nullptr, *m_results = nullptr;
    QLabel *m_counter = nullptr;
    QCheckBox *m_continuous = nullptr, *m_pause = nullptr, *m_barcode = nullptr, *m_curveBox = nullptr;
    QLabel *m_about = nullptr;
    // Lines of the result list already in the text field; refresh compares it with the new length
    // to choose between appending and rewriting.
    int m_resultsShown = 0;
    // True while refresh writes to controls.
    bool m_updating = false;
};

} // namespace omr
