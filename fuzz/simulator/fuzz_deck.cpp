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
    static sim::ReaderDevice *device = nullptr;
    static omr::Link link(fuzzpeers::devicePeer(&device));
    static omr::OmrTool tool(link);
    static const bool opened = [] {
        static sim::ReaderDevice first;
        device = &first;
        fuzzpeers::quick(link);
        return link.OpenPort(1);
    }();
    if (!opened)
        __builtin_trap();
    fuzzpeers::fresh(link);
    sim::ReaderDevice reader;
    sim::applyDeck(deck, reader);
    device = &reader;
    tool.ResetFormatTables();
    tool.setLastCommand("/");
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
    device = nullptr;
    return 0;
}
