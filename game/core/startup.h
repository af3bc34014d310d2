// The program's entry and exit.
#pragma once

// The program: returns the process exit code.
int WinMain();
