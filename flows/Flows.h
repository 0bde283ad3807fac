#pragma once

// The two manual board reads are handlers of the same menu; they live beside their workflow.
#include "workflows/GenerateReport.h"

class Workbench;

// The handlers of the main window's button and menu items, as one-line calls of the front
// ends. Each hides the "Start Full Auto Upgrade" button first as the flows say.
namespace Flows {
// "Start Full Auto Upgrade" and "Fully Automated Upgrade".
void fullyAutomatedUpgrade(Workbench& bench);
// "Backup Site using SD Card only ".
void sdCardOnlyUpgrade(Workbench& bench);
// "Manual Configuration Upgrade", after its warning.
void manualConfigurationUpgradeClick(Workbench& bench);
// "Send CC data to Replacement Q7 board ".
void restoreSite(Workbench& bench);
} // namespace Flows
