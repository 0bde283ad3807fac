#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// report: the site report of a connected board, written as a PDF.
std::vector<Command> reportCommands();

} // namespace q7ctl
