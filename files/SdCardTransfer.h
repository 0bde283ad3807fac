#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class Progress;
class Workbench;

// Where a collection from the card leaves the site's record backups.
enum class RecordBackups
{
    // The board gives them: the card's own copies are left on the card.
    FromBoard,
    // Without the board, the card's CONFIG.BIN and CALIB.BIN become the backups.
    FromCard
};

// The guided SD-card transfers. Both expect a selected site.
bool collectSdLogFiles(Workbench& bench);
bool collectSdLogFiles(Workbench& bench, RecordBackups backups);
bool sendSdLogFiles(Workbench& bench);

// One guided transfer between the site folder and the cards the technician puts in, over as
// many attempts as its caller makes. Once an attempt has started, a reported volume is
// remembered as a card and the copy step follows about 3 s after the first report (the
// workbench's sdCopyDelayMs); a card reported while a step runs waits for a step after it.
// Outside a transfer nothing is waited for, so nothing acts on a card.
class SdCardTransfer : public QObject
{
    Q_OBJECT

public:
    enum class Direction
    {
        FromCard,
        ToCard
    };
    // What an attempt came to, once its end message has been shown.
    enum class Result
    {
        Cancelled,
        // No card was copied within the wait.
        NotDetected,
        // A card was there, but one of its logs could not be copied; nothing of that card counts
        // as copied.
        Failed,
        Copied
    };

    // backups matters only to a collection: a transfer onto the card never touches them.
    SdCardTransfer(Workbench& bench, Direction direction, RecordBackups backups = RecordBackups::FromBoard);
    // A copy step still pending is dropped with its cards.
    ~SdCardTransfer() override;

    // Cards reported from now on count, and what an earlier attempt came to is forgotten. Called
    // before anything the attempt shows: a card put in while the technician reads it counts.
    void startAttempt();
    // The rest of the attempt: the card asked for under caption, then the wait until a step
    // has copied from or to one and a card reported while it ran has had its own step. The end
    // message (copiedText, or that no card was detected) is shown with the waiting window still
    // up; a failed copy has shown its own.
    Result awaitCard(const QString& caption, const QString& copiedText);

private:
    void volumeArrived(const QString& root);
    void volumeRemoved(const QString& root);
    void copyTimerFired();
    void runCopyStep();
    void copyVolume(const QString& card, Progress& progress);
    // While a step runs or one is due for cards already reported: the attempt is not over yet.
    bool copyPending() const;

    Workbench& m_bench;
    const Direction m_direction;
    // Taken from the first card copied whole, then no more.
    bool m_recordsOnCard;
    bool m_watching = false;
    QStringList m_cards;
    QTimer m_copyTimer;
    bool m_copying = false;
    // How many of the listed cards, from the front, the running step walks; those after them
    // were reported while it ran.
    qsizetype m_walking = 0;
    // What the attempt has come to so far.
    bool m_copyStarted = false;
    bool m_copied = false;
    bool m_copyFailed = false;
};
