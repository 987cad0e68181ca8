// A test window with a toolbar in every look, for driven headless runs and screenshots.
// Buttons, left to right after a 15-pixel gap:
//   100 up, 101 pressed, 102 checked | 103 disabled, 104 indeterminate,
//   105 indeterminate and pressed, 106 disabled and checked | 107 toggle,
//   108 and 109 a group (108 checked)
// The window's client area below the toolbar lists what the parent heard, newest last.
#include <cstdio>
#include <deque>
#include <string>

#include "qzwgtb.h"
#include "windows.h"

namespace {

// Null until CreateWindow returns, so code reached during that call cannot rely on it and has to
// use the handle passed to the procedure.
HWND mainWindow;
HWND toolbarWindow;
std::deque<std::string> heardLines;

constexpr BYTE E = QZTB_STATE_ENABLED;
constexpr BYTE TG = QZTB_STYLE_TOGGLE | QZTB_STYLE_GROUP;
// Images 0 to 8 need the nine images passed at creation; the last button reuses image 0.
// Separators carry 0xFFFF, which differs from the button commands 100 to 109.
const ToolbarButton kButtons[] = {
    {15, 0xFFFF, E, QZTB_STYLE_SEPARATOR},
    {0, 100, E, 0},
    {1, 101, E | QZTB_STATE_PRESSED, 0},
    {2, 102, E | QZTB_STATE_CHECKED, 0},
    {15, 0xFFFF, E, QZTB_STYLE_SEPARATOR},
    {3, 103, 0, 0},
    {4, 104, E | QZTB_STATE_INDETERMINATE, 0},
    {5, 105, E | QZTB_STATE_INDETERMINATE | QZTB_STATE_PRESSED, 0},
    {6, 106, QZTB_STATE_CHECKED, 0},
    {15, 0xFFFF, E, QZTB_STYLE_SEPARATOR},
    {7, 107, E, QZTB_STYLE_TOGGLE},
    {8, 108, E | QZTB_STATE_CHECKED, TG},
    {0, 109, E, TG},
};

// Keeps the six newest lines. The repaint starts at y = 30, below the 27-pixel toolbar, and erases
// because the remaining lines move up when the oldest is dropped.
void Heard(const std::string& line) {
  heardLines.push_back(line);
  while (heardLines.size() > 6) heardLines.pop_front();
  RECT below{0, 30, 2000, 2000};
  InvalidateRect(mainWindow, &below, TRUE);
}

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_COMMAND: {
      char line[64];
      // The control id 120 marks a notification, so no button may use 120 as its command.
      // MAKELONG(100, 513) becomes "point 100"; a pointer over no button gives "point 65535".
      if (wp == 120 && HIWORD(lp) == QZTBN_POINT)
        std::snprintf(line, sizeof line, "point %u", unsigned(LOWORD(lp)));
      else if (wp == 120 && HIWORD(lp) == QZTBN_RELEASE)
        std::snprintf(line, sizeof line, "release %u", unsigned(LOWORD(lp)));
      else
        std::snprintf(line, sizeof line, "command %u", unsigned(wp));
      Heard(line);
      return 0;
    }
    case WM_SIZE:
      // Size messages that arrive while the main window is being created or shown come before the
      // toolbar exists, hence the test.
      if (toolbarWindow) SendMessage(toolbarWindow, WM_SIZE, wp, lp);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      int y = 34;
      for (const std::string& line : heardLines) {
        TextOut(dc, 8, y, line.c_str(), static_cast<int>(line.size()));
        y += 16;
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASS wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one, so that index 0 stays
  // distinct from no brush.
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  wc.lpszClassName = "ToolbarDemo";
  if (!RegisterClass(&wc)) return 1;
  mainWindow = CreateWindow("ToolbarDemo", "Toolbar looks", WS_OVERLAPPEDWINDOW, 20, 20, 360,
                            170, HWND(), HMENU(), instance, nullptr);
  if (!mainWindow) return 1;
  ShowWindow(mainWindow, show);
  // The toolbar needs its parent's handle, so it comes second; exit code 2 tells its failure from
  // the main window's 1.
  toolbarWindow = QZWGTB02(mainWindow, WS_VISIBLE, 120, 9, instance, 5000, kButtons,
                           sizeof kButtons / sizeof kButtons[0]);
  if (!toolbarWindow) return 2;
  UpdateWindow(mainWindow);
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}
