// Positions and sizes, showing and hiding, minimising and maximising, z-order,
// activation, focus and enabling; frame metrics and hit testing.
#include <algorithm>

#include "remote_windows.h"
#include "user_internal.h"

namespace platform::user {

namespace {
// A modal frame comes from WS_EX_DLGMODALFRAME (dialogs with DS_MODALFRAME get it) or
// from WS_DLGFRAME without WS_BORDER.
bool HasDialogFrame(const Window* w) {
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so masking with it and comparing is true for
  // WS_DLGFRAME alone and false for a window with a full caption.
  return (w->exStyle & WS_EX_DLGMODALFRAME) || ((w->style & WS_CAPTION) == WS_DLGFRAME);
}
LRESULT Send(HWND h, UINT m, WPARAM wp, LPARAM lp) { return SendMessage(h, m, wp, lp); }
}  // namespace

namespace {
// While this is set, FrameThickness and CaptionHeight answer 0 for captioned top-level windows, so
// hit testing and client sizes leave that space out. Setting it stores the flag and nothing more:
// client rectangles already kept in window records stay as they are until they are computed again.
bool captionFramesByOs = false;
// A top-level window with a caption, whose frame the OS draws on the desktop.
bool FramedByOs(const Window* w) {
  return captionFramesByOs && !(w->style & WS_CHILD) && (w->style & WS_CAPTION) == WS_CAPTION;
}
}  // namespace

// The order of the tests decides between combined styles: a sizing border wins over a dialog
// frame, and that over a thin line. The same thickness serves all four sides.
int FrameThickness(const Window* w) {
  if ((w->style & WS_MINIMIZE) || FramedByOs(w)) return 0;
  if (w->style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if (HasDialogFrame(w)) return GetSystemMetrics(SM_CXDLGFRAME);
  if (w->style & (WS_BORDER | WS_DLGFRAME)) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

// The height includes one line shared with the frame, so code that stacks the caption on the frame
// takes SM_CYBORDER off again.
int CaptionHeight(const Window* w) {
  if ((w->style & WS_MINIMIZE) || FramedByOs(w)) return 0;
  return ((w->style & WS_CAPTION) == WS_CAPTION) ? GetSystemMetrics(SM_CYCAPTION) : 0;
}

// The width passed in is the outer one; the hook gets what is left between the two frame sides. A
// negative answer from the hook counts as 0, so the client area can't grow upwards.
int MenuBarHeight(const Window* w, int width) {
  if ((w->style & WS_CHILD) || !w->menu || (w->style & WS_MINIMIZE)) return 0;
  auto& h = S().menuHooks;
  if (!h.barHeight) return 0;
  int f = FrameThickness(w);
  return std::max(0, h.barHeight(w->handle, width - 2 * f));
}

// The client rectangle comes out in the coordinates of wr, built from the outside in: frame,
// caption, menu bar, scroll bars. With a frame of 4, a caption of 20 and a border line of 1, the
// client top lies 4 + 19 = 23 below the window's top, before any menu bar. A minimised window
// keeps its whole rectangle as client area.
void ComputeClient(const Window* w, const RECT& wr, RECT& client) {
  client = wr;
  if (w->style & WS_MINIMIZE) return;
  int f = FrameThickness(w);
  InflateRect(&client, -f, -f);
  int cap = CaptionHeight(w);
  // The caption's top line is the frame's inner line.
  if (cap) client.top += cap - GetSystemMetrics(SM_CYBORDER);
  client.top += MenuBarHeight(w, wr.right - wr.left);
  // Scroll bars share the border line with the frame when there is one.
  int overlap = f ? 1 : 0;
  // The style alone is not enough, since a bar can be hidden while its style stays. Inside a
  // frame, a bar 17 wide takes 16 from the client area.
  if ((w->style & WS_VSCROLL) && w->vScrollShown)
    client.right -= GetSystemMetrics(SM_CXVSCROLL) - overlap;
  if ((w->style & WS_HSCROLL) && w->hScrollShown)
    client.bottom -= GetSystemMetrics(SM_CYHSCROLL) - overlap;
  // In a window smaller than its own frame parts the edges would cross; moving right and bottom
  // back gives a client size of 0 instead of a negative one.
  if (client.right < client.left) client.right = client.left;
  if (client.bottom < client.top) client.bottom = client.top;
}

// Window coordinates, with the bottom exclusive. With a frame of 4 and a caption of 20 the title
// band covers rows 4 to 21; row 22 is the separator and the client area or menu bar starts at row
// 23, in step with ComputeClient.
RECT CaptionRect(const Window* w) {
  int f = FrameThickness(w);
  int cap = CaptionHeight(w);
  int width = w->rect.right - w->rect.left;
  if (!cap) return RECT{0, 0, 0, 0};
  // The caption's outline rows coincide with the frame's inner line and the
  // separator above the client area; the band between them holds the title.
  int top = f ? f - 1 : 0;
  return RECT{f, top + 1, width - f, top + cap - 1};
}

// A missing box is an empty rectangle, which PtInRect never matches, so HitTest can try each box
// without asking whether it exists.
RECT SysMenuBoxRect(const Window* w) {
  if (!(w->style & WS_SYSMENU) || !CaptionHeight(w)) return RECT{0, 0, 0, 0};
  RECT c = CaptionRect(w);
  return RECT{c.left, c.top, c.left + GetSystemMetrics(SM_CXSIZE), c.bottom};
}

RECT MaxBoxRect(const Window* w) {
  if (!(w->style & WS_MAXIMIZEBOX) || !CaptionHeight(w) || (w->style & WS_CHILD))
    return RECT{0, 0, 0, 0};
  RECT c = CaptionRect(w);
  return RECT{c.right - GetSystemMetrics(SM_CXSIZE), c.top, c.right, c.bottom};
}

RECT MinBoxRect(const Window* w) {
  if (!(w->style & WS_MINIMIZEBOX) || !CaptionHeight(w) || (w->style & WS_CHILD))
    return RECT{0, 0, 0, 0};
  RECT c = CaptionRect(w);
  // The minimise box moves left to make room for the maximise box. With the caption ending at 200
  // and boxes 18 wide, it covers 164 to 182 beside a maximise box, and 182 to 200 without one.
  int right = (w->style & WS_MAXIMIZEBOX) ? c.right - GetSystemMetrics(SM_CXSIZE) : c.right;
  return RECT{right - GetSystemMetrics(SM_CXSIZE), c.top, right, c.bottom};
}

RECT MenuBarRect(const Window* w) {
  int width = w->rect.right - w->rect.left;
  int h = MenuBarHeight(w, width);
  if (!h) return RECT{0, 0, 0, 0};
  int f = FrameThickness(w);
  // This must stay the same sum as in ComputeClient, or the bar would overlap the client area or
  // leave a gap above it.
  int top = f + (CaptionHeight(w) ? CaptionHeight(w) - GetSystemMetrics(SM_CYBORDER) : 0);
  return RECT{f, top, width - f, top + h};
}

// Takes a screen point. The order of the tests matters where areas overlap: the client area comes
// first, then the sizing border, then the caption's boxes before the caption that contains them.
int HitTest(const Window* w, POINT pt) {
  RECT wr = WindowRectScreen(w);
  if (!PtInRect(&wr, pt)) return HTNOWHERE;
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  RECT cr = ClientRectScreen(w);
  if (PtInRect(&cr, pt)) return HTCLIENT;
  POINT p{pt.x - wr.left, pt.y - wr.top};
  int width = wr.right - wr.left, height = wr.bottom - wr.top;
  int f = FrameThickness(w);
  // A maximised window can't be sized by its edges, so its frame falls through to the later tests.
  // When the OS draws the frame, f is 0 and none of the four edge tests can be true.
  if ((w->style & WS_THICKFRAME) && !(w->style & WS_MAXIMIZE)) {
    // Corners reach a caption's height along each edge, which makes them easier to catch than a
    // square of the frame's thickness. With a frame of 4 and a corner of 20, the point (15, 2) is
    // HTTOPLEFT, while (30, 2) in a wide window is HTTOP.
    int corner = GetSystemMetrics(SM_CYCAPTION);
    bool left = p.x < f, right = p.x >= width - f, top = p.y < f, bottom = p.y >= height - f;
    if (left || right || top || bottom) {
      bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
      bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
      if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
      if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
      if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
      if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
      if (left) return HTLEFT;
      if (right) return HTRIGHT;
      if (top) return HTTOP;
      return HTBOTTOM;
    }
  }
  RECT r = SysMenuBoxRect(w);
  if (PtInRect(&r, p)) return HTSYSMENU;
  r = MinBoxRect(w);
  if (PtInRect(&r, p)) return HTMINBUTTON;
  r = MaxBoxRect(w);
  if (PtInRect(&r, p)) return HTMAXBUTTON;
  r = CaptionRect(w);
  if (PtInRect(&r, p)) return HTCAPTION;
  r = MenuBarRect(w);
  if (PtInRect(&r, p)) return HTMENU;
  POINT c{pt.x, pt.y};
  // The bars lie just outside the client rectangle, level with it. The square where two bars meet
  // belongs to neither and ends as HTBORDER.
  if ((w->style & WS_VSCROLL) && w->vScrollShown && c.x >= cr.right && c.y >= cr.top &&
      c.y < cr.bottom)
    return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && w->hScrollShown && c.y >= cr.bottom && c.x >= cr.left &&
      c.x < cr.right)
    return HTHSCROLL;
  return HTBORDER;
}

namespace {

// A window counts as visible when it and its ancestors below the desktop have WS_VISIBLE. A parent
// chain that ends before reaching the desktop gives false.
bool IsEffectivelyVisible(const Window* w) {
  auto& s = S();
  while (w && w->handle != s.desktop) {
    if (!(w->style & WS_VISIBLE)) return false;
    w = W(w->parent);
  }
  return w != nullptr;
}

// Slots run from left to right and rows grow upwards from the bottom of the screen. With a width
// of 640 and a spacing of 75 there are 8 to a row, so slot 9 is row 1, column 1, at x = 75 + 21 =
// 96.
RECT IconRectForSlot(int slot) {
  auto& s = S();
  int spacing = GetSystemMetrics(SM_CXICONSPACING);
  // At least one column, because a screen narrower than the spacing would otherwise make the next
  // line divide by zero.
  int perRow = std::max(1, s.screen.width / spacing);
  int row = slot / perRow, col = slot % perRow;
  int x = col * spacing + (spacing - 32) / 2;
  int y = s.screen.height - (row + 1) * GetSystemMetrics(SM_CYICONSPACING) + 6;
  return RECT{x, y, x + 32, y + 32};
}

// Finds the lowest number no window holds, so places left by restored icons fill up first. Windows
// without an icon place carry -1, which the search from 0 never meets.
int FreeIconSlot() {
  for (int slot = 0;; ++slot) {
    bool used = false;
    for (auto& [h, w] : S().windows)
      if (w->iconSlot == slot) used = true;
    if (!used) return slot;
  }
}

}  // namespace

// Owned windows (dialogs, message boxes) stay in front of their owner, whatever brings
// the owner forward.
void KeepOwnedAbove(HWND owner, int depth) {
  auto& s = S();
  Window* d = W(s.desktop);
  // The depth limit ends the recursion should windows own each other in a circle.
  if (!d || depth > 16) return;
  auto& c = d->children;
  // The children list runs from front to back, so collecting in that order keeps the owned
  // windows' order among themselves when they are put back.
  std::vector<HWND> owned;
  for (HWND h : c)
    if (Window* o = W(h); o && o->owner == owner && h != owner) owned.push_back(h);
  if (owned.empty()) return;
  auto pos = std::find(c.begin(), c.end(), owner);
  if (pos == c.end()) return;
  bool inFront = true;
  for (HWND o : owned)
    if (std::find(c.begin(), c.end(), o) > pos) inFront = false;
  if (!inFront) {
    for (HWND o : owned) c.erase(std::remove(c.begin(), c.end(), o), c.end());
    // Erasing from the vector invalidates the earlier iterator, so the owner has to be looked up
    // again before the insertion.
    pos = std::find(c.begin(), c.end(), owner);
    c.insert(pos, owned.begin(), owned.end());
    for (HWND o : owned)
      if (IsEffectivelyVisible(W(o))) InvalidateScreenArea(WindowRectScreen(W(o)));
  }
  // This runs even when nothing moved at this level, since a window owned by one of these may
  // still lie behind it.
  for (HWND o : owned) KeepOwnedAbove(o, depth + 1);
}

// The window itself counts as well as its ancestors; the desktop does not. SetFocus relies on this
// to refuse the focus anywhere within a disabled window.
bool InsideDisabled(HWND hwnd) {
  for (Window* w = W(hwnd); w && w->handle != S().desktop; w = W(w->parent))
    if (w->style & WS_DISABLED) return true;
  return false;
}

// Follows the ownership chain down to a popup that can take input. If a main window owns a
// disabled dialog that owns a message box, the first pass finds the dialog and the second returns
// the box. Null when the chain ends without an enabled popup.
HWND EnabledPopupOf(HWND owner) {
  const Window* desktop = W(S().desktop);
  if (!desktop) return HWND();
  for (int depth = 0; owner && depth < 16; ++depth) {
    HWND next;
    // Front first: of a dialog and a box over it, both owned here, the box is the one served.
    for (HWND h : desktop->children) {
      const Window* o = W(h);
      if (!o || o->owner != owner || h == owner || !(o->style & WS_VISIBLE) || o->destroying) continue;
      if (!(o->style & WS_DISABLED)) return h;
      if (!next) next = h;
    }
    // Only a disabled popup: a box of its own may be open over it.
    owner = next;
  }
  return HWND();
}

// The owner comes first, so closing a dialog returns to the window it belongs to. Otherwise the
// frontmost visible, enabled window that is not minimised is taken.
void ActivateNext(HWND leaving) {
  auto& s = S();
  Window* lw = W(leaving);
  HWND next;
  if (lw && lw->owner && W(lw->owner) && (W(lw->owner)->style & WS_VISIBLE)) {
    // An owner disabled for a modal dialog passes the activation on to that dialog.
    if (W(lw->owner)->style & WS_DISABLED) next = EnabledPopupOf(lw->owner);
    else next = lw->owner;
  }
  if (!next) {
    Window* d = W(s.desktop);
    for (HWND h : d->children) {
      Window* w = W(h);
      if (h == leaving || !w || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED) ||
          w->destroying)
        continue;
      if (w->style & WS_MINIMIZE) continue;
      next = h;
      break;
    }
  }
  if (next) SetActiveWindow(next);
  else if (s.active == leaving) {
    // Nothing left to activate: the leaving window just loses activation.
    HWND old = s.active;
    // Cleared before the messages go out, so that a handler asking for the active window no longer
    // gets the one that is leaving. The focus below is handled the same way.
    s.active = HWND();
    if (W(old)) {
      Send(old, WM_NCACTIVATE, FALSE, 0);
      Send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(0, IsIconic(old) ? 1 : 0));
    }
    if (s.focus) {
      HWND f = s.focus;
      s.focus = HWND();
      if (W(f)) Send(f, WM_KILLFOCUS, 0, 0);
    }
  }
}

}  // namespace platform::user

