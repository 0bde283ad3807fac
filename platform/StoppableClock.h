#pragma once

#include "platform/Clock.h"

class RunStop;

// A clock whose waits end the workflow waiting on it once its run is asked to stop: every wait
// passes on to the clock it was given and then checks the stop. A long fixed wait goes in short
// pieces, so a stop is noticed within a fraction of a second even in the reboot minute.
class StoppableClock : public Clock
{
public:
    StoppableClock(Clock& inner, const RunStop& stop) : m_inner(inner), m_stop(stop) {}

    Clock& inner() const { return m_inner; }

    std::int64_t msecs() const override { return m_inner.msecs(); }
    QDateTime currentDateTime() const override { return m_inner.currentDateTime(); }
    void processEvents() override;
    void waitForEvents(int maxMs) override;
    bool jumps() const override { return m_inner.jumps(); }
    void sleep(int ms) override;
    void delay(std::int64_t ms) override;

private:
    Clock& m_inner;
    const RunStop& m_stop;
};
