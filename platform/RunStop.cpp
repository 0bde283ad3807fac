/*
 * Records the first stop request and announces it once; check then throws WorkflowStopped whenever
 * no exception is unwinding.
 */
#include "platform/RunStop.h"

#include <exception>

void RunStop::request()
{
    if (m_requested)
        return;
    m_requested = true;
    emit stopRequested();
}

void RunStop::check() const
{
    if (m_requested && std::uncaught_exceptions() == 0)
        throw WorkflowStopped{};
}
