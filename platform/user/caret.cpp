// The caret: an inverted bar in its owner's client area. It is drawn steadily rather
// than blinking, so screenshots of a driven run do not depend on the moment taken, and
// is taken off the screen while anything paints so the inversion never smears.
#include "user_internal.h"
#include "win_gdi.h"

namespace platform::user {
namespace {

struct Caret {
  HWND owner;
  int width = 0;
  int height = 0;
  POINT pos{0, 0};
  int hidden = 1;
  bool drawn = false;
  UINT blink = 500;
  int busy = 0;
};

Caret& C() {
  static Caret caret;
  return caret;
}

void Invert() {
  Caret& c = C();
  Window* w = W(c.owner);
  if (!w) return;
  ++c.busy;
  HDC dc = GetDC(c.owner);
  if (dc) {
    PatBlt(dc, c.pos.x, c.pos.y, c.width, c.height, DSTINVERT);
    ReleaseDC(c.owner, dc);
  }
  --c.busy;
}

}  // namespace

void CaretOff() {
  Caret& c = C();
  if (c.busy || !c.drawn) return;
  Invert();
  c.drawn = false;
}

void CaretOn() {
  Caret& c = C();
  if (c.busy || c.drawn || c.hidden > 0 || !W(c.owner) || !IsWindowVisible(c.owner)) return;
  Invert();
  c.drawn = true;
}

bool CaretBusy() { return C().busy > 0; }

void CaretOwnerGone(HWND hwnd) {
  Caret& c = C();
  if (c.owner == hwnd) {
    c.drawn = false;
    c.owner = HWND();
  }
}

void ResetCaret() {
  UINT blink = C().blink;
  C() = Caret{};
  C().blink = blink;
}

}  // namespace platform::user

using namespace platform::user;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  (void)bitmap;  // bitmap and grey carets are drawn as solid bars
  if (!W(hwnd)) return FALSE;
  DestroyCaret();
  Caret& c = C();
  c.owner = hwnd;
  c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  c.pos = POINT{0, 0};
  c.hidden = 1;
  c.drawn = false;
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = C();
  if (!c.owner) return FALSE;
  CaretOff();
  c.owner = HWND();
  c.hidden = 1;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = C();
  if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
  if (c.hidden > 0) --c.hidden;
  CaretOn();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = C();
  if (!c.owner || (hwnd && hwnd != c.owner)) return FALSE;
  CaretOff();
  ++c.hidden;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = C();
  if (!c.owner) return FALSE;
  bool was = c.drawn;
  CaretOff();
  c.pos = POINT{x, y};
  if (was || c.hidden == 0) CaretOn();
  return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = C().pos;
  return TRUE;
}

void SetCaretBlinkTime(UINT ms) { C().blink = ms; }
UINT GetCaretBlinkTime() { return C().blink; }
