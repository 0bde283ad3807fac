/*
 * Decides which sites go to the archive and keeps them in PendingSites until a Delivery reports
 * them sent. send() records the sites in the pending file first, then pushes every pending site
 * whose folder still exists through the ArchiveCourier; onDelivered() removes only the sites
 * reported sent. Sites that were not sent stay in the file and go with the next send, including
 * the sendPending() that follows setting a new address. The address is read from the settings on
 * each use, with a default beside the data folder when none is set.
 */
#include "flows/SiteArchiving.h"

#include "platform/Operator.h"
#include "records/SiteFiles.h"
#include "workbench/SettingsFile.h"
#include "workbench/SiteSelection.h"
#include "workbench/Workbench.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kAddressCaption = QStringLiteral("Archive Address");

QString sitesNamed(const QStringList& licences)
{
    // One site is named, more are counted: {"AB1"} gives "site AB1", three licences give "3
    // sites".
    return licences.size() == 1 ? QStringLiteral("site ") + licences.first()
                                : QStringLiteral("%1 sites").arg(licences.size());
}

QString capitalised(QString text)
{
    // Status parts begin in lower case ("site AB1 sent..."), so only the first letter of the
    // joined text is raised.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

SiteArchiving::SiteArchiving(Workbench& bench)
    : QObject(&bench), m_bench(bench), m_pending(bench.dataFolderRoot)
{
    setObjectName(QStringLiteral("SiteArchiving"));
    connect(&m_courier, &ArchiveCourier::delivered, this, &SiteArchiving::onDelivered);
}

// Goes with the workbench, after its session log and operator: it touches nothing of it here.
SiteArchiving::~SiteArchiving() = default;

SiteArchiving* SiteArchiving::of(Workbench& bench)
{
    // An empty name matches any object name, so this returns the first direct child of this type,
    // or null when there is none.
    return bench.findChild<SiteArchiving*>(QString(), Qt::FindDirectChildrenOnly);
}

QString SiteArchiving::settingsAddress() const
{
    // The settings file is read on every call, so an address saved by askArchiveAddress() is used
    // at once.
    return SettingsFile(m_bench.settingsPath()).archiveAddress().trimmed();
}

std::optional<ArchiveAddress> SiteArchiving::address(QString* error) const
{
    const QString set = settingsAddress();
    if (set.isEmpty())
        return ArchiveAddress::besideDataFolder(m_bench.dataFolderRoot);
    return ArchiveAddress::parse(set, error);
}

void SiteArchiving::sendSiteData()
{
    // With a site in hand, only that site is sent; without one, every site folder of the data
    // folder is sent, its name upper-cased as the licence.
    if (!m_bench.siteLicense.isEmpty()) {
        send({m_bench.siteLicense});
        return;
    }
    QStringList licences;
    for (const QString& folder : siteFolders(m_bench.dataFolderRoot))
        licences << folder.toUpper();
    send(licences);
}

void SiteArchiving::upgradeCompleted()
{
    // Only an address set in the settings starts the send after an upgrade; with none set, nothing
    // goes, though sendSiteData() still reaches the default archive.
    if (!settingsAddress().isEmpty() && !m_bench.siteLicense.isEmpty())
        send({m_bench.siteLicense});
}

void SiteArchiving::sendPending()
{
    // An empty list sends just what the pending file holds.
    if (!m_pending.licences().isEmpty())
        send({});
}

void SiteArchiving::send(const QStringList& licences)
{
    // Pending before it goes: a push that never comes back (the program ended under it) leaves
    // the sites to the next one.
    if (const WholeFileResult kept = m_pending.add(licences); !kept.ok)
        m_bench.sessionLog().add(QStringLiteral("Archive: the pending sites cannot be kept in %1: %2")
                                     .arg(QDir::toNativeSeparators(m_pending.path()), kept.error));
    // Requested licences are added again here, so they are still sent this time even when the
    // write to the pending file failed.
    QStringList waiting = m_pending.licences();
    for (const QString& licence : licences)
        if (!waiting.contains(licence, Qt::CaseInsensitive))
            waiting << licence;
    if (waiting.isEmpty()) {
        m_bench.op().setStatus(QStringLiteral("No site data to send to the archive"));
        return;
    }

    QString error;
    const std::optional<ArchiveAddress> to = address(&error);
    if (!to) {
        m_bench.sessionLog().add(QStringLiteral("Archive: the address in the settings is refused: ") + error);
        m_bench.op().setStatus(
            QStringLiteral("The archive address is not valid: %1 left pending").arg(sitesNamed(waiting)));
        return;
    }

    Consignment consignment{*to,
                            {},
                            m_bench.dataFolderRoot + QString::fromLatin1(SiteFiles::kSummaryLog),
                            ArchivedBy::thisPc(m_bench.operatorName)};
    QStringList gone;
    for (const QString& licence : waiting) {
        const QString folder = m_bench.dataFolderRoot + siteFolderName(m_bench.dataFolderRoot, licence);
        // A site folder removed since it was left pending has nothing left to send.
        if (!QFileInfo(folder).isDir()) {
            gone << licence;
            continue;
        }
        consignment.sites << SiteToSend{licence, folder};
    }
    // Licences whose folder has gone are dropped from the pending file, so later sends do not look
    // for them again.
    if (!gone.isEmpty()) {
        m_pending.remove(gone);
        m_bench.sessionLog().add(QStringLiteral("Archive: no folder left to send for ") + gone.join(", "));
    }
    if (consignment.sites.isEmpty()) {
        m_bench.op().setStatus(QStringLiteral("No site data to send to the archive"));
        return;
    }
    m_bench.sessionLog().add(
        QStringLiteral("Archive: sending %1 to %2")
            .arg(consignment.sites.size() == 1 ? consignment.sites.first().licence : sitesNamed(waiting),
                 to->shown()),
        SessionLog::Write::Soon);
    QStringList sending;
    for (const SiteToSend& site : consignment.sites)
        sending << site.licence;
    m_bench.op().setStatus(QStringLiteral("Sending %1 to the archive...").arg(sitesNamed(sending)));
    // The courier returns at once; the outcome comes back through onDelivered().
    m_courier.send(std::move(consignment));
}

void SiteArchiving::onDelivered(const Delivery& delivery)
{
    QStringList sent;
    int newFiles = 0;
    for (const SitePush& push : delivery.sent) {
        sent << push.licence;
        newFiles += push.newFiles;
    }
    // Only the sent licences leave the file; those in notSent stay pending for the next send.
    if (const WholeFileResult kept = m_pending.remove(sent); !kept.ok)
        m_bench.sessionLog().add(QStringLiteral("Archive: the pending sites cannot be kept in %1: %2")
                                     .arg(QDir::toNativeSeparators(m_pending.path()), kept.error));
    QStringList parts;
    if (!sent.isEmpty())
        parts << QStringLiteral("%1 sent to the archive: %2 new file%3")
                     .arg(sitesNamed(sent))
                     .arg(newFiles)
                     .arg(newFiles == 1 ? QString() : QStringLiteral("s"));
    if (!delivery.notSent.isEmpty()) {
        m_bench.sessionLog().add(
            QStringLiteral("Archive: %1 not sent: %2").arg(delivery.notSent.join(", "), delivery.error));
        parts << QStringLiteral("%1 could not be sent to the archive: left pending, will be sent later")
                     .arg(sitesNamed(delivery.notSent));
    }
    m_bench.op().setStatus(capitalised(parts.join(QStringLiteral("; "))));
    emit delivered(delivery);
}

void SiteArchiving::askArchiveAddress()
{
    SettingsFile settings(m_bench.settingsPath());
    QString initial = settings.archiveAddress();
    for (;;) {
        const std::optional<QString> typed =
            m_bench.op().inputText(kAddressCaption, QStringLiteral("Archive address (empty: none)"), initial);
        // Cancel leaves the saved address as it was.
        if (!typed)
            return;
        const QString text = typed->trimmed();
        QString error;
        if (!text.isEmpty() && !ArchiveAddress::parse(text, &error)) {
            m_bench.op().message(QStringLiteral("This archive address cannot be used:\n") + error,
                                 kAddressCaption);
            // The refused text is offered again, so the operator can correct it rather than retype
            // it.
            initial = *typed;
            continue;
        }
        if (!settings.saveArchiveAddress(text)) {
            m_bench.op().message(QStringLiteral("The archive address could not be saved in ") +
                                     QDir::toNativeSeparators(settings.path()),
                                 kAddressCaption);
            return;
        }
        m_bench.op().setStatus(text.isEmpty() ? QStringLiteral("No archive address set")
                                              : QStringLiteral("Archive address set: ") + address()->shown());
        // The sites an unreachable archive left behind go to the new one.
        if (!text.isEmpty())
            sendPending();
        return;
    }
}

bool SiteArchiving::waitUntilDelivered(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (busy() && !deadline.hasExpired()) {
        QEventLoop loop;
        connect(this, &SiteArchiving::delivered, &loop, &QEventLoop::quit);
        // The loop also wakes at least every 50 ms, so busy() and the deadline are checked again
        // even when no delivery arrives.
        QTimer::singleShot(std::min<qint64>(deadline.remainingTime(), 50), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !busy();
}

void archiveCompletedSite(Workbench& bench)
{
    // Does nothing when no SiteArchiving has been made for this workbench.
    if (SiteArchiving* archiving = SiteArchiving::of(bench))
        archiving->upgradeCompleted();
}
