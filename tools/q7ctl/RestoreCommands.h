#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// restore, upgrade and sd-upgrade: the restore and the two guided upgrades.
std::vector<Command> restoreCommands();

} // namespace q7ctl
