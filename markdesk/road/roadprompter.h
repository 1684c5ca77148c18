// The operator of the headless road: answers every box as a careful person who knows the demo
// examination would, writes every spreadsheet into the output folder, and tells what was asked.
// Every text it is shown (boxes, dialog captions, default names, jobs) is checked for English.
#pragma once

#include "road/demoexam.h"
#include "ui/prompter.h"

#include <QStringList>
#include <functional>

namespace road {

class RoadPrompter : public ui::Prompter {
public:
    using Log = std::function<void(const QString &)>;
    RoadPrompter(const DemoExam &exam, QString outDir, Log log = {});

    ui::Answer message(const QString &text, int style, const QString &title) override;
    QString openFile(const QString &caption, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &defaultName, const QString &extension) override;
    QString enterExamNumber(const QString &start) override;
    std::unique_ptr<ui::Work> beginWork(const QString &what) override;

    // The files the next open-file dialogs choose, in order.
    void queueOpenFile(const QString &path) { m_open.append(path); }
    // The exam number the Card Reading screen shows ("录入考号："), for the repeat question.
    void setCurrentExamNumber(std::function<QByteArray()> current) { m_current = std::move(current); }

    const QStringList &written() const { return m_written; }
    // Boxes that are not part of a clean road (errors, refusals), for a test to show.
    const QStringList &complaints() const { return m_complaints; }
    int messages() const { return m_messages; }
    // The texts shown that carry English words ("words: text"), for a test or the road to show.
    const QStringList &english() const { return m_english; }
    // The jobs begun, in order.
    const QStringList &works() const { return m_works; }

private:
    void check(const QString &text);

    const DemoExam &m_exam;
    QString m_out;
    Log m_log;
    QStringList m_open;
    QStringList m_written;
    QStringList m_complaints;
    QStringList m_english;
    QStringList m_works;
    std::function<QByteArray()> m_current;
    int m_messages = 0;
};

} // namespace road
