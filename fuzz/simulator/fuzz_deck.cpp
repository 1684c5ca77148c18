// Fuzz target for readersim decks: the text parsed under small limits, the deck put into the
// reader model, and one card read from it by the host as calbench reads one.
#include "omrlink/omrtool.h"
#include "peers.h"
#include "simulator/deck.h"
#include "simulator/readerdevice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    sim::DeckLimits limits;
    limits.maxLineBytes = 4096;
    limits.maxDeckBytes = 1 << 20;
    limits.maxDeckChars = 1 << 20;
    limits.maxCards = 20000;
    sim::Deck deck;
    QString error;
    if (!sim::parseDeck(text, deck, &error, limits)) {
        if (!error.startsWith(QStringLiteral("line ")))
            __builtin_trap();
        return 0;
    }
    if (qint64(deck.cards.size()) > limits.maxCards)
        __builtin_trap();
    sim::ReaderDevice reader;
    sim::applyDeck(deck, reader);
    sim::ReaderDevice *device = &reader;
    omr::Link link(fuzzpeers::devicePeer(&device));
    fuzzpeers::quick(link);
    if (!link.OpenPort(1))
        return 0;
    omr::OmrTool tool(link);
    for (const char *line :
         {"B", "D 01 0123456789", "D 02 ABCD", "T A 040 01", "+ 1 .", "F 001 02 D S 01 08 R",
          "F 012 02 R M 02 06 D", "T B 040 02", "+ 1 .", "F 001 02 D S 01 08 R"})
        tool.CompileFormatLine(line);
    tool.SendCommandLine("/ ");
    QByteArray status = "/ ";
    tool.GetReply(status);
    const QByteArray request = "001" + QByteArray(20, ' ');
    tool.SendCommandLine(request);
    QByteArray reply = request;
    tool.GetReply(reply);
    return 0;
}
