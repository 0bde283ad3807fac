/*
 * Each wait is skipped through FastClock while fast, and slept through SystemClock otherwise.
 */
#include "tools/q7-demo/DemoClock.h"

void DemoClock::delay(std::int64_t ms)
{
    if (m_fast)
        FastClock::delay(ms);
    else
        SystemClock::delay(ms);
}
