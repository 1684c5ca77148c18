#include "reader/scanreaderclient.h"

#include "ui/prompter.h"

#include <QPainter>

namespace reader {

namespace {

const QString kTitle = QStringLiteral("提示信息");

// Status texts the reading loop knows: a card was read, the hopper is empty, the person stopped.
const QByteArray kCardRead = "OK";
const QByteArray kNoPaper = "16";

} // namespace

QImage circledMark(const omrimage::PageReading &page, const omrimage::MarkReading &mark)
{
    QImage img = page.upright.convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 0, 0), std::max(2.0, mark.radius / 5)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark.centre, mark.radius * 1.4, mark.radius * 1.4);
    p.end();
    // The neighbourhood of the mark is what the person compares: its row and a few around it.
    const double mm = page.pixelsPerMm > 0 ? page.pixelsPerMm : img.width() / 210.0;
    const QRect around(int(mark.centre.x() - 50 * mm), int(mark.centre.y() - 30 * mm), int(100 * mm), int(60 * mm));
    return img.copy(around.intersected(img.rect()));
}

ScanReaderClient::ScanReaderClient(QString source, ui::Prompter &prompter)
    : m_source(std::move(source)), m_prompter(prompter)
{
}

bool ScanReaderClient::ready()
{
    if (m_pages)
        return true;
    auto pages = std::make_unique<omrimage::PageSource>();
    if (!pages->open(m_source, &m_error))
        return false;
    m_pages = std::move(pages);
    return true;
}

bool ScanReaderClient::send(const QByteArray &line)
{
    if (!ready())
        return false;
    m_last = line;
    const QByteArray t = line.trimmed();
    if (t.isEmpty())
        return true;
    const char c = t.at(0);
    if (c == '/' || c == '-' || (c >= '0' && c <= '9'))
        return true;
    // Format lines: "B" starts a new library, as on the reader. The pages go on where they
    // stopped, as the hopper does: the key cards and the answer cards may be one run.
    if (c == 'B') {
        m_formatLines.clear();
        m_stopped = false;
    }
    m_formatLines.append(line);
    m_compiled = false;
    return true;
}

QByteArray ScanReaderClient::nextCard()
{
    if (!m_compiled) {
        m_format = omrimage::compileFormat(m_formatLines);
        m_compiled = true;
    }
    if (m_stopped)
        return kNoPaper;
    omrimage::Page page;
    // A page whose question was cancelled comes again first.
    while (m_pending ? (page = *m_pending, m_pending.reset(), true) : m_pages->next(page)) {
        ++m_pagesRead;
        const QString where = QStringLiteral("文件“%1”第 %2 页").arg(page.file).arg(page.number);
        omrimage::PageReading r;
        if (page.image.isNull())
            r.error = page.error;
        else
            r = omrimage::readCard(m_format, page.image);
        if (!r.ok) {
            ++m_refused;
            m_prompter.message(
                QStringLiteral("%1不是本格式的答题卡：%2。这一页没有存入。").arg(where, r.error),
                ui::kExclamation, kTitle);
            continue;
        }
        std::vector<bool> answers;
        for (int i : r.doubtful()) {
            const omrimage::MarkReading &m = r.marks[size_t(i)];
            const QString mark = QStringLiteral("%1第 %2 行第 %3 列的涂点").arg(where).arg(m.row).arg(m.channel);
            ++m_asked;
            std::optional<bool> yes;
            if (m_asker) {
                yes = m_asker(circledMark(r, m), mark);
            } else {
                const ui::Answer a = m_prompter.message(
                    QStringLiteral("%1深浅难以判断，算作已涂吗？\n（是：已涂；否：未涂；取消：停止读卡）")
                        .arg(mark),
                    ui::kQuestionYesNoCancel, kTitle);
                if (a == ui::Answer::Yes)
                    yes = true;
                else if (a == ui::Answer::No)
                    yes = false;
            }
            if (!yes) {
                m_stopped = true;
                m_pending = page;
                return kNoPaper;
            }
            answers.push_back(*yes);
        }
        m_raw = r.raw(m_format, answers);
        return kCardRead;
    }
    return kNoPaper;
}

bool ScanReaderClient::get(QByteArray &buffer)
{
    if (!ready())
        return false;
    QByteArray reply = buffer;
    const QByteArray t = m_last.trimmed();
    if (t.startsWith('/')) {
        m_raw.clear();
        reply = nextCard();
    } else if (!t.isEmpty() && t.at(0) >= '0' && t.at(0) <= '9') {
        const int f = m_raw.isEmpty() ? -1 : m_raw.at(0) - 'A';
        reply = m_format.isDefined(f) ? omrimage::cardDataOf(m_format, f, m_raw, m_last) : QByteArray();
    }
    // As the library: never more than the buffer's length.
    reply.truncate(buffer.size());
    buffer = reply;
    return true;
}

} // namespace reader
