// QZWGTB: the toolbar library. A strip along the top of a parent window with one row of
// 24 x 22 bitmap buttons; clicks reach the parent as WM_COMMAND with the button's command.
#pragma once

#include <cstdint>
#include <vector>

#include "win_types.h"

// One button or separator, as callers hand them in and QZTB_GETBUTTON hands them out:
// 6 bytes, packed, little-endian.
#pragma pack(push, 1)
struct ToolbarButton {
  int16_t image;   // image index; for a separator its width in pixels
  WORD command;    // sent to the parent; the key the control messages look buttons up by
  BYTE state;      // QZTB_STATE_*
  BYTE style;      // QZTB_STYLE_*
};
#pragma pack(pop)
static_assert(sizeof(ToolbarButton) == 6, "ToolbarButton is a 6-byte record");

// State bits. The other three bits are kept and handed back but mean nothing.
constexpr BYTE QZTB_STATE_CHECKED = 0x01;
constexpr BYTE QZTB_STATE_PRESSED = 0x02;
constexpr BYTE QZTB_STATE_ENABLED = 0x04;
constexpr BYTE QZTB_STATE_HIDDEN = 0x08;
constexpr BYTE QZTB_STATE_INDETERMINATE = 0x10;

// Style bits.
constexpr BYTE QZTB_STYLE_SEPARATOR = 0x01;
constexpr BYTE QZTB_STYLE_TOGGLE = 0x02;
constexpr BYTE QZTB_STYLE_GROUP = 0x04;

// Control messages (WM_USER + n). Answers are 32 bits; -1 has all bits set.
constexpr UINT QZTB_SETENABLED = 1025;        // wParam command, LOWORD(lParam) != 0: set -> 1, 0 unknown
constexpr UINT QZTB_SETCHECKED = 1026;        // as above; runs the group rule for group buttons
constexpr UINT QZTB_SETPRESSED = 1027;
constexpr UINT QZTB_SETHIDDEN = 1028;
constexpr UINT QZTB_SETINDETERMINATE = 1029;
constexpr UINT QZTB_GETENABLED = 1033;        // wParam command -> 0x04 / 0 / -1 unknown
constexpr UINT QZTB_GETCHECKED = 1034;        // -> 0x01 / 0 / -1
constexpr UINT QZTB_GETPRESSED = 1035;        // -> 0x02 / 0 / -1
constexpr UINT QZTB_GETHIDDEN = 1036;         // -> 0x08 / 0 / -1
constexpr UINT QZTB_GETINDETERMINATE = 1037;  // -> 0x10 / 0 / -1
constexpr UINT QZTB_SETSTATE = 1041;          // wParam command, LOBYTE(lParam) state -> 1 / 0
constexpr UINT QZTB_GETSTATE = 1042;          // wParam command -> state byte / -1
constexpr UINT QZTB_ADDIMAGES = 1043;         // wParam count, lParam MAKELONG(module, bitmap) -> first index / -1
constexpr UINT QZTB_ADDBUTTONS = 1044;        // wParam count, lParam records -> 1 / 0 out of memory
constexpr UINT QZTB_INSERTBUTTON = 1045;      // wParam position, lParam one record -> 1 / 0
constexpr UINT QZTB_REMOVEBUTTON = 1046;      // wParam index -> 1 / 0 index too large
constexpr UINT QZTB_GETBUTTON = 1047;         // wParam index, lParam 6-byte buffer -> 1 / 0
constexpr UINT QZTB_BUTTONCOUNT = 1048;       // -> number of items, separators and hidden ones included
constexpr UINT QZTB_COMMANDINDEX = 1049;      // wParam command -> index / -1

// Notification codes: WM_COMMAND to the parent with wParam = the toolbar's control id and
// lParam = MAKELONG(command or 0xFFFF, code).
constexpr WORD QZTBN_POINT = 513;    // another button (or none) under the pointer; a press
constexpr WORD QZTBN_RELEASE = 515;  // the mouse button went up after a press on a button

// One bitmap of 16-pixel-wide images. Images are numbered across the sources in order.
struct ImageSource {
  WORD imageCount = 0;
  HINSTANCE module;      // module holding the bitmap resource, or 0
  WORD bitmapName = 0;   // resource id with a module; a caller's bitmap handle without
  HBITMAP loadedBitmap;  // the bitmap in use; loaded on first use when it is a resource
};

// Per-window data, reached through window word 0. The arrays carry their own counts.
struct ToolbarRecord {
  int16_t pressedButton = -1;  // index of the button whose press is tracked; -1 none
  HWND parent;                 // receives every notification and forwarded message
  std::vector<ImageSource> imageSources;
  int16_t lastHover = 0;       // last hit-test result reported with QZTBN_POINT
  std::vector<ToolbarButton> buttons;
};

// The library's interface; everything else stays inside it.
#define QZWGTB_API __attribute__((visibility("default")))

extern "C" {
// Unload routine: nothing to undo; the class stays registered. Answers 1. The library's
// own unload runs its exit directly, never through this name, which another library's
// WEP may stand in for.
QZWGTB_API int WEP(int exitType);
// The window procedure of the class "QZWGTB".
QZWGTB_API LRESULT QZWGTB01(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Creates a toolbar (style gets WS_CHILD), adds one image source and the buttons.
// Returns the window, or 0.
QZWGTB_API HWND QZWGTB02(HWND parent, DWORD style, WORD id, WORD imageCount, HINSTANCE module,
                         WORD bitmap, const ToolbarButton* buttons, WORD buttonCount);
}
