/*
 * Sends the reboot command, waits a fixed 60 seconds while its own progress window shows how much
 * of the wait has passed, then sends the null command and returns whether that succeeded. A
 * refused reboot command only sets the status line and returns false without waiting, and the
 * window is hidden on both paths.
 */
#include "workflows/RebootBoard.h"

#include "platform/Clock.h"
#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "link/Q7Protocol.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <algorithm>
#include <memory>

namespace {
constexpr int kRebootWaitMs = 60000;
} // namespace

bool rebootBoard(Workbench& bench, Q7Port& link)
{
    const QString caption = QStringLiteral("Q7 Rebooting");
    const QString waiting = QStringLiteral("Waiting for Reboot process to complete");
    Clock& clock = bench.clock();
    std::unique_ptr<Progress> progress = bench.op().createProgress();
    progress->show();
    progress->setProgress(caption, QStringLiteral("Sending Reboot Command"), 0);

    bool result = false;
    if (!link.sendSimpleCommand(Q7Protocol::Command::kReboot)) {
        bench.op().setStatus(QStringLiteral("Reboot Command FAILED"));
    } else {
        progress->setProgress(caption, waiting, 0);
        const std::int64_t deadline = clock.msecs() + kRebootWaitMs;
        int shown = 0;
        for (std::int64_t remaining = deadline - clock.msecs(); remaining > 0;
             remaining = deadline - clock.msecs()) {
            // Elapsed whole seconds come from the time left: 45,500 ms remaining gives 60 - 45 =
            // 15 s and 25 %, and the window is redrawn only when that percentage moves.
            const int seconds = 60 - static_cast<int>(remaining / 1000);
            const int percent = seconds * 100 / 60;
            if (percent != shown) {
                progress->setProgress(caption, waiting, percent);
                shown = percent;
            }
            // Up to the next whole second of the remaining time, the only moment the
            // percentage can change; the fixed wait keeps the window responsive meanwhile.
            clock.delay(untilNextWholeSecond(remaining));
        }
        result = link.sendNullCommand();
    }
    progress->hide();
    return result;
}
