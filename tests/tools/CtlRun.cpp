#include "tests/tools/CtlRun.h"

#include "tools/q7ctl/CommandLine.h"

#include <QTextStream>

#include <exception>

ToolRun runCtl(const QStringList& words)
{
    ToolRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    q7ctl::Io io{out, err};
    try {
        run.exitCode = q7ctl::run(words, io);
    } catch (const std::exception& e) {
        err << "q7ctl ended on an exception: " << e.what() << Qt::endl;
    } catch (...) {
        err << "q7ctl ended on an exception" << Qt::endl;
    }
    out.flush();
    err.flush();
    return run;
}
