/*
 * Builds the version lines and answers --help and --version straight from argv with printf,
 * returning an exit status when either is found.
 */
#include "platform/BuildVersion.h"

#include "Q7BuildVersion.h"

#include <cstdio>
#include <cstring>

const char kInfoOptionsHelp[] = "  --help     print this help and exit\n"
                                "  --version  print the version and build and exit\n";

QStringList buildVersionLines()
{
    QStringList lines{QStringLiteral("Q7 Upgrade Utility ") + QStringLiteral(Q7_PROJECT_VERSION)};
    // The source line is left out when the build recorded no describe text.
    if (!QStringLiteral(Q7_GIT_DESCRIBE).isEmpty())
        lines << QStringLiteral("Source: ") + QStringLiteral(Q7_GIT_DESCRIBE);
    // The runtime and build-time Qt versions can differ, so both are printed.
    lines << QStringLiteral("Qt: %1 (built with %2)")
                 .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    return lines;
}

std::optional<int> answerHelpOrVersion(int argc, char** argv, const char* about, const char* options)
{
    // The first of the two options found wins, and every other argument is ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s\n\nOptions:\n%s%s", about, options, kInfoOptionsHelp);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(qPrintable(buildVersionLines().join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
            return 0;
        }
    }
    return std::nullopt;
}
