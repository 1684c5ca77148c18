// A Prompter for tests: it expects given prompts in order, answers them, records everything and
// fails the running test (GoogleTest) on a prompt it did not expect or one that never came.
#pragma once

#include "ui/englishwords.h"
#include "ui/prompter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ui {

class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, OpenFile, SaveFile, ExamNumber };

    struct Prompt {
        Kind kind = Kind::Message;
        QString text;  // message text, dialog caption, or the exam number's starting value
        int style = 0; // message style
        QString title; // message title, or the save dialog's default name
        QString extra; // open filter or save extension
    };

    ScriptedPrompter() = default;
    ScriptedPrompter(const ScriptedPrompter &) = delete;
    ScriptedPrompter &operator=(const ScriptedPrompter &) = delete;
    // Fails the test for every expected prompt that never came.
    ~ScriptedPrompter() override;

    ScriptedPrompter &expectMessage(const QString &text, int style, const QString &title,
                                    Answer answer = Answer::Ok);
    // The caption is not checked when empty.
    ScriptedPrompter &expectOpenFile(const QString &result, const QString &caption = {});
    ScriptedPrompter &expectSaveFile(const QString &caption, const QString &defaultName,
                                     const QString &extension, const QString &result);
    ScriptedPrompter &expectExamNumber(const QString &start, const QString &result);

    Answer message(const QString &text, int style, const QString &title) override;
    QString openFile(const QString &caption, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &defaultName, const QString &extension) override;
    QString enterExamNumber(const QString &start) override;
    // Records the job; its step answers "stop" once stopAfter steps have run (never when -1).
    std::unique_ptr<Work> beginWork(const QString &what) override;
    void setStopWorkAfter(int steps) { m_stopAfter = steps; }
    // The jobs begun, in order.
    const QStringList &works() const { return m_works; }

    // Every prompt asked, expected or not, in order.
    const QList<Prompt> &prompts() const { return m_asked; }
    // The texts of the message prompts asked.
    QStringList messages() const;
    bool done() const { return m_next == m_expected.size(); }
    // Forget what remains expected (for a test that ends a script early on purpose).
    void clearExpectations();

private:
    struct Expected {
        Prompt prompt;
        Answer answer = Answer::Ok;
        QString result;
        bool checkCaption = true;
    };
    const Expected *take(const Prompt &asked);

    QList<Expected> m_expected;
    qsizetype m_next = 0;
    QList<Prompt> m_asked;
    QStringList m_works;
    int m_stopAfter = -1;
};

} // namespace ui
