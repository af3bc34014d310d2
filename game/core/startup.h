// The program's entry and exit, and the start-up globals.
#pragma once

// The program: returns the process exit code.
int WinMain();
