#pragma once

#include "flows/ArchiveCourier.h"
#include "flows/PendingSites.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Workbench;

// The site archive as a front end offers it: the address in the settings (the file beside the
// data folder when none is set), the sites still waiting for it, and what became of each push on
// the status line. Pushes go by courier, so the technician is never held up; a site that does not
// reach the archive is left pending in the data folder, and the next push, or the next start,
// sends it.
//
// Made by a front end for its workbench, whose child it is: the flows then send the site of a
// completed upgrade themselves. A front end without one archives nothing on its own.
class SiteArchiving : public QObject
{
    Q_OBJECT

public:
    explicit SiteArchiving(Workbench& bench);
    ~SiteArchiving() override;

    // The workbench's own, or null.
    static SiteArchiving* of(Workbench& bench);

    // "Send Site Data to Archive": the selected site, or every site folder of the data folder
    // while none is selected; the pending sites with them.
    void sendSiteData();
    // After "Upgrade process successfully completed.": the site, and any pending, when an
    // archive address is set.
    void upgradeCompleted();
    // The sites an earlier push left pending, if any.
    void sendPending();
    // "Archive Address...": asks for the address until it is one, or empty (none), or the
    // technician cancels, and saves it in the settings.
    void askArchiveAddress();

    // Where pushes go now; nullopt with the reason when the settings hold no valid address.
    std::optional<ArchiveAddress> address(QString* error = nullptr) const;
    PendingSites& pending() { return m_pending; }

    // Pushes sent and not yet delivered.
    bool busy() const { return m_courier.inHand() > 0; }
    // For a run that ends when the archive has its sites (a script): takes the deliveries as they
    // come until none is on its way; false when ms passed first.
    bool waitUntilDelivered(int ms);

signals:
    // Once a push's outcome is on the status line and the pending list.
    void delivered(const Delivery& delivery);

private:
    void send(const QStringList& licences);
    void onDelivered(const Delivery& delivery);
    QString settingsAddress() const;

    Workbench& m_bench;
    PendingSites m_pending;
    ArchiveCourier m_courier;
};

// What the flows call after "Upgrade process successfully completed.".
void archiveCompletedSite(Workbench& bench);
