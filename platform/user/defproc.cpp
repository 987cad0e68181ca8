// Default window processing, the desktop, moving and sizing with the mouse, system
// colours and metrics, start-up of the window system and the driver's window listing.
#include <algorithm>
#include <cstring>

#include "user_internal.h"
#include "win_gdi.h"

namespace platform::user {

namespace {

LRESULT Send(HWND h, UINT m, WPARAM wp, LPARAM lp) { return SendMessage(h, m, wp, lp); }

// The macros sign-extend each half, so points left of or above the screen keep their negative
// coordinates.
POINT PointOf(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

// Indexed directly by the COLOR_ constants, so the order must follow their values. ResetSysColors
// copies the whole table over the current colours.
const COLORREF kDefaultColors[COLOR_ENDCOLORS + 1] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(192, 192, 192),  // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(255, 255, 255),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
};

bool IsSizingHit(int hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

// Keeps one brush for scroll bars and one for the other controls, and rebuilds a brush when its
// system colour has changed. The brushes stay owned here: a caller must not delete one, nor hold
// it across a colour change.
HBRUSH CtlColorBrush(int type) {
  static HBRUSH brushes[2];
  // No RGB value has its top byte set, so the first call finds a difference and creates the brush.
  static COLORREF made[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  int i = type == 5 ? 1 : 0;  // CTLCOLOR_SCROLLBAR
  COLORREF want = GetSysColor(i ? COLOR_SCROLLBAR : COLOR_WINDOW);
  if (made[i] != want || !brushes[i]) {
    if (brushes[i]) DeleteObject(brushes[i]);
    brushes[i] = CreateSolidBrush(want);
    made[i] = want;
  }
  return brushes[i];
}

bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCRBUTTONDBLCLK);
}

// The frame follows the mouse until the button comes up, in a loop of its own as on
// the platform: mouse messages feed the frame, everything else is dispatched.
void StartTracking(HWND hwnd, int hit, POINT pt) {
  auto& s = S();
  Window* w = W(hwnd);
  // trackHit is both the part being dragged and the sign that a drag is running, so a second drag
  // can't start inside the first. Clearing it ends the loop below.
  if (!w || s.trackHit) return;
  s.trackHit = hit;
  s.trackWindow = hwnd;
  s.trackStart = pt;
  // Each later position is worked out from this first rectangle and the whole distance moved, so
  // clamping at one step doesn't carry over to the next. Escape goes back to it as well.
  s.trackRect = w->rect;
  SetCapture(hwnd);
  while (s.trackHit) {
    MSG m;
    if (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The quit message has been taken from the queue, so it is posted again for the outer loop
        // that has to end on it.
        PostQuitMessage(int(m.wParam));
        EndTracking();
        break;
      }
      if (IsMouseMessage(m.message)) {
        // m.pt is in screen coordinates for client and non-client messages alike, whereas their
        // lParam differs. Other mouse messages, such as presses, are swallowed by the continue
        // below.
        if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) TrackMouse(WM_LBUTTONUP, m.pt);
        else if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) TrackMouse(WM_MOUSEMOVE, m.pt);
        continue;
      }
      if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
        RECT r = s.trackRect;
        EndTracking();
        // Messages dispatched during the drag may have destroyed the window.
        if (W(hwnd))
          SetWindowPos(hwnd, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
      continue;
    }
    // Looked at only once the queue is empty, so a release still waiting there is handled normally
    // first. Without this test the loop could wait for a release that no longer comes.
    if (!(s.asyncKeys[VK_LBUTTON] & 0x80)) {
      EndTracking();  // the button is up and its message already gone
      break;
    }
    WaitMessage();
  }
  // Window code that ran during the drag may have given the capture to another window, which then
  // keeps it.
  if (GetCapture() == hwnd) ReleaseCapture();
}

}  // namespace

// Only the two marks of a running drag are cleared; the start point and rectangle stay until the
// next drag overwrites them.
void EndTracking() {
  auto& s = S();
  s.trackHit = 0;
  s.trackWindow = HWND();
}

