#pragma once

class Q7Port;
class Workbench;

// The reboot command, the 60-s wait with its own progress window, then the null command; true
// when the board answered it. Shared by the restore and the manual upgrade.
bool rebootBoard(Workbench& bench, Q7Port& link);
