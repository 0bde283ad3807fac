#include "app/StartUp.h"

#include "platform/Operator.h"
#include "platform/SingleInstance.h"

#include <exception>

int startUp(Operator& op, SingleInstance& instance,
            const std::function<std::unique_ptr<QWidget>()>& createMainWindow,
            const std::function<int()>& runLoop)
{
    if (!instance.tryAcquire()) {
        const QString reason = instance.failureReason();
        if (reason.isEmpty()) {
            op.message(QStringLiteral("Application already running"));
            return 0;
        }
        // Not another copy: a lock that cannot be made at all says so, instead of sending the
        // technician to look for a copy that does not run.
        op.error(
            QStringLiteral("The program cannot make sure that only one copy of it runs: %1.").arg(reason));
        return 1;
    }
    int exitCode = 1;
    try {
        const std::unique_ptr<QWidget> window = createMainWindow();
        window->show();
        exitCode = runLoop();
    } catch (const std::exception& error) {
        op.error(QString::fromUtf8(error.what()));
    }
    instance.release();
    return exitCode;
}
