#pragma once

#include "tests/support/ToolRun.h"

#include <QStringList>

// A q7ctl command line run inside the test process, as the program would run it, with what it
// prints on standard output and standard error captured. An exception that escapes the command
// (which would end the program) comes back as exit code -1 with its text on err.
ToolRun runCtl(const QStringList& words);
