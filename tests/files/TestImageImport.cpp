/*
 * Drives addImages on a FilesBench whose scripted technician answers the opening question and the
 * file dialog, then checks what landed in the site folder, the closing count message and whether
 * the IMAGES_ADDED step was set. Each test gets a fresh bench from init, so folders, clock and
 * script never carry over between tests. The name cases follow one clash rule: equal bytes count
 * as copied without adding a file, while different bytes go beside the held file under the next
 * free "(n)" number, with names compared without regard to letter case.
 */
#include "tests/files/FilesBench.h"
#include "files/ImageImport.h"

#include <QtTest>

namespace {

const QString kTitle = "Select all images you want to add to Data Folder";

QString total(int n)
{
    return QString("A total of %1 images were copied to the data folder").arg(n);
}

} // namespace

class TestImageImport : public QObject
{
    Q_OBJECT

private:
    // Rebuilt before each test and destroyed after it, so every test starts with a new site folder
    // and an empty script.
    std::unique_ptr<FilesBench> b;

private slots:
    void init() { b = std::make_unique<FilesBench>(); }
    void cleanup() { b.reset(); }

    void selectedPhotographsAreCopiedIntoTheSiteFolder()
    {
        const QString dcim = b->card("camera", {"IMG_1.JPG", "img_2.jpg", "IMG_3.JPG"});
        b->op().answer(Operator::Answer::Yes);
        // gone.jpg is selected but never written, so the expected total of 3 shows that a selected
        // file which does not exist is passed over without being counted.
        b->op().answerFiles(
            {dcim + "/IMG_1.JPG", dcim + "/img_2.jpg", dcim + "/gone.jpg", dcim + "/IMG_3.JPG"});

        addImages(b->workbench());

        // QDir::Name sorts with regard to letter case, so the upper-case names come before
        // img_2.jpg.
        QCOMPARE(FilesBench::files(b->site()), QStringList({"IMG_1.JPG", "IMG_3.JPG", "img_2.jpg"}));
        QCOMPARE(FilesBench::read(b->site() + "img_2.jpg"), QByteArray("img_2.jpg"));
        QCOMPARE(b->op().texts(ScriptedOperator::Kind::Message).last(), total(3));
        QVERIFY(b->workbench().siteState.stepSet(SiteState::IMAGES_ADDED));

        const auto& shown = b->op().shown();
        // The opening question and the selection dialog are found by their kind, not by position,
        // because the bar and other messages are shown around them.
        const auto question = std::find_if(shown.begin(), shown.end(),
                                           [](auto& s) { return s.kind == ScriptedOperator::Kind::Message; });
        QCOMPARE(question->caption, QString("Images"));
        QVERIFY(question->text.startsWith("To Add Photos to the Data Folder.\n"));
        const auto dialog = std::find_if(shown.begin(), shown.end(),
                                         [](auto& s) { return s.kind == ScriptedOperator::Kind::Files; });
        QCOMPARE(dialog->caption, kTitle);
        QCOMPARE(dialog->text, QString("Image files (*.jpg)|*.JPG"));
    }

    // Camera numbering starts again at IMG_0001 once a card is emptied: a photograph of a name
    // the site folder holds is the same photograph when its bytes are, and goes beside the
    // other under a free number when they are not. Names are told apart without regard to
    // letter case, as on a FAT folder. Each entry is "name=bytes"; the selection's names carry
    // the camera folder they come from.
    void photographsOfANameTheFolderHolds_data()
    {
        QTest::addColumn<QStringList>("inFolder");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("afterwards");
        QTest::addColumn<int>("count");
        // A photograph already held with equal bytes still counts toward the total, though no file
        // is added.
        QTest::addRow("same bytes") << QStringList{"IMG_0001.JPG=a"} << QStringList{"100/IMG_0001.JPG=a"}
                                    << QStringList{"IMG_0001.JPG=a"} << 1;
        // Expected lists follow files() ordering: the space before "(2)" sorts ahead of the dot,
        // so IMG_0001 (2).JPG comes before IMG_0001.JPG.
        QTest::addRow("different bytes") << QStringList{"IMG_0001.JPG=a"} << QStringList{"100/IMG_0001.JPG=b"}
                                         << QStringList{"IMG_0001 (2).JPG=b", "IMG_0001.JPG=a"} << 1;
        QTest::addRow("two different clashes in a row")
            << QStringList{"IMG_0001.JPG=a"} << QStringList{"100/IMG_0001.JPG=b", "101/IMG_0001.JPG=c"}
            << QStringList{"IMG_0001 (2).JPG=b", "IMG_0001 (3).JPG=c", "IMG_0001.JPG=a"} << 2;
        QTest::addRow("other letter case, different bytes")
            << QStringList{"img_0001.jpg=a"} << QStringList{"100/IMG_0001.JPG=b"}
            << QStringList{"IMG_0001 (2).JPG=b", "img_0001.jpg=a"} << 1;
        QTest::addRow("other letter case, same bytes")
            << QStringList{"img_0001.jpg=a"} << QStringList{"100/IMG_0001.JPG=a"}
            << QStringList{"img_0001.jpg=a"} << 1;
        // Number 2 is taken by img_0001 (2).jpg, which a lookup that ignores letter case treats as
        // the same name, so c goes to (3).
        QTest::addRow("a number taken in other letter case")
            << QStringList{"IMG_0001.JPG=a", "img_0001 (2).jpg=b"} << QStringList{"100/IMG_0001.JPG=c"}
            << QStringList{"IMG_0001 (3).JPG=c", "IMG_0001.JPG=a", "img_0001 (2).jpg=b"} << 1;
        // Both selected photographs match held files byte for byte, so nothing new appears, yet
        // both are counted.
        QTest::addRow("imported a second time") << QStringList{"IMG_0001.JPG=a", "IMG_0001 (2).JPG=b"}
                                                << QStringList{"100/IMG_0001.JPG=a", "101/IMG_0001.JPG=b"}
                                                << QStringList{"IMG_0001 (2).JPG=b", "IMG_0001.JPG=a"} << 2;
    }
    void photographsOfANameTheFolderHolds()
    {
        QFETCH(QStringList, inFolder);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, afterwards);
        QFETCH(int, count);
        // section splits each entry at its first '=': the left part is the file name, the rest is
        // the content.
        for (const QString& entry : inFolder)
            FilesBench::write(b->site() + entry.section('=', 0, 0), entry.section('=', 1).toUtf8());
        const QString camera = b->card("camera");
        QStringList files;
        for (const QString& entry : selected) {
            files << camera + "/" + entry.section('=', 0, 0);
            // Selected names carry a camera subfolder such as 100/, which must exist before the
            // write.
            QDir().mkpath(QFileInfo(files.last()).path());
            FilesBench::write(files.last(), entry.section('=', 1).toUtf8());
        }
        b->op().answer(Operator::Answer::Yes).answerFiles(files);

