// A stand-in for readerio built for the reader client's tests: the seven entry points, replies that
// keep to the caller's buffer, and FakeReaderLog to read back what it was given.
#include <cstdint>
#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
std::string g_last;

const char kCardData[] = "A20230015.1ABCDABCD";

// Writes reply over buffer from its start, never past its text length plus the terminator.
void reply(char *buffer, const std::string &text)
{
    const size_t room = std::strlen(buffer);
    const size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int32_t fetch(char *buffer)
{
    g_log += "G[" + std::string(buffer) + "]";
    if (g_last == "/ ")
        reply(buffer, "OK");
    else if (g_last.rfind("001", 0) == 0)
        reply(buffer, kCardData);
    else
        reply(buffer, "00");
    return 0;
}

int32_t sendLine(char *buffer)
{
    g_last = buffer;
    g_log += "S[" + g_last + "]";
    return 0;
}

} // namespace

FAKE_EXPORT int32_t OmrS(char *buffer)
{
    return sendLine(buffer);
}

#ifndef FAKE_WITHOUT_OMRG
FAKE_EXPORT int32_t OmrG(char *buffer)
{
    return fetch(buffer);
}
#endif

FAKE_EXPORT int32_t OmrSend(char *buffer)
{
    return sendLine(buffer);
}

FAKE_EXPORT int32_t OmrGet(char *buffer)
{
    return fetch(buffer);
}

#ifndef FAKE_WITHOUT_OMRVER
FAKE_EXPORT int32_t OmrVer(char *buffer)
{
    g_log += "V[" + std::to_string(std::strlen(buffer)) + "]";
    reply(buffer, "3.05 fake reader");
    return 0;
}
#endif

FAKE_EXPORT int32_t TmOmrGetStatu(char *buffer)
{
    reply(buffer, "OK");
    return 0;
}

FAKE_EXPORT int32_t TmOmrGetValue(char *buffer)
{
    reply(buffer, "20230015");
    return 0;
}

FAKE_EXPORT int32_t FakeReaderLog(char *buffer)
{
    reply(buffer, g_log);
    return int32_t(g_log.size());
}
