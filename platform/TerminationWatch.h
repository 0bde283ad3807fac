#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that ask a program to end (SIGTERM from a logout or a service manager,
// SIGHUP when its terminal goes, SIGINT from Ctrl+C) into a Qt signal on the thread that made
// the watch, so the program can end its workflow and write what is due instead of dying with
// it. Only the first such signal is caught: a second one ends the process at once, as the
// sender meant it to. One watch at a time per process; nothing is watched on Windows.
class TerminationWatch : public QObject
{
    Q_OBJECT

public:
    explicit TerminationWatch(QObject* parent = nullptr);
    // The signals' earlier handling comes back.
    ~TerminationWatch() override;

    // False when the signals could not be caught (another watch lives, or the system refused).
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void received();

    QSocketNotifier* m_notifier = nullptr;
};
