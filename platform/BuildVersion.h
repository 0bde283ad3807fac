#pragma once

#include <QStringList>

#include <optional>

// The program's version and the build it came from: the lines every program prints for
// --version and the support bundle's VERSION.txt begins with, so a support engineer reads the
// same words in both.
QStringList buildVersionLines();

// The lines --help lists for --help and --version themselves, in the programs that do without
// Qt's command-line parser (which words its own).
extern const char kInfoOptionsHelp[];

// --help and --version of a program that opens windows, answered before any application
// object exists, so neither needs a display. --help prints `about` (the usage line and what the
// program is for), then the options: `options` in the same layout as kInfoOptionsHelp, and those
// two. Returns the exit status when either was given and answered.
std::optional<int> answerHelpOrVersion(int argc, char** argv, const char* about, const char* options = "");
