/*
 * Gives the controls their messages to the parent, cached brushes, mnemonic text and Windows-1252
 * case mapping, and runs the vertical scroll bar in a window's frame. A window takes part in
 * scrolling by registering a ScrollClient, whose VScroll holds range, position and drag state.
 * PaintBar records the bar's rectangle there, and the mouse code works out arrows and thumb again
 * from that record, so a bar has to be painted before it can be hit. BarMouseDown begins a thumb
 * drag, which HandleScrollTracking carries on from the messages the control passes to it. Both
 * move the position through ScrollTo alone.
 */
#include "control_util.h"

#include "../look.h"

#include <algorithm>
#include <map>

#include "../menu_bar_hooks.h"

namespace platform::ctl {

// Sends rather than posts, so the parent has dealt with the notification by the time this returns,
// and may have changed or destroyed the control.
void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetWindowWord(control, GWW_ID)),
              MAKELPARAM(WORD(control), code));
}

// Brushes stay in the cache for the life of the program. Deleting one would leave a dead handle
// that later calls for the same colour still hand out.
HBRUSH ColorBrush(COLORREF color) {
  static std::map<COLORREF, HBRUSH> cache;
  auto it = cache.find(color);
  if (it != cache.end()) return it->second;
  HBRUSH b = CreateSolidBrush(color);
  cache[color] = b;
  return b;
}

HBRUSH SysBrush(int colorIndex) { return ColorBrush(GetSysColor(colorIndex)); }

HBRUSH ControlBrush(HWND control, HDC dc, int ctlType) {
  // The default colours go in before the parent is asked, so a parent that does not answer leaves
  // usable ones behind.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  HWND parent = GetParent(control);
  if (parent) {
    LRESULT r = SendMessage(parent, WM_CTLCOLOR, static_cast<WPARAM>(WORD(dc)),
                            MAKELPARAM(WORD(control), static_cast<WORD>(ctlType)));
    if (LOWORD(static_cast<DWORD>(r)) != 0) return HBRUSH(LOWORD(static_cast<DWORD>(r)));
  }
  return SysBrush(COLOR_WINDOW);
}

HFONT FontOrSystem(HFONT font) {
  if (font) return font;
  return HFONT(WORD(GetStockObject(SYSTEM_FONT)));
}

