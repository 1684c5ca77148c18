// The Card Counting screen ("分卡") without its widgets: the reader counts off a number of cards
// with a chosen format whose "T A" line is changed for the run. Nothing is stored.
#pragma once

#include "reader/formats.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ui {
class Prompter;
}

namespace reader {

class ReaderClient;

class CardCounting {
public:
    CardCounting(QString programDir, ui::Prompter &prompter, ReaderClient &reader);

    // The drop-down "格式文件": the gsmc values of gsk/gsk.dbf in record order.
    QStringList formatDescriptions() const { return reader::formatDescriptions(m_formats); }

    int needed = 30;                          // "所需张数"
    int current() const { return m_current; } // "当前张数"

    // "分   卡" with the position chosen in the drop-down (-1: none). False when the screen is to
    // close (the reader is switched off).
    bool count(int formatIndex);

    // Called after each card, so that a window can show the count while the run goes on.
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }

private:
    bool programReader(const QString &path);

    QString m_dir;
    ui::Prompter &m_prompter;
    ReaderClient &m_reader;
    QList<FormatEntry> m_formats;
    int m_current = 0;
    std::function<void()> m_tick;
};

// The "T A" line a counting run sends: "T A " + B + " 05/", B the characters 3 to 5 of the
// first "M" line (blanks without one).
QByteArray countingTimingLine(const QList<QByteArray> &lines);

// The copy of a format file kept while its "T A" line is changed for a counting run.
QString countingBackupPath(const QString &formatPath);

// Puts back every format file of programDir/gsk that a counting run left changed (the program
// was killed between the change and its restoration). The names restored; failures in *error.
QStringList restoreCountingFormats(const QString &programDir, QString *error = nullptr);

} // namespace reader
