// Shared pieces of the standard controls: per-window state, notifications, colours,
// mnemonic texts and Windows-1252 case mapping; the scroll bar in their frame is in
// scroll_bar.h.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "scroll_bar.h"
#include "windows.h"

namespace platform::ctl {

// State kept beside a window for as long as it lives (erased on WM_NCDESTROY).
template <class T>
class StateTable {
 public:
  T* Find(HWND w) {
    auto it = map_.find(WORD(w));
    return it == map_.end() ? nullptr : it->second.get();
  }
  T& Get(HWND w) {
    auto& p = map_[WORD(w)];
    if (!p) p = std::make_unique<T>();
    return *p;
  }
  void Erase(HWND w) { map_.erase(WORD(w)); }

 private:
  std::unordered_map<WORD, std::unique_ptr<T>> map_;
};

inline DWORD Style(HWND w) { return static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)); }
inline int ControlId(HWND w) { return static_cast<int16_t>(GetWindowWord(w, GWW_ID)); }

// WM_COMMAND to the parent: wParam the id, lParam MAKELONG(control, code).
void Notify(HWND control, WORD code);

// A cached solid brush of a system colour (never deleted by the caller).
HBRUSH SysBrush(int colorIndex);
HBRUSH ColorBrush(COLORREF color);

// Asks the parent for the background brush of a control (WM_CTLCOLOR); falls back to the
// window colour. Leaves the text and background colours the parent chose in the context.
HBRUSH ControlBrush(HWND control, HDC dc, int ctlType);
constexpr int CTLCOLOR_MSGBOX = 0;
constexpr int CTLCOLOR_EDIT = 1;
constexpr int CTLCOLOR_LISTBOX = 2;
constexpr int CTLCOLOR_BTN = 3;
constexpr int CTLCOLOR_DLG = 4;
constexpr int CTLCOLOR_SCROLLBAR = 5;
constexpr int CTLCOLOR_STATIC = 6;

// The font a control was given with WM_SETFONT, or the system font.
HFONT FontOrSystem(HFONT font);

// '&' marks the next character as the mnemonic; "&&" is a literal '&'.
std::string StripMnemonic(const std::string& text, int* underlineIndex = nullptr);
BYTE MnemonicOf(const std::string& text);  // upper-cased, 0 when none
// Draws text with its mnemonic underlined at (x, y) in the current text colour.
void DrawMnemonicText(HDC dc, int x, int y, const std::string& text);
SIZE MnemonicTextExtent(HDC dc, const std::string& text);

BYTE ToUpper1252(BYTE c);
BYTE ToLower1252(BYTE c);
bool IsAlnum1252(BYTE c);
// Case-insensitive order of the platform's sorted lists.
int CompareNoCase1252(const std::string& a, const std::string& b);

int LineHeight(HDC dc);
int TextWidth(HDC dc, const char* text, int count);

}  // namespace platform::ctl
