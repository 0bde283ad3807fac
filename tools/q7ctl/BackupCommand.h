#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// backup: the backup of the existing board, as the program runs it.
std::vector<Command> backupCommands();

} // namespace q7ctl
