// LoadString against an empty SendMessage and a plain function call: the price of taking a
// text from the language library at every menu highlight and list repaint.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "container_writer.h"
#include "../platform/user/display_link.h"
#include "windows.h"

namespace {

namespace c = platform::container;

// A language library of 200 strings (ids 1000-1199), written as the compiler writes it.
std::vector<uint8_t> StringContainer() {
  std::vector<c::Resource> strings;
  for (uint16_t i = 0; i < 200; ++i) {
    const std::string text = "Open error status-database. RC = %d #" + std::to_string(i);
    // The text is stored without a terminating zero; ids run from 1000 (i = 0) to 1199 (i = 199).
    strings.push_back({6, static_cast<uint16_t>(1000 + i), {}, {text.begin(), text.end()}});  // RT_STRING
  }
  return c::WriteContainer(std::move(strings));
}

// The static initializer runs once, so the file is written and loaded on the first call only. A
// failed or short write gives a zero handle, which later calls get as well.
HINSTANCE Library() {
  static HINSTANCE module = [] {
    // A writable array, since mkstemp replaces the X characters in place.
    char path[] = "/tmp/bench-kernel-XXXXXX";
    const int fd = mkstemp(path);
    const auto bytes = StringContainer();
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return HINSTANCE();
    close(fd);
    HINSTANCE m = LoadLibrary(path);
    unlink(path);  // the container is read whole at load
    return m;
  }();
  return module;
}

// WM_USER returns at once, leaving the cost of SendMessage itself. Other messages need
// DefWindowProc: a zero answer to WM_NCCREATE would make CreateWindow fail.
LRESULT EmptyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return 0;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Made once and never shown; the window system is started before the class is registered.
HWND Window() {
  static HWND window = [] {
    platform::InitWindowSystem(640, 480);
    WNDCLASS wc{};
    wc.lpfnWndProc = EmptyProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "BenchKernel";
    RegisterClass(&wc);
    return CreateWindow("BenchKernel", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), GetModuleHandle(nullptr),
                        nullptr);
  }();
  return window;
}

// noinline keeps this a real call, and the result depends on id (1000 gives 0, 1001 gives 1), so
// it is no constant.
__attribute__((noinline)) int PlainCall(int id, char* buffer) {
  benchmark::DoNotOptimize(buffer);
  return id & 1;
}

void Kernel_LoadString(benchmark::State& state) {
  HINSTANCE module = Library();
  // By the 16-bit Windows convention, LoadLibrary results below 32 are errors.
  if (module < 32) {
    state.SkipWithError("container not loaded");
    return;
  }
  char buffer[256];
  UINT id = 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadString(module, id, buffer, sizeof buffer));
    // Steps through all 200 ids and wraps from 1199 to 1000, so successive passes ask for
    // different strings.
    id = id == 1199 ? 1000 : id + 1;
  }
}
BENCHMARK(Kernel_LoadString);

void Kernel_LoadStringMissing(benchmark::State& state) {
  HINSTANCE module = Library();
  char buffer[256];
  for (auto _ : state) benchmark::DoNotOptimize(LoadString(module, 1043, buffer, sizeof buffer));
}
BENCHMARK(Kernel_LoadStringMissing);

void Kernel_EmptySendMessage(benchmark::State& state) {
  HWND window = Window();
  if (window == 0) {
    state.SkipWithError("no window");
    return;
  }
  // A send to a window of the same thread calls its procedure directly, without the message queue.
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(window, WM_USER, 0, 0));
}
BENCHMARK(Kernel_EmptySendMessage);

void Kernel_PlainFunctionCall(benchmark::State& state) {
  char buffer[256];
  int id = 1000;
  for (auto _ : state) benchmark::DoNotOptimize(PlainCall(id++, buffer));
}
BENCHMARK(Kernel_PlainFunctionCall);

}  // namespace
