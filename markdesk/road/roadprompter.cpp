// How the road's operator answers.
#include "road/roadprompter.h"

#include "ui/englishwords.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace road {

RoadPrompter::RoadPrompter(const DemoExam &exam, QString outDir, Log log)
    : m_exam(exam), m_out(std::move(outDir)), m_log(std::move(log))
{
}

// Adds an entry only when englishWords finds something. Entries are kept in the order shown, and a
// text shown twice is listed twice.
void RoadPrompter::check(const QString &text)
{
    const QStringList words = ui::englishWords(text);
    if (!words.isEmpty())
        m_english << words.join(QLatin1Char(' ')) + QStringLiteral(": ") + text;
}

ui::Answer RoadPrompter::message(const QString &text, int style, const QString &title)
{
    ++m_messages;
    check(text);
    check(title);
    const ui::MessageStyle decoded = ui::decodeStyle(style);
    const bool question = decoded.buttons.contains(ui::Answer::Yes);
    // The first button is the answer to a plain box, or Ok when the style yields no buttons. A box
    // with a Yes button is decided by its text below.
    ui::Answer answer = decoded.buttons.value(0, ui::Answer::Ok);
    if (question) {
        // With no callback set the number is empty. The first matching phrase decides, and a
        // question that matches none gets Yes. Overwriting is accepted only for a number that was
        // fed again and is not a wrong one.
        const QByteArray current = m_current ? m_current() : QByteArray();
        if (text.contains(QStringLiteral("是否继续读卡")))
            answer = ui::Answer::No; // the hopper is empty: every card went through
        else if (text.contains(QStringLiteral("是否覆盖")))
            answer = m_exam.isRefed(current) && !m_exam.isWrongNumber(current) ? ui::Answer::Yes : ui::Answer::No;
        else if (text.contains(QStringLiteral("前面错卡")))
            answer = ui::Answer::No;
        else
            answer = ui::Answer::Yes; // "是否手工修改…", "确认…", "你确定…"
    }
    // The stop icon or the title alone marks a complaint; the answer returned stays the same.
    const bool trouble = decoded.icon == ui::Icon::Stop || title.contains(QStringLiteral("错误"));
    if (trouble)
        m_complaints << title + QStringLiteral(": ") + text;
    if (m_log)
        m_log(QStringLiteral("  [%1] %2%3")
                  .arg(title, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                       question ? (answer == ui::Answer::Yes ? QStringLiteral(" -> 是") : QStringLiteral(" -> 否"))
                                : QString()));
    return answer;
}

QString RoadPrompter::openFile(const QString &caption, const QString &filter)
{
    check(caption);
    check(filter);
    // Each dialog uses up one queued path. An empty queue gives an empty path, meaning no file was
    // chosen.
    const QString path = m_open.isEmpty() ? QString() : m_open.takeFirst();
    if (m_log)
        m_log(QStringLiteral("  [%1] %2").arg(caption, path));
    return path;
}

QString RoadPrompter::saveFile(const QString &caption, const QString &defaultName, const QString &extension)
{
    check(caption);
    check(defaultName);
    QString base = defaultName.trimmed();
    // Spaces and characters that Windows forbids in file names become underscores, so "a/b c"
    // turns into "a_b_c". Trimming first keeps outer blanks from becoming underscores.
    base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>| ]")), QStringLiteral("_"));
    if (base.isEmpty())
        base = caption;
    const QString ext = extension.toLower();
    QString path = QDir(m_out).filePath(base + QLatin1Char('.') + ext);
    // A name is taken if it exists on disk or was handed out before, since the caller may not have
    // written it yet. "x.xls" is followed by "x-2.xls", then "x-3.xls".
    for (int n = 2; QFileInfo::exists(path) || m_written.contains(path); ++n)
        path = QDir(m_out).filePath(QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(ext));
    m_written << path;
    return path;
}

QString RoadPrompter::enterExamNumber(const QString &start)
{
    const QByteArray typed = m_exam.correctionFor(start.trimmed().toLatin1());
    if (m_log)
        m_log(QStringLiteral("  [录入考号] %1 -> %2").arg(start, QString::fromLatin1(typed)));
    return QString::fromLatin1(typed);
}

std::unique_ptr<ui::Work> RoadPrompter::beginWork(const QString &what)
{
    check(what);
    m_works << what;
    if (m_log)
        m_log(QStringLiteral("  [%1]").arg(what));
    return ui::Prompter::beginWork(what);
}

} // namespace road
