#pragma once

#include "tests/support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <unistd.h>

// The world of the card and file tests, under the name its tests know: no board, a site already
// selected, the scripted technician and the fast clock. Cards are folders reported through the
// world's ManualVolumeWatch unless the test brings its own watch.
class FilesBench : public TestWorld
{
public:
    explicit FilesBench(VolumeWatch* watch = nullptr) : TestWorld(plan(watch))
    {
        Workbench& bench = workbench();
        bench.siteLicense = "SITE1";
        bench.siteDataDir = bench.dataFolderRoot + "site1/";
        QDir().mkdir(bench.siteDataDir);
        // The copy step's 3 s pass on the fast clock: the step follows a report at once and the
        // report moves the clock by what the step does not wait. Connected before any transfer
        // listens, so the clock has moved when the transfer sees the card.
        QObject::connect(&volumeWatch(), &VolumeWatch::volumeArrived, [this] {
            if (workbench().sdCopyDelayMs < kCopyDelayMs)
                clock().advance(kCopyDelayMs - workbench().sdCopyDelayMs);
        });
        bench.sdCopyDelayMs = 1;
    }

    // Leaves the copy step its real 3 s, for a test about what happens before it runs.
    void realCopyDelay() { workbench().sdCopyDelayMs = kCopyDelayMs; }

    QString site() { return workbench().siteDataDir; }

    // A folder standing for a card, with the named files (each holding its own name).
    QString card(const QString& name, const QStringList& files = {})
    {
        const QString root = makeCard(name);
        for (const QString& file : files) {
            QDir().mkpath(QFileInfo(root + "/" + file).path());
            write(root + "/" + file, file.toUtf8());
        }
        return root;
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
        file.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The folder's files, leaving out the session log every site folder keeps beside them.
    static QStringList files(const QString& folder)
    {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        names.removeAll(QStringLiteral("Session Log.txt"));
        return names;
    }

    // Runs action once the guided wait has begun (after the question it is attached to was
    // answered), with the clock moved forward by atMs first.
    void duringWait(std::int64_t atMs, std::function<void()> action)
    {
        QTimer::singleShot(0, [this, atMs, action] {
            clock().advance(atMs);
            action();
        });
    }

    static constexpr int kCopyDelayMs = 3000;

private:
    static Plan plan(VolumeWatch* watch)
    {
        Plan plan = build().watchingCards();
        if (watch)
            plan.withVolumeWatch(*watch);
        return plan;
    }
};

// A folder that nobody may write, root included: a read-only bind mount over it as root, plain
// permissions otherwise. Undone when it goes out of scope.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(QString path) : m_path(std::move(path))
    {
        if (::geteuid() == 0) {
            m_mounted = QProcess::execute("mount", {"--bind", m_path, m_path}) == 0;
            if (m_mounted)
                m_ok = QProcess::execute("mount", {"-o", "remount,ro,bind", m_path, m_path}) == 0;
        } else {
            m_ok = QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            QProcess::execute("umount", {m_path});
        else
            QFile::setPermissions(m_path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_ok = false;
};
