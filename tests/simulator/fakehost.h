// A minimal host for driving sim::ReaderDevice byte by byte in tests: it keeps the echo rule and
// the block acknowledgements the way the real link does, and fails instead of waiting.
#pragma once

#include "simulator/readerdevice.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

class FakeHost {
public:
    explicit FakeHost(sim::ReaderDevice &d) : dev(d) {}

    void send(int b)
    {
        dev.receiveByte(uint8_t(b));
        inbox += dev.takeOutput();
    }
    // What the device sent and the host has not taken yet.
    QByteArray pending() const { return inbox; }

    std::optional<int> echoed()
    {
        if (inbox.isEmpty())
            return std::nullopt;
        // The echo rule: the reader sends its next byte only after the host's echo.
        EXPECT_EQ(inbox.size(), 1) << "bytes sent ahead of the echo";
        int v = uint8_t(inbox[0]);
        inbox.remove(0, 1);
        send(v);
        return v;
    }
    bool param(int v)
    {
        send(v & 0xff);
        if (inbox.isEmpty())
            return false;
        inbox.remove(0, 1);
        return true;
    }
    std::optional<int> word()
    {
        auto lo = echoed();
        auto hi = lo ? echoed() : std::nullopt;
        if (!hi)
            return std::nullopt;
        return *lo + 256 * *hi;
    }
    // The link waits for exactly n queued bytes; anything else is a time-out.
    std::optional<QByteArray> block(int n)
    {
        if (inbox.size() != n)
            return std::nullopt;
        QByteArray b = inbox;
        inbox.clear();
        send(0);
        return b;
    }
    std::optional<QByteArray> chunked(int n, std::vector<int> *sizes = nullptr)
    {
        QByteArray all;
        for (int i = 0; i < n / 20; ++i) {
            auto b = block(20);
            if (!b)
                return std::nullopt;
            all += *b;
            if (sizes)
                sizes->push_back(20);
        }
        auto b = block(n % 20);
        if (!b)
            return std::nullopt;
        if (sizes)
            sizes->push_back(n % 20);
        return all + *b;
    }
    std::optional<QByteArray> echoedBytes(int n)
    {
        QByteArray all;
        for (int i = 0; i < n; ++i) {
            auto v = echoed();
            if (!v)
                return std::nullopt;
            all.append(char(*v));
        }
        return all;
    }
    bool query(int q)
    {
        send(33);
        if (!echoed())
            return false;
        send(q);
        return true;
    }
    std::optional<int> status()
    {
        if (!query(1))
            return std::nullopt;
        return echoed();
    }
    // 34, start position, count; the count byte, then the chunked data.
    std::optional<QByteArray> dataRequest(int p, int count)
    {
        send(34);
        if (!param(p))
            return std::nullopt;
        send(count);
        auto c = echoed();
        if (!c)
            return std::nullopt;
        return chunked(*c);
    }

    sim::ReaderDevice &dev;
    QByteArray inbox;
};
