/*
 * Runs the display without a real screen, either under a driver script or idling on the clock.
 * Create decides which: with a script it builds a Host and a Driver and switches to the virtual
 * clock, without one it leaves `driver_` null. Each later call tests that pointer. When the
 * program is idle, WaitForEvents lets the driver run commands, and those come back through Host as
 * injected input, clock steps or window queries.
 */
#include "headless_backend.h"

#include "inspect.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "gdi/surface.h"
#include "windows.h"

namespace platform::display {

// The driver acts on the window system through this.
class HeadlessBackend::Host : public DriverHost {
 public:
  void MouseMove(int x, int y) override { InjectMouseMove(x, y); }
  void MouseButton(int x, int y, int button, bool down) override {
    InjectMouseButton(x, y, button, down);
  }
  void Key(uint16_t vk, bool down) override { InjectKey(vk, down); }
  void Char(uint8_t ch) override { InjectChar(ch); }
  void MouseWheel(int x, int y, int delta) override { InjectMouseWheel(x, y, delta); }
  uint32_t Now() override { return ClockNow(); }
  void Advance(uint32_t ms) override { AdvanceClock(ms); }
  bool WriteShot(const std::string& path, std::string& error) override {
    return WritePng(Screen(), path, error);
  }
  std::string Windows() override { return DescribeWindows(); }
  std::string List(uint16_t handle) override { return DescribeList(HWND(handle)); }
  // Checks the handle first, so a window that answers 0 can be told from a handle that names no
  // window.
  bool Send(uint16_t handle, uint16_t message, uint16_t wParam, int32_t lParam, int32_t& result) override {
    if (!IsWindow(HWND(handle))) return false;
    result = SendMessage(HWND(handle), message, wParam, lParam);
    return true;
  }
  std::string Menu(uint16_t handle) override {
    const std::string menu = DescribeMenu(HWND(handle));
    // A window without a menu still answers, so the caller can tell it from no window.
    return menu.empty() && IsWindow(HWND(handle)) ? "no menu\n" : menu;
  }
  // Collects the handles first and posts afterwards, so the list is complete before any message
  // goes out. Posting only queues WM_CLOSE; the windows act on it when the program next handles
  // its messages.
  void CloseTopLevelWindows() override {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND hwnd, LPARAM list) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    for (HWND hwnd : windows) PostMessage(hwnd, WM_CLOSE, 0, 0);
  }
  int ScreenWidth() override { return Screen().width; }
  int ScreenHeight() override { return Screen().height; }
};

// An empty `drive` gives a backend without a driver. Returns null with `error` set when the script
// file can't be opened.
std::unique_ptr<HeadlessBackend> HeadlessBackend::Create(const std::string& drive,
                                                         std::string& error) {
  std::unique_ptr<HeadlessBackend> backend(new HeadlessBackend);
  if (drive.empty()) return backend;
  std::istream* script = &std::cin;
  if (drive != "-") {
    // The file is a member because the driver keeps a reference to the stream. Both it and the
    // host are declared before the driver, so they are destroyed after it.
    backend->file_ = std::make_unique<std::ifstream>(drive);
    if (!*backend->file_) {
      error = "TAVEN_DRIVE: cannot read " + drive + ": " + std::strerror(errno);
      return nullptr;
    }
    script = backend->file_.get();
  }
  backend->host_ = std::make_unique<Host>();
  backend->driver_ = std::make_unique<Driver>(*script, std::cout, *backend->host_);
  UseVirtualClock();
  return backend;
}

// Defined here, where Host is a complete type; its unique_ptr couldn't delete it from the header.
HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::WaitForEvents(std::optional<DWORD> deadline) {
  if (driver_) {
    if (!driver_->Idle(deadline)) {
      // `quit` is done and the program still runs (a window refused to close): end here.
      std::fflush(nullptr);
      // _Exit runs no destructors and no exit handlers, hence the flush before it.
      std::_Exit(0);
    }
    return;
  }
  // Undriven: nothing can arrive, so sleep until the next timer (or for good).
  const DWORD now = ClockNow();
  long ms = deadline ? static_cast<long>(*deadline - now) : 3600L * 1000;
  // The signed difference keeps the test right when the 32-bit clock wraps: deadline 0x10 at time
  // 0xFFFFFFF0 is 32 ms ahead. A deadline 5 ms past gives -5 and returns at once.
  if (deadline && static_cast<int32_t>(*deadline - now) <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into `ts`, so the loop sleeps only for the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void HeadlessBackend::Present(const RECT&) {}

void HeadlessBackend::Beep(UINT) {}

void HeadlessBackend::Event(const std::string& line) {
  if (driver_) driver_->Event(line);
}

void HeadlessBackend::Finish() {
  if (driver_) driver_->Finish();
}

}  // namespace platform::display
