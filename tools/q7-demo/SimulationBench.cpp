/*
 * Drives a DemoSession by hand: it picks which simulated board sits behind the cable, which card
 * is in the reader, whether the camera card is in, and which faults the current board shows. Each
 * control is a QAction that appears as a bench button or check box, and some also appear in the
 * main window's Simulation menu. A trigger calls the session and then report(), which runs
 * refresh() to read every label and switch back from the session. applyFaults() writes the
 * switches into the current board's faults, and an application-wide event filter keeps the bench
 * usable over modal windows and points file dialogs at the camera folder.
 */
#include "tools/q7-demo/SimulationBench.h"

#include "sim/BoardCodes.h"
#include "tools/q7-demo/DemoClock.h"
#include "tools/q7-demo/DemoSession.h"
#include "platform/Operator.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// Longer than the program's reboot wait, so the board is still deaf when the program asks.
constexpr int kSlowRebootMs = 90000;
// A noisy line: one frame in this many arrives with a wrong checksum.
constexpr int kNoisyShare = 4;

// Commands of a replacement the board can be made to refuse, with the name the bench shows.
struct RefusableCommand
{
    // The same code is what BoardFaults::refuse holds and what the combo box stores as item data.
    std::uint8_t code;
    const char* name;
};
// The order here is the combo box's order, so the first entry is the selection until refresh() or
// the technician picks another.
constexpr RefusableCommand kRefusable[] = {
    {sim::code::kReboot, "reboot"},
    {sim::code::kAccessLevel, "access level"},
    {sim::code::kSetState, "set state"},
    {sim::code::kPutStructure, "write structure"},
    {sim::code::kTotalsUpdate, "totals update"},
    {sim::code::kCalToFactory, "keep calibration as factory default"},
};

QString boardName(DemoSession::Board board)
{
    // Anything other than Existing is named as the replacement.
    return board == DemoSession::Board::Existing ? QStringLiteral("existing board")
                                                 : QStringLiteral("replacement board");
}

QString cardName(DemoSession::Card card)
{
    return card == DemoSession::Card::OldBoard ? QStringLiteral("the old board's SD card")
                                               : QStringLiteral("the replacement SD card");
}

int filesIn(const QString& folder)
{
    // Only plain files are counted, not subfolders, and a folder that does not exist counts 0.
    return int(QDir(folder).entryList(QDir::Files).size());
}

