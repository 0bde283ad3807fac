#pragma once

#include <QObject>
#include <QString>

class Progress;
class Workbench;

// Acts on the workbench's volume watch while a guided SD-card transfer runs: a reported volume
// is remembered as a card and the copy step follows on the workbench's FileCopyTimer, about 3 s
// after the first report; a card reported while a step runs waits for a step after it. A guided
// transfer attaches one for its whole length; outside it nothing is waited for, so nothing
// needs to act on a card.
class SdCardWatch : public QObject
{
    Q_OBJECT

public:
    explicit SdCardWatch(Workbench& bench);
    // Leaves the watch idle: a copy step still pending is dropped with its cards, as the step
    // would drop them with the watch off.
    ~SdCardWatch() override;

    void volumeArrived(const QString& root);
    void volumeRemoved(const QString& root);
    // The copy step: every reported card that can be read, in the direction transferToCard says.
    void FileCopyTimerTimer();
    // While a step runs or one is due for cards already reported: the attempt is not over yet.
    bool copyPending() const;

signals:
    // A card was there but one of its logs could not be copied: the attempt has failed, and
    // nothing of that card was reported as copied.
    void copyFailed();

private:
    void runCopyStep();
    void copyVolume(const QString& card, Progress& progress);

    Workbench& m_bench;
    bool m_copying = false;
    // How many of the listed cards, from the front, the running step walks; those after them
    // were reported while it ran.
    qsizetype m_walking = 0;
};
