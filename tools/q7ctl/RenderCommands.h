#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// render-rows: a site report laid out from row lists in a text file.
std::vector<Command> renderCommands();

} // namespace q7ctl
