// The paced line keeps its schedule: a transfer of n bytes takes n byte times, however late each
// sleep wakes up.
#include "simulator/pacer.h"

#include <gtest/gtest.h>

namespace {

using Clock = sim::WirePacer::Clock;
using namespace std::chrono_literals;

// A clock that only moves when slept on, and every sleep wakes up late, as a loaded host's does.
struct LateClock {
    Clock::time_point t{};
    Clock::duration overshoot = 55us;
    sim::WirePacer pacer()
    {
        return sim::WirePacer(sim::WirePacer::kByteTime115200, [this] { return t; },
                              [this](Clock::time_point until, bool) { t = std::max(t, until) + overshoot; });
    }
};

double ratioToWire(Clock::duration elapsed, int bytes)
{
    return double(elapsed.count()) / double((sim::WirePacer::kByteTime115200 * bytes).count());
}

TEST(WirePacer, ATransferOfNBytesTakesNByteTimes)
{
    struct Case {
        const char *what;
        int hostBytes; // read in one batch
        int readerBytes;
    };
    const Case cases[] = {
        {"a card's answer to one host byte", 1, 284},
        {"a burst of host bytes read at once", 285, 0},
        {"host and reader bytes in turn", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LateClock clock;
        clock.t = Clock::time_point(1s);
        sim::WirePacer pacer = clock.pacer();
        const Clock::time_point start = clock.t;
        for (int i = 0; i < c.hostBytes; ++i)
            pacer.hostByte(start);
        for (int i = 0; i < c.readerBytes; ++i)
            pacer.readerByte();
        const int n = c.hostBytes + c.readerBytes;
        const double ratio = ratioToWire(clock.t - start, n);
        EXPECT_GE(ratio, 1.0);
        // One overshoot at the end is all the sleeps may add, not one per byte.
        EXPECT_LE(ratio, ratioToWire(sim::WirePacer::kByteTime115200 * n + clock.overshoot, n) + 1e-9);
        if (n > 100) {
            EXPECT_LT(ratio, 1.01);
        }
    }
}

TEST(WirePacer, EchoesInTurnKeepTheWireRate)
{
    // The reader sends a byte, the host echoes it after a pause of its own: each round costs two
    // byte times plus what the host itself took, nothing for the sleeps.
    LateClock clock;
    sim::WirePacer pacer = clock.pacer();
    const Clock::time_point start = clock.t;
    const int rounds = 200;
    for (int i = 0; i < rounds; ++i) {
        pacer.readerByte();
        clock.t += 10us; // host turnaround before its echo is read
        pacer.hostByte(clock.t);
    }
    const Clock::duration wire = sim::WirePacer::kByteTime115200 * (2 * rounds);
    const Clock::duration host = (10us + clock.overshoot) * rounds;
    // Each echo is read after the host's turn; the host's time is its own, not the line's.
    EXPECT_LE(clock.t - start, wire + host + clock.overshoot);
}

TEST(WirePacer, AnIdleLineStartsAfreshFromNow)
{
    LateClock clock;
    sim::WirePacer pacer = clock.pacer();
    clock.t += 120ms; // feed time of a card, slept outside the pacer
    pacer.restart();
    const Clock::time_point start = clock.t;
    pacer.readerByte();
    EXPECT_EQ(pacer.lastDue(), start + sim::WirePacer::kByteTime115200);
    // A host byte read long after the schedule ran out starts its wire time when it was read.
    clock.t += 5ms;
    const Clock::time_point readAt = clock.t;
    pacer.hostByte(readAt);
    EXPECT_EQ(pacer.lastDue(), readAt + sim::WirePacer::kByteTime115200);
}

} // namespace
