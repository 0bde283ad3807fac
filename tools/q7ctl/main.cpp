#include "flows/ArchiveCourier.h"
#include "tools/q7ctl/CommandLine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // The report engine writes PDF with its own font metrics: no display, no platform plugin.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    q7ctl::Io io{out, err};
    const int code = q7ctl::run(app.arguments().mid(1), io);
    // A push to an archive that stopped answering is left to die with the process: its
    // transaction is rolled back and its site stays pending, while taking the libraries down
    // under its thread would crash.
    if (!ArchiveCourier::waitForAll(5'000)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
