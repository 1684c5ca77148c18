/*
 * Runs a search through a stack of cards: the wanted numbers are trimmed, the reader is programmed
 * with the format, then cards are fed until the feeder is empty or the reader ends the loop. Each
 * card's exam number is cut out of its data string and compared with the wanted ones, and what is
 * found goes to the prompter as a message. No card is fed unless the programming succeeded.
 */
#include "reader/findexamnumber.h"

#include "data/tables.h"
#include "reader/formats.h"
#include "reader/readerclient.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <algorithm>

namespace reader {

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");

} // namespace

FindExamNumber::FindExamNumber(QString programDir, QByteArray formatFile, int kws, ui::Prompter &prompter,
                               ReaderClient &reader)
    : m_dir(std::move(programDir)), m_format(textcodec::trimmed(formatFile)), m_kws(kws),
      m_prompter(prompter), m_reader(reader)
{
}

QByteArray FindExamNumber::libraryLine(const QByteArray &formatFile)
{
    return "S gsk/" + textcodec::trimmed(formatFile);
}

bool FindExamNumber::programReader()
{
    QString err;
    // toUpper() makes the test blind to case. sendFormat checks for a plain name itself; the other
    // way has to check before the name is put into a command line.
    if (m_format.toUpper().endsWith("DBF")) {
        if (sendFormat(m_reader, m_format, &err, m_dir))
            return true;
    } else if (!examdata::isPlainFormatName(textcodec::fromGbk(m_format))) {
        err = examdata::notAFormatNameMessage(textcodec::fromGbk(m_format));
    } else {
        bool ok = false;
        exchange(m_reader, libraryLine(m_format), &ok);
        if (ok)
            return true;
        err = m_reader.errorString();
    }
    m_prompter.message(QStringLiteral("格式文件无法发送到阅读机：%1").arg(err), ui::kStop,
                       QStringLiteral("错误"));
    return false;
}

void FindExamNumber::find(const QStringList &fields)
{
    QList<QByteArray> wanted;
    for (const QString &f : fields)
        wanted.append(textcodec::toGbk(f.trimmed()));
    if (std::all_of(wanted.begin(), wanted.end(), [](const QByteArray &w) { return w.isEmpty(); })) {
        m_prompter.message(QStringLiteral("请输入要查找的考号，至少一个"), ui::kInformation, kInfoTitle);
        return;
    }
    if (!programReader())
        return;
    for (;;) {
        const FedCard fed = feedCard(m_reader, m_prompter);
        if (fed.fed == Fed::FeederEmpty || fed.fed == Fed::EndLoop)
            return;
        // After NextCard the message has already been shown by feedCard, so only the tick is left
        // to do.
        if (fed.fed == Fed::Card)
            handleCard(textcodec::trimmed(fed.data), wanted);
        if (m_tick)
            m_tick();
    }
}

void FindExamNumber::handleCard(const QByteArray &data, const QList<QByteArray> &wanted)
{
    // Byte 0 is skipped and the next m_kws bytes are the exam number, with a dot where nothing is
    // marked.
    const QByteArray e = data.mid(1, std::max(0, m_kws));
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < e.size(); ++i) {
        if (e[i] != '.') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0) {
        m_prompter.message(QStringLiteral("考号未涂"), ui::kInformation, kInfoTitle);
        return;
    }
    // Dots at either end are cut off, a dot within is an error: "..123." gives "123", while
    // ".1.3.." gives "1.3" and is refused.
    const QByteArray k = e.mid(first, last - first + 1);
    if (k.contains('.') || k.contains('>')) {
        m_prompter.message(QStringLiteral("考号涂错，录入无效"), ui::kInformation, QStringLiteral("错误"));
        return;
    }
    // A matching beginning is enough: "12" typed in a field announces a card "1234". The first
    // match in field order ends the check, so a card is announced once at most. Empty fields are
    // skipped because every number starts with the empty string.
    for (const QByteArray &w : wanted) {
        if (!w.isEmpty() && k.startsWith(w)) {
            m_prompter.message(QStringLiteral("本张卡为考号%1的卡，请取出").arg(textcodec::fromGbk(w)),
                               ui::kInformation, kInfoTitle);
            return;
        }
    }
}

} // namespace reader