// "&File" gives "File" with index 0; "Save && E&xit" gives "Save & Exit" with index 8. Only the
// first marked character is reported, -1 means none, and a lone '&' at the end is dropped.
std::string StripMnemonic(const std::string& text, int* underlineIndex) {
  std::string out;
  if (underlineIndex) *underlineIndex = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && underlineIndex && *underlineIndex < 0)
        *underlineIndex = static_cast<int>(out.size());
    } else if (text[i] == '&') {
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

BYTE MnemonicOf(const std::string& text) {
  int idx = -1;
  std::string plain = StripMnemonic(text, &idx);
  if (idx < 0) return 0;
  return ToUpper1252(static_cast<BYTE>(plain[idx]));
}

void DrawMnemonicText(HDC dc, int x, int y, const std::string& text) {
  int idx = -1;
  std::string plain = StripMnemonic(text, &idx);
  TextOut(dc, x, y, plain.c_str(), static_cast<int>(plain.size()));
  if (idx >= 0) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // Both ends of the underline are measured from the start of the text, so it sits under the
    // character as drawn: widths up to and including the marked one, less those before it.
    int x0 = x + TextWidth(dc, plain.c_str(), idx);
    int x1 = x + TextWidth(dc, plain.c_str(), idx + 1);
    int uy = y + tm.tmAscent + 1;
    // Takes the current text colour, so a greyed caption gets a grey underline.
    HPEN pen = CreatePen(0, 1, GetTextColor(dc));
    HPEN old = SelectObject(dc, pen);
    MoveTo(dc, x0, uy);
    LineTo(dc, x1, uy);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

SIZE MnemonicTextExtent(HDC dc, const std::string& text) {
  std::string plain = StripMnemonic(text);
  SIZE s{0, 0};
  GetTextExtentPoint(dc, plain.c_str(), static_cast<int>(plain.size()), &s);
  // An empty text still has the height of a line, which keeps vertical centring and a group box's
  // top edge in place.
  if (plain.empty()) s.cy = LineHeight(dc);
  return s;
}

BYTE ToUpper1252(BYTE c) {
  if (c >= 'a' && c <= 'z') return static_cast<BYTE>(c - 32);
  // Accented letters keep the ASCII distance of 32: 0xE4 becomes 0xC4. 0xF7 is the division sign
  // and would turn into the multiplication sign, so it is left out.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<BYTE>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    // Its capital does not lie 32 below, so it needs a case of its own.
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
  }
}

// The inverse of ToUpper1252; the two must list the same pairs, because IsAlnum1252 tells letters
// by their results differing.
BYTE ToLower1252(BYTE c) {
  if (c >= 'A' && c <= 'Z') return static_cast<BYTE>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<BYTE>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

bool IsAlnum1252(BYTE c) {
  // A byte whose two cases differ is a letter. Sharp s (0xDF) and the micro sign (0xB5) have no
  // counterpart in the maps and are named below.
  if ((c >= '0' && c <= '9') || ToUpper1252(c) != ToLower1252(c)) return true;
  return c == 0xDF || c == 0xB5;
}

int CompareNoCase1252(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so accented letters sort after the ASCII ones. On an equal
    // beginning the shorter text comes first: "Ab" before "abc".
    BYTE ca = ToUpper1252(static_cast<BYTE>(a[i]));
    BYTE cb = ToUpper1252(static_cast<BYTE>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int LineHeight(HDC dc) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The fallback keeps the height positive even when no metrics come back.
  return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

int TextWidth(HDC dc, const char* text, int count) {
  if (count <= 0) return 0;
  SIZE s{0, 0};
  GetTextExtentPoint(dc, text, count, &s);
  return s.cx;
}

// ---------------------------------------------------------------------------------------
// Scroll bar

namespace {

// Holds plain pointers it does not own: a client must be unregistered before its object goes away.
std::unordered_map<WORD, ScrollClient*>& Clients() {
  static std::unordered_map<WORD, ScrollClient*> clients;
  return clients;
}

struct BarGeometry {
  RECT up, down, track, thumb;
  bool hasThumb;
};

BarGeometry Geometry(const RECT& bar, const VScroll& s) {
  BarGeometry g{};
  int w = bar.right - bar.left;
  // Arrows are square while there is room and share the height otherwise: a bar 16 wide and 20
  // high gets two of 10 and no track.
  int arrow = std::min(w, (bar.bottom - bar.top) / 2);
  g.up = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
  g.down = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
  g.track = RECT{bar.left, g.up.bottom, bar.right, g.down.top};
  int trackLen = g.track.bottom - g.track.top;
  g.hasThumb = s.maxPos > 0 && trackLen > w;
  if (g.hasThumb) {
    // The thumb shows the page's share of the whole. With a bar 16 wide, a track of 100, page 10
    // and maxPos 40 it is 100 * 10 / 50 = 20 long, leaving 80 of room; pos 20 then puts it 40
    // below the start of the track. It is never shorter than half the bar's width unless the track
    // is.
    int thumbLen = std::max(w / 2, trackLen * s.page / (s.maxPos + s.page));
    thumbLen = std::min(thumbLen, trackLen);
    int room = trackLen - thumbLen;
    int top = g.track.top + (s.maxPos ? room * s.pos / s.maxPos : 0);
    g.thumb = RECT{bar.left, top, bar.right, top + thumbLen};
  }
  return g;
}

void DrawArrow(HDC dc, const RECT& box, bool up, bool enabled) {
  FillRect(dc, &box, SysBrush(COLOR_BTNFACE));
  look::RaisedBevel(dc, box);
  FrameRect(dc, &box, SysBrush(COLOR_WINDOWFRAME));
  int cx = (box.left + box.right) / 2;
  int cy = (box.top + box.bottom) / 2;
  COLORREF c = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_BTNSHADOW);
  // Four rows of 1, 3, 5 and 7 pixels, built from the tip downwards for the up arrow and upwards
  // for the down arrow.
  for (int i = 0; i < 4; ++i) {
    int y = up ? cy - 2 + i : cy + 1 - i;
    RECT line{cx - i, y, cx + i + 1, y + 1};
    FillRect(dc, &line, ColorBrush(c));
  }
}

void PaintBar(HWND window, HDC dc, const RECT& bar, bool vertical) {
  if (!vertical) {
    FillRect(dc, &bar, SysBrush(COLOR_SCROLLBAR));
    return;
  }
  auto it = Clients().find(WORD(window));
  VScroll none;
  VScroll& s = it == Clients().end() ? none : it->second->Scroll();
  // Kept in window coordinates for the mouse code and for UpdateScrollBar.
  s.bar = bar;
  BarGeometry g = Geometry(bar, s);
  FillRect(dc, &g.track, SysBrush(COLOR_SCROLLBAR));
  RECT frame = bar;
  FrameRect(dc, &frame, SysBrush(COLOR_WINDOWFRAME));
  bool enabled = s.maxPos > 0 && IsWindowEnabled(window);
  DrawArrow(dc, g.up, true, enabled);
  DrawArrow(dc, g.down, false, enabled);
  if (g.hasThumb && enabled) {
    FillRect(dc, &g.thumb, SysBrush(COLOR_BTNFACE));
    RECT inner{g.thumb.left + 1, g.thumb.top + 1, g.thumb.right - 1, g.thumb.bottom - 1};
    look::RaisedBevel(dc, inner);
    FrameRect(dc, &g.thumb, SysBrush(COLOR_WINDOWFRAME));
  }
}

POINT ScreenToWindowPoint(HWND w, POINT screen) {
  // The bar lies in the frame, so points are taken from the window's outer corner, not from the
  // client area.
  RECT wr{};
  GetWindowRect(w, &wr);
  return POINT{screen.x - wr.left, screen.y - wr.top};
}

bool In(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void BarMouseDown(HWND window, POINT screen, bool vertical) {
  if (!vertical) return;
  auto it = Clients().find(WORD(window));
  if (it == Clients().end()) return;
  ScrollClient* c = it->second;
  VScroll& s = c->Scroll();
  if (s.maxPos <= 0 || !IsWindowEnabled(window)) return;
  POINT p = ScreenToWindowPoint(window, screen);
  BarGeometry g = Geometry(s.bar, s);
  if (In(g.up, p)) {
    // May ask for -1, or for more than maxPos below: ScrollTo has to limit the value.
    c->ScrollTo(s.pos - 1);
  } else if (In(g.down, p)) {
    c->ScrollTo(s.pos + 1);
  } else if (g.hasThumb && In(g.thumb, p)) {
    s.tracking = true;
    // Remembers where in the thumb it was grabbed, so that it does not jump to the pointer on the
    // first move.
    s.trackOffset = p.y - g.thumb.top;
    SetCapture(window);
  } else if (g.hasThumb && p.y < g.thumb.top) {
    // A page less one line, so one line stays in view for orientation, but at least one step.
    c->ScrollTo(s.pos - std::max(1, s.page - 1));
  } else if (g.hasThumb) {
    c->ScrollTo(s.pos + std::max(1, s.page - 1));
  }
}

}  // namespace

void RegisterScrollClient(HWND w, ScrollClient* client) { Clients()[WORD(w)] = client; }
void UnregisterScrollClient(HWND w) { Clients().erase(WORD(w)); }

void UpdateScrollBar(HWND w, bool keepWhenUseless) {
  auto it = Clients().find(WORD(w));
  if (it == Clients().end() || !(Style(w) & WS_VSCROLL)) return;
  VScroll& s = it->second->Scroll();
  bool want = keepWhenUseless || s.maxPos > 0;
  if (want != IsScrollBarShown(w, true)) {
    // Set before SetWindowPos: if the frame change resizes the client area and the control
    // refreshes itself in response, the nested call finds the bar as wanted and does not come here
    // again.
    SetScrollBarShown(w, true, want);
    SetWindowPos(w, HWND(0), 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // An empty rectangle means the bar has not been painted yet, so there is nothing to bring up to
  // date.
  if (want && s.bar.right > s.bar.left && IsWindowVisible(w)) {
    HDC dc = GetWindowDC(w);
    if (dc) {
      PaintBar(w, dc, s.bar, true);
      ReleaseDC(w, dc);
    }
  }
}

bool HandleScrollTracking(HWND w, UINT msg, LPARAM lParam) {
  auto it = Clients().find(WORD(w));
  if (it == Clients().end()) return false;
  VScroll& s = it->second->Scroll();
  if (!s.tracking) return false;
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(w, &p);
    p = ScreenToWindowPoint(w, p);
    BarGeometry g = Geometry(s.bar, s);
    int trackLen = g.track.bottom - g.track.top;
    int thumbLen = g.thumb.bottom - g.thumb.top;
    int room = trackLen - thumbLen;
    if (room > 0) {
      int top = p.y - s.trackOffset - g.track.top;
      // Half of room is added to round to the nearest position: with room 80 and maxPos 40, top 40
      // gives 20 and top 41 gives 21. The clamp covers a pointer beyond either end.
      int pos = (top * s.maxPos + room / 2) / room;
      it->second->ScrollTo(std::clamp(pos, 0, s.maxPos));
    }
    // A release that went elsewhere still ends the drag.
    if (msg == WM_LBUTTONUP || GetKeyState(VK_LBUTTON) >= 0) {
      s.tracking = false;
      if (GetCapture() == w) ReleaseCapture();
    }
    return true;
  }
  if (msg == WM_CANCELMODE || msg == WM_KILLFOCUS) {
    // Ends the drag but answers false, so the control still handles the message itself.
    s.tracking = false;
    if (GetCapture() == w) ReleaseCapture();
  }
  return false;
}

void InstallScrollBarHooks() {
  ScrollBarHooks hooks{};
  hooks.paintBar = &PaintBar;
  hooks.mouseDown = &BarMouseDown;
  SetScrollBarHooks(hooks);
}

}  // namespace platform::ctl
