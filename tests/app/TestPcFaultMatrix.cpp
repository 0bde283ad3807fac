// The technician's own PC and hands as the fault: the window closed or the session ended in
// each long wait, other regional settings, a licence typed in another letter case, a data
// folder or summary log that cannot be written. Each run goes through the real main window on
// simulated boards; each ends as its row says, leaves the earlier site's files as they were and
// never takes an answer the technician did not give.
#include "tests/support/CardImage.h"
#include "tests/support/CsvFields.h"
#include "platform/FileBrowser.h"
#include "tests/support/FolderSnapshot.h"
#include "platform/linux/MountVolumeWatch.h"
#include "tests/support/ReplacementBench.h"
#include "workbench/SessionLog.h"
#include "files/SummaryLog.h"
#include "app/TQ7UpgradeUtilityMainForm.h"
#include "tests/support/Technician.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {

const QString kCompleted =
    "Upgrade process successfully completed.\nPlease shut down application before upgrading the next site.";
const QString kSummaryRetry =
    "Failed to save data to Summary log, If file is in use please close file and press OK";

class NoFileBrowser : public FileBrowser
{
public:
    bool openFolder(const QString&) override { return true; }
};

// A folder made read-only for a while, as a share the PC lost write access to (or, for the
// summary log, a spreadsheet holding it). Root ignores permissions: a read-only bind mount.
class ReadOnly
{
public:
    explicit ReadOnly(QString path) : m_path(std::move(path))
    {
        m_ok = QProcess::execute("mount", {"--bind", m_path, m_path}) == 0 &&
               QProcess::execute("mount", {"-o", "remount,ro,bind", m_path, m_path}) == 0;
    }
    ~ReadOnly() { release(); }
    bool ok() const { return m_ok; }
    void release()
    {
        if (std::exchange(m_ok, false))
            QProcess::execute("umount", {m_path});
    }

private:
    QString m_path;
    bool m_ok = false;
};

// One run of the program on a PC: the window over two simulated boards' worth of cable, the
// two cards, the technician, a real summary log.
class WindowRig
{
public:
    // volumes: the watch the window reports cards through; the bench's folder cards when null.
    WindowRig(sim::BoardModel board, VolumeWatch* volumes)
        : m_bench(ReplacementBench::quickBoard(std::move(board)))
    {
        m_oldCard = m_bench.oldBoardsCard();
        m_newCard = m_bench.makeCard("new");
        m_op.putsInCards(m_bench.volumes(), m_oldCard, m_newCard);
        m_op.onInstallation = [this] { m_bench.swapToReplacement(); };
        m_window = std::make_unique<TQ7UpgradeUtilityMainForm>(
            MainFormServices{m_op, m_bench.clock(), m_bench.folders(), m_browser,
                             volumes ? *volumes : static_cast<VolumeWatch&>(m_bench.volumes()),
                             m_bench.settingsPath(), &m_summaryLog, &m_bench.ports()});
        m_window->bench().sdCopyDelayMs = 50;
        // The technician gives a name at the prompt, and the window offers the upgrade.
        m_window->show();
        QTRY_VERIFY(m_window->findChild<QPushButton*>("UpgradeBtn")->isVisible());
    }

    Technician& op() { return m_op; }
    TQ7UpgradeUtilityMainForm& window() { return *m_window; }
    ReplacementBench& bench() { return m_bench; }
    const QString& oldCard() const { return m_oldCard; }
    // The replacement board's card from now on.
    void useNewCard(const QString& card)
    {
        m_newCard = card;
        m_op.putsInCards(m_bench.volumes(), m_oldCard, m_newCard);
    }
    // Kept until the run's checks are done (a mount the row made, say).
    void keep(std::shared_ptr<void> thing) { m_kept.push_back(std::move(thing)); }
    const std::vector<std::shared_ptr<void>>& kept() const { return m_kept; }
    QString dataRoot() { return m_window->bench().dataFolderRoot; }
    void run(const char* item) { m_window->findChild<QAction*>(item)->trigger(); }

private:
    ReplacementBench m_bench;
    Technician m_op;
    NoFileBrowser m_browser;
    SummaryLog m_summaryLog;
    QString m_oldCard;
    QString m_newCard;
    std::unique_ptr<TQ7UpgradeUtilityMainForm> m_window;
    std::vector<std::shared_ptr<void>> m_kept;
};

enum class End
{
    // The upgrade runs to "Upgrade process successfully completed." in a window still open.
    Completes,
    // The run was asked to end: the upgrade stops, the window closes.
    Stopped,
    // The error box alone ends the upgrade.
    ErrorBox,
    // "Upgrade process failed.", and the window stays for the next try.
    Fails,
};

