/*
 * Plays the user for a test from a queue of expected prompts. The expect calls append to
 * m_expected and can be chained; each question from the program goes through take(), which logs
 * it, compares it with the entry at m_next and moves on only when they match. Mismatches,
 * leftovers and English words are reported as non-fatal GoogleTest failures, so the program still
 * gets an answer and runs on. Jobs stand outside the queue: beginWork() records them without
 * expecting them.
 */
#include "ui/scriptedprompter.h"

#include <gtest/gtest.h>

namespace ui {

namespace {

const char *kindName(ScriptedPrompter::Kind k)
{
    switch (k) {
    case ScriptedPrompter::Kind::Message:
        return "message";
    case ScriptedPrompter::Kind::OpenFile:
        return "open-file dialog";
    case ScriptedPrompter::Kind::SaveFile:
        return "save-file dialog";
    case ScriptedPrompter::Kind::ExamNumber:
        return "exam number dialog";
    }
    return "?";
}

// One format serves all the kinds, so a save dialog prints its default name as the title and its
// extension in the brackets.
std::string describe(const ScriptedPrompter::Prompt &p)
{
    return QStringLiteral("%1 \"%2\" style %3 title \"%4\" (%5)")
        .arg(QLatin1String(kindName(p.kind)), p.text)
        .arg(p.style)
        .arg(p.title, p.extra)
        .toStdString();
}

} // namespace

ScriptedPrompter::~ScriptedPrompter()
{
    // Entries before m_next were matched. The prompter has to be destroyed while its test still
    // runs, or the failures are not counted against that test.
    for (qsizetype i = m_next; i < m_expected.size(); ++i)
        ADD_FAILURE() << "expected prompt never came: " << describe(m_expected[i].prompt);
}

ScriptedPrompter &ScriptedPrompter::expectMessage(const QString &text, int style, const QString &title,
                                                  Answer answer)
{
    Expected e;
    e.prompt = {Kind::Message, text, style, title, {}};
    e.answer = answer;
    m_expected.append(e);
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectOpenFile(const QString &result, const QString &caption)
{
    Expected e;
    e.prompt = {Kind::OpenFile, caption, 0, {}, {}};
    e.result = result;
    // Without a caption the flag is false and take() accepts an open-file prompt with any caption.
    e.checkCaption = !caption.isEmpty();
    m_expected.append(e);
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectSaveFile(const QString &caption, const QString &defaultName,
                                                   const QString &extension, const QString &result)
{
    Expected e;
    // The default name sits in title and the extension in extra, the same places saveFile() uses,
    // so take() compares like with like.
    e.prompt = {Kind::SaveFile, caption, 0, defaultName, extension};
    e.result = result;
    m_expected.append(e);
    return *this;
}

ScriptedPrompter &ScriptedPrompter::expectExamNumber(const QString &start, const QString &result)
{
    Expected e;
    e.prompt = {Kind::ExamNumber, start, 0, {}, {}};
    e.result = result;
    m_expected.append(e);
    return *this;
}

// Returns the matching entry, or null after reporting a failure. A mismatch leaves m_next where it
// is: with A and B expected and X, A, B asked, only X fails, but if A never comes, B fails too
// because it is still compared with A. The pointer leads into m_expected, so use it before
// anything is added or cleared.
const ScriptedPrompter::Expected *ScriptedPrompter::take(const Prompt &asked)
{
    m_asked.append(asked);
    if (m_next >= m_expected.size()) {
        ADD_FAILURE() << "unexpected prompt: " << describe(asked);
        return nullptr;
    }
    const Expected &e = m_expected[m_next];
    bool same = e.prompt.kind == asked.kind;
    if (same) {
        switch (asked.kind) {
        case Kind::Message:
            same =
                e.prompt.text == asked.text && e.prompt.style == asked.style && e.prompt.title == asked.title;
            break;
        // The filter is recorded in extra but not compared; a test that cares about it can read
        // prompts().
        case Kind::OpenFile:
            same = !e.checkCaption || e.prompt.text == asked.text;
            break;
        case Kind::SaveFile:
            same =
                e.prompt.text == asked.text && e.prompt.title == asked.title && e.prompt.extra == asked.extra;
            break;
        case Kind::ExamNumber:
            same = e.prompt.text == asked.text;
            break;
        }
    }
    if (!same) {
        ADD_FAILURE() << "unexpected prompt: " << describe(asked) << "\n  expected: " << describe(e.prompt);
        return nullptr;
    }
    ++m_next;
    return &e;
}

Answer ScriptedPrompter::message(const QString &text, int style, const QString &title)
{
    // The space keeps the last word of the text and the first of the title from running together.
    const QStringList english = englishWords(text + QLatin1Char(' ') + title);
    if (!english.isEmpty())
        ADD_FAILURE() << "English in a message: " << english.join(QLatin1Char(' ')).toStdString() << "\n  in \""
                      << text.toStdString() << "\"";
    const Expected *e = take({Kind::Message, text, style, title, {}});
    // An unexpected question gets the answer that refuses (Cancel or No).
    return e ? e->answer : escapeAnswer(decodeStyle(style));
}

QString ScriptedPrompter::openFile(const QString &caption, const QString &filter)
{
    const Expected *e = take({Kind::OpenFile, caption, 0, {}, filter});
    return e ? e->result : QString();
}

QString ScriptedPrompter::saveFile(const QString &caption, const QString &defaultName,
                                   const QString &extension)
{
    const Expected *e = take({Kind::SaveFile, caption, 0, defaultName, extension});
    // Completes the scripted name the way QtPrompter does, so a test can script it without an
    // extension.
    return e ? withDefaultExtension(e->result, extension) : QString();
}

QString ScriptedPrompter::enterExamNumber(const QString &start)
{
    const Expected *e = take({Kind::ExamNumber, start, 0, {}, {}});
    return e ? e->result.trimmed() : QString();
}

namespace {

class CountedWork : public Work {
public:
    explicit CountedWork(int stopAfter) : m_left(stopAfter) {}
    // A negative count never stops and is never decremented. With 2, the first two steps return
    // true and the third returns false.
    bool step(int, int) override { return m_left < 0 || m_left-- > 0; }

private:
    int m_left;
};

} // namespace

std::unique_ptr<Work> ScriptedPrompter::beginWork(const QString &what)
{
    const QStringList english = englishWords(what);
    if (!english.isEmpty())
        ADD_FAILURE() << "English in a job's text: " << what.toStdString();
    m_works.append(what);
    // The limit is copied into the job here, so setStopWorkAfter() affects only jobs begun after
    // it.
    return std::make_unique<CountedWork>(m_stopAfter);
}

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
    for (const Prompt &p : m_asked) {
        if (p.kind == Kind::Message)
            out.append(p.text);
    }
    return out;
}

void ScriptedPrompter::clearExpectations()
{
    // Only the unanswered tail goes: with 5 expected and 2 answered, entries 2 to 4 are removed.
    // The size then equals m_next, so done() is true and the destructor has nothing to report.
    m_expected.remove(m_next, m_expected.size() - m_next);
}

} // namespace ui
