// Fuzz target for card data decoding. Input: format lines up to the first empty line, compiled
// into the host's field tables; then four header bytes (format, start position, wanted length)
// and the raw characters, decoded as a data request's answer; the same bytes also serve as the
// script of a reader that answers a real data request with whatever they say.
#include "omrlink/omrtool.h"
#include "peers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf("\n\n");
    const QByteArray lines = split < 0 ? input : input.left(split);
    const QByteArray rest = split < 0 ? QByteArray() : input.mid(split + 2);

    omr::Link echoLink(fuzzpeers::echoingPeer());
    fuzzpeers::quick(echoLink);
    if (!echoLink.OpenPort(1))
        __builtin_trap();
    omr::OmrTool tool(echoLink);
    for (const QByteArray &line : lines.split('\n'))
        tool.CompileFormatLine(line);
    if (rest.size() >= 4) {
        const auto byte = [&](int i) { return static_cast<unsigned char>(rest[i]); };
        const int format = byte(0) % 30 - 2;
        const int start = byte(1) | ((byte(2) & 3) << 8);
        const int length = byte(3) * 4 + (byte(2) >> 2);
        const QByteArray out = omr::decodeCardData(tool.tables(), format, start, rest.mid(4), length);
        // The paper letter and at most 1001 positions.
        if (out.size() > 1002)
            __builtin_trap();
    }

    // The same lines against a reader that answers everything from the bytes after the lines,
    // the data request last.
    fuzzpeers::ScriptedPeer peer(rest);
    omr::Link scriptedLink(peer.factory());
    fuzzpeers::quick(scriptedLink);
    if (!scriptedLink.OpenPort(1))
        __builtin_trap();
    omr::OmrTool reader(scriptedLink);
    for (const QByteArray &line : lines.split('\n'))
        reader.CompileFormatLine(line);
    const int wanted = rest.isEmpty() ? 10 : static_cast<unsigned char>(rest[0]) * 2;
    const QByteArray request = "001" + QByteArray(wanted, ' ');
    reader.SendCommandLine(request);
    QByteArray reply = request;
    reader.GetReply(reply);
    if (reader.cardData().size() > 1002)
        __builtin_trap();
    return 0;
}
