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
    return q7ctl::run(app.arguments().mid(1), io);
}
