#include "tools/q7ctl/CommandLine.h"

#include "platform/BuildVersion.h"
#include "tools/q7ctl/ArchiveCommands.h"
#include "tools/q7ctl/BackupCommand.h"
#include "tools/q7ctl/BundleCommand.h"
#include "tools/q7ctl/DecodeCommand.h"
#include "tools/q7ctl/DiffCommand.h"
#include "tools/q7ctl/FileCommands.h"
#include "tools/q7ctl/LinkCommands.h"
#include "tools/q7ctl/RenderCommands.h"
#include "tools/q7ctl/ReportCommand.h"
#include "tools/q7ctl/RestoreCommands.h"

#include <algorithm>

namespace q7ctl {

namespace {

void usage(QTextStream& to)
{
    auto all = commands();
    // Stable: a command with several rows (one per action) keeps them in its own order.
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.name < b.name; });
    qsizetype width = 0;
    for (const auto& c : all)
        width = std::max(width, c.name.size());
    // Names in a column two spaces clear of their arguments: the manual page and the shell's
    // completion read this table as it is printed.
    to << "Usage: q7ctl COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& c : all)
        to << "  " << c.name.leftJustified(width) << "  " << c.usage << '\n';
    to << "\noptions:\n"
       << kInfoOptionsHelp << "\nexit status: 0 success, 1 the board or a file failed, 2 usage error\n";
    to.flush();
}

int dispatch(QStringList words, Io& io)
{
    if (words.isEmpty() || words.first() == "--help" || words.first() == "-h") {
        usage(words.isEmpty() ? io.err : io.out);
        return words.isEmpty() ? Usage : Ok;
    }
    if (words.first() == "--version") {
        io.out << buildVersionLines().join('\n') << Qt::endl;
        return Ok;
    }
    // The command is the first word that is not a global option's value, so
    // "q7ctl --port DEV ping" and "q7ctl ping --port DEV" both work.
    qsizetype at = 0;
    while (at < words.size() && words.at(at).startsWith("--"))
        at += (words.at(at) == "--detect") ? 1 : 2;
    if (at >= words.size()) {
        usage(io.err);
        return Usage;
    }
    const QString name = words.takeAt(at);
    for (const auto& c : commands()) {
        if (c.name == name) {
            Args args(words);
            return c.run(args, io);
        }
    }
    io.err << "q7ctl: unknown command \"" << name << "\"\n";
    usage(io.err);
    return Usage;
}

} // namespace

const std::vector<Command>& commands()
{
    static const std::vector<Command> all = [] {
        std::vector<Command> list;
        for (auto group : {archiveCommands, backupCommands, bundleCommands, decodeCommands, diffCommands,
                           fileCommands, linkCommands, renderCommands, reportCommands, restoreCommands}) {
            auto each = group();
            list.insert(list.end(), std::make_move_iterator(each.begin()),
                        std::make_move_iterator(each.end()));
        }
        return list;
    }();
    return all;
}

int run(QStringList words, Io& io)
{
    const int status = dispatch(std::move(words), io);
    io.out.flush();
    io.err.flush();
    return status;
}

} // namespace q7ctl
