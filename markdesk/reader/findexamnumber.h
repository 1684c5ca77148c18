// The Find Exam Number dialog ("考号查找") without its widgets: a stack of cards goes through the
// reader, and the cards of up to five exam numbers are announced so they can be taken out.
// Nothing is stored.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace ui {
class Prompter;
}

namespace reader {

class ReaderClient;

class FindExamNumber {
public:
    // formatFile is the Card Reading screen's gswj, kws the exam-number width read when the
    // dialog opens.
    FindExamNumber(QString programDir, QByteArray formatFile, int kws, ui::Prompter &prompter,
                   ReaderClient &reader);

    // "查找" with the five fields as typed.
    void find(const QStringList &fields);

    // Called after each card, so that a window can handle its events while the search runs.
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }

    // The line that programs the reader for a format library (a name not ending in "DBF").
    static QByteArray libraryLine(const QByteArray &formatFile);

private:
    bool programReader();
    void handleCard(const QByteArray &data, const QList<QByteArray> &wanted);

    QString m_dir;
    QByteArray m_format;
    int m_kws;
    ui::Prompter &m_prompter;
    ReaderClient &m_reader;
    std::function<void()> m_tick;
};

} // namespace reader
