#include "platform/StoppableClock.h"

#include "platform/RunStop.h"

#include <algorithm>

namespace {
// The longest piece of a fixed wait between two looks at the stop.
constexpr std::int64_t kPieceMs = 250;
} // namespace

void StoppableClock::processEvents()
{
    m_stop.check();
    m_inner.processEvents();
    m_stop.check();
}

void StoppableClock::waitForEvents(int maxMs)
{
    m_stop.check();
    m_inner.waitForEvents(maxMs);
    m_stop.check();
}

void StoppableClock::sleep(int ms)
{
    // No look at the stop: nothing can arrive during a plain pause, and a port's destructor
    // pauses here, where a throw would end the program.
    m_inner.sleep(ms);
}

void StoppableClock::delay(std::int64_t ms)
{
    m_stop.check();
    // Pieces of the requested time rather than of the time left: a clock that skips fixed
    // waits still skips exactly what was asked.
    for (std::int64_t left = ms; left > 0; left -= kPieceMs) {
        m_inner.delay(std::min(left, kPieceMs));
        m_stop.check();
    }
    if (ms <= 0) {
        m_inner.delay(ms);
        m_stop.check();
    }
}
