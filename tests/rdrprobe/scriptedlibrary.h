// A scripted stand-in for readerio: a hopper of cards behind the five entry points. Replies are
// cut to the text already in the caller's buffer, as the real library does.
#pragma once

#include "rdrprobe/readerlibrary.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstring>
#include <optional>

// Plays a card reader in memory, so that the code under test can run without a device. A test
// fills the hopper and the failure switches, and the code under test loads the library, resolves
// the entry points and calls them. A "/" command takes the next card out of the hopper, and the
// replies that follow describe that card until the next feed. Counters and logs stay readable
// afterwards.
struct ScriptedCard {
    QByteArray status = "OK";
    QByteArray data;
    std::optional<QByteArray> barcode;
};

class ScriptedLibrary : public rdrprobe::ReaderLibrary {
public:
    bool loadable = true;
    bool formatFails = false;
    QByteArray version = "1.23";
    QList<ScriptedCard> cards;
    // The status given when a feed finds no card left.
    QByteArray emptyStatus = "16";
    QList<QByteArray> missing; // entry points left out

    // loads counts successful loads only, while unloads counts every call, so equal numbers mean
    // each load was released.
    int loads = 0, unloads = 0;
    QList<QByteArray> sent;     // every command line as OmrSend saw it
    QList<QByteArray> cutShort; // replies that did not fit the caller's buffer

    bool load() override
    {
        if (!loadable)
            return false;
        ++loads;
        return true;
    }
    void unload() override { ++unloads; }

    // The returned functions hold a pointer to this object, so it has to outlive them. An unknown
    // or left-out name gives an empty function.
    rdrprobe::OmrFunction resolve(const char *name) override
    {
        const QByteArray n(name);
        if (missing.contains(n))
            return {};
        if (n == "OmrVer")
            return [this](char *b) { return reply(b, version); };
        if (n == "OmrSend")
            return [this](char *b) { return send(b); };
        if (n == "OmrGet")
            return [this](char *b) { return get(b); };
        if (n == "TmOmrGetStatu")
            return [this](char *b) { return reply(b, current && current->barcode ? "OK" : "01"); };
        if (n == "TmOmrGetValue")
            return [this](char *b) { return reply(b, current && current->barcode ? *current->barcode : ""); };
        return {};
    }

private:
    int32_t reply(char *buffer, const QByteArray &text)
    {
        // The text already in the buffer sets the room for the reply. A buffer holding "/ " takes
        // "OK" whole, but cuts "0000000001" to "00" and notes it in cutShort.
        const size_t room = std::strlen(buffer);
        if (size_t(text.size()) > room)
            cutShort << text;
        const size_t n = std::min(room, size_t(text.size()));
        std::memcpy(buffer, text.constData(), n);
        buffer[n] = '\0';
        return 0;
    }

    int32_t send(char *buffer)
    {
        const QByteArray line(buffer);
        sent << line;
        m_last = line.left(1);
        if (line.startsWith('/')) {
            // Without this reset, a feed from an empty hopper would report the last card once
            // more.
            current.reset();
            if (!cards.isEmpty())
                current = cards.takeFirst();
        }
        return line.startsWith('S') && formatFails ? 1 : 0;
    }

    // The answer depends on the command sent last, not on the text in the buffer. A data request
    // with no card leaves the buffer as it is.
    int32_t get(char *buffer)
    {
        if (m_last == "/")
            return reply(buffer, current ? current->status : emptyStatus);
        if (m_last == "0" && current)
            return reply(buffer, current->data);
        return 0;
    }

    QByteArray m_last;
    std::optional<ScriptedCard> current;
};