// While the frame follows the mouse, mouse input goes to it and to no window.
bool TrackMouse(UINT message, POINT pt) {
  auto& s = S();
  HWND hwnd = s.trackWindow;
  Window* w = W(hwnd);
  // The window can vanish in mid-drag, and then the drag ends here and the message is reported as
  // not used.
  if (!w) {
    EndTracking();
    return false;
  }
  int hit = s.trackHit;
  int dx = pt.x - s.trackStart.x, dy = pt.y - s.trackStart.y;
  // A box in the caption ignores movement and acts on release, and only if the pointer is still
  // inside it, so a press can be cancelled by sliding away.
  if (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTSYSMENU) {
    if (message == WM_LBUTTONUP) {
      // The drag is over before the command is sent, since WM_SYSCOMMAND runs window code that may
      // destroy the window or start another drag.
      EndTracking();
      RECT box = hit == HTMINBUTTON ? MinBoxRect(w) : MaxBoxRect(w);
      RECT wr = WindowRectScreen(w);
      // The box is relative to the window's corner and pt to the screen, so the box is shifted
      // before the test.
      box = Offset(box, wr.left, wr.top);
      if (hit != HTSYSMENU && PtInRect(&box, pt)) {
        WORD cmd = hit == HTMINBUTTON ? SC_MINIMIZE : (IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE);
        Send(hwnd, WM_SYSCOMMAND, cmd, MAKELPARAM(WORD(pt.x), WORD(pt.y)));
      }
    }
    return true;
  }
  RECT r = s.trackRect;
  if (hit == HTCAPTION) {
    r = Offset(r, dx, dy);
  } else {
    // Default limits are filled in before the window is asked, so it needs to change only what it
    // cares about.
    MINMAXINFO mm{};
    mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mm.ptMaxTrackSize = POINT{S().screen.width + 8, S().screen.height + 8};
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    // The handler of WM_GETMINMAXINFO may destroy the window, so the pointer is looked up again
    // before going on.
    if (!(w = W(hwnd))) return true;
    // Corner codes appear in two of these tests, one for each axis, and so move two edges at once.
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += dx;
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += dx;
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += dy;
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += dy;
    int minW = mm.ptMinTrackSize.x, minH = mm.ptMinTrackSize.y;
    // The edge being dragged gives way and the opposite one stays. With left 100, right 300 and a
    // minimum of 100, pulling the left edge by 250 puts it at 350; the width of -50 is too small,
    // so left becomes 300 - 100 = 200.
    if (r.right - r.left < minW) {
      if (r.left != s.trackRect.left) r.left = r.right - minW;
      else r.right = r.left + minW;
    }
    if (r.bottom - r.top < minH) {
      if (r.top != s.trackRect.top) r.top = r.bottom - minH;
      else r.bottom = r.top + minH;
    }
  }
  // The real window moves with each mouse message. The release is applied as a last step too,
  // before the drag ends.
  SetWindowPos(hwnd, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (message == WM_LBUTTONUP) EndTracking();
  return true;
}

void ResetSysColors() { memcpy(S().colors, kDefaultColors, sizeof kDefaultColors); }

LRESULT DesktopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_ERASEBKGND: {
      RECT all{0, 0, S().screen.width, S().screen.height};
      PaintDesktop(hwnd, HDC(wParam), all);
      return 1;
    }
    case WM_PAINT: {
      // The desktop has no content beyond its background; the pair still has to run so that the
      // update region is emptied.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCPAINT:
      // The desktop has no frame to draw, so the mark is just cleared.
      if (Window* w = W(hwnd)) w->ncDirty = false;
      return 0;
    // The rectangle is left as it came, which makes the whole window client area.
    case WM_NCCALCSIZE: return 0;
    case WM_NCHITTEST: return HTCLIENT;
    default: return 0;
  }
}

}  // namespace platform::user

