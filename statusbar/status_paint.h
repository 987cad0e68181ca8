// Drawing of the status bar: boxes with 3-D frames, fields, the bar's border, the font.
#pragma once

#include "status_model.h"

// The gray of every shadow line.
inline constexpr COLORREF kShadowColor = RGB(128, 128, 128);

// A filled box, flat (style 0), raised (1) or sunken (any other style). The fill covers
// columns x .. x + cx - 2 and rows y .. y + cy; a frame adds one pixel on the left and at
// the top and two at the bottom, its right column at x + cx - 1. Answers the success of
// deleting the last drawing object it created.
BOOL Paint3DRect(HDC dc, int style, int x, int y, int cx, int cy, COLORREF backColor);

// One field: its box, then its text in statusFont (the context's font when there is none).
void PaintStatusField(HDC dc, const StatusField& field, LPCSTR text);

// The bar's raised border around the client rectangle (0, 0, width, height).
void PaintBarBorder(HDC dc, int width, int height);

// The library-wide font of the field texts, made once at load.
void CreateStatusFont();
void DeleteStatusFont();
HFONT StatusFont();

// H and CW of the system font, read anew at each layout.
FontMetrics SystemFontMetrics();
