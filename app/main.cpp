/*
 * Answers a help or version request with the given usage text and returns its exit code; any other
 * command line runs the upgrade utility.
 */
#include "platform/BuildVersion.h"
#include "app/ProgramMain.h"

int main(int argc, char** argv)
{
    if (const auto answered = answerHelpOrVersion(
            argc, argv,
            "Usage: Q7UpgradeUtility [OPTION]...\n"
            "Backs up the old board of a Q7 flow meter over a USB serial link, writes the site reports, "
            "carries the SD-card logs through the PC and restores the backup into the replacement board."))
        return *answered;
    return runUpgradeUtility(argc, argv);
}