        QVERIFY(addImages(b->workbench()));

        QStringList found;
        for (const QString& name : FilesBench::files(b->site()))
            found << name + "=" + QString::fromUtf8(FilesBench::read(b->site() + name));
        QCOMPARE(found, afterwards);
        QCOMPARE(b->op().texts(ScriptedOperator::Kind::Message).last(), total(count));
    }

    // The bar gives the camera time to be mounted: 20 % after the first millisecond, 20 more
    // each second.
    void theWaitBeforeTheDialogCountsSeconds()
    {
        b->op().answer(Operator::Answer::Yes).answerFiles({});
        const std::int64_t before = b->clock().msecs();

        addImages(b->workbench());

        // Consecutive repeats are collapsed so each bar position appears once; the dialog still
        // follows the full wait even though the selection it returns is empty.
        QList<int> bar;
        for (const auto& s : b->op().shown())
            if (s.kind == ScriptedOperator::Kind::Progress && (bar.isEmpty() || bar.last() != s.percent))
                bar << s.percent;
        QCOMPARE(bar, QList<int>({0, 20, 40, 60, 80, 100}));
        // Measured on the bench's fast clock: the wait must cover at least five seconds of it.
        QVERIFY(b->clock().msecs() - before >= 5000);
        QCOMPARE(b->op().texts(ScriptedOperator::Kind::Message).last(), total(0));
        // An empty selection reports zero and leaves the step unset.
        QVERIFY(!b->workbench().siteState.stepSet(SiteState::IMAGES_ADDED));
    }

    void noCopiesWithoutYes()
    {
        b->op().answer(Operator::Answer::No);

        addImages(b->workbench());

        QCOMPARE(b->op().texts(ScriptedOperator::Kind::Files), QStringList());
        QCOMPARE(b->op().texts(ScriptedOperator::Kind::Message).last(), total(0));
        QVERIFY(!b->workbench().siteState.stepSet(SiteState::IMAGES_ADDED));
        // scriptDone confirms every scripted answer, here the single No, was used.
        QVERIFY(b->op().scriptDone());
    }

    void aFailedCopyEndsTheImportWithTheError()
    {
        const QString dcim = b->card("camera", {"a.jpg"});
        // locked lives until the test ends, so the site folder stays unwritable through the checks
        // below.
        ReadOnlyFolder locked(b->site());
        if (!locked.ok())
            QSKIP("the site folder could not be made read-only here");
        b->op().answer(Operator::Answer::Yes).answerFiles({dcim + "/a.jpg"});

        addImages(b->workbench());

        QCOMPARE(b->op().texts(ScriptedOperator::Kind::Error).size(), 1);
        QVERIFY(b->op().texts(ScriptedOperator::Kind::Error).first().contains("a.jpg"));
        // A failed copy ends with the error alone; no closing total of zero follows it.
        QVERIFY(!b->op().texts(ScriptedOperator::Kind::Message).contains(total(0)));
        QVERIFY(!QFile::exists(b->site() + "a.jpg"));
    }
};

QTEST_GUILESS_MAIN(TestImageImport)
#include "TestImageImport.moc"