using namespace platform::user;

void platform::SetCaptionFramesByOs(bool byOs) { captionFramesByOs = byOs; }
bool platform::CaptionFramesByOs() { return captionFramesByOs; }

// Coordinates are relative to the parent, as in w->rect. The order is: ask the window, compute the
// client area, reorder, show or hide, repaint, activate, then report. Any message may destroy the
// window, so w is looked up again after each one before it is used.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto& s = S();
  Window* w = W(hwnd);
  if (!w || hwnd == s.desktop) return FALSE;
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  // The record is filled with the current values so that the handler of WM_WINDOWPOSCHANGING sees
  // real numbers, and nr below can be built from it whatever the flags say.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  if (wp.cx < 0) wp.cx = 0;
  if (wp.cy < 0) wp.cy = 0;
  // The old state is taken before anything changes; it decides later what to repaint and which
  // changes to report.
  bool visibleBefore = IsEffectivelyVisible(w);
  DWORD oldStyle = w->style;
  RECT before = WindowRectScreen(w);
  RECT oldRect = w->rect, oldClient = w->client;
  if (!((flags & SWP_NOSIZE) && (flags & SWP_NOMOVE) && (flags & SWP_NOZORDER) &&
        !(flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)))) {
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!(w = W(hwnd))) return FALSE;
  }
  // The handler may have altered the record, so the flags and the new rectangle are taken from it
  // and not from the arguments.
  flags = wp.flags;
  RECT nr{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  bool moved = nr.left != oldRect.left || nr.top != oldRect.top;
  bool sized = (nr.right - nr.left) != (oldRect.right - oldRect.left) ||
               (nr.bottom - nr.top) != (oldRect.bottom - oldRect.top);
  if (moved || sized || (flags & SWP_FRAMECHANGED)) {
    w->rect = nr;
    // The rectangle goes in as the window's outer one and comes back as its client area.
    RECT c = nr;
    Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&c));
    if (!(w = W(hwnd))) return FALSE;
    w->client = c;
  }
  // The children list is the z-order, front first. Taking the window out before inserting keeps it
  // in the list once. The topmost values and an unknown handle are treated like HWND_TOP; there is
  // no separate topmost layer.
  if (!(flags & SWP_NOZORDER)) {
    Window* p = W(w->parent);
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    if (insertAfter == HWND_BOTTOM) c.push_back(hwnd);
    else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
             insertAfter == HWND_NOTOPMOST || !W(insertAfter))
      c.insert(c.begin(), hwnd);
    else {
      auto it = std::find(c.begin(), c.end(), insertAfter);
      c.insert(it == c.end() ? c.begin() : it + 1, hwnd);
    }
    if (IsTopLevel(w)) KeepOwnedAbove(hwnd, 0);
  }
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  bool visibleAfter = IsEffectivelyVisible(w);
  RECT after = WindowRectScreen(w);
  bool shownChanged = ((oldStyle ^ w->style) & WS_VISIBLE) != 0;
  bool changed = moved || sized || !(flags & SWP_NOZORDER) || visibleBefore != visibleAfter ||
                 shownChanged || (flags & SWP_FRAMECHANGED);
  if (changed && !(flags & SWP_NOREDRAW)) {
    // The old area is repainted as well as the new one, because moving, shrinking or hiding
    // uncovers what lay beneath.
    if (visibleBefore) InvalidateScreenArea(before);
    if (visibleAfter) InvalidateScreenArea(after);
  }
  if (visibleAfter && sized && !(flags & SWP_NOREDRAW)) {
    UINT cs = w->cls->style;
    int dw = (nr.right - nr.left) - (oldRect.right - oldRect.left);
    int dh = (nr.bottom - nr.top) - (oldRect.bottom - oldRect.top);
    if (((cs & CS_HREDRAW) && dw) || ((cs & CS_VREDRAW) && dh)) InvalidateClient(w, nullptr, true, true);
  }
  if (visibleAfter && !(flags & SWP_NOACTIVATE) && IsTopLevel(w) && s.active != hwnd &&
      !(w->style & WS_DISABLED))
    SetActiveWindow(hwnd);
  // Activation sends messages that may destroy the window. The placing itself was done, so the
  // answer is still TRUE.
  if (!(w = W(hwnd))) return TRUE;
  // A window first shown with SWP_NOSIZE and SWP_NOMOVE, as ShowWindow does, would otherwise never
  // hear of its initial size. sizeSent makes this happen once.
  if (!w->sizeSent && visibleAfter) {
    // The first showing tells the window its size and place.
    wp.flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    w->sizeSent = true;
  } else {
    // A frame change that moves the client edges counts as a size change.
    bool clientSized = (w->client.right - w->client.left) != (oldClient.right - oldClient.left) ||
                       (w->client.bottom - w->client.top) != (oldClient.bottom - oldClient.top);
    // If a scroll bar appears and narrows the client area by 16 while the outer rectangle stays,
    // SWP_NOSIZE is cleared so that the window still learns of its new client size.
    if (!sized && !(clientSized && w->sizeSent)) wp.flags |= SWP_NOSIZE;
    else wp.flags &= ~SWP_NOSIZE;
    if (!moved) wp.flags |= SWP_NOMOVE;
  }
  // Read again from the window, because handlers may have moved or sized it in the meantime.
  wp.x = w->rect.left;
  wp.y = w->rect.top;
  wp.cx = w->rect.right - w->rect.left;
  wp.cy = w->rect.bottom - w->rect.top;
  if (changed || !(wp.flags & SWP_NOSIZE) || !(wp.flags & SWP_NOMOVE))
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  SetWindowPos(hwnd, HWND(), x, y, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Answers whether the window was visible before the call, not whether the command succeeded; a
// remote window's answer comes from its hook.
BOOL ShowWindow(HWND hwnd, int cmd) {
  auto& s = S();
  Window* w = W(hwnd);
  if (!w && platform::IsRemoteWindowHandle(hwnd) && platform::GetRemoteWindowHooks() &&
      platform::GetRemoteWindowHooks()->showWindow)
    return platform::GetRemoteWindowHooks()->showWindow(hwnd, cmd);
  if (!w || hwnd == s.desktop) return FALSE;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  bool top = IsTopLevel(w);
  // Child windows are never activated themselves, so showing one must not carry an activation
  // request.
  UINT noAct = top ? 0 : SWP_NOACTIVATE;
  // Changes the style bits and answers the rectangle for the new state; it does not move the
  // window. The caller must pass the result to place.
  auto leaveState = [&](bool toMinimize, bool toMaximize) {
    // Leaves the current minimised or maximised state for the wanted one.
    w = W(hwnd);
    bool isMin = (w->style & WS_MINIMIZE) != 0, isMax = (w->style & WS_MAXIMIZE) != 0;
    // The restore rectangle is saved from the normal state alone. Going from maximised to
    // minimised and back therefore keeps the original place, not the icon's or the full screen's.
    if (!isMin && !isMax) w->restore = w->rect;
    if (isMin && !toMinimize && top) InvalidateScreenArea(IconTitleArea(w));  // the title goes
    if (toMinimize && !isMin) {
      w->restoreMaximized = isMax;
      w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
      w->iconSlot = FreeIconSlot();
      RECT r = top ? IconRectForSlot(w->iconSlot) : RECT{0, 0, 32, 32};
      return r;
    }
    auto maximized = [&]() {
      // The style must change before the thickness is asked for, since a minimised window reports
      // a frame of 0.
      w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
      int f = FrameThickness(w);
      if (!top) {
        Window* p = W(w->parent);
        return RECT{-f, -f, p->client.right - p->client.left + f, p->client.bottom - p->client.top + f};
      }
      // The window may ask for another maximised size and place.
      MINMAXINFO mm{};
      // The frame is pushed off the screen so that the inside fills it: with 640 by 480 and a
      // frame of 4, the window is 648 by 488 at (-4, -4). The handler may replace these values
      // before they are used.
      mm.ptMaxSize = POINT{s.screen.width + 2 * f, s.screen.height + 2 * f};
      mm.ptMaxPosition = POINT{-f, -f};
      mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
      mm.ptMaxTrackSize = mm.ptMaxSize;
      Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
      w = W(hwnd);
      return RECT{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
                  mm.ptMaxPosition.y + mm.ptMaxSize.y};
    };
    if (toMaximize) {
      if (isMin) w->iconSlot = -1;
      return maximized();
    }
    // restore
    if (isMin && w->restoreMaximized) {
      w->iconSlot = -1;
      return maximized();
    }
    w->iconSlot = -1;
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    return w->restore;
  };
  // SWP_FRAMECHANGED makes SetWindowPos recompute the client area even when the rectangle is the
  // same, since the new style bits change the frame's thickness and caption.
  auto place = [&](const RECT& r, UINT flags) {
    SetWindowPos(hwnd, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                 flags | SWP_FRAMECHANGED);
  };
  if (cmd != SW_HIDE && !wasVisible) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = W(hwnd))) return FALSE;
  }
  switch (cmd) {
    case SW_HIDE: {
      if (!wasVisible) return FALSE;
      Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
      if (!(w = W(hwnd))) return TRUE;
      // Noted before hiding, because handlers called on the way may change the active window.
      bool wasActive = s.active == hwnd;
      SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (wasActive && W(hwnd)) ActivateNext(hwnd);
      // Focus inside a hidden child passes to its parent, so that keys don't go to something
      // unseen. A child directly on the desktop leaves no focus at all.
      if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus)) && W(hwnd) && !top) {
        HWND p = W(hwnd)->parent;
        SetFocus(p == s.desktop ? HWND() : p);
      }
      break;
    }
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: {
      bool already = (w->style & WS_MINIMIZE) != 0;
      // A window already minimised stays at its present icon place instead of taking another slot.
      RECT r = already ? w->rect : leaveState(true, false);
      UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER;
      if (cmd != SW_SHOWMINIMIZED) flags |= SWP_NOACTIVATE;
      place(r, flags);
      if (!W(hwnd)) return wasVisible;
      if (top) InvalidateScreenArea(IconTitleArea(W(hwnd)));
      if (cmd == SW_MINIMIZE && s.active == hwnd) ActivateNext(hwnd);
      // A minimised window and its children can't keep the keyboard. The focus is cleared before
      // the message, so the handler finds it already gone.
      if (s.focus && W(hwnd) && (s.focus == hwnd || IsChild(hwnd, s.focus))) {
        HWND f = s.focus;
        s.focus = HWND();
        Send(f, WM_KILLFOCUS, 0, 0);
      }
      break;
    }
    case SW_SHOWMAXIMIZED: {
      RECT r = leaveState(false, true);
      place(r, SWP_SHOWWINDOW | noAct);
      break;
    }
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE: {
      UINT flags = SWP_SHOWWINDOW | (cmd == SW_SHOWNOACTIVATE ? SWP_NOACTIVATE : noAct);
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        RECT r = leaveState(false, false);
        place(r, flags);
      } else {
        // Without SWP_NOZORDER the null handle means the top, so the window also comes to the
        // front of its siblings.
        SetWindowPos(hwnd, HWND(), 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE);
      }
      break;
    }
    case SW_SHOW:
    case SW_SHOWNA:
    default: {
      UINT flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE |
                   (cmd == SW_SHOWNA ? SWP_NOACTIVATE | SWP_NOZORDER : noAct);
      // A child shown this way keeps its place among its siblings; a top-level window comes to the
      // front.
      if (!top) flags |= SWP_NOZORDER;
      SetWindowPos(hwnd, HWND(), 0, 0, 0, 0, flags);
      break;
    }
  }
  return wasVisible ? TRUE : FALSE;
}

