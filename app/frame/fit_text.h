// Text cut to a width in pixels, for list rows drawn by the program.
#pragma once

#include "windows.h"

// Shortens `text` from its end until it fits `width` pixels in `dc`.
void FitTextToWidth(HDC dc, char* text, int width);
