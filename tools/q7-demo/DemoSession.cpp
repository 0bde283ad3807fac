/*
 * Runs a rehearsal of a board replacement. One simulated board switches between two stored models,
 * existing and replacement, each with its own faults; SD cards and a camera card are folders under
 * a root. start() must come first: it wipes and remakes the card folders, takes out the camera
 * card, fills the old board's card with logs and starts the board on the existing model. Before
 * start() the queries answer from the stored slot of the current board. Afterwards they read the
 * live board, and setters write both, so settings survive a swapTo away and back. A card counts as
 * inserted while its folder is a mounted volume in m_volumes, and the camera card while its folder
 * exists.
 */
#include "tools/q7-demo/DemoSession.h"

#include "platform/AppFolders.h"
#include "sim/SimulatedBoard.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// Existing is slot 0 and replacement slot 1, the same order in which the constructor fills
// m_models.
size_t index(DemoSession::Board board)
{
    return board == DemoSession::Board::Existing ? 0 : 1;
}

QString boardName(DemoSession::Board board)
{
    return board == DemoSession::Board::Existing ? QStringLiteral("existing") : QStringLiteral("replacement");
}

bool freshFolder(const QString& path, const QString& what, QString* error)
{
    // Only folders this session made are emptied: a replacement card starts blank each run.
    QDir folder(path);
    if ((folder.exists() && !folder.removeRecursively()) || !QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("Cannot prepare the simulated %1 %2")
                         .arg(what, QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// A photograph as a camera leaves it: a picture of a few kilobytes under a camera's name.
bool writePhoto(const QString& path, int number)
{
    QImage photo(320, 240, QImage::Format_RGB32);
    // Each photo gets its own hue: photo 2 has (2 × 97) mod 360 = 194.
    photo.fill(QColor::fromHsv((number * 97) % 360, 90, 200));
    QPainter painter(&photo);
    painter.setPen(Qt::black);
    painter.drawRect(photo.rect().adjusted(20, 20, -21, -21));
    QFont font = painter.font();
    font.setPixelSize(24);
    painter.setFont(font);
    painter.drawText(photo.rect(), Qt::AlignCenter, QStringLiteral("Site photograph %1").arg(number));
    painter.end();
    // Saved as JPEG at quality 80; the result says whether the file was written.
    return photo.save(path, "JPEG", 80);
}

} // namespace

DemoSession::DemoSession(QString root)
    : m_root(std::move(root)), m_models{sim::BoardModel::existing(), sim::BoardModel::replacement()}
{
    // Both models get their card folder up front, so each board finds its card whether it runs
    // first or is swapped in later.
    m_models[0].sdCardDir = cardFolder(Card::OldBoard);
    m_models[1].sdCardDir = cardFolder(Card::Replacement);
}

DemoSession::~DemoSession()
{
    // Only a started session has a board to stop.
    if (m_board)
        m_board->stop();
}

QString DemoSession::defaultRoot()
{
    const QString folder = AppFolders().userDataFolder();
    // Empty when the platform has no per-user data folder; start() then refuses to run.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Q7UpgradeUtility-demo");
}

QString DemoSession::cardFolder(Card card) const
{
    return m_root + (card == Card::OldBoard ? QStringLiteral("/SD cards/old board")
                                            : QStringLiteral("/SD cards/replacement board"));
}

bool DemoSession::start(QString* error)
{
    if (m_root.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no per-user data folder for the demo");
        return false;
    }
    const QString sdCard = QStringLiteral("SD card");
    // Both card folders are wiped and remade on every run, so nothing copied onto a card in an
    // earlier rehearsal is left.
    if (!freshFolder(cardFolder(Card::OldBoard), sdCard, error) ||
        !freshFolder(cardFolder(Card::Replacement), sdCard, error))
        return false;
    // The camera card starts out of its reader, whatever an earlier run left.
    if (!removeCameraCard()) {
        if (error)
            *error = QStringLiteral("Cannot remove the simulated camera card %1")
                         .arg(QDir::toNativeSeparators(cameraFolder()));
        return false;
    }
    // The old board's card as a board in service leaves it: its logs as CSV files.
    if (!m_models[0].fillCard()) {
        if (error)
            *error = QStringLiteral("Cannot write the old board's simulated SD card");
        return false;
    }
    m_current = Board::Existing;
    // The board object is made only here, so before start() model(), faults() and the like fall
    // back to the stored slots.
    m_board = std::make_unique<sim::SimulatedBoard>(m_models[0]);
    return m_board->start(error);
}

QString DemoSession::devicePath() const
{
    return m_board ? m_board->devicePath() : QString();
}

void DemoSession::swapTo(Board board)
{
    // Does nothing before start() or when that board is already current.
    if (!m_board || board == m_current)
        return;
    // The live board's model and faults are saved into the outgoing slot first, so what changed
    // while it ran is there again when it is swapped back.
    m_models[index(m_current)] = m_board->model();
    m_faults[index(m_current)] = m_board->faults();
    // Nothing in a rehearsal reads the frames the board logged; kept, they would grow by every
    // frame of every upgrade for as long as the demo runs.
    m_board->clearWireLog();
    // The same SimulatedBoard object takes on the other board's model and its saved faults.
    m_board->swapBoard(m_models[index(board)]);
    m_board->setFaults(m_faults[index(board)]);
    m_current = board;
}

void DemoSession::insertCard(Card card)
{
    // Every volume is removed first, so at most one card is in at a time.
    removeCards();
    m_volumes.insert(cardFolder(card));
}

void DemoSession::removeCards()
{
    for (const QString& root : m_volumes.volumes())
        m_volumes.remove(root);
}

std::optional<DemoSession::Card> DemoSession::insertedCard() const
{
    // Checked with the old board first; a volume that is neither card folder is not reported.
    for (Card card : {Card::OldBoard, Card::Replacement})
        if (m_volumes.volumes().contains(cardFolder(card)))
            return card;
    return std::nullopt;
}

sim::BoardModel DemoSession::model() const
{
    // Once started, the live board's model is read, since it can differ from the copy stored at
    // the last swap.
    return m_board ? m_board->model() : m_models[index(m_current)];
}

sim::BoardFaults DemoSession::faults() const
{
    return m_board ? m_board->faults() : m_faults[index(m_current)];
}

void DemoSession::setFaults(const sim::BoardFaults& faults)
{
    // Stored as well as applied, so the faults survive a swap away and back.
    m_faults[index(m_current)] = faults;
    if (m_board)
        m_board->setFaults(faults);
}

int DemoSession::rebootSilenceMs() const
{
    return m_board ? m_board->model().rebootSilenceMs : m_models[index(m_current)].rebootSilenceMs;
}

void DemoSession::setRebootSilenceMs(int ms)
{
    m_models[index(m_current)].rebootSilenceMs = ms;
    // editModel changes only this field of the live board's model.
    if (m_board)
        m_board->editModel([ms](sim::BoardModel& model) { model.rebootSilenceMs = ms; });
}

QString DemoSession::cameraFolder() const
{
    return m_root + QStringLiteral("/Camera card");
}

bool DemoSession::insertCameraCard(QString* error)
{
    const QString folder = cameraFolder();
    bool written = freshFolder(folder, QStringLiteral("camera card"), error);
    // Photos are named IMG_0001.JPG and upward, and the loop stops at the first one that fails to
    // save.
    for (int number = 1; written && number <= kCameraPhotos; ++number)
        written =
            writePhoto(folder + QStringLiteral("/IMG_%1.JPG").arg(number, 4, 10, QLatin1Char('0')), number);
    if (!written) {
        // An error that freshFolder has already set is kept rather than replaced by this generic
        // one.
        if (error && error->isEmpty())
            *error = QStringLiteral("Cannot write the photographs of the simulated camera card");
        // A half-written card is removed, so cameraCardInserted() does not report it as inserted.
        QDir(folder).removeRecursively();
    }
    return written;
}

bool DemoSession::removeCameraCard()
{
    // removeRecursively also returns true for an absent folder, so taking out a card that is not
    // inserted still succeeds.
    return QDir(cameraFolder()).removeRecursively();
}

bool DemoSession::cameraCardInserted() const
{
    // Whether the folder exists is the card's whole state.
    return QFileInfo(cameraFolder()).isDir();
}

QString DemoSession::describe() const
{
    // Before start(), the device path in this text is empty.
    return QStringLiteral("Simulated %1 Q7 board on %2").arg(boardName(m_current), devicePath());
}
