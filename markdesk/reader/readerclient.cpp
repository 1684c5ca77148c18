/*
 * Talks to the card reader in command lines, most of them answered through a buffer. The free
 * functions build the steps of one card on the abstract client: feedCard asks for the status,
 * fetches the data, ends the card and reduces the outcome to what the loop does next.
 * LibraryReaderClient carries the calls to a library that it loads and binds on first use, so a
 * call after release() loads it again. ScriptedReaderClient takes its place with recorded calls
 * and prepared replies.
 */
#include "reader/readerclient.h"

#include "data/readerstatus.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace reader {

namespace {

// Zero bytes kept beyond the terminator, so that a library that overruns by a little writes into
// our own memory instead of the heap's.
constexpr int kGuard = 64;

// The library works on a private copy, and what it leaves there replaces buffer. For a data
// request of 254 bytes the copy has 254 + 1 + 64 = 319 bytes, all zero behind the text.
int32_t callOver(int32_t (*f)(char *), QByteArray &buffer)
{
    // A C string: the text up to the first NUL is what the library sees and may overwrite.
    const qsizetype length = qstrnlen(buffer.constData(), buffer.size());
    QByteArray memory(length + 1 + kGuard, '\0');
    std::memcpy(memory.data(), buffer.constData(), size_t(length));
    const int32_t result = f(memory.data());
    // The search covers the guard as well, so a text that ran past the old length is taken whole,
    // and the bound stops it even if no NUL is left.
    buffer = QByteArray(memory.constData(), qstrnlen(memory.constData(), length + 1 + kGuard));
    return result;
}

// The reader status table's reaction; a status the table does not know goes on with the next
// card as the table says, but with a message, so that a card fed without being read is never
// passed over in silence.
examdata::StatusReaction loopReaction(const QByteArray &status)
{
    examdata::StatusReaction r = examdata::statusReaction(status);
    if (r.message.isEmpty())
        r.message =
            QStringLiteral("阅读机状态%1，本张卡未读入，请重新放入").arg(QString::fromLatin1(status.left(2)));
    return r;
}

} // namespace

QStringList screenFunctions()
{
    return {QStringLiteral("OmrS"), QStringLiteral("OmrG")};
}

QStringList allFunctions()
{
    return {QStringLiteral("OmrVer"),       QStringLiteral("OmrSend"), QStringLiteral("OmrGet"),
            QStringLiteral("OmrS"),         QStringLiteral("OmrG"),    QStringLiteral("TmOmrGetStatu"),
            QStringLiteral("TmOmrGetValue")};
}

QByteArray exchange(ReaderClient &reader, const QByteArray &line, bool *ok)
{
    // The line doubles as the reply buffer, and a failed send skips the fetch. An empty result can
    // also be a successful empty reply, so only ok tells the two apart.
    QByteArray buffer = line;
    const bool done = reader.send(line) && reader.get(buffer);
    if (ok)
        *ok = done;
    return done ? buffer : QByteArray();
}

QByteArray readStatus(ReaderClient &reader, bool *ok)
{
    return exchange(reader, "/ ", ok).left(2);
}

QByteArray dataRequest(int blanks)
{
    // A negative count gives no blanks. With 250 the line has 3 + 250 + 1 = 254 bytes.
    return "001" + QByteArray(qMax(0, blanks), ' ') + '/';
}

QByteArray readCardData(ReaderClient &reader, int blanks, bool *ok)
{
    return exchange(reader, dataRequest(blanks), ok);
}

bool endCard(ReaderClient &reader)
{
    return reader.send("-/");
}

FedCard feedCard(ReaderClient &reader, ui::Prompter &prompter, int blanks)
{
    FedCard out;
    auto noAnswer = [&] {
        prompter.message(QStringLiteral("阅读机没有应答：%1").arg(reader.errorString()), ui::kStop,
                         QStringLiteral("错误"));
        out.fed = Fed::EndLoop;
        return out;
    };
    bool ok = true;
    out.status = readStatus(reader, &ok);
    if (!ok)
        return noAnswer();
    if (examdata::isCardRead(out.status)) {
        out.data = readCardData(reader, blanks, &ok);
        // Sent before ok is looked at, so that the card is ended even when its data did not
        // arrive.
        endCard(reader);
        if (!ok)
            return noAnswer();
        out.fed = Fed::Card;
        return out;
    }
    if (examdata::isFeederEmpty(out.status)) {
        out.fed = Fed::FeederEmpty;
        return out;
    }
    // Reached by every status other than a read card or an empty feeder; the card is ended before
    // the person is asked to read a message.
    endCard(reader);
    // Tested ahead of the status table, because loopReaction would treat unknown text as a status
    // to go on after.
    if (isGarbledStatus(out.status)) {
        prompter.message(garbledStatusMessage(out.status), examdata::kStatusMessageStyle,
                         examdata::statusMessageTitle());
        out.fed = Fed::EndLoop;
        return out;
    }
    const examdata::StatusReaction reaction = loopReaction(out.status);
    prompter.message(reaction.message, examdata::kStatusMessageStyle, examdata::statusMessageTitle());
    out.fed = reaction.endsLoop ? Fed::EndLoop : Fed::NextCard;
    return out;
}

bool isGarbledStatus(const QByteArray &status)
{
    // "OK" passes by its first two letters and "16" by its digits; "1", "1A" and an empty status
    // are garbled.
    if (status.startsWith("OK"))
        return false;
    return status.size() < 2 || status[0] < '0' || status[0] > '9' || status[1] < '0' || status[1] > '9';
}

