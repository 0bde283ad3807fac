#pragma once

#include <QObject>

// Thrown out of a workflow's wait or question once its run has been asked to end (the desktop
// logs out, the program got SIGTERM, a script was interrupted). Deliberately no std::exception:
// the handlers that turn a workflow's own errors into messages must let it pass to the front
// end, which ends the run.
struct WorkflowStopped
{
};

// Whether the run has been asked to end. Once it has, every wait and every question of a
// workflow throws WorkflowStopped, so the workflow ends at its next wait as a failure and no
// question is answered by anyone but the technician.
class RunStop : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void request();
    bool requested() const { return m_requested; }
    // Throws WorkflowStopped when a stop was requested, except while an exception already
    // unwinds the stack: a port closed by a destructor pauses through the clock too.
    void check() const;

signals:
    // Once, when the stop is first requested, for whoever must close what is on screen.
    void stopRequested();

private:
    bool m_requested = false;
};
