// A small program that asks for help the way TavenNote does: F1 a topic by context number,
// F2 the index, F3 help on help, F4 quits help; closing the window quits help too. The
// command line names the help file.
#include <string>

#include "windows.h"
#include "winhelp.h"

namespace {

std::string helpFile;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_F1) WinHelp(hwnd, helpFile.c_str(), HELP_CONTEXT, 10);
      else if (wParam == VK_F2) WinHelp(hwnd, helpFile.c_str(), HELP_INDEX, 0);
      else if (wParam == VK_F3) WinHelp(hwnd, helpFile.c_str(), HELP_HELPONHELP, 0);
      else if (wParam == VK_F4) WinHelp(hwnd, nullptr, HELP_QUIT, 0);
      return 0;
    case WM_DESTROY:
      WinHelp(hwnd, nullptr, HELP_QUIT, 0);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  helpFile = commandLine ? commandLine : "";
  WNDCLASS wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = HBRUSH(WORD(COLOR_WINDOW + 1));
  wc.lpszClassName = "HelpDemoMain";
  if (!RegisterClass(&wc)) return 1;
  // Larger than the viewer, which opens over it: a corner of it stays free to click.
  HWND main = CreateWindow("HelpDemoMain", "Help demo", WS_OVERLAPPEDWINDOW, 10, 10, 700, 580,
                           HWND(), HMENU(), instance, nullptr);
  if (!main) return 1;
  ShowWindow(main, show);
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return int(msg.wParam);
}
