// A program that runs once per session: a later copy hands over to the first one the way
// TavenNote does (restore it when minimised, else bring it to the top) and ends.
// Command line of the first copy: "minimized" starts its window minimised; "behind" puts
// a second window in front of it.
// Exit codes of a later copy: 0 handed over, 3 no window of the first copy found. With
// "probe" a copy only asks: 20 the first copy's window is minimised, 21 it is not, 4 there
// is no first copy (the probe then does not stay). The first copy ends with 10.
#include <string>

#include "windows.h"

namespace {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(10);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  const std::string args = commandLine ? commandLine : "";
  if (args == "probe") {
    if (!previous) return 4;
    HWND first = FindWindow("InstanceDemo", nullptr);
    if (!first) return 3;
    return IsIconic(first) ? 20 : 21;
  }
  if (previous) {
    HWND first = FindWindow("InstanceDemo", nullptr);
    if (!first) return 3;
    if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
    else BringWindowToTop(first);
    return 0;
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(WORD(COLOR_WINDOW + 1));
  wc.lpszClassName = "InstanceDemo";
  if (!RegisterClass(&wc)) return 1;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "InstanceOther";
  if (!RegisterClass(&wc)) return 1;
  HWND main = CreateWindow("InstanceDemo", "Instance demo", WS_OVERLAPPEDWINDOW, 20, 20, 300, 200,
                           HWND(), HMENU(), instance, nullptr);
  if (!main) return 1;
  ShowWindow(main, args == "minimized" ? SW_SHOWMINIMIZED : show);
  if (args == "behind") {
    HWND other = CreateWindow("InstanceOther", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                              300, 200, HWND(), HMENU(), instance, nullptr);
    if (!other) return 1;
  }
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return int(msg.wParam);
}
