#include "tests/tools/DemoRig.h"

#include "tests/support/ModalRobot.h"
#include "tools/q7-demo/SimulationBench.h"

#include <QDir>
#include <QFileDialog>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

DemoRig::DemoRig(const QString& folder) : m_folder(folder), m_session(folder + QStringLiteral("/demo")) {}

DemoRig::~DemoRig()
{
    m_window.reset();
}

bool DemoRig::start(const Options& options, QString* error)
{
    if (!m_session.start(error))
        return false;
    m_folders = std::make_unique<AppFolders>(m_session.root());
    m_ports =
        std::make_unique<SerialPorts>(QStringList{m_session.devicePath()}, SerialPorts::System::Excluded);
    MainFormServices services{options.op, options.clock,       *m_folders,
                              m_browser,  m_session.volumes(), m_folder + QStringLiteral("/q7-demo.ini")};
    services.ports = m_ports.get();
    services.summaryLog = options.summaryLog;
    m_window = std::make_unique<TQ7UpgradeUtilityMainForm>(services);
    m_bench = new SimulationBench(m_session, options.op, options.benchClock, m_window.get());
    m_bench->addMenuTo(*m_window);
    return true;
}

bool DemoRig::clickOnBench(const QString& command)
{
    auto* button = m_bench->findChild<QToolButton*>(command + QStringLiteral("Btn"));
    if (!button || !button->isEnabled() || !m_bench->windowHandle())
        return false;
    QTest::mouseClick(m_bench->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(m_bench, button->rect().center()));
    return true;
}

std::function<void(QWidget*)> DemoRig::benchThenPress(const QString& command, std::function<bool()> done,
                                                      const QString& button)
{
    return [this, command, done, button](QWidget* modal) {
        if (!clickOnBench(command) || !done())
            ModalRobot::failAndClose(modal, "the bench did not " + command + " while it was open");
        else if (!ModalRobot::pressButton(modal, button))
            ModalRobot::failAndClose(modal, "it has no button " + button);
    };
}

void DemoRig::queueUpgrade(ModalRobot& robot, const Site& site)
{
    const qsizetype logs = QDir(m_session.cardFolder(DemoSession::Card::OldBoard))
                               .entryList({"*.csv", "*.CSV"}, QDir::Files)
                               .size();
    robot.answer("Backup Existing board", "Please check Existing Q7 is powered up", "OK")
        .answer("Site License Dialog", "", "OK", site.licence)
        .answer("Q7 Hardware Revision", "for the Existing Q7 board", "OK", site.hardwareRevision[0])
        .answer("SFO Number Dialog", "Please enter the SFO number", "OK", site.sfoNumber[0])
        .answer("Add Comments", "Would you like to add some comments to the report?", "&No")
        .answer("", "CCS information from Existing Q7 board collected successfully", "OK")
        .answer("", "Please power down the Existing Q7 board.", "OK")
        // The card goes in once OK is pressed, as the box says.
        .expect("Transfering Data files to SD Card", "immediately insert SD Card into PC",
                [this](QWidget* modal) {
                    if (ModalRobot::pressButton(modal, "OK"))
                        clickOnBench("InsertOldCard");
                })
        .answer("", QString("Copied a total of %1 data files from the SD Card.").arg(logs), "OK")
        .answer("", "Remove SD Card from PC and insert back into Existing Q7 board.", "OK")
        .answer("", "Remove SD Card from tray of Replacement board.", "OK")
        .expect("Transfering Data files", "immediately insert SD Card into PC",
                [this](QWidget* modal) {
                    if (ModalRobot::pressButton(modal, "OK"))
                        clickOnBench("InsertReplacementCard");
                })
        .answer("", QString("Copied a total of %1 data files to the SD Card.").arg(logs), "OK")
        .answer("", "Remove SD Card from PC and insert back into Upgrade board.", "OK")
        .expect("New board installation", "Replace Existing Q7 board with Upgrade board",
                benchThenPress(
                    "SwapToReplacement",
                    [this] { return m_session.board() == DemoSession::Board::Replacement; }, "OK"))
        .answer("Replacement board commisioning", "Power up Q7", "OK")
        .answer("Q7 Hardware Revision", "for the Replacement Q7 board", "OK", site.hardwareRevision[1])
        .answer("SFO Number Dialog", "Please enter the SFO number", "OK", site.sfoNumber[1])
        .answer("Add Comments", "Would you like to add some comments to the report?", "&No")
        .expect("Images", "connect camera or insert media card",
                benchThenPress(
                    "InsertCameraCard", [this] { return m_session.cameraCardInserted(); }, "&Yes"))
        .expect("Select all images you want to add to Data Folder", "",
                [this](QWidget* modal) {
                    auto* dialog = qobject_cast<QFileDialog*>(modal);
                    if (!dialog || QDir(dialog->directory()).canonicalPath() !=
                                       QDir(m_session.cameraFolder()).canonicalPath())
                        ModalRobot::failAndClose(modal, "it does not open on the camera card");
                    else if (!ModalRobot::type(modal, R"("IMG_0001.JPG" "IMG_0002.JPG" "IMG_0003.JPG")") ||
                             !ModalRobot::pressButton(modal, "&Open"))
                        ModalRobot::failAndClose(modal, "the photographs cannot be chosen");
                })
        .answer("", "A total of 3 images were copied to the data folder", "OK")
        .answer("", "CC information updated in Replacement Q7 board successfully", "OK")
        .answer("", "Upgrade process successfully completed.", "OK");
}
