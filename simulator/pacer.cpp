#include "pacer.h"

#include <algorithm>
#include <thread>

namespace sim {

WirePacer::WirePacer(Clock::duration byteTime, Now now, SleepUntil sleep)
    : m_byteTime(byteTime), m_now(std::move(now)), m_sleep(std::move(sleep))
{
    if (!m_now)
        m_now = [] { return Clock::now(); };
    if (!m_sleep)
        m_sleep = [](Clock::time_point t) { std::this_thread::sleep_until(t); };
    m_due = m_now();
}

void WirePacer::hostByte(Clock::time_point readAt)
{
    m_due = std::max(m_due, readAt) + m_byteTime;
    m_sleep(m_due);
}

void WirePacer::readerByte()
{
    // It follows the host byte it answers (or the last reader byte) on the wire; a late wake-up
    // does not move the schedule.
    m_due += m_byteTime;
    m_sleep(m_due);
}

void WirePacer::restart()
{
    m_due = std::max(m_due, m_now());
}

} // namespace sim
