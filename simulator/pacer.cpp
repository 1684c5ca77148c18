#include "pacer.h"

#include <algorithm>
#include <thread>

namespace sim {

void sleepUntil(WirePacer::Clock::time_point until, bool precise)
{
    // A reader's UART sends on time. Only the byte the host waits for needs that precision:
    // a byte followed by more is absorbed in the schedule when it is a little late.
    constexpr auto kSpin = std::chrono::microseconds(30);
    if (!precise) {
        std::this_thread::sleep_until(until);
        return;
    }
    if (until - WirePacer::Clock::now() > kSpin)
        std::this_thread::sleep_until(until - kSpin);
    while (WirePacer::Clock::now() < until) {
    }
}

WirePacer::WirePacer(Clock::duration byteTime, Now now, SleepUntil sleep)
    : m_byteTime(byteTime), m_now(std::move(now)), m_sleep(std::move(sleep))
{
    if (!m_now)
        m_now = [] { return Clock::now(); };
    if (!m_sleep)
        m_sleep = sleepUntil;
    m_due = m_now();
}

void WirePacer::hostByte(Clock::time_point readAt)
{
    m_due = std::max(m_due, readAt) + m_byteTime;
    m_sleep(m_due, false);
}

void WirePacer::readerByte(bool last)
{
    // It follows the host byte it answers (or the last reader byte) on the wire; a late wake-up
    // does not move the schedule.
    m_due += m_byteTime;
    m_sleep(m_due, last);
}

void WirePacer::restart()
{
    m_due = std::max(m_due, m_now());
}

} // namespace sim
