// readerio over the calbench link: the reader is found on first use as calbench finds it
// (commprot.txt and the port search in the current folder) and kept until the library goes.
#include "readerio.h"

#include "omrlink/omrtool.h"
#include "readerio_internal.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr char kVersion[] = "1.0.0";
constexpr char kNoReader[] = "NO READER";

struct State {
    std::mutex mutex;
    omr::Link::PortFactory factory;
    std::unique_ptr<omr::Link> link;
    std::unique_ptr<omr::OmrTool> tool;
    bool searched = false;
    // Start commands sent, so the barcode is decoded once per card.
    long cardSerial = 0;
    long decodedSerial = -1;

    void build()
    {
        tool.reset();
        link = std::make_unique<omr::Link>(factory);
        // The library has no window: the communication error shows in the reply codes.
        link->setReporter([](const QString &) {});
        tool = std::make_unique<omr::OmrTool>(*link);
        // The marking screens ask for 250 characters; a card holds what its format defines.
        tool->setAskOnlyWhatTheFormatHolds(true);
        searched = false;
    }

    // Builds the link and searches for the reader on first use (and, with searchAgain, while
    // none is open). True when this call searched.
    bool ensure(bool searchAgain)
    {
        if (!link)
            build();
        if (!searched || (searchAgain && !link->isOpen())) {
            searched = true;
            if (!link->isOpen()) {
                link->FindPort();
                return true;
            }
        }
        return false;
    }

    ~State()
    {
        // Unloading the library frees the port for other programs.
        tool.reset();
        link.reset();
    }
};

State &state()
{
    static State s;
    return s;
}

// The reply over the caller's text: at most its current length, then the terminator.
void writeReply(char *buffer, const QByteArray &reply)
{
    if (!buffer)
        return;
    const size_t room = std::strlen(buffer);
    const size_t n = std::min(room, size_t(reply.size()));
    std::memcpy(buffer, reply.constData(), n);
    buffer[n] = '\0';
}

QByteArray textOf(const char *buffer)
{
    return buffer ? QByteArray(buffer) : QByteArray();
}

int32_t send(char *buffer)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const QByteArray line = textOf(buffer);
    // A card start looks for the reader again while none is open: the cable plugged in, the
    // adapter changed or the reader switched on after the first try.
    s.ensure(line.startsWith('/'));
    omr::OmrTool &tool = *s.tool;
    if (line.startsWith('/'))
        ++s.cardSerial;
    return tool.SendCommandLine(line);
}

int32_t get(char *buffer)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.ensure(false);
    omr::OmrTool &tool = *s.tool;
    QByteArray reply = textOf(buffer);
    tool.GetReply(reply);
    writeReply(buffer, reply);
    return 0;
}

void decodeOnce(State &s)
{
    if (s.decodedSerial == s.cardSerial)
        return;
    s.decodedSerial = s.cardSerial;
    s.tool->DecodeBarcode();
}

} // namespace

namespace readerio {

void setPortFactoryForTesting(omr::Link::PortFactory factory)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.factory = std::move(factory);
    s.tool.reset();
    s.link.reset();
    s.decodedSerial = -1;
}

void resetForTesting()
{
    setPortFactoryForTesting(state().factory);
}

} // namespace readerio

extern "C" {

int32_t OmrVer(char *buffer)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const bool searched = s.ensure(true);
    // The version answers whether the reader is there now: probe it again, search if it left.
    if (!searched && s.link->isOpen() && !s.link->OpenPort(s.link->portNumber()))
        s.link->FindPort();
    writeReply(buffer, s.link->isOpen() ? QByteArray(kVersion) : QByteArray(kNoReader));
    return s.link->isOpen() ? 1 : 0;
}

int32_t OmrSend(char *buffer)
{
    return send(buffer);
}

int32_t OmrS(char *buffer)
{
    return send(buffer);
}

int32_t OmrGet(char *buffer)
{
    return get(buffer);
}

int32_t OmrG(char *buffer)
{
    return get(buffer);
}

int32_t TmOmrGetStatu(char *buffer)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.ensure(false);
    s.decodedSerial = -1; // a status request always asks the reader afresh
    decodeOnce(s);
    QByteArray code = s.tool->lastBarcode().code;
    // A decoding cut short by a silent reader has no code of its own.
    if (code.isEmpty())
        code = "08";
    writeReply(buffer, code);
    return code == "OK" ? 1 : 0;
}

int32_t TmOmrGetValue(char *buffer)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.ensure(false);
    decodeOnce(s);
    writeReply(buffer, s.tool->BarcodeDigits());
    return 0;
}

} // extern "C"
