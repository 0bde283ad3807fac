#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <vector>

namespace q7ctl {

// archive init, push, list, fetch and report: the site archive from a shell, for the
// administrator who sets it up, a technician's bench and the office that reads the fleet.
std::vector<Command> archiveCommands();

} // namespace q7ctl
