#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// decode: a backed-up record file printed as the rows of its report section.
std::vector<Command> decodeCommands();

} // namespace q7ctl
