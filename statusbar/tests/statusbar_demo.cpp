// Two test windows for driven headless runs: the program's bar of three fields on one
// line, and a bar of two lines with numbers, alignments and every frame.
#include "qzwgstat.h"

namespace {

HWND threeFieldBar;
HWND twoLineBar;
// Goes up per window made and down per WM_DESTROY; reaching 0 ends the message loop.
int openWindows;

LRESULT DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // Before the bar exists the handle is still null, which the call shrugs off.
      QZSTATUSSIZE(GetProp(window, "bar") ? HWND(GetProp(window, "bar")) : HWND());
      return 0;
    case WM_DESTROY:
      // WM_DESTROY reaches the parent while its child windows still exist, so the bar's state
      // handle can still be read from its window word. Once the bar is gone, the library finds no
      // state to free.
      QZSTATUSTERM(HWND(GetProp(window, "bar")));
      RemoveProp(window, "bar");
      if (--openWindows == 0) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// Makes the parent first, since the bar is its child and takes its width from the parent's client
// area. Answers the bar's handle, which QZSTATUSINIT writes into init, or null without a window.
HWND MakeWindow(HINSTANCE instance, const char* title, int y, StatusFieldInit* fields, int count,
                int lines) {
  HWND window = CreateWindow("StatusDemo", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, y, 600,
                             200, HWND(), HMENU(), instance, nullptr);
  if (!window) return HWND();
  ++openWindows;
  StatusBarInit init{1, int16_t(lines), int16_t(count), 64, HWND(), fields};
  QZSTATUSINIT(window, &init);
  SetProp(window, "bar", WORD(init.barWindow));
  return init.barWindow;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DemoProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = HBRUSH(WORD(COLOR_WINDOW + 1));
  wc.lpszClassName = "StatusDemo";
  if (!RegisterClass(&wc)) return 1;

  const COLORREF gray = RGB(192, 192, 192);
  StatusFieldInit three[] = {
      {QZST_FRAME_RAISED, 1, 1, nullptr, RGB(0, 0, 0), gray},
      {QZST_FRAME_SUNKEN | QZST_ALIGN_LEFT, 1, 0, "Ready", RGB(0, 0, 0), gray},
      {QZST_FRAME_RAISED, 1, 1, nullptr, RGB(0, 0, 0), gray},
  };
  threeFieldBar = MakeWindow(instance, "Three fields", 20, three, 3, 1);
  // Field 1 has width 0 and so takes the space the two outer fields leave. The 31 characters fit
  // the 64-byte slot with their NUL.
  QZSTATUSSETTEXT(threeFieldBar, 1, "Compose a new message & send it");

  StatusFieldInit two[] = {
      {QZST_FRAME_SUNKEN | QZST_ALIGN_LEFT, 1, 16, "Left, sunken", RGB(0, 0, 0), RGB(255, 255, 255)},
      {QZST_FRAME_RAISED | QZST_ALIGN_CENTER, 1, 16, "Centred, raised", RGB(0, 0, 128), gray},
      {QZST_FRAME_FLAT | QZST_ALIGN_RIGHT, 1, 16, "Right, flat", RGB(128, 0, 0), RGB(255, 255, 192)},
      {QZST_FRAME_SUNKEN | QZST_ALIGN_RIGHT, 2, 12, nullptr, RGB(0, 0, 0), RGB(255, 255, 255)},
      {QZST_FRAME_SUNKEN | QZST_ALIGN_LEFT, 2, 0, "The second line stretches", RGB(0, 0, 0), gray},
      {QZST_FRAME_RAISED | QZST_ALIGN_NONE, 2, 8, "never shown", RGB(0, 0, 0), RGB(192, 220, 192)},
  };
  twoLineBar = MakeWindow(instance, "Two lines", 250, two, 6, 2);
  // Field 3 opens the second line; the largest signed 32-bit value has 10 digits and fits its 12
  // characters.
  QZSTATUSSETLONG(twoLineBar, 3, 2147483647);

  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // WM_QUIT carries the 0 given to PostQuitMessage.
  return int(msg.wParam);
}
