#pragma once

#include "archive/Archive.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// One site to send: its folder and the licence it is archived under.
struct SiteToSend
{
    QString licence;
    QString folder;
};

// What to send, and where.
struct Consignment
{
    ArchiveAddress address;
    QList<SiteToSend> sites;
    QString summaryLogPath;
    ArchivedBy by;
};

// What became of a consignment.
struct Delivery
{
    QList<SitePush> sent;
    QStringList notSent; // licences, in the consignment's order
    QString error;       // why the first of notSent was not sent
};

// Sends a consignment here and now over a connection of the calling thread's own, one
// transaction a site. A site that fails leaves the others to go; once the archive cannot be
// reached none is tried. stop, once set, leaves the sites not begun unsent.
Delivery deliver(const Consignment& consignment, const std::atomic<bool>* stop = nullptr);

// Carries consignments one after another on a thread of its own, so a slow or unreachable
// archive never holds up the thread that sent them (a database connection belongs to the
// thread that made it, so each consignment opens its own there). Each one's Delivery comes back
// as delivered() on the courier's thread.
//
// Destroyed while a consignment is on its way, the courier does not wait: its thread finishes
// the site in hand, whose transaction is the archive's, begins no other, delivers to nobody and
// ends by itself. A program that is ending waits for such threads with waitForAll() before
// the libraries they use go.
class ArchiveCourier : public QObject
{
    Q_OBJECT

public:
    explicit ArchiveCourier(QObject* parent = nullptr);
    ~ArchiveCourier() override;

    void send(Consignment consignment);
    // Sent and not yet delivered.
    int inHand() const { return m_inHand; }

    // Waits until every courier thread of the process, those left behind included, has ended
    // or ms have passed; false when one still runs.
    static bool waitForAll(int ms);

signals:
    void delivered(const Delivery& delivery);

private:
    class Line;
    class Thread;

    std::shared_ptr<Line> m_line;
    Thread* m_thread = nullptr;
    int m_inHand = 0;
};
