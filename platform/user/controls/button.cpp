// "BUTTON": push buttons, check boxes, radio buttons and group boxes.
#include <algorithm>

#include "control_util.h"
#include "../look.h"
#include "controls.h"

namespace platform::ctl {
namespace {

// One per button window, held in g_buttons. `tracking` and `pushed` differ during a drag: with the
// mouse held but moved off the button, tracking stays true while pushed turns false, and moving
// back presses it again.
struct ButtonState {
  // 0 is unmarked, 1 marked, 2 the grey third state. Only BM_SETCHECK writes it, so the range is
  // enforced in one place.
  UINT check = 0;
  bool pushed = false;   // drawn pressed
  bool focus = false;
  bool tracking = false;  // mouse captured after a press
  bool spaceDown = false;
  HFONT font{};
};

StateTable<ButtonState> g_buttons;

// The low four bits of the style are the button kind, one value rather than flags, so they are
// compared with == and never tested bit by bit. Read afresh from the window, so a BM_SETSTYLE
// counts from the next message on.
DWORD Kind(HWND w) { return Style(w) & 0x0F; }

bool IsPush(DWORD kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }
bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
         kind == BS_AUTO3STATE;
}

// The extra byte is room for the terminator GetWindowText writes; the resize then cuts it off
// again. An empty caption gives an empty string.
std::string WindowTextOf(HWND w) {
  int n = GetWindowTextLength(w);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowText(w, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

// A focused push button takes the default look away from the default button.
bool OtherPushButtonFocused(HWND self) {
  // Only a control with the same parent counts, and it is asked through WM_GETDLGCODE rather than
  // by class, so a push button of another class is recognised too.
  HWND f = GetFocus();
  if (!f || f == self || GetParent(f) != GetParent(self)) return false;
  LRESULT code = SendMessage(f, WM_GETDLGCODE, 0, 0);
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Whether a push button looks default depends on where the focus is, so the siblings must be
// redrawn when it comes or goes. Without this the default button would keep its old border.
void InvalidateSiblingPushButtons(HWND self) {
  HWND parent = GetParent(self);
  if (!parent) return;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c == self) continue;
    LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) InvalidateRect(c, nullptr, TRUE);
  }
}

void PaintPush(HWND w, HDC dc, const ButtonState& s, const RECT& r) {
  // At most one button of a dialog should look default: with OK as BS_DEFPUSHBUTTON and the focus
  // on Cancel, OK fails the first test and Cancel passes through s.focus. With the focus in a text
  // field, OK shows it again.
  bool isDefault = (Kind(w) == BS_DEFPUSHBUTTON && !OtherPushButtonFocused(w)) || s.focus;
  HBRUSH bg = ControlBrush(w, dc, CTLCOLOR_BTN);
  FillRect(dc, &r, bg);
  const RECT inner = look::PushButtonFrame(dc, r, isDefault, s.pushed);
  std::string text = WindowTextOf(w);
  SIZE ext = MnemonicTextExtent(dc, text);
  // Centres the caption and moves it one pixel right and down while pressed: a width of 80 and a
  // text of 30 give x = 25, or 26 when pushed.
  int x = (r.left + r.right - ext.cx) / 2 + (s.pushed ? 1 : 0);
  int y = (r.top + r.bottom - ext.cy) / 2 + (s.pushed ? 1 : 0);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(w) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
  DrawMnemonicText(dc, x, y, text);
  if (s.focus) {
    RECT fr{x - 2, y - 1, x + ext.cx + 2, y + ext.cy + 1};
    // A caption wider than the button would push the focus rectangle over the frame, so it is held
    // one pixel inside the inner area.
    fr.left = std::max(fr.left, inner.left + 1);
    fr.right = std::min(fr.right, inner.right - 1);
    fr.top = std::max(fr.top, inner.top + 1);
    fr.bottom = std::min(fr.bottom, inner.bottom - 1);
    DrawFocusRect(dc, &fr);
  }
}

void PaintCheckOrRadio(HWND w, HDC dc, const ButtonState& s, const RECT& r, bool radio) {
  HBRUSH bg = ControlBrush(w, dc, CTLCOLOR_BTN);
  // ControlBrush leaves the parent's text colour in the context; it is picked up here and used for
  // the caption further down.
  COLORREF textColor = GetTextColor(dc);
  FillRect(dc, &r, bg);
  const int box = 12;
  bool leftText = (Style(w) & BS_LEFTTEXT) != 0;
  int bx = leftText ? r.right - box : r.left;
  int by = r.top + (r.bottom - r.top - box) / 2;
  HPEN pen = CreatePen(0, 1, GetSysColor(COLOR_WINDOWFRAME));
  HPEN oldPen = SelectObject(dc, pen);
  HBRUSH fill = s.pushed ? SysBrush(COLOR_BTNFACE) : SysBrush(COLOR_WINDOW);
  HBRUSH oldBrush = SelectObject(dc, fill);
  if (radio) {
    Ellipse(dc, bx, by, bx + box, by + box);
    if (s.check) {
      // Replaces the fill brush for the dot only. oldBrush still holds the context's original
      // brush, so the restore below needs no change.
      SelectObject(dc, SysBrush(COLOR_WINDOWTEXT));
      Ellipse(dc, bx + 3, by + 3, bx + box - 3, by + box - 3);
    }
  } else {
    Rectangle(dc, bx, by, bx + box, by + box);
    if (s.check) {
      COLORREF c = s.check == 2 ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT);
      // Draws both diagonals at once, two pixels clear of the box edge: i runs from 2 to 9, the
      // first row marking columns 2 and 9, the last 9 and 2.
      for (int i = 2; i < box - 2; ++i) {
        SetPixel(dc, bx + i, by + i, c);
        SetPixel(dc, bx + box - 1 - i, by + i, c);
      }
    }
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  // The pen belongs to this call and may be deleted once it is no longer selected. The brushes
  // come from the shared cache and must stay.
  DeleteObject(pen);
  std::string text = WindowTextOf(w);
  SIZE ext = MnemonicTextExtent(dc, text);
  // With the box on the left the text starts 16 pixels in: 12 for the box and 4 of gap.
  int x = leftText ? r.left : r.left + box + 4;
  int y = r.top + (r.bottom - r.top - ext.cy) / 2;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(w) ? textColor : GetSysColor(COLOR_GRAYTEXT));
  DrawMnemonicText(dc, x, y, text);
  if (s.focus) {
    RECT fr{x - 1, y, x + ext.cx + 1, y + ext.cy};
    DrawFocusRect(dc, &fr);
  }
}