struct Row
{
    QByteArray name;
    // Which regional settings the row needs; empty: any (it runs in the C locale's pass only).
    QString locale;
    bool needsRoot = false;
    // The PC's own watch of mounted volumes instead of folder cards.
    bool realVolumes = false;
    // Why the row cannot run on this machine; empty when it can.
    std::function<QString()> unavailable = [] { return QString(); };
    const char* item = "FullyAutomatedUpgradeAuto2";
    bool startsOnExistingBoard = true;
    std::function<void(WindowRig&)> setUp;
    End end = End::Completes;
    int summaryLines = 1;
    std::function<void(WindowRig&)> check = {};
};

QStringList siteLines(const QByteArray& log, const QString& licence)
{
    QStringList lines;
    for (const QByteArray& line : log.split('\n'))
        if (line.startsWith(licence.toLatin1() + ','))
            lines << QString::fromLocal8Bit(line.trimmed());
    return lines;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Acts once, when the upgrade first shows the step.
std::function<void(WindowRig&)> atStep(const QString& step, std::function<void(WindowRig&)> action)
{
    return [step, action](WindowRig& rig) {
        auto done = std::make_shared<bool>(false);
        rig.op().onStep = [&rig, step, action, done](const QString& shown) {
            if (shown == step && !std::exchange(*done, true))
                QTimer::singleShot(0, &rig.window(), [&rig, action] { action(rig); });
        };
    };
}

void closeWindow(WindowRig& rig)
{
    rig.window().close();
}

void endSession(WindowRig& rig)
{
    rig.window().requestQuit();
}

QList<Row> rows()
{
    QList<Row> all;
    const struct
    {
        const char* where;
        const char* step;
        bool dataTouched;
    } waits[] = {
        {"detection", "Searching for Q7 board", false},
        {"record transfer", "Retrieving Configuration data", false},
        {"card wait", "Waiting to detect SDCard", true},
        {"reboot wait", "Waiting for Reboot process to complete", true},
    };
    for (const auto& wait : waits) {
        Row close;
        close.name = QStringLiteral("window closed in the %1").arg(wait.where).toUtf8();
        close.setUp = atStep(wait.step, closeWindow);
        close.check = [](WindowRig& rig) {
            auto* box = rig.window().findChild<QMessageBox*>("CloseRefusedBox");
            QVERIFY(box && box->isVisible());
        };
        all << close;
        Row ended;
        ended.name = QStringLiteral("session ended in the %1").arg(wait.where).toUtf8();
        ended.setUp = atStep(wait.step, endSession);
        ended.end = End::Stopped;
        ended.summaryLines = wait.dataTouched ? 1 : 0;
        all << ended;
    }

    for (const char* locale : {"de_DE", "fr_FR", "en_US"}) {
        Row regional;
        regional.name = QStringLiteral("regional settings %1").arg(locale).toUtf8();
        regional.locale = locale;
        regional.item = "BackupSiteusingSDCardonlyAuto1";
        regional.startsOnExistingBoard = false;
        regional.setUp = [](WindowRig& rig) {
            const QString mark = QLocale::system().decimalPoint();
            std::array<QString, Q7Data::Totalisers::kCount> boxes;
            boxes.fill("0" + mark + "000");
            boxes[0] = "1234" + mark + "5";
            rig.op().typedTotals = boxes;
        };
        regional.check = [](WindowRig& rig) {
            const QByteArray totals = readFile(rig.dataRoot() + "AB1/Backup_Totalisers.bin");
            const auto read = Q7Data::Totalisers::fromBytes(std::span(
                reinterpret_cast<const std::uint8_t*>(totals.constData()), std::size_t(totals.size())));
            QVERIFY(read);
            QCOMPARE(read->ForwardTotal, 1234.5f);
            const QStringList line = siteLines(readFile(rig.dataRoot() + "SummaryLog.csv"), "AB1");
            QCOMPARE(line.size(), 1);
            const QStringList fields = csvFields(line.first());
            QCOMPARE(fields.size(), 38);
            static const QRegularExpression decimals("^-?\\d+\\.\\d{3}$");
            QVERIFY2(decimals.match(fields.at(25)).hasMatch(), qPrintable(fields.at(25)));
        };
        all << regional;
    }

    Row licenceCase;
    licenceCase.name = "licence typed in another letter case";
    licenceCase.setUp = [](WindowRig& rig) {
        QVERIFY(QDir().mkdir(rig.dataRoot() + "ab1"));
        QVERIFY(writeFile(rig.dataRoot() + "ab1/notes.txt", "the site's own notes"));
        rig.op().licence = "AB1";
    };
    licenceCase.check = [](WindowRig& rig) {
        QVERIFY(rig.op()
                    .texts(ScriptedOperator::Kind::Message)
                    .contains(
                        "Directory exists, files will be over written.\nAre you sure you want to continue?"));
        QVERIFY(!QDir(rig.dataRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains("AB1"));
        QVERIFY(QFile::exists(rig.dataRoot() + "ab1/notes.txt"));
        QVERIFY(QFile::exists(rig.dataRoot() + "ab1/backup_conf.bin"));
    };
    all << licenceCase;

    Row readOnlyData;
    readOnlyData.name = "data folder that cannot be written";
    readOnlyData.needsRoot = true;
    readOnlyData.setUp = [](WindowRig& rig) {
        auto locked = std::make_shared<ReadOnly>(QDir::cleanPath(rig.dataRoot()));
        QVERIFY(locked->ok());
        rig.keep(locked);
    };
    readOnlyData.end = End::ErrorBox;
    readOnlyData.summaryLines = 0;
    all << readOnlyData;

    // The replacement board's card is a real FAT card image too small for the logs: each attempt
    // fails at the file that does not fit, nothing is reported as copied, no piece stays behind.
    Row fullCard;
    fullCard.name = "a full card";
    fullCard.needsRoot = true;
    fullCard.unavailable = [] { return CardImage::unavailable(CardImage::Kind::Fat); };
    fullCard.setUp = [](WindowRig& rig) {
        auto image = std::make_shared<CardImage>(rig.bench().path("full"), CardImage::Kind::Fat, 64);
        QVERIFY2(image->mounted(), qPrintable(image->skipReason()));
        rig.keep(image);
        // Filled with what the board kept on it before: no log fits any more.
        QFile filler(image->point() + "/FILLER.BIN");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, '\x42')) > 0) {
        }
        filler.close();
        rig.keep(std::make_shared<FolderSnapshot>(snapshotFolder(image->point())));
        rig.useNewCard(image->point());
    };
    fullCard.end = End::Fails;
    fullCard.check = [](WindowRig& rig) {
        // The card holds what it held: nothing half-written, no temporary.
        const auto& before = *std::static_pointer_cast<FolderSnapshot>(rig.kept().back());
        const FolderSnapshot after = snapshotFolder(rig.bench().path("full/media/SDCARD"));
        QVERIFY2(after == before, qPrintable(QStringList(after.keys()).join(", ")));
        QCOMPARE(rig.op().texts(ScriptedOperator::Kind::Message).count("Failed to read/copy files"), 3);
        QVERIFY(
            !rig.op().texts(ScriptedOperator::Kind::Message).join('|').contains("data files to the SD Card"));
    };
    all << fullCard;

    Row readOnlyCard;
    readOnlyCard.name = "a read-only card";
    readOnlyCard.needsRoot = true;
    readOnlyCard.setUp = [](WindowRig& rig) {
        const QString card = rig.bench().makeCard("locked");
        auto locked = std::make_shared<ReadOnly>(card);
        QVERIFY(locked->ok());
        rig.keep(locked);
        rig.useNewCard(card);
    };
    readOnlyCard.end = End::Fails;
    readOnlyCard.check = [](WindowRig& rig) {
        QCOMPARE(rig.op().texts(ScriptedOperator::Kind::Message).count("Failed to read/copy files"), 3);
        QCOMPARE(QDir(rig.bench().path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{});
    };
    all << readOnlyCard;

    // Real cards, as card images on loop devices, seen through the PC's watch of mounted
    // volumes; a share (a tmpfs) is mounted first each time and must not be taken for the card.
    Row foreign;
    foreign.name = "a foreign mount arriving before the card";
    foreign.needsRoot = true;
    foreign.realVolumes = true;
    foreign.unavailable = [] { return CardImage::unavailable(CardImage::Kind::Ext2); };
    foreign.setUp = [](WindowRig& rig) {
        auto mounts = std::make_shared<std::vector<std::unique_ptr<ScopedMount>>>();
        rig.keep(mounts);
        rig.op().onQuestion = [&rig, mounts](Question question) {
            if (question != Question::InsertSdCard)
                return;
            // The card and the share of the step before come out.
            mounts->clear();
            mounts->push_back(std::make_unique<TmpfsMount>(rig.bench().path("share")));
            const bool toNew = rig.op().cardInHand() == Technician::Card::Replacement;
            // Well after a copy step would have started on the share.
            QTimer::singleShot(300, &rig.window(), [&rig, mounts, toNew] {
                auto card = std::make_unique<CardImage>(rig.bench().path(toNew ? "new-image" : "old-image"),
                                                        CardImage::Kind::Ext2, 4096);
                if (!toNew)
                    for (const QString& name : QDir(rig.oldCard()).entryList(QDir::Files))
                        QFile::copy(rig.oldCard() + "/" + name, card->point() + "/" + name);
                mounts->push_back(std::move(card));
            });
        };
    };
    foreign.check = [](WindowRig& rig) {
        QCOMPARE(rig.op().texts(ScriptedOperator::Kind::Message).filter("Copied a total of 0").size(), 0);
        const QStringList logs = QDir(rig.oldCard()).entryList({"*.csv", "*.CSV"}, QDir::Files);
        QVERIFY(!logs.isEmpty());
        for (const QString& log : logs) {
            QCOMPARE(readFile(rig.dataRoot() + "AB1/" + log), readFile(rig.oldCard() + "/" + log));
            QCOMPARE(readFile(rig.bench().path("new-image/media/SDCARD/") + log),
                     readFile(rig.oldCard() + "/" + log));
        }
    };
    all << foreign;

    // The old board's card pulled out while its logs are copied and put back at once: the card
    // put back is copied by a step of its own.
    Row pulled;
    pulled.name = "a card pulled mid-copy and put back";
    pulled.setUp = [](WindowRig& rig) {
        auto done = std::make_shared<bool>(false);
        rig.op().onStep = [&rig, done](const QString& step) {
            if (step != "Tranferring Files" || std::exchange(*done, true))
                return;
            rig.bench().volumes().remove(rig.oldCard());
            rig.bench().volumes().insert(rig.oldCard());
        };
    };
    pulled.check = [](WindowRig& rig) {
        const QStringList logs = QDir(rig.oldCard()).entryList({"*.csv", "*.CSV"}, QDir::Files);
        QVERIFY(!logs.isEmpty());
        for (const QString& log : logs)
            QCOMPARE(readFile(rig.dataRoot() + "AB1/" + log), readFile(rig.oldCard() + "/" + log));
    };
    all << pulled;

    // Camera numbering starts again at IMG_0001 once a card is emptied: the site's earlier
    // photograph of that name stays, and the new one goes beside it.
    Row photographs;
    photographs.name = "a photograph whose name the site folder holds";
    photographs.setUp = [](WindowRig& rig) {
        QVERIFY(QDir().mkpath(rig.dataRoot() + "AB1"));
        QVERIFY(writeFile(rig.dataRoot() + "AB1/IMG_0001.JPG", "the earlier photograph"));
        const QString camera = rig.bench().makeCard("camera");
        QVERIFY(writeFile(camera + "/IMG_0001.JPG", "today's photograph"));
        rig.op().photographs = {camera + "/IMG_0001.JPG"};
    };
    photographs.check = [](WindowRig& rig) {
        QCOMPARE(readFile(rig.dataRoot() + "AB1/IMG_0001.JPG"), QByteArray("the earlier photograph"));
        QCOMPARE(readFile(rig.dataRoot() + "AB1/IMG_0001 (2).JPG"), QByteArray("today's photograph"));
        QVERIFY(rig.op()
                    .texts(ScriptedOperator::Kind::Message)
                    .contains("A total of 1 images were copied to the data folder"));
    };
    all << photographs;

    Row heldOpen;
    heldOpen.name = "summary log held open";
    heldOpen.needsRoot = true;
    heldOpen.setUp = [](WindowRig& rig) {
        auto lock = std::make_shared<std::unique_ptr<ReadOnly>>();
        rig.op().onMessage = [&rig, lock](const QString& text) {
            if (text == kCompleted)
                *lock = std::make_unique<ReadOnly>(QDir::cleanPath(rig.dataRoot()));
            if (text == kSummaryRetry)
                lock->reset();
        };
    };
    heldOpen.check = [](WindowRig& rig) {
        QCOMPARE(rig.op().texts(ScriptedOperator::Kind::Message).count(kSummaryRetry), 1);
    };
    all << heldOpen;
    return all;
}

} // namespace

class TestPcFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void pcFaultMatrix_data()
    {
        QTest::addColumn<int>("row");
        const QList<Row> all = rows();
        for (qsizetype i = 0; i < all.size(); ++i)
            QTest::addRow("%s", all.at(i).name.constData()) << int(i);
    }

    void pcFaultMatrix()
    {
        QFETCH(int, row);
        const Row r = rows().at(row);
        const QString pc = QLocale::system().name();
        if (r.locale.isEmpty() ? pc != "C" : pc != r.locale)
            QSKIP(qPrintable("for the run with regional settings " + (r.locale.isEmpty() ? "C" : r.locale)));
        if (r.needsRoot && ::geteuid() != 0)
            QSKIP("needs root for its mounts");
        if (const QString why = r.unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));

        std::unique_ptr<MountVolumeWatch> mounts;
        if (r.realVolumes)
            mounts = std::make_unique<MountVolumeWatch>();
        WindowRig rig(r.startsOnExistingBoard ? sim::BoardModel::existing() : sim::BoardModel::replacement(),
                      mounts.get());
        // An earlier site on the same PC, and its summary line.
        QVERIFY(QDir().mkdir(rig.dataRoot() + "EARLIER"));
        QVERIFY(writeFile(rig.dataRoot() + "EARLIER/backup_conf.bin", QByteArray(332, '\x5a')));
        const QByteArray earlierLog = SummaryLog::header().toLatin1() + "\r\nEARLIER,1,\r\n";
        QVERIFY(writeFile(rig.dataRoot() + "SummaryLog.csv", earlierLog));
        const FolderSnapshot earlier = snapshotFolder(rig.dataRoot() + "EARLIER");

        r.setUp(rig);
        if (QTest::currentTestFailed())
            return;
        qsizetype askedBeforeEnd = -1;
        QObject::connect(&rig.window().bench().runStop(), &RunStop::stopRequested,
                         [&] { askedBeforeEnd = rig.op().shown().size(); });
        QElapsedTimer took;
        took.start();
        rig.run(r.item);
        QVERIFY2(took.elapsed() < 60000, qPrintable(QString::number(took.elapsed())));

        const QStringList messages = rig.op().texts(ScriptedOperator::Kind::Message);
        switch (r.end) {
        case End::Completes:
            QVERIFY2(messages.contains(kCompleted) && !messages.contains("Upgrade process failed."),
                     qPrintable(messages.join(" | ")));
            QVERIFY(rig.window().isVisible());
            QVERIFY(rig.op().texts(ScriptedOperator::Kind::Error).isEmpty());
            break;
        case End::Stopped: {
            QVERIFY(askedBeforeEnd >= 0);
            QVERIFY(!rig.window().isVisible());
            // Nothing was asked, nor told, once the run was asked to end.
            const QList<ScriptedOperator::Shown> shown = rig.op().shown();
            for (qsizetype i = askedBeforeEnd; i < shown.size(); ++i) {
                const auto kind = shown.at(i).kind;
                QVERIFY2(kind == ScriptedOperator::Kind::Progress ||
                             kind == ScriptedOperator::Kind::ProgressShown ||
                             kind == ScriptedOperator::Kind::ProgressHidden ||
                             kind == ScriptedOperator::Kind::Status,
                         qPrintable(ScriptedOperator::kindName(kind) + ": " + shown.at(i).text));
            }
            // Where a site was chosen, its log says how the upgrade ended.
            if (QFileInfo(rig.dataRoot() + "AB1").isDir()) {
                const QByteArray log = readFile(rig.dataRoot() + "AB1/" + SessionLog::kFileName);
                QVERIFY(log.contains("Asked to end the run"));
                QVERIFY(log.contains("Fully automated upgrade failed"));
            }
            break;
        }
        case End::Fails:
            QCOMPARE(messages.last(), QString("Upgrade process failed."));
            QVERIFY(rig.window().isVisible());
            break;
        case End::ErrorBox:
            QCOMPARE(rig.op().texts(ScriptedOperator::Kind::Error),
                     QStringList{"Cannot create data directory."});
            QVERIFY(!messages.contains("Upgrade process failed."));
            break;
        }
        if (r.check)
            r.check(rig);
        if (rig.window().isVisible())
            QVERIFY(rig.window().close());

        const QByteArray log = readFile(rig.dataRoot() + "SummaryLog.csv");
        QVERIFY2(log.startsWith(earlierLog), "the earlier lines are kept");
        QCOMPARE(siteLines(log, "AB1").size(), r.summaryLines);
        QCOMPARE(snapshotFolder(rig.dataRoot() + "EARLIER"), earlier);
    }
};

QTEST_MAIN(TestPcFaultMatrix)
#include "TestPcFaultMatrix.moc"
