/*
 * Runs selectSite on a TestWorld workbench with scripted licence and overwrite answers. It then
 * checks the site licence, the site folder under the data root, and the caption and site menu item
 * sent to the view. A licence is filtered into a folder name and upper-cased into the licence. An
 * existing folder is used only after a question, and a folder that differs only in letter case is
 * reused under its own name. After a site is selected, later calls return true without asking
 * again or clearing the site state; cleanup drops the world after each test.
 */
#include "workbench/SiteSelection.h"
#include "tests/support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using Answer = Operator::Answer;

namespace {
const QString kCaptionPrefix = "Q7 Upgrade Utility   Site License/Data Directory = ";
const QString kFolderExists =
    "Directory exists, files will be over written.\nAre you sure you want to continue?";
} // namespace

class TestSiteSelection : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_wb;

    Workbench& bench() { return m_wb->workbench(); }

private slots:
    void init()
    {
        // Every test starts from a world with boards, a fixed clock and a fixed operator name, and
        // isReady must hold before the test body runs.
        m_wb = TestWorld::build()
                   .withBoards()
                   .at(QDateTime(QDate(2026, 12, 8), QTime(14, 5, 9)))
                   .withOperatorName("Jo Bloggs")
                   .make();
        QVERIFY(m_wb->isReady());
    }
    void cleanup() { m_wb.reset(); }

    void licenceNamesAFolderUnderTheRoot_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("licence");
        // The filter turns "ab.c 1" into ab_c1: the dot becomes an underscore and the blank is
        // dropped. The licence is the same text upper-cased.
        QTest::addRow("typed") << "ab.c 1"
                               << "ab_c1"
                               << "AB_C1";
        // Each dot becomes an underscore and the slash is dropped, so a pasted path cannot climb
        // out of the data root or reach into a subfolder.
        QTest::addRow("pasted parent folder") << "../x"
                                              << "__x"
                                              << "__X";
        QTest::addRow("pasted sub folder") << "a/b"
                                           << "ab"
                                           << "AB";
    }
    void licenceNamesAFolderUnderTheRoot()
    {
        QFETCH(QString, entered);
        QFETCH(QString, folder);
        QFETCH(QString, licence);
        // A step set before selection must be cleared by it, because a new site starts from a
        // fresh state.
        bench().siteState.setStep(SiteState::IMAGES_ADDED);
        m_wb->op().answerLicense(entered);
        QVERIFY(selectSite(bench()));
        QCOMPARE(bench().siteLicense, licence);
        QCOMPARE(bench().siteDataDir, bench().dataFolderRoot + folder + "/");
        QCOMPARE(QDir(bench().dataFolderRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{folder});
        QCOMPARE(m_wb->view().captions, QStringList{kCaptionPrefix + licence});
        // siteItems records every enable state sent to the view, and the last one must be enabled.
        QCOMPARE(m_wb->view().siteItems.last(), true);
        QVERIFY2(!bench().siteState.stepSet(SiteState::IMAGES_ADDED), "a fresh site state");

        // Once selected, the site stays: nothing is asked and nothing cleared.
        bench().siteState.setStep(SiteState::BACKUP_CC);
        QVERIFY(selectSite(bench()));
        QVERIFY(bench().siteState.stepSet(SiteState::BACKUP_CC));
        // The licence dialog was shown once across both calls.
        QCOMPARE(m_wb->op().shown(ScriptedOperator::Kind::License).size(), 1);
    }

    void noSite_data()
    {
        QTest::addColumn<QString>("entered"); // empty: dialog cancelled
        QTest::addColumn<bool>("folderExists");
        QTest::addRow("cancelled") << QString() << false;
        // Slash, blank and dash are all dropped, leaving an empty name, which counts as no site.
        QTest::addRow("nothing the filter keeps") << "/ -" << false;
        QTest::addRow("No to the overwrite question") << "s1" << true;
    }
    void noSite()
    {
        QFETCH(QString, entered);
        QFETCH(bool, folderExists);
        if (folderExists) {
            QVERIFY(QDir().mkdir(bench().dataFolderRoot + entered));
            m_wb->op().answerLicense(entered).answer(Answer::No);
        } else {
            m_wb->op().answerLicense(entered.isEmpty() ? std::nullopt : std::optional<QString>(entered));
        }
        QVERIFY(!selectSite(bench()));
        // Every scripted answer was used, so in the third row the No really answered the overwrite
        // question.
        QVERIFY(m_wb->op().scriptDone());
        QVERIFY(bench().siteLicense.isEmpty());
        // A failed selection still sends a disabled site item, but no caption.
        QVERIFY(!m_wb->view().siteItems.isEmpty() && !m_wb->view().siteItems.last());
        QVERIFY(m_wb->view().captions.isEmpty());
        QCOMPARE(m_wb->op().texts(ScriptedOperator::Kind::Message),
                 folderExists ? QStringList{kFolderExists} : QStringList());
    }

    void yesKeepsTheFolderAsItIs()
    {
        const QString folder = bench().dataFolderRoot + "s1/";
        QVERIFY(QDir().mkdir(folder));
        QFile earlier(folder + "backup_conf.bin");
        // A file already in the folder must come through the Yes unchanged: the folder is used as
        // it is, not emptied.
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("kept") == 4);
        earlier.close();
        m_wb->op().answerLicense("s1").answer(Answer::Yes);
        QVERIFY(selectSite(bench()));
        QCOMPARE(m_wb->op().shown(ScriptedOperator::Kind::Message).first().caption, QString("Warning"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("kept"));
    }

    // One site, one folder, whatever the letter case it is typed in: the overwrite question is
    // asked, and the folder keeps the name it was made with.
    void anotherLetterCaseFindsTheSiteFolder_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");
        // On a file system that tells case apart these would be two different folders, so the
        // search must find the one already made instead of making another.
        QTest::addRow("typed in lower case") << QStringList{"A123"} << "a123"
                                             << "A123";
        QTest::addRow("typed in upper case") << QStringList{"a123"} << "A123"
                                             << "a123";
        QTest::addRow("mixed") << QStringList{"Ab12"} << "aB12"
                               << "Ab12";
        // When both spellings exist, the exact match is chosen over the one that differs only in
        // case.
        QTest::addRow("two made apart earlier: the exact one") << QStringList{"a123", "A123"} << "A123"
                                                               << "A123";
    }
    void anotherLetterCaseFindsTheSiteFolder()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        for (const QString& name : existing)
            QVERIFY(QDir().mkdir(bench().dataFolderRoot + name));
        m_wb->op().answerLicense(typed).answer(Answer::Yes);
        QVERIFY(selectSite(bench()));
        QCOMPARE(m_wb->op().texts(ScriptedOperator::Kind::Message), QStringList{kFolderExists});
        QCOMPARE(bench().siteDataDir, bench().dataFolderRoot + folder + "/");
        // The licence is the typed text upper-cased, while the folder keeps its own spelling.
        QCOMPARE(bench().siteLicense, typed.toUpper());
        // The folder count stays at what existed, so no new folder was made.
        QCOMPARE(QDir(bench().dataFolderRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                 existing.size());
    }

    void folderTheFileSystemCannotTake()
    {
        // A 300-character name is longer than common file systems allow for one name, so making
        // the folder fails and selectSite throws.
        m_wb->op().answerLicense(QString(300, 'a'));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, selectSite(bench()));
        // After the throw, no licence is kept and the site item is disabled.
        QVERIFY(bench().siteLicense.isEmpty());
        QVERIFY(!m_wb->view().siteItems.isEmpty() && !m_wb->view().siteItems.last());
    }
};

QTEST_GUILESS_MAIN(TestSiteSelection)
#include "TestSiteSelection.moc"
