// The four message box icons, drawn rather than loaded.
#pragma once

#include "windows.h"

namespace platform::dlg {
// A 32 x 32 picture at (x, y) for MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION or
// MB_ICONASTERISK (other bits of the type are ignored).
void DrawMessageIcon(HDC dc, int x, int y, UINT iconType);
}  // namespace platform::dlg
