// QZWGSTAT, the status bar library: a child window along the bottom of its parent with
// fields of text or numbers on one or more lines, each framed flat, raised or sunken.
// The caller describes the bar once (StatusBarInit), then addresses fields by index.
#pragma once

#include <cstdint>

#include "windows.h"

#pragma pack(push, 1)
// One field as the caller describes it; the library copies everything it needs.
struct StatusFieldInit {
  WORD style;     // bits 0-1 frame (QZST_FRAME_*), bits 4-5 alignment (QZST_ALIGN_*)
  int16_t line;   // line of the bar, from 1; fields of a line are consecutive
  int16_t width;  // in average character widths of the system font; 0 stretches
  LPCSTR initialText;  // copied at creation; null for an empty field
  COLORREF textColor;
  COLORREF backColor;
};

// The bar as the caller describes it; read once by QZSTATUSINIT.
struct StatusBarInit {
  WORD reserved;  // not read; the program sets 1
  int16_t lines;
  int16_t fieldCount;
  int16_t textSize;   // bytes per field text including the NUL
  HWND barWindow;     // out: the new bar window
  const StatusFieldInit* fieldInits;  // fieldCount entries, in index order
};
#pragma pack(pop)

// Field styles.
inline constexpr WORD QZST_FRAME_FLAT = 0x0000;
inline constexpr WORD QZST_FRAME_RAISED = 0x0001;
inline constexpr WORD QZST_FRAME_SUNKEN = 0x0002;
inline constexpr WORD QZST_FRAME_MASK = 0x0003;
inline constexpr WORD QZST_ALIGN_CENTER = 0x0000;
inline constexpr WORD QZST_ALIGN_LEFT = 0x0010;
inline constexpr WORD QZST_ALIGN_RIGHT = 0x0020;
inline constexpr WORD QZST_ALIGN_NONE = 0x0030;  // the text is never drawn
inline constexpr WORD QZST_ALIGN_MASK = 0x0030;

// Result codes.
inline constexpr int QZST_OK = 0;
inline constexpr int QZST_NO_STATE = 1;          // the window carries no status bar state
inline constexpr int QZST_NO_HEADER = 2;         // no memory for the header
inline constexpr int QZST_NO_FIELD_TABLE = 3;    // no memory for the field table
inline constexpr int QZST_NO_TEXT_BLOCK = 4;     // no memory for the text block (or over 32767 bytes)
inline constexpr int QZST_TERM_NO_STATE = 5;     // QZSTATUSTERM: the window carries no state
inline constexpr int QZST_BAD_INDEX = 6;         // field index outside 0 .. fieldCount - 1
inline constexpr int QZST_TEXT_TOO_LONG = 7;     // the text does not fit

inline constexpr char QZST_CLASS_NAME[] = "QZWGSTAT";

#define QZWGSTAT_API __attribute__((visibility("default")))

extern "C" {
// Exit routine: deletes the status font and answers 1; the window class stays. The
// library's own unload runs its exit directly, never through this name, which another
// library's WEP may stand in for.
QZWGSTAT_API int WEP(int exitCode);
QZWGSTAT_API int QZSTATUSINIT(HWND parent, StatusBarInit* init);
QZWGSTAT_API int QZSTATUSSIZE(HWND bar);
QZWGSTAT_API int QZSTATUSTERM(HWND bar);
QZWGSTAT_API int QZSTATUSSETCOLOR(HWND bar, int16_t index, COLORREF textColor, COLORREF backColor);
QZWGSTAT_API int QZSTATUSGETCOLOR(HWND bar, int16_t index, COLORREF* textColor, COLORREF* backColor);
QZWGSTAT_API int QZSTATUSSETTEXT(HWND bar, int16_t index, LPCSTR text);
QZWGSTAT_API int QZSTATUSGETTEXT(HWND bar, int16_t index, LPSTR buffer, UINT size);
QZWGSTAT_API int QZSTATUSSETINT(HWND bar, int16_t index, int16_t value);
QZWGSTAT_API int QZSTATUSGETINT(HWND bar, int16_t index, int16_t* result);
QZWGSTAT_API int QZSTATUSSETLONG(HWND bar, int16_t index, int32_t value);
QZWGSTAT_API int QZSTATUSGETLONG(HWND bar, int16_t index, int32_t* result);
QZWGSTAT_API LRESULT QZSTATUSWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QZWGSTAT_API int QZSTATUSGETSIZE(HWND bar);
QZWGSTAT_API BOOL QZPAINT3DRECT(HDC dc, int style, int x, int y, int cx, int cy, COLORREF backColor);
}