QToolButton* buttonFor(QAction* action)
{
    // The default action keeps the button in step with the action's enabled state, its trigger and
    // its icon text. With the text-only style the button shows the short label from addCommand
    // while the menu shows the full text.
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    // The "Btn" suffix on the action's own name lets the button be found by object name.
    button->setObjectName(action->objectName() + QStringLiteral("Btn"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A switch as a check box that follows its action both ways, so the menu, a test's trigger and
// a click all show the same state.
QCheckBox* checkBoxFor(QAction* action)
{
    auto* box = new QCheckBox(action->text());
    box->setObjectName(action->objectName() + QStringLiteral("Box"));
    box->setChecked(action->isChecked());
    QObject::connect(box, &QCheckBox::clicked, action, [action, box](bool checked) {
        // Triggering rather than setting the check state runs the action's triggered handlers,
        // which are what change the session.
        if (action->isChecked() != checked)
            action->trigger();
        // The handler's refresh() may leave the action in a state other than the click asked for,
        // so the box is set again from the action.
        box->setChecked(action->isChecked());
    });
    // This covers programmatic changes, such as refresh() and the corrupt/noisy exclusion. Setting
    // a check box does not emit clicked, so the two connections cannot loop.
    QObject::connect(action, &QAction::toggled, box, &QCheckBox::setChecked);
    return box;
}

QLabel* stateLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    // The shown text can be selected and copied, the device path and folder paths included.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The Qt::Window flag makes the bench a separate top-level window even when it has a parent that
// owns it.
SimulationBench::SimulationBench(DemoSession& session, Operator& op, DemoClock* clock, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_op(op), m_clock(clock)
{
    setObjectName(QStringLiteral("SimulationBench"));
    setWindowTitle(QStringLiteral("Q7 Simulation Bench"));
    // The program ends with its main window, whatever the bench shows.
    setAttribute(Qt::WA_QuitOnClose, false);

    // The menu says it in full; on the bench the group around a button says the rest.
    m_toReplacement =
        addCommand(QStringLiteral("SwapToReplacement"), QStringLiteral("Swap to replacement board"),
                   QStringLiteral("Replacement board"));
    m_toExisting = addCommand(QStringLiteral("SwapToExisting"), QStringLiteral("Swap to existing board"),
                              QStringLiteral("Existing board"));
    m_insertOld = addCommand(QStringLiteral("InsertOldCard"), QStringLiteral("Insert old board's SD card"),
                             QStringLiteral("Old board's card"));
    m_insertNew =
        addCommand(QStringLiteral("InsertReplacementCard"), QStringLiteral("Insert replacement SD card"),
                   QStringLiteral("Replacement card"));
    m_removeCard = addCommand(QStringLiteral("RemoveCard"), QStringLiteral("Remove SD card"),
                              QStringLiteral("Take out"));
    m_insertCamera = addCommand(QStringLiteral("InsertCameraCard"), QStringLiteral("Insert camera card"),
                                QStringLiteral("Insert"));
    m_removeCamera = addCommand(QStringLiteral("RemoveCameraCard"), QStringLiteral("Remove camera card"),
                                QStringLiteral("Take out"));
    m_silent = addSwitch(QStringLiteral("FaultSilent"), QStringLiteral("Stops answering"));
    m_refuse = addSwitch(QStringLiteral("FaultRefuse"), QStringLiteral("Refuses the command"));
    m_corruptAll =
        addSwitch(QStringLiteral("FaultCorruptAll"), QStringLiteral("Corrupts every frame it sends"));
    m_noisy = addSwitch(QStringLiteral("FaultNoisy"),
                        QStringLiteral("Noisy line: one frame in %1 corrupted").arg(kNoisyShare));
    // With the constant at 90000 ms, the label reads "deaf for 90 s".
    m_slowReboot = addSwitch(QStringLiteral("FaultSlowReboot"),
                             QStringLiteral("Reboots slowly (deaf for %1 s)").arg(kSlowRebootMs / 1000));
    m_slowReboot->setToolTip(QStringLiteral("Longer than the program waits for a reboot"));
    m_show = new QAction(QStringLiteral("Simulation Bench"), this);
    m_show->setObjectName(QStringLiteral("ShowSimulationBench"));

    m_refused = new QComboBox;
    m_refused->setObjectName(QStringLiteral("RefusedCommand"));
    m_refused->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_refused->setMinimumContentsLength(12);
    for (const RefusableCommand& command : kRefusable)
        m_refused->addItem(QStringLiteral("%1 (%2)").arg(command.code).arg(QLatin1String(command.name)),
                           int(command.code));

    m_cable = stateLabel(QStringLiteral("CableState"));
    m_reader = stateLabel(QStringLiteral("ReaderState"));
    m_camera = stateLabel(QStringLiteral("CameraState"));
    m_status = stateLabel(QStringLiteral("BenchStatus"));
    m_status->setFrameShape(QFrame::StyledPanel);
    // This leaves room for about three lines, so a long report does not make the window jump in
    // height.
    m_status->setMinimumHeight(fontMetrics().height() * 3);

    auto* layout = new QVBoxLayout(this);
    // Each group box holds its state label above one row of buttons for its actions.
    const auto group = [layout](const QString& title, QLabel* state,
                                std::initializer_list<QAction*> actions) {
        auto* box = new QGroupBox(title);
        auto* column = new QVBoxLayout(box);
        column->addWidget(state);
        auto* row = new QHBoxLayout;
        for (QAction* action : actions)
            row->addWidget(buttonFor(action));
        column->addLayout(row);
        layout->addWidget(box);
        return box;
    };
    group(QStringLiteral("Cable to the PC"), m_cable, {m_toExisting, m_toReplacement});
    group(QStringLiteral("PC's SD card reader"), m_reader, {m_insertOld, m_insertNew, m_removeCard});
    group(QStringLiteral("Camera card"), m_camera, {m_insertCamera, m_removeCamera});

    auto* faults = new QGroupBox;
    faults->setObjectName(QStringLiteral("FaultsBox"));
    m_faultsOf = stateLabel(QStringLiteral("FaultsOf"));
    auto* faultColumn = new QVBoxLayout(faults);
    faultColumn->addWidget(m_faultsOf);
    faultColumn->addWidget(checkBoxFor(m_silent));
    auto* refuseRow = new QHBoxLayout;
    refuseRow->addWidget(checkBoxFor(m_refuse));
    refuseRow->addWidget(m_refused, 1);
    faultColumn->addLayout(refuseRow);
    for (QAction* fault : {m_corruptAll, m_noisy, m_slowReboot})
        faultColumn->addWidget(checkBoxFor(fault));
    layout->addWidget(faults);

    // The Program group and its switch exist only when a clock is given.
    if (m_clock) {
        m_fastWaits = addSwitch(QStringLiteral("FastWaits"),
                                QStringLiteral("Shorten fixed waits (reboot, settle times)"));
        // The switch starts from the clock, so a start with --fast-waits shows it ticked.
        m_fastWaits->setChecked(m_clock->fast());
        auto* program = new QGroupBox(QStringLiteral("Program"));
        (new QVBoxLayout(program))->addWidget(checkBoxFor(m_fastWaits));
        layout->addWidget(program);
        connect(m_fastWaits, &QAction::triggered, this, [this](bool fast) {
            m_clock->setFast(fast);
            report(
                fast ? QStringLiteral("Fixed waits shortened: the program skips its reboot and settle waits")
                     : QStringLiteral("Fixed waits take their real time again"));
        });
    }
    layout->addWidget(m_status);

    connect(m_toReplacement, &QAction::triggered, this, [this] {
        // report() then refreshes the fault switches from the board now behind the cable.
        m_session.swapTo(DemoSession::Board::Replacement);
        report(QStringLiteral("The replacement board is now behind the cable"));
    });
    connect(m_toExisting, &QAction::triggered, this, [this] {
        m_session.swapTo(DemoSession::Board::Existing);
        report(QStringLiteral("The existing board is now behind the cable"));
    });
    // The lambda captures this by value, so the copies held by the two connections below stay
    // valid as long as the bench.
    const auto insert = [this](DemoSession::Card card) {
        m_session.insertCard(card);
        report(QStringLiteral("SD card in the PC's reader: %1").arg(cardName(card)));
    };
    connect(m_insertOld, &QAction::triggered, this, [insert] { insert(DemoSession::Card::OldBoard); });
    connect(m_insertNew, &QAction::triggered, this, [insert] { insert(DemoSession::Card::Replacement); });
    connect(m_removeCard, &QAction::triggered, this, [this] {
        m_session.removeCards();
        report(QStringLiteral("SD card taken out of the PC"));
    });
    connect(m_insertCamera, &QAction::triggered, this, [this] {
        QString error;
        // On failure the status shows the session's own error text.
        report(m_session.insertCameraCard(&error)
                   ? QStringLiteral("Camera card inserted: %1 photographs in %2")
                         .arg(DemoSession::kCameraPhotos)
                         .arg(QDir::toNativeSeparators(m_session.cameraFolder()))
                   : error);
    });
    connect(m_removeCamera, &QAction::triggered, this, [this] {
        report(m_session.removeCameraCard() ? QStringLiteral("Camera card taken out")
                                            : QStringLiteral("Cannot take out the camera card %1")
                                                  .arg(QDir::toNativeSeparators(m_session.cameraFolder())));
    });

    // This is evaluated at report time, so it names the board on the cable when the switch is
    // used.
    const auto board = [this] { return QStringLiteral("The ") + boardName(m_session.board()); };
    connect(m_silent, &QAction::triggered, this, [this, board](bool on) {
        applyFaults();
        report(board() + (on ? QStringLiteral(" stops answering") : QStringLiteral(" answers again")));
    });
    const auto refusal = [this, board] {
        applyFaults();
        report(m_refuse->isChecked()
                   ? board() + QStringLiteral(" refuses command %1").arg(m_refused->currentText())
                   : board() + QStringLiteral(" accepts every command again"));
    };
    connect(m_refuse, &QAction::triggered, this, refusal);
    // activated fires only on the technician's choice. While refusing is off, a new pick only
    // changes the selection, which applies once the switch is ticked.
    connect(m_refused, &QComboBox::activated, this, [this, refusal] {
        if (m_refuse->isChecked())
            refusal();
    });
    // One checksum fault at a time: every frame, or a share of them.
    connect(m_corruptAll, &QAction::triggered, this, [this, board](bool on) {
        // setChecked emits toggled but not triggered, so the other switch's handler does not run;
        // applyFaults() reads both states. For example, with noisy on (corruptEvery 4), ticking
        // corrupt-all unticks noisy and gives corruptEvery 1.
        if (on)
            m_noisy->setChecked(false);
        applyFaults();
        report(board() + (on ? QStringLiteral(" corrupts every frame it sends")
                             : QStringLiteral(" sends good frames again")));
    });
    connect(m_noisy, &QAction::triggered, this, [this, board](bool on) {
        if (on)
            m_corruptAll->setChecked(false);
        applyFaults();
        report(board() +
               (on ? QStringLiteral(" is on a noisy line: one frame in %1 arrives corrupted").arg(kNoisyShare)
                   : QStringLiteral(" sends good frames again")));
    });
    connect(m_slowReboot, &QAction::triggered, this, [this, board](bool on) {
        // The silence is a session setting rather than part of BoardFaults, so it bypasses
        // applyFaults(). Off restores the value of a default-constructed BoardModel.
        m_session.setRebootSilenceMs(on ? kSlowRebootMs : sim::BoardModel().rebootSilenceMs);
        report(board() +
               QStringLiteral(" is deaf for %1 s after a reboot").arg(m_session.rebootSilenceMs() / 1000));
    });
    connect(m_show, &QAction::triggered, this, [this] {
        // The bench is shown, raised and activated, so it comes back whether it was hidden or
        // lying behind other windows.
        show();
        raise();
        activateWindow();
    });

    // The program writes the replacement card while the bench only watches.
    auto* cards = new QFileSystemWatcher(this);
    for (DemoSession::Card card : {DemoSession::Card::OldBoard, DemoSession::Card::Replacement})
        cards->addPath(m_session.cardFolder(card));
    // A change in either card folder refreshes the reader label's file count, since the program
    // writes files without going through the bench.
    connect(cards, &QFileSystemWatcher::directoryChanged, this, &SimulationBench::refresh);

    // The filter sees events of every object in the application, so the destructor must remove it.
    qApp->installEventFilter(this);
    refresh();
    // report() refreshes again before showing the session's description.
    report(m_session.describe());
}

SimulationBench::~SimulationBench()
{
    qApp->removeEventFilter(this);
}

QAction* SimulationBench::addCommand(const QString& name, const QString& text, const QString& buttonText)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    // With no button text, Qt derives the icon text from the text. Switches take this path, and
    // their check boxes use the full text anyway.
    if (!buttonText.isEmpty())
        action->setIconText(buttonText);
    return action;
}

QAction* SimulationBench::addSwitch(const QString& name, const QString& text)
{
    QAction* action = addCommand(name, text);
    action->setCheckable(true);
    return action;
}

void SimulationBench::addMenuTo(QMainWindow& window)
{
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Simulation"));
    menu->setObjectName(QStringLiteral("SimulationMenu"));
    // Only the commands and the show action go into the menu; the fault switches exist only on the
    // bench. The actions are shared, so refresh() enables and disables them in the menu too.
    menu->addActions({m_toReplacement, m_toExisting});
    menu->addSeparator();
    menu->addActions({m_insertOld, m_insertNew, m_removeCard});
    menu->addSeparator();
    menu->addActions({m_insertCamera, m_removeCamera});
    menu->addSeparator();
    menu->addAction(m_show);
}

void SimulationBench::placeBeside(QWidget& window)
{
    // The pair centred where the program alone would be, so neither hides the other.
    constexpr int kGap = 12;
    const QScreen* screen = window.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QRect main = window.frameGeometry();
    const int width = frameGeometry().width();
    if (room.isValid()) {
        // For example, on a 1920-wide screen starting at 0 the centre x is 959. A 1000-wide main
        // window and a 400-wide bench with a 12 gap give left = max(0, 959 - 706) = 253, and the
        // bench then goes at x = 1264.
        const int left = std::max(room.left(), room.center().x() - (main.width() + kGap + width) / 2);
        // Only the horizontal offset is applied, so the main window keeps its height on screen.
        window.move(window.pos() + QPoint(left - main.left(), 0));
        main = window.frameGeometry();
    }
    int x = main.right() + kGap;
    // If the bench would pass the right edge, it is pulled back on screen, overlapping the main
    // window if need be. With no screen, room is an empty rectangle, so the main window stays put
    // and y is clamped at 0.
    if (room.isValid() && x + width > room.right())
        x = std::max(room.left(), room.right() - width);
    // The bench is centred vertically on the main window but kept below the usable area's top.
    move(x, std::max(room.top(), main.center().y() - frameGeometry().height() / 2));
}

void SimulationBench::report(const QString& text)
{
    // Labels and switches are brought up to date before the message shows, so both describe the
    // same state.
    refresh();
    m_status->setText(text);
    m_op.setStatus(QStringLiteral("Bench: ") + text);
}

void SimulationBench::refresh()
{
    const DemoSession::Board board = m_session.board();
    m_cable->setText(QStringLiteral("Behind the cable: the %1, on %2")
                         .arg(boardName(board), QDir::toNativeSeparators(m_session.devicePath())));
    // Only the swap to the other board is offered.
    m_toReplacement->setEnabled(board == DemoSession::Board::Existing);
    m_toExisting->setEnabled(board == DemoSession::Board::Replacement);

    const std::optional<DemoSession::Card> card = m_session.insertedCard();
    m_reader->setText(card ? QStringLiteral("In the reader: %1 (%2 files)")
                                 .arg(cardName(*card))
                                 .arg(filesIn(m_session.cardFolder(*card)))
                           : QStringLiteral("The reader is empty"));
    // When the reader is empty, both insert actions stay enabled; otherwise only the card already
    // in the reader is disabled.
    m_insertOld->setEnabled(card != DemoSession::Card::OldBoard);
    m_insertNew->setEnabled(card != DemoSession::Card::Replacement);
    m_removeCard->setEnabled(card.has_value());

    const bool camera = m_session.cameraCardInserted();
    m_camera->setText(camera ? QStringLiteral("In the PC: %1 photographs in %2")
                                   .arg(filesIn(m_session.cameraFolder()))
                                   .arg(QDir::toNativeSeparators(m_session.cameraFolder()))
                             : QStringLiteral("Out of the PC"));
    m_insertCamera->setEnabled(!camera);
    m_removeCamera->setEnabled(camera);

    // The switches show the faults of the board now on the cable; the other keeps its own.
    const sim::BoardFaults faults = m_session.faults();
    // The fault box is found by its object name, since no member holds it.
    if (auto* box = findChild<QGroupBox*>(QStringLiteral("FaultsBox")))
        box->setTitle(QStringLiteral("Faults of the %1 (behind the cable)").arg(boardName(board)));
    // setChecked emits toggled but not triggered, so refreshing never calls applyFaults() or
    // reports.
    m_silent->setChecked(faults.silent);
    m_refuse->setChecked(!faults.refuse.isEmpty());
    if (!faults.refuse.isEmpty()) {
        // Only the first code in the set is shown. A code missing from the list leaves the
        // selection as it was.
        const int at = m_refused->findData(*faults.refuse.cbegin());
        if (at >= 0)
            m_refused->setCurrentIndex(at);
    }
    // A corruptEvery other than 1 or 4 ticks neither switch but still counts in the any check
    // below.
    m_corruptAll->setChecked(faults.corruptEvery == 1);
    m_noisy->setChecked(faults.corruptEvery == kNoisyShare);
    m_slowReboot->setChecked(m_session.rebootSilenceMs() >= kSlowRebootMs);
    const bool any =
        faults.silent || !faults.refuse.isEmpty() || faults.corruptEvery > 0 || m_slowReboot->isChecked();
    m_faultsOf->setText(
        any ? QStringLiteral("For training: the %1 misbehaves as ticked below").arg(boardName(board))
            : QStringLiteral("The %1 behaves as a sound board does").arg(boardName(board)));
}

void SimulationBench::applyFaults()
{
    // Starting from the session's faults keeps every field the switches do not set.
    sim::BoardFaults faults = m_session.faults();
    faults.silent = m_silent->isChecked();
    faults.refuse.clear();
    if (m_refuse->isChecked())
        faults.refuse.insert(m_refused->currentData().toInt());
    // Corrupt-all wins and gives 1, noisy gives 4, and neither gives 0.
    faults.corruptEvery = m_corruptAll->isChecked() ? 1 : m_noisy->isChecked() ? kNoisyShare : 0;
    m_session.setFaults(faults);
}

bool SimulationBench::eventFilter(QObject* watched, QEvent* event)
{
    // Only modal top-level windows other than the bench itself are handled.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
        watched != this) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            if (event->type() == QEvent::Show) {
                keepUsableOver(widget);
                showCameraIn(widget);
            } else {
                // The modal is still listed while it hides; the one under it, if any, is known
                // once it has gone.
                QTimer::singleShot(0, this, [this] { keepUsableOver(QApplication::activeModalWidget()); });
            }
        }
    }
    // The base result is returned, so the event is never swallowed.
    return QWidget::eventFilter(watched, event);
}

