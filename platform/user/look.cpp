/*
 * Draws one-pixel edges and frames for fields, push buttons and group boxes out of thin filled
 * rectangles, in system colours asked for at each call. One flag, off at the start and set through
 * SetThreeD, chooses between flat and 3-D drawing of dialog faces, fields and group boxes; bevels
 * and push buttons ignore it. Changing the flag repaints nothing by itself.
 */
#include "look.h"

#include "controls/control_util.h"
#include "three_d_look.h"

namespace platform::look {

// The switch; nothing outside this file reads it.
bool g_threeD = false;

namespace {

RECT Inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// A brush of its own for each fill: the painter holds no drawing objects between calls.
void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}
}  // namespace

void SetThreeD(bool on) { g_threeD = on; }

COLORREF DialogFace() { return g_threeD ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW); }

void Bevel(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void RaisedBevel(HDC dc, const RECT& r) {
  Bevel(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void FieldShadow(HDC dc, const RECT& c, bool bordered) {
  if (!g_threeD || !bordered) return;
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  Fill(dc, RECT{c.left, c.top, c.right, c.top + 1}, shadow);
  Fill(dc, RECT{c.left, c.top, c.left + 1, c.bottom}, shadow);
}

// Tests the same two conditions as FieldShadow, so the interior shrinks exactly when a shadow is
// drawn. Only the left and top move: {0,0,100,20} becomes {1,1,100,20}.
RECT FieldInterior(const RECT& client, bool bordered) {
  RECT r = client;
  if (g_threeD && bordered) {
    r.left += 1;
    r.top += 1;
  }
  return r;
}

// With r = {0,0,80,24} the face is {1,1,79,23}; a default button's second frame takes one more
// pixel, and {2,2,78,22} is returned.
RECT PushButtonFrame(HDC dc, const RECT& r, bool isDefault, bool pushed) {
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME), shadow = GetSysColor(COLOR_BTNSHADOW);
  RECT face = Inset(r, 1);
  Fill(dc, face, GetSysColor(COLOR_BTNFACE));
  // The outer frame with its corners left open.
  Fill(dc, RECT{r.left + 1, r.top, r.right - 1, r.top + 1}, frame);
  Fill(dc, RECT{r.left + 1, r.bottom - 1, r.right - 1, r.bottom}, frame);
  Fill(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, frame);
  Fill(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, frame);
  RECT inner = face;
  if (isDefault) {
    FrameRect(dc, &inner, ctl::ColorBrush(frame));
    inner = Inset(inner, 1);
  }
  if (pushed) {
    Fill(dc, RECT{inner.left, inner.top, inner.right, inner.top + 1}, shadow);
    Fill(dc, RECT{inner.left, inner.top, inner.left + 1, inner.bottom}, shadow);
  } else {
    // Two pixels of shadow below and right, one of highlight above and left.
    RaisedBevel(dc, inner);
    const RECT in2 = Inset(inner, 1);
    Fill(dc, RECT{in2.left, in2.bottom - 1, in2.right, in2.bottom}, shadow);
    Fill(dc, RECT{in2.right - 1, in2.top, in2.right, in2.bottom}, shadow);
  }
  return inner;
}

void GroupFrame(HDC dc, const RECT& frame) {
  if (!g_threeD) {
    FrameRect(dc, &frame, ctl::SysBrush(COLOR_WINDOWFRAME));
    return;
  }
  // One pixel short at the right and bottom, so that the highlight, shifted by one pixel down and
  // right, still ends inside `frame`.
  RECT outer{frame.left, frame.top, frame.right - 1, frame.bottom - 1};
  FrameRect(dc, &outer, ctl::SysBrush(COLOR_BTNSHADOW));
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  Bevel(dc, RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, light, light);
  // The highlight has just overwritten two shadow pixels, at (right-2, top+1) and (left+1,
  // bottom-2). Drawing the shadow again restores them.
  FrameRect(dc, &outer, ctl::SysBrush(COLOR_BTNSHADOW));
}

}  // namespace platform::look

namespace platform {
void SetDialog3DLook(bool on) { look::SetThreeD(on); }
bool Dialog3DLook() { return look::g_threeD; }
}  // namespace platform
