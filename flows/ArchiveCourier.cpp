/*
 * Moves archive pushes off the calling thread. send() queues each consignment on a Line it shares
 * with one lazily started Thread, which runs deliver() on the consignments in order and returns
 * each Delivery through carried. The thread holds the Line too, so a destroyed courier can close
 * it and raise stop without waiting. A process-wide count, raised before each start and lowered as
 * run() ends, lets waitForAll() hold back the program's end.
 */
#include "flows/ArchiveCourier.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <deque>

namespace {

// Every courier thread of the process that has not ended, so the program's end can wait for
// those a closed window left running.
QMutex g_runningLock;
QWaitCondition g_runningEnded;
int g_running = 0;

} // namespace

Delivery deliver(const Consignment& consignment, const std::atomic<bool>* stop)
{
    Delivery delivery;
    // Only the first failure's reason is kept, so error always matches the first licence in
    // notSent.
    const auto leave = [&delivery](const SiteToSend& site, const QString& why) {
        if (delivery.notSent.isEmpty())
            delivery.error = why;
        delivery.notSent << site.licence;
    };
    QString error = QStringLiteral("the push was ended");
    std::unique_ptr<Archive> archive;
    if (!stop || !stop->load())
        archive = Archive::open(consignment.address, &error);
    for (const SiteToSend& site : consignment.sites) {
        // With no archive, every site is left with the open's error; a stop raised mid-consignment
        // leaves only the sites after the one in hand.
        if (!archive || (stop && stop->load())) {
            leave(site, archive ? QStringLiteral("the push was ended") : error);
            continue;
        }
        if (const std::optional<SitePush> pushed =
                archive->pushSite(site.folder, site.licence, consignment.summaryLogPath, consignment.by))
            delivery.sent << *pushed;
        else
            leave(site, archive->lastError());
    }
    return delivery;
}

// What the courier and its thread share; the thread keeps it after a courier that went.
class ArchiveCourier::Line
{
public:
    QMutex mutex;
    QWaitCondition wake;
    std::deque<Consignment> queue;
    bool closed = false;
    std::atomic<bool> stop{false};
};

class ArchiveCourier::Thread : public QThread
{
    Q_OBJECT

public:
    explicit Thread(std::shared_ptr<Line> line) : m_line(std::move(line)) {}

signals:
    void carried(const Delivery& delivery);

protected:
    void run() override
    {
        for (;;) {
            Consignment consignment;
            {
                QMutexLocker lock(&m_line->mutex);
                while (m_line->queue.empty() && !m_line->closed)
                    m_line->wake.wait(&m_line->mutex);
                if (m_line->closed)
                    break;
                consignment = std::move(m_line->queue.front());
                m_line->queue.pop_front();
            }
            // The lock is released before the push, so a slow archive never holds up send() or the
            // destructor.
            emit carried(deliver(consignment, &m_line->stop));
        }
        // Lowered only as the thread leaves its loop, so waitForAll() keeps counting a thread that
        // a destroyed courier left running until its site is done.
        QMutexLocker lock(&g_runningLock);
        --g_running;
        g_runningEnded.wakeAll();
    }

private:
    std::shared_ptr<Line> m_line;
};

ArchiveCourier::ArchiveCourier(QObject* parent) : QObject(parent), m_line(std::make_shared<Line>()) {}

ArchiveCourier::~ArchiveCourier()
{
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_line->mutex);
        m_line->closed = true;
        m_line->queue.clear();
        m_line->stop = true;
        m_line->wake.wakeAll();
    }
    // An idle thread ends at once; one in the middle of a site is left to finish it alone.
    if (m_thread->wait(QDeadlineTimer(100))) {
        delete m_thread;
        return;
    }
    // Cut off from this courier so a late carried never reaches the destroyed object; the thread
    // then deletes its own QThread once it finishes.
    disconnect(m_thread, nullptr, this, nullptr);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

void ArchiveCourier::send(Consignment consignment)
{
    if (!m_thread) {
        m_thread = new Thread(m_line);
        // carried is emitted on the worker thread, and this lambda runs on the courier's thread,
        // so m_inHand is only touched there.
        connect(m_thread, &Thread::carried, this, [this](const Delivery& delivery) {
            --m_inHand;
            emit delivered(delivery);
        });
        {
            QMutexLocker lock(&g_runningLock);
            // Counted before start(), so waitForAll() cannot see zero between the start and the
            // thread's first step.
            ++g_running;
        }
        m_thread->start();
    }
    ++m_inHand;
    QMutexLocker lock(&m_line->mutex);
    m_line->queue.push_back(std::move(consignment));
    m_line->wake.wakeAll();
}

bool ArchiveCourier::waitForAll(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&g_runningLock);
    while (g_running > 0)
        if (!g_runningEnded.wait(&g_runningLock, deadline))
            return g_running == 0;
    return true;
}

#include "ArchiveCourier.moc"