void SimulationBench::keepUsableOver(QWidget* modal)
{
    // A modal window blocks every window but those that belong to it; the bench belongs to the
    // modal of the moment, so the technician can do what its question asks for.
    QWindow* own = windowHandle();
    if (!own)
        return;
    // The transient parent is the current modal, else the parent's top-level window, else none.
    QWindow* over = modal && modal != this      ? modal->windowHandle()
                    : parentWidget() != nullptr ? parentWidget()->window()->windowHandle()
                                                : nullptr;
    // The transient parent is set only when it changes.
    if (own->transientParent() != over)
        own->setTransientParent(over);
}

void SimulationBench::showCameraIn(QWidget* fileDialog) const
{
    // As a desktop lists a mounted card among the file dialog's places and opens on it.
    auto* dialog = qobject_cast<QFileDialog*>(fileDialog);
    // Only file dialogs are touched, and only while the camera card is inserted.
    if (!dialog || !m_session.cameraCardInserted())
        return;
    const QUrl camera = QUrl::fromLocalFile(m_session.cameraFolder());
    QList<QUrl> places = dialog->sidebarUrls();
    // The contains check stops a second showing from adding the camera folder to the places again.
    if (!places.contains(camera))
        dialog->setSidebarUrls(places << camera);
    dialog->setDirectory(m_session.cameraFolder());
}
