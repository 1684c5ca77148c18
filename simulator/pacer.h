// The wire schedule of a paced line. Each byte is due one byte time after the previous one was
// due, not after the previous sleep returned: a sleep that overshoots delays one byte, never the
// whole rest of the transfer. Bytes from the host start their wire time when they are read.
#pragma once

#include <chrono>
#include <functional>

namespace sim {

class WirePacer {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    // precise: the caller acts on the line right after (the last byte of an answer), so the
    // sleep must not wake late.
    using SleepUntil = std::function<void(Clock::time_point, bool precise)>;

    // One byte at 115200 baud, 8 data bits, parity, 1 stop bit: 11 bit times.
    static constexpr Clock::duration kByteTime115200 =
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(11 * 1000000000LL / 115200));

    // Without clock and sleep, the steady clock and sleepUntil.
    explicit WirePacer(Clock::duration byteTime = kByteTime115200, Now now = {}, SleepUntil sleep = {});

    // A host byte read at readAt: returns once the reader has it whole.
    void hostByte(Clock::time_point readAt);
    // The reader's next byte: returns when it may be written. last: no byte of the reader follows
    // it before the host answers.
    void readerByte(bool last = false);
    // The reader was busy (feeding a card): the line is free from now on.
    void restart();

    Clock::time_point lastDue() const { return m_due; }
    Clock::time_point now() const { return m_now(); }

private:
    Clock::duration m_byteTime;
    Now m_now;
    SleepUntil m_sleep;
    Clock::time_point m_due;
};

// Sleeps until the time; precise spins the last stretch, as a sleep wakes some microseconds late.
void sleepUntil(WirePacer::Clock::time_point until, bool precise);

} // namespace sim
