/*
 * Exercises IniProfile, which reads and writes section and key=value files, in a temporary folder.
 * The writes test starts from a given file or none, applies section, key and value triples through
 * writeString, and compares the whole file byte for byte. The reads test writes one fixed file and
 * looks keys up with readString under the section Defaults. init removes the file before each row,
 * so no row sees another's output. A last case puts a folder where the file should be and checks
 * that both calls fail and leave the folder in place.
 */
#include "workbench/IniProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the same "<missing>" marker that the writes table uses for no file, so a file that was
// never created compares equal to an expected absence.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY returns only from this helper, so a failed open is recorded as a failure while the
// caller runs on; the later comparison then shows the mismatch too.
void writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// The profile-function semantics the settings file relies on: a file edited by hand or by an
// older version must come through a save with everything but the written keys unchanged.
class TestIniProfile : public QObject
{
    Q_OBJECT

private:
    // One folder serves every row of the test object, which is why init has to clear the file each
    // time.
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("test.ini");
        // Rows share m_path, so removing the file gives each row a clean start; removing a file
        // that is not there does nothing.
        QFile::remove(m_path);
    }

    void writes_data()
    {
        QTest::addColumn<QByteArray>("before");  // "<missing>" for no file
        QTest::addColumn<QStringList>("writes"); // section, key, value triples
        QTest::addColumn<QByteArray>("after");

        QTest::addRow("first write creates the file")
            << QByteArray("<missing>") << QStringList{"Defaults", "Comport", "COM3"}
            << QByteArray("[Defaults]\r\nComport=COM3\r\n");
        QTest::addRow("new keys are appended in write order")
            << QByteArray("<missing>")
            << QStringList{"Defaults", "Comport",      "",   "Defaults", "AutoDetectQ7", "1",
                           "Defaults", "OperatorName", "Ann"}
            << QByteArray("[Defaults]\r\nComport=\r\nAutoDetectQ7=1\r\nOperatorName=Ann\r\n");
        // Names match whatever their case, and the matched line is rewritten as key=value with the
        // file's own spelling of the key and no blanks. A new key goes after the section's last
        // key, ahead of the blank line. The same key under [Other] stays untouched.
        QTest::addRow("update in place, names match in any case, other lines kept")
            << QByteArray("; written by hand\r\n[Other]\r\nComport=keep\r\n[DEFAULTS]\r\n  comport = COM1\r\n"
                          "OperatorName=Ann\r\n\r\n[Tail]\r\nY=2\r\n")
            << QStringList{"Defaults", "Comport", "COM3", "defaults", "AUTODETECTQ7", "0"}
            << QByteArray("; written by hand\r\n[Other]\r\nComport=keep\r\n[DEFAULTS]\r\ncomport=COM3\r\n"
                          "OperatorName=Ann\r\nAUTODETECTQ7=0\r\n\r\n[Tail]\r\nY=2\r\n");
        // The last line gets its missing CRLF before the appended key, while the earlier LF-only
        // line is left as LF.
        QTest::addRow("last line without line break, LF-only lines kept")
            << QByteArray("[Defaults]\nComport=A") << QStringList{"Defaults", "OperatorName", "B"}
            << QByteArray("[Defaults]\nComport=A\r\nOperatorName=B\r\n");
        QTest::addRow("last line ending in a lone CR")
            << QByteArray("[Defaults]\r\nComport=A\r") << QStringList{"Defaults", "OperatorName", "B"}
            << QByteArray("[Defaults]\r\nComport=A\r\nOperatorName=B\r\n");
        // A section that is not there is appended at the end, after a blank line that separates it
        // from the section before.
        QTest::addRow("missing section goes to the end")
            << QByteArray("[Other]\r\nX=1\r\n") << QStringList{"Defaults", "Comport", "COM3"}
            << QByteArray("[Other]\r\nX=1\r\n\r\n[Defaults]\r\nComport=COM3\r\n");
        // Each CR and LF inside the value becomes one blank, giving two blanks here, so the value
        // stays on one line and cannot start a key of its own.
        QTest::addRow("a line break in a value cannot forge a key")
            << QByteArray("<missing>") << QStringList{"Defaults", "OperatorName", "Ann\r\nAutoDetectQ7=0"}
            << QByteArray("[Defaults]\r\nOperatorName=Ann  AutoDetectQ7=0\r\n");
    }

    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, after);
        if (before != "<missing>")
            writeAll(m_path, before);
        IniProfile ini(m_path);
        // Steps three at a time, and the i + 2 bound drops any incomplete triple at the end.
        for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
            QVERIFY(ini.writeString(writes[i], writes[i + 1], writes[i + 2]));
        QCOMPARE(readAll(m_path), after);
        // Any file in the folder besides the profile fails this check, so a temporary file used
        // during the save must be gone afterwards.
        QVERIFY2(QDir(m_dir.path()).entryList(QDir::Files) == QStringList{"test.ini"},
                 "no temporary file left");
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected"); // invalid: no value

        // One file serves every read row. It has a same-named key under [Other], a lower-case
        // section header while the reads ask for Defaults, a quoted value and a ';' comment line.
        const QByteArray file =
            "[Other]\r\nName=wrong\r\n[defaults]\r\n Name =  Ann Lee  \r\nQuoted=\" x \"\r\n"
            ";Comment=1\r\nNumber= 42 \r\nHex=0x10\r\n";
        QTest::addRow("blanks around the value dropped") << file << "NAME" << QVariant("Ann Lee");
        QTest::addRow("one pair of quotes dropped") << file << "Quoted" << QVariant(" x ");
        QTest::addRow("comment is no key") << file << "Comment" << QVariant();
        QTest::addRow("missing key") << file << "Absent" << QVariant();
        // The blanks around 42 are trimmed as for any text, and the value comes back as a string.
        QTest::addRow("number") << file << "Number" << QVariant("42");
    }

    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        writeAll(m_path, content);
        const auto value = IniProfile(m_path).readString("Defaults", key);
        // An invalid QVariant in the table means no value, so presence is compared first, and the
        // text only when a value came back.
        QCOMPARE(value.has_value(), expected.isValid());
        if (value)
            QCOMPARE(*value, expected.toString());
    }

    void unreadableFileIsNeitherReadNorReplaced()
    {
        // A folder where the file should be stands in for a file that cannot be read, even as
        // root.
        QVERIFY(QDir().mkdir(m_path));
        // Opening a folder as a file fails for any user, root included, so readString has nothing
        // to return, and writeString must refuse rather than put a file in the folder's place.
        IniProfile ini(m_path);
        QVERIFY(!ini.readString("Defaults", "Comport"));
        QVERIFY(!ini.writeString("Defaults", "Comport", "COM3"));
        QVERIFY(QFileInfo(m_path).isDir());
        QVERIFY(QDir().rmdir(m_path));
    }
};

QTEST_GUILESS_MAIN(TestIniProfile)
#include "TestIniProfile.moc"
