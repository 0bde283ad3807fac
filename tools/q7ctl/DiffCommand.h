#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// diff: two record files of one kind compared field by field.
std::vector<Command> diffCommands();

} // namespace q7ctl