void PaintGroup(HWND w, HDC dc, const RECT& r) {
  HBRUSH bg = ControlBrush(w, dc, CTLCOLOR_BTN);
  COLORREF textColor = GetTextColor(dc);
  std::string text = WindowTextOf(w);
  SIZE ext = MnemonicTextExtent(dc, text);
  // The top edge of the frame runs through the middle of the caption: a text 16 high puts it 8
  // pixels down.
  int lineY = r.top + ext.cy / 2;
  look::GroupFrame(dc, RECT{r.left, lineY, r.right, r.bottom});
  if (!text.empty()) {
    // Wipes the frame line behind the caption with 2 pixels to spare on either side, since the
    // text starts at +8. The text is drawn transparent, so without this the line would run through
    // it.
    RECT label{r.left + 6, r.top, r.left + 10 + ext.cx, r.top + ext.cy};
    FillRect(dc, &label, bg);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(w) ? textColor : GetSysColor(COLOR_GRAYTEXT));
    DrawMnemonicText(dc, r.left + 8, r.top, text);
  }
}

// UpdateWindow paints at once instead of waiting for the message loop, so a press or release shows
// before the parent starts handling the click.
void Repaint(HWND w) {
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

void SetPushed(HWND w, ButtonState& s, bool pushed) {
  // Mouse moves call this repeatedly during a drag; only a real change costs a repaint.
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  Repaint(w);
}

// The button was pressed and released: auto styles change their own mark, every style
// tells the parent. Plain radio buttons leave the mark to the parent.
void Click(HWND w, ButtonState& s) {
  DWORD kind = Kind(w);
  if (kind == BS_AUTOCHECKBOX) {
    SendMessage(w, BM_SETCHECK, s.check ? 0 : 1, 0);
  } else if (kind == BS_AUTO3STATE) {
    // Steps through 0, 1, 2 and back to 0.
    SendMessage(w, BM_SETCHECK, static_cast<WPARAM>((s.check + 1) % 3), 0);
  } else if (kind == BS_AUTORADIOBUTTON) {
    HWND parent = GetParent(w);
    if (parent) {
      // Clear the other automatic radio buttons of the group.
      HWND c = w;
      // GetNextDlgGroupItem goes round the group in a circle, so the walk ends when it comes back
      // to w. Radio buttons that are not automatic keep their marks.
      for (;;) {
        c = GetNextDlgGroupItem(parent, c, FALSE);
        if (!c || c == w) break;
        if ((Style(c) & 0x0F) == BS_AUTORADIOBUTTON) SendMessage(c, BM_SETCHECK, 0, 0);
      }
    }
    SendMessage(w, BM_SETCHECK, 1, 0);
  }
  // Comes last because the parent's handler may destroy the button and with it `s`. Neither this
  // method nor its callers read the state afterwards; keep it so.
  Notify(w, BN_CLICKED);
}

bool HitInside(HWND w, LPARAM lParam) {
  RECT r{};
  GetClientRect(w, &r);
  // The coordinates are signed: while the mouse is captured, positions left of or above the button
  // arrive as negative numbers.
  int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

LRESULT ButtonProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD kind = Kind(w);
  switch (msg) {
    case WM_NCCREATE:
      g_buttons.Get(w);
      break;
    case WM_NCDESTROY:
      // The table is keyed by handle, so a leftover entry would pass its mark and font on to a
      // later window with the same handle.
      g_buttons.Erase(w);
      break;
    case WM_GETDLGCODE:
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // A group box only frames its buttons: a click goes to the control beneath.
      if (kind == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased, because push buttons and check boxes fill their whole
      // client area in WM_PAINT; erasing first would flicker.
      return 1;
    case WM_PAINT: {
      ButtonState& s = g_buttons.Get(w);
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(w, &ps);
      HFONT old = SelectObject(dc, FontOrSystem(s.font));
      RECT r{};
      GetClientRect(w, &r);
      if (IsPush(kind) || kind == BS_USERBUTTON || kind == BS_OWNERDRAW)
        PaintPush(w, dc, s, r);
      else if (IsRadio(kind))
        PaintCheckOrRadio(w, dc, s, r, true);
      else if (IsCheck(kind))
        PaintCheckOrRadio(w, dc, s, r, false);
      else if (kind == BS_GROUPBOX)
        PaintGroup(w, dc, r);
      SelectObject(dc, old);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_SETFONT:
      g_buttons.Get(w).font = HFONT(wParam);
      if (LOWORD(lParam)) InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return WORD(g_buttons.Get(w).font);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(w, msg, wParam, lParam);
      InvalidateRect(w, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click. Treating it as a press makes
    // each fast click count.
    case WM_LBUTTONDBLCLK: {
      if (kind == BS_GROUPBOX) return 0;
      ButtonState& s = g_buttons.Get(w);
      if (GetFocus() != w) SetFocus(w);
      s.tracking = true;
      SetCapture(w);
      SetPushed(w, s, true);
      return 0;
    }
    case WM_MOUSEMOVE: {
      ButtonState* s = g_buttons.Find(w);
      if (s && s->tracking) SetPushed(w, *s, HitInside(w, lParam));
      return 0;
    }
    case WM_LBUTTONUP: {
      ButtonState* s = g_buttons.Find(w);
      if (!s || !s->tracking) return 0;
      // Tracking ends before the capture is released and the button is drawn up before Click, so
      // whatever the parent does in response finds no press in progress. A release outside the
      // button gives no click.
      s->tracking = false;
      ReleaseCapture();
      bool inside = HitInside(w, lParam);
      SetPushed(w, *s, false);
      if (inside) Click(w, *s);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && kind != BS_GROUPBOX) {
        ButtonState& s = g_buttons.Get(w);
        s.spaceDown = true;
        SetPushed(w, s, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE) {
        ButtonState& s = g_buttons.Get(w);
        // Counts only if the space bar went down here. If the focus arrived while the key was
        // already held, its release does nothing.
        if (s.spaceDown) {
          s.spaceDown = false;
          SetPushed(w, s, false);
          Click(w, s);
        }
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == ' ') return 0;
      break;
    case WM_SETFOCUS: {
      ButtonState& s = g_buttons.Get(w);
      s.focus = true;
      if (IsPush(kind)) InvalidateSiblingPushButtons(w);
      Repaint(w);
      return 0;
    }
    case WM_KILLFOCUS: {
      ButtonState& s = g_buttons.Get(w);
      s.focus = false;
      // Losing the focus abandons a press by key or mouse without a click: with both flags
      // cleared, the later release is ignored.
      s.spaceDown = false;
      if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == w) ReleaseCapture();
      }
      s.pushed = false;
      if (IsPush(kind)) InvalidateSiblingPushButtons(w);
      Repaint(w);
      return 0;
    }
    case WM_CANCELMODE: {
      ButtonState& s = g_buttons.Get(w);
      if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == w) ReleaseCapture();
        SetPushed(w, s, false);
      }
      return 0;
    }
    case BM_GETCHECK:
      return static_cast<LRESULT>(g_buttons.Get(w).check);
    case BM_SETCHECK: {
      ButtonState& s = g_buttons.Get(w);
      UINT v = wParam > 2 ? 1 : wParam;
      // Two-state kinds turn any non-zero value into 1; other kinds keep 2, and values above 2
      // have already become 1.
      if (IsRadio(kind) || kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) v = v ? 1 : 0;
      if (s.check != v) {
        s.check = v;
        InvalidateRect(w, nullptr, FALSE);
      }
      return 0;
    }
    case BM_GETSTATE: {
      ButtonState& s = g_buttons.Get(w);
      // The mark takes the low two bits, with pushed as 4 and focus as 8 above it: a marked,
      // focused check box answers 9.
      return static_cast<LRESULT>(s.check | (s.pushed ? BST_PUSHED : 0) |
                                  (s.focus ? BST_FOCUS : 0));
    }
    case BM_SETSTATE:
      // Changes the pressed look only; no click and no message to the parent follow.
      SetPushed(w, g_buttons.Get(w), wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      // The upper half holds the general window styles such as WS_VISIBLE and is kept; the lower
      // half, with the button kind, is replaced.
      DWORD style = (Style(w) & ~0xFFFFUL) | wParam;
      SetWindowLong(w, GWL_STYLE, static_cast<LONG>(style));
      if (LOWORD(lParam)) InvalidateRect(w, nullptr, TRUE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

WNDPROC ButtonWndProc() { return &ButtonProc; }

// The dialog manager presses a button for Enter, a mnemonic or an arrow onto a radio button.
void PressButton(HWND button) {
  // A window without an entry here is no button of this class, so there is no mark to change, but
  // the parent is still told.
  ButtonState* s = g_buttons.Find(button);
  if (!s) {
    Notify(button, BN_CLICKED);
    return;
  }
  Click(button, *s);
}

}  // namespace platform::ctl