void CloseWindow(HWND hwnd) { ShowWindow(hwnd, SW_MINIMIZE); }
BOOL OpenIcon(HWND hwnd) { return IsWindow(hwnd) && ShowWindow(hwnd, SW_SHOWNORMAL) >= 0; }

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = W(hwnd);
  *rect = w ? WindowRectScreen(w) : RECT{0, 0, 0, 0};
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = W(hwnd);
  *rect = w ? RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}
            : RECT{0, 0, 0, 0};
}

void ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = W(hwnd);
  if (!w || !pt) return;
  POINT o = ClientOriginScreen(w);
  pt->x += o.x;
  pt->y += o.y;
}

void ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = W(hwnd);
  if (!w || !pt) return;
  POINT o = ClientOriginScreen(w);
  pt->x -= o.x;
  pt->y -= o.y;
}

// A null or unknown handle stands for the screen, with its origin at (0, 0). From a client origin
// of (100, 50) to one of (30, 20), the point (5, 5) becomes (75, 35).
void MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  if (!points) return;
  POINT a = from ? (W(from) ? ClientOriginScreen(W(from)) : POINT{0, 0}) : POINT{0, 0};
  POINT b = to ? (W(to) ? ClientOriginScreen(W(to)) : POINT{0, 0}) : POINT{0, 0};
  for (UINT i = 0; i < count; ++i) {
    points[i].x += a.x - b.x;
    points[i].y += a.y - b.y;
  }
}

