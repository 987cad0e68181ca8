/*
 * Computes a position from plain rectangles and screen sizes, then moves the window there with its
 * size unchanged.
 */
#include "center_window.h"

POINT CenteredPosition(const RECT& window, const RECT* reference, int screenWidth,
                       int screenHeight) {
  const int w = window.right - window.left;
  const int h = window.bottom - window.top;
  POINT at;
  if (reference) {
    const int refWidth = reference->right - reference->left;
    const int refHeight = reference->bottom - reference->top;
    at.x = reference->left + (refWidth - w) / 2;
    at.y = reference->top + (refHeight - h) / 2;
    // On a 1024 pixel screen, a window 300 wide over a reference 100 wide at 900 gets 900 - 100 =
    // 800, would end at 1100, and is pulled back to 724.
    if (at.x + w > screenWidth) at.x = screenWidth - w;
    if (at.y + h > screenHeight) at.y = screenHeight - h;
  } else {
    at.x = (screenWidth - w) / 2;
    at.y = (screenHeight - h) / 2;
  }
  // Comes last, so a window larger than the screen keeps its top left corner visible.
  if (at.x < 0) at.x = 0;
  if (at.y < 0) at.y = 0;
  return at;
}

void CenterWindow(HWND window, HWND reference) {
  RECT rect;
  GetWindowRect(window, &rect);
  RECT refRect;
  const RECT* ref = nullptr;
  if (reference) {
    GetWindowRect(reference, &refRect);
    ref = &refRect;
  }
  const POINT at = CenteredPosition(rect, ref, GetSystemMetrics(SM_CXSCREEN),
                                    GetSystemMetrics(SM_CYSCREEN));
  MoveWindow(window, at.x, at.y, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}
