#include "app/ProgramMain.h"

#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "app/DesktopFileBrowser.h"
#include "platform/PlatformVolumeWatch.h"
#include "link/Ports.h"
#include "app/Q7Application.h"
#include "app/QtOperator.h"
#include "workbench/SettingsFile.h"
#include "platform/SingleInstance.h"
#include "app/StartUp.h"
#include "files/SummaryLog.h"
#include "app/TQ7UpgradeUtilityMainForm.h"
#include "platform/TerminationWatch.h"
#include "flows/ArchiveCourier.h"

#include <QIcon>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
constexpr int kArchiveGraceMs = 5000;
} // namespace

int runUpgradeUtility(int argc, char** argv, ProgramOptions options)
{
    Q7Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Q7UpgradeUtility"));
    // The installed desktop entry and icon, so the desktop shows the program's own icon on its
    // windows; a copy run from the build folder finds no icon and keeps the default.
    QGuiApplication::setDesktopFileName(QStringLiteral("Q7UpgradeUtility"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("Q7UpgradeUtility")));
    QtOperator op;
    app.setOperator(&op);

    // Named after the executable, so a launcher with a name of its own never blocks the
    // program, nor the program it.
    SingleInstance instance;
    std::optional<AppFolders> folders;
    DesktopFileBrowser fileBrowser;
    std::unique_ptr<VolumeWatch> platformVolumes;
    SummaryLog summaryLog;
    std::optional<SerialPorts> ports;
    std::optional<TerminationWatch> termination;

    const int code = startUp(
        op, instance,
        [&]() -> std::unique_ptr<QWidget> {
            if (options.prepare)
                options.prepare(options);
            folders = options.dataRoot ? AppFolders(*options.dataRoot) : AppFolders();
            if (!options.volumes)
                platformVolumes = createPlatformVolumeWatch();
            VolumeWatch& volumes = options.volumes ? *options.volumes : *platformVolumes;
            const QString settingsPath = SettingsFile::defaultPath();
            ports.emplace(options.extraPorts);
            Clock& clock = options.clock ? *options.clock : SystemClock::instance();
            MainFormServices services{op, clock, *folders, fileBrowser, volumes, settingsPath};
            services.ports = &*ports;
            services.summaryLog = &summaryLog;
            auto window = std::make_unique<TQ7UpgradeUtilityMainForm>(services);
            op.setOwner(window.get());
            // Ending the desktop session or the process ends the workflow as a failure and
            // writes what is due, instead of letting the program go down under it.
            TQ7UpgradeUtilityMainForm* form = window.get();
            termination.emplace();
            QObject::connect(&*termination, &TerminationWatch::terminationRequested, form,
                             &TQ7UpgradeUtilityMainForm::requestQuit);
            QObject::connect(&app, &QGuiApplication::commitDataRequest, form,
                             [form](QSessionManager&) { form->requestQuit(); });
            if (options.onMainWindow)
                options.onMainWindow(*window, op);
            return window;
        },
        [] { return QApplication::exec(); });
    // A push the closed window left running gets a moment to commit. One that needs longer (an
    // archive server that stopped answering) ends with the process: its transaction is rolled
    // back and its site stays pending, while letting the libraries go down under it would crash.
    if (!ArchiveCourier::waitForAll(kArchiveGraceMs)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
