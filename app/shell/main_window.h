// The main window "TAVENL": menu, list, timer, commands and help.
#pragma once

#include <cstdint>

#include "windows.h"

int RegisterMainClass(HINSTANCE instance);
int CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Timer 100: keeps the focus on the list and polls every pollCycle + 1 ticks.
void PollForMessages(HWND window, UINT message, UINT id, DWORD time);

// The about box, dialog 5004.
void RunAboutBox();
