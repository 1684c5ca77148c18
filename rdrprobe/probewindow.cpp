// Widgets of the library test; the loop is in probe.cpp.
#include "rdrprobe/probewindow.h"

#include "ui/qtprompter.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace rdrprobe {

ProbeWindow::ProbeWindow(ReaderLibrary &library, QWidget *parent) : QWidget(parent), m_probe(library)
{
    setWindowTitle(QStringLiteral("test DLL"));
    m_label = new QLabel(QStringLiteral("格式库：def.fom"));
    m_results = new QPlainTextEdit;
    m_results->setObjectName(QStringLiteral("memo_results"));
    m_results->setReadOnly(true);
    m_results->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_clear = new QPushButton(QStringLiteral("clear"));
    m_clear->setObjectName(QStringLiteral("button_clear"));
    m_test = new QPushButton(QStringLiteral("test"));
    m_test->setObjectName(QStringLiteral("button_test"));
    m_version = new QLineEdit;
    m_version->setObjectName(QStringLiteral("edit_version"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_label, 0, 0, 1, 3);
    layout->addWidget(m_results, 1, 0, 1, 3);
    layout->addWidget(m_clear, 2, 0);
    layout->addWidget(m_test, 2, 1);
    layout->addWidget(m_version, 2, 2);
    resize(520, 360);

    showMessage = [this](const QString &text) {
        ui::makeMessageBox(text, ui::kInformation, QStringLiteral("提示信息"), this)->exec();
    };
    connect(m_clear, &QPushButton::clicked, m_results, &QPlainTextEdit::clear);
    connect(m_test, &QPushButton::clicked, this, &ProbeWindow::test);

    QString version;
    if (m_probe.readVersion(&version))
        m_version->setText(version);
}

void ProbeWindow::test()
{
    // The loop blocks in the library; lines are painted as they come, and a second press cannot
    // start a run inside the first.
    m_test->setEnabled(false);
    Probe::Output out;
    out.appendLine = [this](const QString &line) {
        m_results->appendPlainText(line);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    out.message = [this](const QString &text) {
        if (showMessage)
            showMessage(text);
    };
    m_probe.runTest(out);
    m_test->setEnabled(true);
}

} // namespace rdrprobe