QString garbledStatusMessage(const QByteArray &status)
{
    return QStringLiteral("阅读机的应答无法识别：“%1”，读卡结束").arg(QString::fromLatin1(status));
}

bool isSwitchedOn(const QByteArray &version)
{
    // "1.00" counts as switched on. The 30 blanks coming back untouched, or the empty text of a
    // failed call, do not.
    return !version.isEmpty() && version.front() >= '0' && version.front() <= '9';
}

bool readerReady(ReaderClient &reader, ui::Prompter &prompter)
{
    if (reader.ready())
        return true;
    prompter.message(reader.errorString(), ui::kStop, QStringLiteral("错误"));
    return false;
}

LibraryReaderClient::LibraryReaderClient(QString programFolder, QString libraryName)
    : m_programFolder(std::move(programFolder)), m_libraryName(std::move(libraryName))
{
}

LibraryReaderClient::~LibraryReaderClient()
{
    // QLibrary does not unload when it is destroyed, so without this the library would stay in the
    // process.
    release();
}

bool LibraryReaderClient::load()
{
    if (m_library.isLoaded())
        return true;
    QString firstError;
    if (!m_programFolder.isEmpty()) {
        m_library.setFileName(QDir(m_programFolder).filePath(m_libraryName));
        if (m_library.load())
            return true;
        firstError = m_library.errorString();
    }
    m_library.setFileName(m_libraryName);
    if (m_library.load())
        return true;
    // The reason from the program folder is preferred when there is one, since the message sends
    // the person to look there.
    m_error = QStringLiteral("无法加载读卡机接口库“%1”，请检查程序目录中是否有该文件。\n%2")
                  .arg(m_libraryName, firstError.isEmpty() ? m_library.errorString() : firstError);
    return false;
}

bool LibraryReaderClient::bind(const QStringList &functions)
{
    if (!load())
        return false;
    for (const QString &name : functions) {
        // send() and get() come through here on every call, so names already bound are passed over
        // and m_bound holds each name once.
        if (isBound(name))
            continue;
        auto f = reinterpret_cast<Function>(m_library.resolve(name.toLatin1().constData()));
        if (!f) {
            m_error =
                QStringLiteral("读卡机接口库“%1”中没有函数“%2”，无法与读卡机通讯。").arg(m_libraryName, name);
            return false;
        }
        m_bound.append({name, f});
    }
    return true;
}

void LibraryReaderClient::release()
{
    // The pointers are dropped together with the library, as after the unload they would lead into
    // code that is gone.
    m_bound.clear();
    if (m_library.isLoaded())
        m_library.unload();
}

bool LibraryReaderClient::isBound(const QString &function) const
{
    for (const auto &b : m_bound) {
        if (b.first == function)
            return true;
    }
    return false;
}

QString LibraryReaderClient::libraryFile() const
{
    return m_library.isLoaded() ? m_library.fileName() : QString();
}

bool LibraryReaderClient::call(const QString &function, QByteArray &buffer, int32_t *result)
{
    // Binds on demand, so a function outside the screen's pair, such as OmrVer, is looked up at
    // its first call.
    if (!bind({function}))
        return false;
    for (const auto &b : m_bound) {
        if (b.first == function) {
            const int32_t r = callOver(b.second, buffer);
            if (result)
                *result = r;
            return true;
        }
    }
    return false;
}

bool LibraryReaderClient::ready()
{
    return bind(screenFunctions());
}

bool LibraryReaderClient::send(const QByteArray &line)
{
    // The library takes a writable buffer, so the line is copied, and whatever OmrS leaves in the
    // copy is dropped.
    QByteArray buffer = line;
    return ready() && call(QStringLiteral("OmrS"), buffer);
}

bool LibraryReaderClient::get(QByteArray &buffer)
{
    return ready() && call(QStringLiteral("OmrG"), buffer);
}

QByteArray LibraryReaderClient::version()
{
    QByteArray buffer(30, ' ');
    // Only the card counting asks for the version, so a library without OmrVer still reads cards.
    if (!ready() || !call(QStringLiteral("OmrVer"), buffer))
        return {};
    return buffer;
}

QList<QByteArray> ScriptedReaderClient::sentLines() const
{
    QList<QByteArray> out;
    for (const Call &c : m_calls) {
        if (c.kind == Kind::Send)
            out.append(c.buffer);
    }
    return out;
}

bool ScriptedReaderClient::send(const QByteArray &line)
{
    // While a failure is set, nothing is recorded, and get() likewise uses up no queued reply.
    if (!m_failure.isEmpty())
        return false;
    m_lastSent = line;
    m_calls.append({Kind::Send, line, {}});
    return true;
}

bool ScriptedReaderClient::get(QByteArray &buffer)
{
    if (!m_failure.isEmpty())
        return false;
    // The reply is cut to the room the caller gave: a fetch after "/ " has two bytes, so a queued
    // "OK123" comes back as "OK".
    QByteArray reply = buffer;
    if (!m_replies.isEmpty())
        reply = m_replies.takeFirst();
    else if (m_responder)
        reply = m_responder(m_lastSent, buffer);
    // Like the library, never more than the buffer's length.
    reply.truncate(buffer.size());
    m_calls.append({Kind::Get, buffer, reply});
    buffer = reply;
    return true;
}

QByteArray ScriptedReaderClient::version()
{
    if (!m_failure.isEmpty())
        return {};
    // Cut to 30 bytes like the blank buffer it is recorded with; queued replies and the responder
    // play no part.
    m_calls.append({Kind::Version, QByteArray(30, ' '), m_version.left(30)});
    return m_version.left(30);
}

} // namespace reader
