// Fuzz target for format libraries and single format lines: the text is loaded as a library (each
// text line's format line after its quote) into the simulator's reader, then every text line is
// sent as a command line of its own to a reader that answers every byte; a card is read after
// each. The host's field tables must stay in their bounds, and so must the reader model's.
#include "omrlink/omrtool.h"
#include "peers.h"
#include "simulator/readerdevice.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

namespace {

void checkTables(const omr::OmrTool &tool)
{
    for (const omr::FormatTable &f : tool.tables().formats)
        if (f.positionCount < 0 || f.positionCount > 1001)
            __builtin_trap();
    if (tool.cardData().size() > 1002)
        __builtin_trap();
}

void readCard(omr::OmrTool &tool)
{
    tool.SendCommandLine("/ ");
    QByteArray status = "/ ";
    tool.GetReply(status);
    const QByteArray request = "001" + QByteArray(300, ' ');
    tool.SendCommandLine(request);
    QByteArray data = request;
    tool.GetReply(data);
    checkTables(tool);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        sim::ReaderDevice reader;
        sim::Card card;
        card.fields = "12345678ABCD>.EA";
        reader.loadCards({card, card});
        sim::ReaderDevice *device = &reader;
        omr::Link link(fuzzpeers::devicePeer(&device));
        fuzzpeers::quick(link);
        if (!link.OpenPort(1))
            __builtin_trap();
        omr::OmrTool tool(link);
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        tool.LoadFormatLibrary(buffer);
        checkTables(tool);
        readCard(tool);
    }
    omr::Link link(fuzzpeers::echoingPeer());
    fuzzpeers::quick(link);
    if (!link.OpenPort(1))
        __builtin_trap();
    omr::OmrTool tool(link);
    for (const QByteArray &line : text.split('\n')) {
        // "S" names a library file; the loading is the part above.
        if (line.startsWith('S'))
            continue;
        tool.SendCommandLine(line);
        QByteArray reply = line;
        tool.GetReply(reply);
        checkTables(tool);
    }
    readCard(tool);
    return 0;
}
