#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// sd-collect, sd-send and images: the SD-card transfers and the photograph import.
std::vector<Command> fileCommands();

} // namespace q7ctl
