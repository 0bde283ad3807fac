#pragma once

class Workbench;

// The manual functions that read a board into the site folder.
namespace Flows {
// "Collect CCS data from Existing Q7 board".
void backupSite(Workbench& bench);
// "Generate Report".
bool generateReport(Workbench& bench);
} // namespace Flows
