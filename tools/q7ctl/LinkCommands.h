#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// ping, regs, u16 … reboot, list-ports: single requests to a board over the device link.
std::vector<Command> linkCommands();

} // namespace q7ctl
