// The process entry that libplatform gives a program: main() of the program and of the test
// programs only passes its arguments and the program's WinMain.
#pragma once

#include "win_types.h"

namespace platform {

using ProgramMain = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Reads the display from the environment, starts the window system and the display, runs
// `winMain` and answers its exit code; a display that cannot start is one line on stderr
// and exit code 1.
PLATFORM_API int RunProgram(int argc, char** argv, ProgramMain winMain);

}  // namespace platform