using namespace platform::user;

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = S();
  Window* w = W(hwnd);
  // A handle without a window gets 0 for every message, so code below can rely on w until it sends
  // something.
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      // The title is stored before the answer; TRUE is needed for creation to continue.
      if (cs && cs->lpszName) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r) {
        // The rectangle arrives as the window's and leaves as the client area. A separate result
        // keeps the input intact while it is being read.
        RECT c;
        ComputeClient(w, *r, c);
        *r = c;
      }
      return 0;
    }
    case WM_NCHITTEST: return HitTest(w, PointOf(lParam));
    case WM_NCPAINT: PaintFrame(hwnd); return 0;
    case WM_NCACTIVATE:
      // Both sides are compared as booleans, so the frame is redrawn only on a real change and not
      // for each repeated message.
      if (w->activeFrame != (wParam != 0)) {
        w->activeFrame = wParam != 0;
        MarkFrameDirty(w);
        if (w->style & WS_MINIMIZE) InvalidateScreenArea(IconTitleArea(w));
      }
      return TRUE;
    case WM_ACTIVATE:
      // A minimised window is activated without getting the focus from here.
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_SETTEXT: {
      auto* t = reinterpret_cast<LPCSTR>(lParam);
      w->text = t ? t : "";
      if (CaptionHeight(w)) MarkFrameDirty(w);
      if (w->style & WS_MINIMIZE) InvalidateScreenArea(IconTitleArea(w));
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* b = reinterpret_cast<LPSTR>(lParam);
      if (!b || wParam == 0) return 0;
      // wParam counts the terminating zero: with a size of 5, "Parent" is returned as "Pare" and
      // the result is 4. The test above rules out a size of 0, which would put the zero in front
      // of the buffer.
      int n = std::min<int>(int(w->text.size()), int(wParam) - 1);
      memcpy(b, w->text.data(), size_t(n));
      b[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETREDRAW:
      w->noRedraw = wParam == 0;
      return 0;
    case WM_PAINT:
    case WM_PAINTICON: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // BeginPaint can send messages that destroy the window, hence the new lookup. EndPaint
      // follows in any case to close the pair.
      if (dc && (w = W(hwnd)) && (w->style & WS_MINIMIZE) && w->cls->icon)
        DrawIcon(dc, 0, 0, w->cls->icon);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      bool temporary;
      HBRUSH b = ClassBrush(w, temporary);
      // Returning 0 tells the caller that the background was not erased.
      if (!b) return 0;
      RECT r{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
      HDC dc = HDC(wParam);
      if (w->style & WS_MINIMIZE) {
        // An icon sits on the desktop.
        if (temporary) DeleteObject(b);
        HBRUSH d = CreateSolidBrush(GetSysColor(COLOR_BACKGROUND));
        FillRect(dc, &r, d);
        DeleteObject(d);
        return 1;
      }
      // Pattern brushes line up with the window's client origin.
      SetBrushOrg(dc, 0, 0);
      FillRect(dc, &r, b);
      if (temporary) DeleteObject(b);
      return 1;
    }
    case WM_ICONERASEBKGND: return 0;
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      bool size = !(wp->flags & SWP_NOSIZE), move = !(wp->flags & SWP_NOMOVE);
      // WM_SIZE and WM_MOVE are produced here, so a window that handles WM_WINDOWPOSCHANGED
      // without passing it on gets neither from this code. The size is sent first.
      if (size) {
        WORD type = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                    : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
        Send(hwnd, WM_SIZE, type,
             MAKELPARAM(WORD(w->client.right - w->client.left), WORD(w->client.bottom - w->client.top)));
        // The WM_SIZE handler may have destroyed the window, and WM_MOVE needs its client
        // position.
        if (!(w = W(hwnd))) return 0;
      }
      if (move)
        Send(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(int16_t(w->client.left)), WORD(int16_t(w->client.top))));
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      if (mm) {
        // The maximised window is larger than the screen by its frame on each side: with a frame
        // of 4 and a screen 800 wide it is 808 wide and starts at -4, so the frame lies outside.
        int f = FrameThickness(w);
        mm->ptMaxSize = POINT{s.screen.width + 2 * f, s.screen.height + 2 * f};
        mm->ptMaxPosition = POINT{-f, -f};
        mm->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mm->ptMaxTrackSize = POINT{s.screen.width + 2 * f, s.screen.height + 2 * f};
      }
      return 0;
    }
    case WM_SETCURSOR: {
      // The parent is asked first, and a parent that ends up here asks its own, so the outermost
      // window gets the first say. A nonzero answer stops the search.
      if ((w->style & WS_CHILD) && W(w->parent) &&
          Send(w->parent, WM_SETCURSOR, wParam, lParam))
        return TRUE;
      // Hit codes can be negative, as HTERROR is, so the low word is read as signed.
      int hit = int16_t(LOWORD(lParam));
      if (hit == HTERROR && HIWORD(lParam) == WM_LBUTTONDOWN) MessageBeep(0);
      // Asking the parent may have destroyed this window, so it is looked up again. A client area
      // whose class has no cursor leaves the current one alone and answers FALSE.
      if (hit == HTCLIENT && (w = W(hwnd)) && w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      if (hit != HTCLIENT) SetCursor(LoadCursor(HINSTANCE(), IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      if ((w->style & WS_CHILD) && W(w->parent)) {
        LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        // Any nonzero answer of an ancestor wins; activation is the default only when none has an
        // opinion.
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
      // The wheel climbs from child to parent until some window handles it; at a window that is
      // not a child it is dropped.
      if ((w->style & WS_CHILD) && W(w->parent)) return Send(w->parent, message, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDOWN: {
      int hit = int16_t(wParam);
      POINT pt = PointOf(lParam);
      if (w->style & WS_MINIMIZE) {
        SetActiveWindow(hwnd);
        return 0;
      }
      // A maximised window can't be dragged by its caption. StartTracking returns only when the
      // drag is over, and by then w may be gone, so nothing after it uses w.
      if (hit == HTCAPTION && !(w->style & WS_MAXIMIZE)) StartTracking(hwnd, hit, pt);
      else if (IsSizingHit(hit) && (w->style & WS_THICKFRAME)) StartTracking(hwnd, hit, pt);
      else if (hit == HTMINBUTTON || hit == HTMAXBUTTON) StartTracking(hwnd, hit, pt);
      else if (hit == HTSYSMENU) {
        // Menus and scroll bars are reached through hooks, and a press on them does nothing while
        // no hook is set.
        if (s.menuHooks.systemMenu) s.menuHooks.systemMenu(hwnd, pt);
      } else if (hit == HTMENU) {
        if (s.menuHooks.mouseDown) s.menuHooks.mouseDown(hwnd, pt);
      } else if (hit == HTVSCROLL || hit == HTHSCROLL) {
        if (s.scrollHooks.mouseDown) s.scrollHooks.mouseDown(hwnd, pt, hit == HTVSCROLL);
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK: {
      int hit = int16_t(wParam);
      if (w->style & WS_MINIMIZE) {
        Send(hwnd, WM_SYSCOMMAND, SC_RESTORE, lParam);
      } else if (hit == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) {
        // A double click on the caption toggles between maximised and restored, but only for a
        // window that has a maximise box.
        Send(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      } else if (hit == HTSYSMENU && (w->style & WS_SYSMENU) && !(w->cls->style & CS_NOCLOSE)) {
        Send(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      } else {
        // Anything else behaves as a second press.
        return DefWindowProc(hwnd, WM_NCLBUTTONDOWN, wParam, lParam);
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command may carry extra information, so 0xF063 still counts
      // as SC_CLOSE, 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: Send(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE:
          // A window can refuse to be opened only while it is an icon; otherwise it is restored
          // whatever it answers.
          if (Send(hwnd, WM_QUERYOPEN, 0, 0) || !IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
          return 0;
        case SC_KEYMENU:
          if (s.menuHooks.keyActivate) {
            // WM_SYSCHAR below puts its character in the low word of lParam. A space asks for the
            // system menu, opened at the window's top left corner.
            if (wParam == SC_KEYMENU && LOWORD(lParam) == ' ') {
              if (s.menuHooks.systemMenu) {
                RECT r = WindowRectScreen(w);
                s.menuHooks.systemMenu(hwnd, POINT{r.left, r.top});
              }
              return 0;
            }
            UINT key = LOWORD(lParam);
            // A key of 0 comes from Alt alone and just activates the menu bar. Any other is a menu
            // letter, and it beeps if the hook doesn't take it.
            if (!s.menuHooks.keyActivate(hwnd, key ? key : VK_MENU, key != 0) && key) MessageBeep(0);
          } else if (LOWORD(lParam)) {
            MessageBeep(0);
          }
          return 0;
        case SC_MOUSEMENU:
          if (s.menuHooks.mouseDown) s.menuHooks.mouseDown(hwnd, PointOf(lParam));
          return 0;
        default: return 0;
      }
    case WM_SYSKEYDOWN:
      // Bit 29 says that Alt is down and bit 30 that the key was down already. Repeats are left
      // out, so holding Alt+F4 doesn't close one window after another.
      if (wParam == VK_F4 && (lParam & (LPARAM(1) << 29)) && !(lParam & (LPARAM(1) << 30))) {
        HWND top = TopLevelOf(hwnd);
        Send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSKEYUP:
      if (wParam == VK_MENU && (lParam & (LPARAM(1) << 28))) {
        // Alt pressed and released on its own opens the menu bar.
        Send(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
      } else if (wParam == VK_F10 && s.menuHooks.keyActivate) {
        s.menuHooks.keyActivate(TopLevelOf(hwnd), VK_F10, false);
      }
      return 0;
    case WM_SYSCHAR:
      // Goes to the top-level window because the menu bar is there, while the character arrives at
      // the focused child.
      Send(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, MAKELPARAM(WORD(wParam), 0));
      return 0;
    // The answer is the brush for the background, and the colours are set in the control's own DC.
    // The high word of lParam is the kind of control.
    case WM_CTLCOLOR: {
      HDC dc = HDC(wParam);
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return LRESULT(WORD(CtlColorBrush(HIWORD(lParam))));
    }
    case WM_CHARTOITEM:
    // -1 tells a list box to carry out its own default action for the key.
    case WM_VKEYTOITEM: return -1;
    default: return 0;
  }
}

// System colours and metrics ------------------------------------------------------------

COLORREF GetSysColor(int index) {
  if (index < 0 || index > COLOR_ENDCOLORS) return 0;
  return S().colors[index];
}

// Indices outside the table are skipped without stopping the rest. Changing colours tells each
// top-level window and repaints the whole screen.
void SetSysColors(int count, const int* indices, const COLORREF* colors) {
  auto& s = S();
  if (!indices || !colors) return;
  for (int i = 0; i < count; ++i)
    if (indices[i] >= 0 && indices[i] <= COLOR_ENDCOLORS) s.colors[indices[i]] = colors[i];
  if (Window* d = W(s.desktop)) {
    // A copy, since a handler of WM_SYSCOLORCHANGE may create or destroy windows and so change the
    // desktop's own list.
    std::vector<HWND> tops = d->children;
    for (HWND h : tops) SendMessage(h, WM_SYSCOLORCHANGE, 0, 0);
  }
  InvalidateScreenArea(RECT{0, 0, s.screen.width, s.screen.height});
}

int GetSystemMetrics(int index) {
  auto& s = S();
  switch (index) {
    case SM_CXSCREEN: return s.screen.width;
    case SM_CYSCREEN: return s.screen.height;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 4;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFULLSCREEN: return s.screen.width;
    // The screen less one caption of 20, so 580 for a height of 600; it must follow SM_CYCAPTION.
    case SM_CYFULLSCREEN: return s.screen.height - 20;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXMINTRACK: return 100;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 72;
    default: return 0;
  }
}

DWORD GetDialogBaseUnits() {
  // The average width of the 52 letters of the system font, as dialogs measure their own
  // fonts, so dialogs in the system font are laid out on the same unit as any other.
  int width = 7, height = 16;
  HDC dc = GetDC(HWND());
  if (dc) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{0, 0};
    TEXTMETRIC tm{};
    if (GetTextExtentPoint(dc, letters, 52, &extent) && GetTextMetrics(dc, &tm) && extent.cx > 0 &&
        tm.tmHeight > 0) {
      // Divides by 52 with rounding to the nearest: 364 gives (14 + 1) / 2 = 7, and 390, which is
      // 7.5 a letter, gives (15 + 1) / 2 = 8. If measuring fails, 7 by 16 stays.
      width = (extent.cx / 26 + 1) / 2;
      height = tm.tmHeight;
    }
    // The old font goes back in before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(HWND(), dc);
  }
  // The width is in the low word and the height in the high one, so 7 by 16 is 0x00100007.
  return DWORD(MAKELONG(WORD(width), WORD(height)));
}

// Start-up, the screen and the listing --------------------------------------------------

namespace platform {

// The standard controls, when linked in, re-register whatever a restart dropped.
void RegisterStandardControls() __attribute__((weak));

bool InitWindowSystem(int screenWidth, int screenHeight) {
  // Tested before anything is torn down, so a refused size leaves a running system as it was.
  if (screenWidth < 64 || screenHeight < 64 || screenWidth > 8192 || screenHeight > 8192) return false;
  ShutdownWindowSystem();
  auto& s = S();
  s.pixels.assign(size_t(screenWidth) * size_t(screenHeight), 0);
  // The surface points into the pixel vector and has no padding between rows. Resizing the vector
  // afterwards would leave it pointing at freed memory.
  s.screen = Surface{s.pixels.data(), screenWidth, screenHeight, screenWidth};
  ResetSysColors();
  s.initialized = true;
  auto cls = std::make_shared<WindowClass>();
  cls->atom = 32769;
  cls->name = "#32769";
  cls->proc = DesktopProc;
  cls->style = CS_GLOBALCLASS;
  // The desktop is put together by hand, since CreateWindow relies on a desktop being there. The
  // flags say that creation is finished, and the update area covers the screen so that the first
  // paint draws all of it.
  auto d = std::make_unique<Window>();
  d->handle = HWND(WORD(0x0010));
  d->cls = cls;
  d->proc = DesktopProc;
  d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_POPUP;
  d->rect = d->client = RECT{0, 0, screenWidth, screenHeight};
  d->created = true;
  d->sizeSent = true;
  d->dirty = true;
  d->erase = true;
  d->update = {d->rect};
  // Taken before the next line, which empties d. There the key is still read in time, because
  // std::move alone moves nothing until the assignment runs.
  s.desktop = d->handle;
  s.windows[WORD(d->handle)] = std::move(d);
  // Being weak, the function has a null address when the controls are not linked in, so it is
  // tested before the call.
  if (RegisterStandardControls) RegisterStandardControls();
  return true;
}

// Also runs at each start, even the first, when there are no windows to destroy. Windows go first,
// while the state that their procedures use is still whole.
void ShutdownWindowSystem() {
  auto& s = S();
  if (s.initialized) {
    if (Window* d = W(s.desktop)) {
      // DestroyWindow takes each window out of the desktop's list, so the loop walks a copy.
      std::vector<HWND> tops = d->children;
      for (HWND h : tops) DestroyWindow(h);
    }
  }
  ResetCaret();
  MenuBarHooks hooks = s.menuHooks;
  ScrollBarHooks sh = s.scrollHooks;
  // Hooks belong to modules that stay loaded; classes go, and the standard ones come
  // back with the next start.
  s.~State();
  // The state is built anew at the same address, so references from S() remain usable, but
  // pointers to windows or into the pixels do not.
  new (&s) State();
  s.menuHooks = hooks;
  s.scrollHooks = sh;
}

Surface& Screen() { return S().screen; }

namespace {
// Writes one line for the window and then its children, depth first and without indentation;
// PARENT is what shows the nesting, and it is 0 for windows that are not children.
void Describe(HWND h, std::string& out) {
  Window* w = W(h);
  if (!w) return;
  RECT r = WindowRectScreen(w);
  char line[160];
  HWND parent = (w->style & WS_CHILD) ? w->parent : HWND();
  snprintf(line, sizeof line, "0x%04X ", WORD(h));
  out += line;
  // The class name and the text can be of any length, so they are appended directly and only the
  // numbers go through the fixed buffer.
  out += w->cls->name;
  snprintf(line, sizeof line, " %u ", unsigned(w->id));
  out += line;
  out += QuotedListingText(w->text);
  snprintf(line, sizeof line, " %d,%d,%d,%d %s %s STYLE=0x%08X PARENT=0x%04X\n", r.left, r.top,
           r.right, r.bottom, IsWindowVisible(h) ? "visible" : "hidden",
           (w->style & WS_DISABLED) ? "disabled" : "enabled", unsigned(w->style), WORD(parent));
  out += line;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) Describe(k, out);
}
}  // namespace

// Escapes quotes, backslashes and line breaks, so that a window stays on one line and the end of
// its text can be found. A tab becomes a backslash and t; other bytes pass unchanged.
std::string QuotedListingText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + '"';
}

// The desktop itself is left out. Before the window system is started there is no desktop and the
// listing is empty.
std::string DescribeWindows() {
  std::string out;
  Window* d = W(S().desktop);
  if (!d) return out;
  for (HWND h : d->children) Describe(h, out);
  return out;
}

}  // namespace platform
