// The help viewer laying out a topic whose words are wider than the whole line: each such
// word is cut into line-wide pieces, and finding every cut point measures text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "windows.h"
#include "winhelp.h"
#include "../platform/user/display_link.h"
#include "../platform/winhelp/help_viewer.h"

namespace {

void PumpMessages() {
  MSG msg;
  for (int n = 0; n < 100000 && PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE); ++n) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// The viewer opened on a topic of `words` words of `length` characters each, then closed.
void Help_TopicOfOverlongWords(benchmark::State& state) {
  const int words = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  if (!IsWindow(GetDesktopWindow())) platform::InitWindowSystem(640, 480);
  char pattern[] = "/tmp/bench-help-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(pattern) + "/BENCH.HLP";
  {
    std::ofstream out(file);
    out << "@title Bench\n@topic 1 Long words\n";
    // One word a line: a line of the help file holds at most 2000 characters.
    for (int i = 0; i < words; ++i) out << std::string(size_t(length), char('a' + i % 26)) << "\n";
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = "BenchHelpOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindow("BenchHelpOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                            300, HWND(), HMENU(), GetModuleHandle(nullptr), nullptr);
  for (auto _ : state) {
    WinHelp(owner, file.c_str(), HELP_CONTEXT, 1);
    PumpMessages();
    platform::help::ViewerState shown;
    if (!platform::help::GetViewerState(shown) || shown.page != "1" || shown.scrollMax < words) {
      state.SkipWithError("the topic was not laid out");
      break;
    }
    WinHelp(owner, nullptr, HELP_QUIT, 0);
    PumpMessages();
  }
  state.counters["words"] = words;
  DestroyWindow(owner);
  std::remove(file.c_str());
  rmdir(pattern);
}
BENCHMARK(Help_TopicOfOverlongWords)->Args({10, 1990})->Unit(benchmark::kMillisecond);

}  // namespace
