/*
 * Checks SettingsFile, which keeps a port name, two flags and an operator name under [Defaults] in
 * an ini file. load is fed a missing file, an unreadable one (a folder at the path), malformed
 * values and valid ones. Wherever a value cannot be taken it must fall back to auto-detect on,
 * report opening off and an empty name. save and saveComport are checked for the exact bytes they
 * write and for a round trip. defaultPath is checked for choosing between the program's folder and
 * a per-user config folder.
 */
#include "workbench/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("Q7UpgradeUtility.ini");
        QFile::remove(m_path);
        // A folder left at the path by the unreadable row is removed as well; rmdir fails without
        // harm when there is none.
        QDir().rmdir(m_path);
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<missing>", "<unreadable>" or the file
        QTest::addColumn<bool>("autoDetect");
        QTest::addColumn<bool>("openReport");
        QTest::addColumn<QString>("operatorName");

        QTest::addRow("missing file gives the defaults") << QByteArray("<missing>") << true << false << "";
        QTest::addRow("unreadable file gives the defaults")
            << QByteArray("<unreadable>") << true << false << "";
        // Only an integer counts, so text that does not parse keeps each key's default.
        QTest::addRow("yes is no integer: default")
            << QByteArray("[Defaults]\r\nAutoDetectQ7=yes\r\nOpenReportOnCompletion=yes\r\n") << true << false
            << "";
        // Any nonzero integer reads as true, not just 1.
        QTest::addRow("2 is true") << QByteArray(
                                          "[Defaults]\r\nAutoDetectQ7=2\r\nOpenReportOnCompletion=2\r\n")
                                   << true << true << "";
        QTest::addRow("0 is false, name read")
            << QByteArray("[Defaults]\r\nComport=COM3\r\nAutoDetectQ7=0\r\nOpenReportOnCompletion=0\r\n"
                          "OperatorName=Ann Lee\r\n")
            << false << false << "Ann Lee";
        QTest::addRow("empty value: default")
            << QByteArray("[Defaults]\r\nAutoDetectQ7=\r\n") << true << false << "";
        // Keys are looked up under [Defaults] only, so the same names in another section change
        // nothing.
        QTest::addRow("keys of another section ignored")
            << QByteArray("[Port]\r\nAutoDetectQ7=0\r\nOperatorName=X\r\n") << true << false << "";
    }

    void load()
    {
        QFETCH(QByteArray, content);
        // A folder at the file's path cannot be opened for reading, so it stands for an unreadable
        // file.
        if (content == "<unreadable>") {
            QVERIFY(QDir().mkdir(m_path));
        } else if (content != "<missing>") {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const Settings settings = SettingsFile(m_path).load();
        QTEST(settings.autoDetectQ7, "autoDetect");
        QTEST(settings.openReportOnCompletion, "openReport");
        QTEST(settings.operatorName, "operatorName");
    }

    void saveWritesTheFourKeysInOrderAndReadsBack()
    {
        SettingsFile settings(m_path);
        // The brace list fills Settings in field order: auto-detect off, report on, then the name.
        QVERIFY(settings.save("/dev/ttyUSB0", {false, true, "Ann"}));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The port comes first, then the three settings, each line ending in CRLF, in a file that
        // did not exist before.
        QCOMPARE(file.readAll(), QByteArray("[Defaults]\r\nComport=/dev/ttyUSB0\r\nAutoDetectQ7=0\r\n"
                                            "OpenReportOnCompletion=1\r\nOperatorName=Ann\r\n"));
        const Settings back = settings.load();
        QCOMPARE(back.autoDetectQ7, false);
        QCOMPARE(back.openReportOnCompletion, true);
        QCOMPARE(back.operatorName, QString("Ann"));
        // The port is not part of Settings, so it is read back through comport.
        QCOMPARE(settings.comport(), QString("/dev/ttyUSB0"));
    }

    void saveIntoAMissingConfigurationFolder()
    {
        // The per-user fallback location may not exist yet.
        SettingsFile settings(m_dir.filePath("config/Q7UpgradeUtility/Q7UpgradeUtility.ini"));
        // The intermediate folders do not exist, so saveComport has to create them before it
        // writes.
        QVERIFY(settings.saveComport("COM4"));
        QCOMPARE(settings.comport(), QString("COM4"));
    }

    void defaultPath_data()
    {
        QTest::addColumn<QString>("folder"); // "<temp>" for a writable folder of the test's own
        QTest::addColumn<bool>("beside");

        // A writable folder of the test keeps the file beside the program, while the two system
        // bin folders send it to the config folder even when the running user could write there.
        QTest::addRow("a build folder keeps the file beside the program") << "<temp>" << true;
        // Root may write /usr/bin, but the package manager owns it.
        QTest::addRow("an installed copy in /usr/bin") << "/usr/bin" << false;
        QTest::addRow("a copy in /usr/local/bin") << "/usr/local/bin" << false;
    }

    void defaultPath()
    {
        QFETCH(QString, folder);
        QFETCH(bool, beside);
        if (folder == "<temp>")
            folder = m_dir.path();
        const QString config = m_dir.filePath("config/Q7UpgradeUtility");
        // The first argument is the program's own path, and the expected result puts the ini file
        // in that path's folder.
        const QString path = SettingsFile::defaultPath(folder + "/Q7UpgradeUtility", config);
        QCOMPARE(path, (beside ? folder : config) + "/Q7UpgradeUtility.ini");
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "TestSettingsFile.moc"
