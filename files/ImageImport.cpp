#include "files/ImageImport.h"

#include "platform/Clock.h"
#include "platform/Operator.h"
#include "platform/WholeFile.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kCaption = QStringLiteral("Adding Image Files");
const QString kWait = QStringLiteral("Please wait");
// Time for a camera or card reader to be mounted after the technician pressed Yes.
constexpr std::int64_t kMountWaitMs = 5000;

// True only when both files could be read whole and hold the same bytes: a file that cannot be
// read is taken for another photograph, which is then kept beside it rather than lost.
bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size())
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!first.atEnd()) {
        const QByteArray one = first.read(kChunk);
        if (one.isEmpty() || one != second.read(kChunk))
            return false;
    }
    return first.error() == QFileDevice::NoError && second.error() == QFileDevice::NoError;
}

// Where a photograph goes in the folder: under its own name, or, when that is taken by another
// photograph (camera numbering starts again once a card is emptied), under the same base name
// and extension with the first free number, "IMG_0001 (2).JPG". Names are compared without
// regard to letter case, as a FAT folder compares them. Empty when the folder already holds
// the photograph under its name or a numbered one.
QString placeInFolder(const QString& folder, const QString& source)
{
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QRegularExpression ownOrNumbered(
        QStringLiteral("^%1(?: \\(([0-9]+)\\))?%2$")
            .arg(QRegularExpression::escape(base), QRegularExpression::escape(extension)),
        QRegularExpression::CaseInsensitiveOption);
    bool nameTaken = false;
    QSet<qint64> numbersTaken;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = ownOrNumbered.match(entry);
        if (!match.hasMatch())
            continue;
        if (sameBytes(source, folder + entry))
            return {};
        if (match.capturedView(1).isEmpty())
            nameTaken = true;
        else
            numbersTaken.insert(match.capturedView(1).toLongLong());
    }
    if (!nameTaken)
        return name;
    qint64 number = 2;
    while (numbersTaken.contains(number))
        ++number;
    return QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(extension);
}

// False when a copy failed; it has been shown, and the copies before it stay in the folder.
// copied counts the selection's photographs the folder now holds, those it held already
// included.
bool copyImages(Workbench& bench, const QStringList& files, int& copied)
{
    for (const QString& file : files) {
        const QFileInfo source(file);
        if (source.isFile()) {
            // A name of the folder's own: a photograph lands directly in the site folder, never
            // beside it, and never over another photograph.
            const QString target = placeInFolder(bench.siteDataDir, file);
            const WholeFileResult result = target.isEmpty() ? WholeFileResult{true, {}}
                                                            : copyWholeFile(file, bench.siteDataDir + target);
            if (!result.ok) {
                bench.op().error(
                    QStringLiteral("Cannot copy %1 to the data folder: %2").arg(file, result.error));
                return false;
            }
            ++copied;
        }
        bench.siteState.setStep(SiteState::IMAGES_ADDED);
    }
    return true;
}

} // namespace

bool addImages(Workbench& bench)
{
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("Add images to folder"));
    Operator& op = bench.op();
    Clock& clock = bench.clock();
    bench.setUpgradeButton(false, false);
    std::unique_ptr<Progress> progress = op.createProgress();
    progress->setProgress(kCaption, kWait, 0);

    int copied = 0;
    const auto answer =
        op.message(Question::AddPhotos,
                   QStringLiteral("To Add Photos to the Data Folder.\nPlease first connect camera or "
                                  "insert media card containing images.\nOnce media is inserted "
                                  "press OK to continue"),
                   QStringLiteral("Images"), Operator::Buttons::YesNo);
    if (answer == Operator::Answer::Yes) {
        progress->show();
        const std::int64_t deadline = clock.msecs() + kMountWaitMs;
        for (std::int64_t remaining = deadline - clock.msecs(); remaining > 0;
             remaining = deadline - clock.msecs()) {
            const std::int64_t elapsed = kMountWaitMs / 1000 - remaining / 1000;
            progress->setProgress(kCaption, kWait, int(elapsed * 20));
            // The window stays responsive in the wait; nothing is shown until the next second.
            clock.delay(untilNextWholeSecond(remaining));
        }
        progress->hide();
        clock.processEvents();

        const QStringList files =
            op.openFiles(QStringLiteral("Select all images you want to add to Data Folder"),
                         QStringLiteral("Image files (*.jpg)|*.JPG"));
        if (!copyImages(bench, files, copied))
            return false;
    }
    progress.reset();
    op.message(QStringLiteral("A total of %1 images were copied to the data folder").arg(copied));
    return logged.result(true);
}
