// The help engine: a help viewer window of the layer's own, reading our help file format.
#pragma once

#include "win_types.h"

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;

// Shows the topic asked for (one viewer per program, raised on the next request), or closes
// the viewer for HELP_QUIT. Answers FALSE when the request could not be carried out.
PLATFORM_API BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD data);