// The reverse of ComputeClient, worked on a temporary record that holds the styles. With a frame
// of 4, a caption of 20 and a border line of 1, the top moves up by 23 and the other sides move
// out by 4. Scroll bars are not added.
void AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return;
  Window probe;
  probe.style = style;
  probe.exStyle = exStyle;
  // A window that is neither child nor popup is an overlapped one and gets a caption even if the
  // style leaves it out.
  if (!(style & (WS_CHILD | WS_POPUP))) probe.style |= WS_CAPTION;
  int f = FrameThickness(&probe);
  InflateRect(rect, f, f);
  int cap = CaptionHeight(&probe);
  if (cap) rect->top -= cap - GetSystemMetrics(SM_CYBORDER);
  // Room for a single menu line is added, since no window exists yet whose bar could be measured.
  if (menu && !(style & WS_CHILD)) rect->top -= GetSystemMetrics(SM_CYMENU) + 1;
}

void AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { AdjustWindowRectEx(rect, style, menu, 0); }

BOOL IsIconic(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w && platform::IsRemoteWindowHandle(hwnd) && platform::GetRemoteWindowHooks() &&
      platform::GetRemoteWindowHooks()->isIconic)
    return platform::GetRemoteWindowHooks()->isIconic(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = W(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = W(hwnd);
  return w && IsEffectivelyVisible(w);
}

// Answers whether the window was disabled before. WM_ENABLE is sent on a real change alone, so
// repeated calls are quiet.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto& s = S();
  Window* w = W(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    Send(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // The style bit is set before focus and capture are taken away, so a handler that tries to
    // take the focus back is refused by SetFocus.
    w->style |= WS_DISABLED;
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) SetFocus(HWND());
    if (s.capture && (s.capture == hwnd || IsChild(hwnd, s.capture))) ReleaseCapture();
    if (W(hwnd)) Send(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = W(hwnd);
  // Looks at the window's own bit; a disabled parent does not count here, unlike in
  // InsideDisabled.
  return w && !(w->style & WS_DISABLED);
}

void BringWindowToTop(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w && platform::IsRemoteWindowHandle(hwnd) && platform::GetRemoteWindowHooks() &&
      platform::GetRemoteWindowHooks()->bringToTop)
    platform::GetRemoteWindowHooks()->bringToTop(hwnd);
  if (!w) return;
  // SWP_NOACTIVATE is left out, so a visible, enabled top-level window is activated as well.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // A top-level window asked to the top (a poll that found new mail) comes to the desktop's top.
  Window* now = W(hwnd);
  if (now && !(now->style & WS_CHILD) && platform::GetDisplayBackend())
    platform::GetDisplayBackend()->Raise(hwnd);
}

// A child handle stands for its top-level window. The old window is told first, then the state and
// z-order change, then the new window is told; the previously active handle is returned. If the
// window asked for is disabled and has no enabled popup, nothing changes and the answer is null.
HWND SetActiveWindow(HWND hwnd) {
  auto& s = S();
  hwnd = TopLevelOf(hwnd);
  Window* w = W(hwnd);
  if (!w || hwnd == s.desktop) return HWND();
  if (w->style & WS_DISABLED) {
    // A window disabled for a modal dialog hands the activation to that dialog, so the
    // dialog keeps the keyboard whatever its owner asks for.
    const HWND popup = EnabledPopupOf(hwnd);
    if (!popup) return HWND();
    hwnd = popup;
    w = W(hwnd);
  }
  HWND old = s.active;
  if (old == hwnd) return old;
  // Read before any message, because a handler may restore the window, and WM_ACTIVATE reports the
  // state it was activated from.
  bool newMin = (w->style & WS_MINIMIZE) != 0;
  if (W(old)) {
    bool oldMin = IsIconic(old);
    Send(old, WM_NCACTIVATE, FALSE, 0);
    if (W(old))
      Send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(WORD(hwnd), oldMin ? 1 : 0));
  }
  if (!W(hwnd)) return old;
  // Set before the new window hears of it, so a SetFocus from its WM_ACTIVATE handler finds the
  // window active and doesn't start the activation over.
  s.active = hwnd;
  // The activated window comes to the front of the top-level windows.
  Window* d = W(s.desktop);
  auto& c = d->children;
  if (!c.empty() && c.front() != hwnd) {
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    c.insert(c.begin(), hwnd);
    if (IsEffectivelyVisible(W(hwnd))) InvalidateScreenArea(WindowRectScreen(W(hwnd)));
    KeepOwnedAbove(hwnd, 0);
  }
  Send(hwnd, WM_NCACTIVATE, TRUE, 0);
  if (!W(hwnd)) return old;
  Send(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(WORD(old), newMin ? 1 : 0));
  // A window that keeps the focus in another top-level window has it taken away.
  if (s.focus && TopLevelOf(s.focus) != hwnd && s.active == hwnd) {
    HWND f = s.focus;
    s.focus = HWND();
    Send(f, WM_KILLFOCUS, 0, 0);
  }
  return old;
}

