#pragma once

class Workbench;

// The menu's file actions, as one-line calls of the front ends: each selects the site first.
namespace Flows {
// "Collect log files from SDCARD", "Send log files to SD Card", "Add Images to Data Folder".
void collectLogFiles(Workbench& bench);
void sendLogFiles(Workbench& bench);
void addImagesToFolder(Workbench& bench);
} // namespace Flows
