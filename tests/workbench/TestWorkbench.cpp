// What a front end sees of the workbench: the caption, the site menu items, the upgrade
// button and the link's traffic reach the view it was given, from the workflow code itself.
#include "link/Q7Port.h"
#include "tests/support/TestWorld.h"
#include "workbench/SiteSelection.h"
#include "workbench/Workbench.h"

#include <QDir>
#include <QtTest>

using Kind = ScriptedOperator::Kind;

namespace {
// The caption the view should receive starts with this prefix, followed by the licence.
const QString kCaptionPrefix = QStringLiteral("Q7 Upgrade Utility   Site License/Data Directory = ");
const QString kOverwrite =
    QStringLiteral("Directory exists, files will be over written.\nAre you sure you want to continue?");
} // namespace

class TestWorkbench : public QObject
{
    Q_OBJECT

private slots:
    void siteSelectionReachesTheView_data()
    {
        QTest::addColumn<QString>("existing"); // a site folder already under the data root
        // An empty licence scripts a cancelled dialog, and an empty overwrite answer means no
        // overwrite question is expected.
        QTest::addColumn<std::optional<QString>>("licence");
        QTest::addColumn<std::optional<Operator::Answer>>("overwrite");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<bool>>("siteItems");

        // a12.b becomes A12_B: the dot turns into an underscore and the letters are upper-cased.
        QTest::addRow("new site") << QString() << std::optional<QString>("a12.b")
                                  << std::optional<Operator::Answer>()
                                  << QStringList{kCaptionPrefix + "A12_B"} << QList<bool>{true};
        QTest::addRow("licence cancelled")
            << QString() << std::optional<QString>() << std::optional<Operator::Answer>() << QStringList{}
            << QList<bool>{false};
        QTest::addRow("nothing left after the filter")
            << QString() << std::optional<QString>("/-") << std::optional<Operator::Answer>() << QStringList{}
            << QList<bool>{false};
        QTest::addRow("existing site kept") << "A123" << std::optional<QString>("A123")
                                            << std::optional<Operator::Answer>(Operator::Answer::Yes)
                                            << QStringList{kCaptionPrefix + "A123"} << QList<bool>{true};
        QTest::addRow("existing site refused")
            << "A123" << std::optional<QString>("A123")
            << std::optional<Operator::Answer>(Operator::Answer::No) << QStringList{} << QList<bool>{false};
    }

    void siteSelectionReachesTheView()
    {
        QFETCH(QString, existing);
        QFETCH(std::optional<QString>, licence);
        QFETCH(std::optional<Operator::Answer>, overwrite);
        // A world without boards is enough, since site selection never opens the link.
        TestWorld bench; // no board: nothing here talks to one
        Workbench& workbench = bench.workbench();
        // Only the rows with an existing site make a folder, and that folder is what brings up the
        // overwrite question.
        if (!existing.isEmpty())
            QVERIFY(QDir(workbench.dataFolderRoot).mkdir(existing));
        bench.op().answerLicense(licence);
        if (overwrite)
            bench.op().answer(*overwrite);

        const bool selected = selectSite(workbench);

        QTEST(bench.view().captions, "captions");
        QTEST(bench.view().siteItems, "siteItems");
        // value(0) gives false when no item was sent, so the first item sent must agree with the
        // return value.
        QCOMPARE(selected, bench.view().siteItems.value(0));
        QCOMPARE(bench.op().texts(Kind::Message), overwrite ? QStringList{kOverwrite} : QStringList{});
        // All scripted answers must be used up; a leftover Yes or No would mean the question was
        // never asked.
        QVERIFY(bench.op().scriptDone());
        // Asked once per run: a second selection shows nothing new.
        if (selected) {
            // The second call must succeed and add no caption.
            QVERIFY(selectSite(workbench));
            QCOMPARE(bench.view().captions.size(), 1);
        }
    }

    void upgradeButtonAndLinkTrafficReachTheView()
    {
        // This test needs boards, since reading a structure over the link needs one to answer.
        TestWorld bench{TestWorld::build().withBoards()};
        QVERIFY(bench.isReady());
        // Each call reaches the view as one pair of the two flags.
        bench.workbench().setUpgradeButton(true, false);
        QCOMPARE(bench.view().upgradeButton, (QList<std::pair<bool, bool>>{{true, false}}));

        Q7Port& link = bench.openPort();
        // One structure read over the link must show traffic counted in the view in both
        // directions.
        QVERIFY(link.getStucture(4));
        QVERIFY(bench.view().sent > 0);
        QVERIFY(bench.view().received > 0);
    }
};

QTEST_MAIN(TestWorkbench)
#include "TestWorkbench.moc"
