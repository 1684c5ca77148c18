// The window "test DLL": version field, results list, clear and test buttons.
#pragma once

#include "rdrprobe/probe.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace rdrprobe {

class ProbeWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the library's version at once; the library must outlive the window.
    explicit ProbeWindow(ReaderLibrary &library, QWidget *parent = nullptr);

    // Shows a message to the person; replaced by tests.
    std::function<void(const QString &)> showMessage;

    QPlainTextEdit *results() const { return m_results; }
    QLineEdit *version() const { return m_version; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *clearButton() const { return m_clear; }

public slots:
    void test();

private:
    Probe m_probe;
    QLabel *m_label;
    QPlainTextEdit *m_results;
    QPushButton *m_clear, *m_test;
    QLineEdit *m_version;
};

} // namespace rdrprobe