HWND GetActiveWindow() { return S().active; }

// Focus implies activation: the top-level window is activated first if needed. Null takes the
// focus away. A disabled target gets null back, and one in a minimised window leaves the focus
// where it was.
HWND SetFocus(HWND hwnd) {
  auto& s = S();
  HWND old = s.focus;
  if (hwnd && !W(hwnd)) return HWND();
  if (hwnd == old) return old;
  if (hwnd && InsideDisabled(hwnd)) return HWND();
  if (hwnd) {
    HWND top = TopLevelOf(hwnd);
    if (IsIconic(top)) return old;
    if (s.active != top) {
      SetActiveWindow(top);
      if (!W(hwnd)) return old;
      // The activation may already have moved the focus, for instance from a WM_ACTIVATE handler,
      // so the old holder is read again. Otherwise WM_KILLFOCUS could go to a window that had
      // already lost it.
      old = s.focus;
      if (old == hwnd) return old;
    }
  }
  s.focus = hwnd;
  if (W(old)) Send(old, WM_KILLFOCUS, WPARAM(WORD(hwnd)), 0);
  // The handler of WM_KILLFOCUS may destroy the new window or move the focus elsewhere; the
  // message goes out only if this window still holds it.
  if (hwnd && W(hwnd) && s.focus == hwnd) Send(hwnd, WM_SETFOCUS, WPARAM(WORD(old)), 0);
  return old;
}

