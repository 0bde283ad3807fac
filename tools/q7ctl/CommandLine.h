#pragma once

#include "tools/q7ctl/CtlCommand.h"

#include <QStringList>

#include <vector>

namespace q7ctl {

// Every command of every group, in no particular order. The groups are listed by hand rather
// than registering themselves from static objects: a static library drops an object file no one
// refers to, and with it the commands it would have registered.
const std::vector<Command>& commands();

// One command line as the program runs it (the words after the program's name): the usage on
// no words or --help, the build on --version, else the command. Returns the exit status (Exit)
// with both streams flushed. Needs a QCoreApplication, as the program has.
int run(QStringList words, Io& io);

} // namespace q7ctl
