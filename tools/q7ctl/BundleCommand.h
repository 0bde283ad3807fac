#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// bundle: one site's files, summary lines and the build in one zip for support.
std::vector<Command> bundleCommands();

} // namespace q7ctl