HWND GetFocus() { return S().focus; }

// Goes down level by level, taking the frontmost hit among siblings and then searching its
// children, until no child takes the point. With no hit at all the desktop is the answer.
HWND WindowFromPoint(POINT pt) {
  auto& s = S();
  Window* d = W(s.desktop);
  if (!d) return HWND();
  HWND found = s.desktop;
  // A copy: a hit test may create or destroy windows.
  std::vector<HWND> level = d->children;
  for (;;) {
    HWND hit;
    for (HWND h : level) {
      Window* w = W(h);
      if (!w || !(w->style & WS_VISIBLE)) continue;
      RECT r = WindowRectScreen(w);
      if (!PtInRect(&r, pt)) continue;
      // A window that answers HTTRANSPARENT (a label, a group box) lets the point through
      // to the siblings beneath it, and to its parent when none takes it.
      if (!(w->style & WS_DISABLED) &&
          int16_t(Send(h, WM_NCHITTEST, 0, MAKELPARAM(WORD(int16_t(pt.x)), WORD(int16_t(pt.y))))) ==
              HTTRANSPARENT)
        continue;
      // The hit test message may have destroyed the window, in which case the search goes on with
      // the next sibling.
      if (!W(h)) continue;
      hit = h;
      break;
    }
    if (!hit) break;
    found = hit;
    Window* w = W(hit);
    // Disabled children take no input; the point belongs to their parent.
    if (w->style & WS_DISABLED) {
      // A disabled top-level window is returned itself; for a disabled child its parent is
      // returned. Either way the search goes no deeper.
      if (w->style & WS_CHILD) found = w->parent;
      break;
    }
    RECT cr = ClientRectScreen(w);
    // A point on the frame, caption or a scroll bar belongs to the window itself, so its children
    // are not searched.
    if (!PtInRect(&cr, pt) || (w->style & WS_MINIMIZE)) break;
    level = w->children;
  }
  return found;
}

// The point is in the parent's client coordinates, the same ones the children's rectangles use.
// Direct children alone are searched, front first, hidden and disabled ones included. Null means
// outside the client area, the parent itself means no child was hit.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Window* p = W(parent);
  if (!p) return HWND();
  RECT cr{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (parent == S().desktop) cr = RECT{0, 0, S().screen.width, S().screen.height};
  if (!PtInRect(&cr, pt)) return HWND();
  for (HWND h : p->children) {
    Window* w = W(h);
    if (!w) continue;
    if (PtInRect(&w->rect, pt)) return h;
  }
  return parent;
}
