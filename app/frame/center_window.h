// Every dialog starts centred over its reference window (or the screen), kept on screen.
#pragma once

#include "windows.h"

// Where a window of this rectangle goes: centred on `reference` (or on the screen when it is
// null), pulled back so it does not run off the right or bottom edge, never negative.
POINT CenteredPosition(const RECT& window, const RECT* reference, int screenWidth,
                       int screenHeight);

void CenterWindow(HWND window, HWND reference);
