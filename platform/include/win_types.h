// Basic types of the windowing platform as the program and its libraries see them.
// Handles are 16-bit indices into the layer's own tables (0 = none), kept as distinct
// types so a window is never passed where a menu is expected, yet they still pack into a
// WORD the way the platform packs them (MAKELONG(window, code), "handle below 32").
#pragma once

#include <cstddef>
#include <cstdint>

// Marks what libplatform gives its users; every other name stays inside the library.
#define PLATFORM_API __attribute__((visibility("default")))

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint16_t;  // 16 bits, as on the platform
using BOOL = int;
using WPARAM = uint16_t;
using LPARAM = intptr_t;  // carries pointers
using LRESULT = int32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using ATOM = uint16_t;

using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

template <class Tag>
struct Handle16 {
  WORD value = 0;
  constexpr Handle16() = default;
  constexpr Handle16(std::nullptr_t) {}
  constexpr explicit Handle16(WORD v) : value(v) {}
  constexpr explicit Handle16(int v) : value(static_cast<WORD>(v)) {}
  constexpr operator WORD() const { return value; }
};

using HWND = Handle16<struct HwndTag>;
using HINSTANCE = Handle16<struct HinstanceTag>;
using HMODULE = HINSTANCE;
using HMENU = Handle16<struct HmenuTag>;
using HDC = Handle16<struct HdcTag>;
using HGDIOBJ = Handle16<struct HgdiobjTag>;
using HBITMAP = Handle16<struct HbitmapTag>;
using HBRUSH = Handle16<struct HbrushTag>;
using HPEN = Handle16<struct HpenTag>;
using HFONT = Handle16<struct HfontTag>;
using HICON = Handle16<struct HiconTag>;
using HCURSOR = Handle16<struct HcursorTag>;
using HGLOBAL = Handle16<struct HglobalTag>;
using HLOCAL = Handle16<struct HlocalTag>;
using HACCEL = Handle16<struct HaccelTag>;
using HRSRC = Handle16<struct HrsrcTag>;
using HTASK = Handle16<struct HtaskTag>;

// GDI objects share one table; SelectObject and DeleteObject take any of them.
template <class T>
constexpr HGDIOBJ ToGdiObj(T h) { return HGDIOBJ(WORD(h)); }

inline constexpr WORD LOWORD(uint64_t l) { return static_cast<WORD>(l & 0xFFFF); }
inline constexpr WORD HIWORD(uint64_t l) { return static_cast<WORD>((l >> 16) & 0xFFFF); }
inline constexpr BYTE LOBYTE(WORD w) { return static_cast<BYTE>(w & 0xFF); }
inline constexpr BYTE HIBYTE(WORD w) { return static_cast<BYTE>(w >> 8); }
inline constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi)));
}
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Resource ids: a number below 0x10000 travels in a name pointer.
inline LPCSTR MAKEINTRESOURCE(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
// A resource number as a compile-time constant: a pointer made from a number is not one,
// so the number becomes a name pointer only where it is passed.
struct IntResource {
  WORD id;
  operator LPCSTR() const { return MAKEINTRESOURCE(id); }
};

struct POINT {
  int x;
  int y;
};
struct SIZE {
  int cx;
  int cy;
};
struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};
using LPRECT = RECT*;
using LPPOINT = POINT*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
using FARPROC = void (*)();

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// Mouse positions in lParam: x in the low word, y in the high word, both signed 16-bit.
inline constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(LOWORD(l)); }
inline constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>(HIWORD(l)); }
