// q7ctl backup: the backup of the existing board as the program runs it, with the technician's
// answers given as options.
#include "tools/q7ctl/BackupCommand.h"

#include "workflows/Backup.h"
#include "tools/q7ctl/CtlCommand.h"
#include "tools/q7ctl/WorkflowConsole.h"

namespace {

const QString kUsage =
    QStringLiteral("--port DEV [--data DIR] --licence TEXT --operator NAME --hw-revision TEXT "
                   "[--sfo TEXT] [--comment LINE]... [--yes] [--fast]");

int backup(q7ctl::Args& args, q7ctl::Io& io)
{
    // The answers are taken from args before unknownOption is asked, so the options they consume
    // are not reported as unknown.
    q7ctl::WorkflowAnswers answers = q7ctl::WorkflowAnswers::take(args);
    if (const auto unknown = args.unknownOption())
        return q7ctl::fail(io, "unknown option " + *unknown, q7ctl::Usage);
    // Port, licence, operator and the first hardware revision are required, and no stray words may
    // remain.
    if (!args.positional().isEmpty() || answers.port.isEmpty() || answers.licence.isEmpty() ||
        answers.operatorName.isEmpty() || answers.hardwareRevision[0].isEmpty())
        return q7ctl::fail(io, "usage: q7ctl backup " + kUsage, q7ctl::Usage);
    q7ctl::WorkflowConsole console(io, std::move(answers));
    // The console runs collectCcsData against its bench, with the answers standing in for the
    // technician.
    return console.run([](Workbench& bench) { return collectCcsData(bench); });
}

} // namespace

std::vector<q7ctl::Command> q7ctl::backupCommands()
{
    return {
        {"backup", kUsage, &backup},
    };
}
