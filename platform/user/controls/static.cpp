// "STATIC": texts with mnemonics, icons, frames and filled rectangles.
#include "control_util.h"
#include "controls.h"

namespace platform::ctl {
namespace {

// What one control keeps between messages. Both handles start null; WM_SETFONT and STM_SETICON
// replace them and WM_NCDESTROY drops the entry. The control deletes neither handle, so whoever
// made the font or icon still owns it.
struct StaticState {
  HFONT font{};
  HICON icon{};
};

StateTable<StaticState> g_statics;

// The low four bits hold one kind as a number, so kinds are compared with == and not tested as
// flags. SS_NOPREFIX is read from the full style instead.
DWORD Kind(HWND w) { return Style(w) & 0x0F; }

std::string WindowTextOf(HWND w) {
  // The buffer has one byte more than the text for the terminator, and the resize cuts it off
  // again: "OK" gives n = 2, three bytes, then a string of two.
  int n = GetWindowTextLength(w);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowText(w, s.data(), n + 1);
  s.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return s;
}

// SS_ICON: the window text names an icon of the instance the control was created with.
void LoadIconFor(HWND w, StaticState& s, HINSTANCE instance, const std::string& name) {
  if (name.empty()) return;
  LPCSTR id = name.c_str();
  std::string digits;
  // A name such as "#32" stands for the number 32; other names are looked up as written.
  if (name[0] == '#') {
    digits = name.substr(1);
    id = MAKEINTRESOURCE(static_cast<WORD>(std::strtoul(digits.c_str(), nullptr, 10)));
  }
  s.icon = LoadIcon(instance, id);
  // If the load fails, the control keeps the size it was created with and paints just its
  // background.
  if (!s.icon) return;
  // The control takes the icon's size.
  RECT r{};
  GetWindowRect(w, &r);
  SetWindowPos(w, HWND(0), 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws in the font and colour already in the DC, so both must be set before the call. Disabled
// controls take the grey system colour instead.
void PaintText(HWND w, HDC dc, const RECT& r) {
  DWORD style = Style(w);
  DWORD kind = style & 0x0F;
  COLORREF textColor = GetTextColor(dc);
  std::string text = WindowTextOf(w);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(w) ? textColor : GetSysColor(COLOR_GRAYTEXT));
  // DT_NOPREFIX stays set because mnemonics never go through DrawText here; beyond the SS_NOPREFIX
  // branch only the DT_SINGLELINE bit of fmt is still read.
  UINT fmt = DT_NOPREFIX;
  if (kind == SS_CENTER) fmt |= DT_CENTER;
  if (kind == SS_RIGHT) fmt |= DT_RIGHT;
  if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) fmt |= DT_SINGLELINE;
  else fmt |= DT_WORDBREAK;
  fmt |= DT_EXPANDTABS;
  if (style & SS_NOPREFIX) {
    RECT rr = r;
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rr, fmt);
    return;
  }
  // Mnemonics: wrap the plain text, then underline in the line that holds the letter.
  int idx = -1;
  std::string plain = StripMnemonic(text, &idx);
  if (fmt & DT_SINGLELINE) {
    SIZE ext = MnemonicTextExtent(dc, text);
    int x = r.left;
    if (kind == SS_CENTER) x = (r.left + r.right - ext.cx) / 2;
    if (kind == SS_RIGHT) x = r.right - ext.cx;
    DrawMnemonicText(dc, x, r.top, text);
    return;
  }
  // Word wrap line by line so the underline lands under its letter.
  int y = r.top;
  int width = r.right - r.left;
  int lh = LineHeight(dc);
  size_t pos = 0;
  // Each pass finds the line [pos, end), draws it and steps over its break. Drawing stops at the
  // first line that would start at or below the bottom edge.
  while (pos <= plain.size() && y < r.bottom) {
    size_t end = pos;
    size_t lastBreak = std::string::npos;
    while (end < plain.size() && plain[end] != '\n' && plain[end] != '\r') {
      if (plain[end] == ' ') lastBreak = end;
      // The width includes the character at end. With room for five equal characters, "one two"
      // overflows at 'w', goes back to the blank at 3 and draws "one". Requiring end > pos keeps
      // at least one character per line; otherwise a very narrow control would loop without
      // advancing.
      if (TextWidth(dc, plain.c_str() + pos, static_cast<int>(end - pos + 1)) > width &&
          end > pos) {
        if (lastBreak != std::string::npos && lastBreak > pos) end = lastBreak;
        break;
      }
      ++end;
    }
    int len = static_cast<int>(end - pos);
    int lw = TextWidth(dc, plain.c_str() + pos, len);
    int x = r.left;
    if (kind == SS_CENTER) x = r.left + (width - lw) / 2;
    if (kind == SS_RIGHT) x = r.right - lw;
    TextOut(dc, x, y, plain.c_str() + pos, len);
    if (idx >= static_cast<int>(pos) && idx < static_cast<int>(end)) {
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      // The letter's edges are the widths of the line up to it and through it, both measured from
      // the start of this line.
      int x0 = x + TextWidth(dc, plain.c_str() + pos, idx - static_cast<int>(pos));
      int x1 = x + TextWidth(dc, plain.c_str() + pos, idx - static_cast<int>(pos) + 1);
      RECT u{x0, y + tm.tmAscent + 1, x1, y + tm.tmAscent + 2};
      FillRect(dc, &u, ColorBrush(GetTextColor(dc)));
    }
    y += lh;
    pos = end;
    // CR LF counts as one break, and a wrap swallows the one blank it broke at, so the next line
    // starts with its word.
    if (pos < plain.size() && plain[pos] == '\r') ++pos;
    if (pos < plain.size() && (plain[pos] == '\n' || plain[pos] == ' ')) ++pos;
    if (pos >= plain.size()) break;
  }
}

LRESULT StaticProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      g_statics.Get(w);
      break;
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      // The icon's name is read at creation alone; a later WM_SETTEXT changes the text and
      // repaints but loads no other icon.
      if (Kind(w) == SS_ICON && cs && cs->lpszName)
        LoadIconFor(w, g_statics.Get(w), cs->hInstance, cs->lpszName);
      return 0;
    }
    case WM_NCDESTROY:
      g_statics.Erase(w);
      break;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      // Claims the erase as done, since WM_PAINT fills the whole client area itself for each kind
      // but SS_USERITEM.
      return 1;
    case WM_PAINT: {
      StaticState& s = g_statics.Get(w);
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(w, &ps);
      RECT r{};
      GetClientRect(w, &r);
      DWORD kind = Kind(w);
      HBRUSH bg = ControlBrush(w, dc, CTLCOLOR_STATIC);
      switch (kind) {
        case SS_BLACKRECT: FillRect(dc, &r, SysBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYRECT: FillRect(dc, &r, SysBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITERECT: FillRect(dc, &r, SysBrush(COLOR_WINDOW)); break;
        case SS_BLACKFRAME:
          FillRect(dc, &r, bg);
          FrameRect(dc, &r, SysBrush(COLOR_WINDOWFRAME));
          break;
        case SS_GRAYFRAME:
          FillRect(dc, &r, bg);
          FrameRect(dc, &r, SysBrush(COLOR_BTNSHADOW));
          break;
        case SS_WHITEFRAME:
          FillRect(dc, &r, bg);
          FrameRect(dc, &r, SysBrush(COLOR_WINDOW));
          break;
        case SS_ICON:
          FillRect(dc, &r, bg);
          if (s.icon) DrawIcon(dc, 0, 0, s.icon);
          break;
        case SS_USERITEM:
          break;
        default: {
          FillRect(dc, &r, bg);
          HFONT old = SelectObject(dc, FontOrSystem(s.font));
          PaintText(w, dc, r);
          // The control's font must not stay selected in the DC when EndPaint gives it back.
          SelectObject(dc, old);
          break;
        }
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      // The default procedure stores the text first; the repaint then reads the new text back from
      // the window.
      LRESULT r = DefWindowProc(w, msg, wParam, lParam);
      InvalidateRect(w, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      g_statics.Get(w).font = HFONT(wParam);
      if (LOWORD(lParam)) InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return WORD(g_statics.Get(w).font);
    case STM_GETICON:
      return WORD(g_statics.Get(w).icon);
    case STM_SETICON: {
      StaticState& s = g_statics.Get(w);
      HICON old = s.icon;
      s.icon = HICON(wParam);
      InvalidateRect(w, nullptr, TRUE);
      // The previous icon goes back to the sender, which may still have to destroy it.
      return WORD(old);
    }
    default:
      break;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

WNDPROC StaticWndProc() { return &StaticProc; }

}  // namespace platform::ctl
