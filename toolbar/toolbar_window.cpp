// The window class "QZWGTB", its window procedure, the creation call, and the library's
// load and unload.
#include <memory>
#include <vector>

#include "qzwgtb.h"
#include "toolbar_model.h"
#include "toolbar_paint.h"
#include "toolbar_window.h"
#include "windows.h"

namespace qzwgtb {
namespace {

constexpr char kClassName[] = "QZWGTB";

HINSTANCE libraryInstance;
bool registeredAtLoad = false;

// Records by handle (index + 1); window word 0 holds the handle. A message being handled
// keeps its record alive even if the parent destroys the toolbar meanwhile.
std::vector<std::shared_ptr<ToolbarRecord>> records;

WORD NewRecord() {
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i]) {
      records[i] = std::make_shared<ToolbarRecord>();
      return static_cast<WORD>(i + 1);
    }
  }
  if (records.size() >= 0xFFFF) return 0;
  records.push_back(std::make_shared<ToolbarRecord>());
  return static_cast<WORD>(records.size());
}

std::shared_ptr<ToolbarRecord> RecordOf(HWND window) {
  WORD handle = GetWindowWord(window, 0);
  if (handle == 0 || handle > records.size()) return nullptr;
  return records[handle - 1];
}

class WindowHost : public ToolbarHost {
 public:
  WindowHost(HWND window, const ToolbarRecord& rec) : window_(window), parent_(rec.parent) {}
  void Invalidate(const RECT* rect, bool erase) override { InvalidateRect(window_, rect, erase); }
  void Notify(WORD code, WORD command) override {
    SendMessage(parent_, WM_COMMAND, GetWindowWord(window_, GWW_ID), MAKELPARAM(command, code));
  }
  void Command(WORD command) override { SendMessage(parent_, WM_COMMAND, command, 0); }
  void Capture() override { SetCapture(window_); }
  void ReleaseCapture() override {
    if (GetCapture() == window_) ::ReleaseCapture();
  }
  void UpdateNow() override { UpdateWindow(window_); }

 private:
  HWND window_;
  HWND parent_;
};

LRESULT OnCreate(HWND window, const CREATESTRUCT* cs) {
  if (!AcquireDitherBrush()) return -1;
  if (!AcquireSurfaces()) {
    ReleaseDitherBrush();
    return -1;
  }
  WORD handle = 0;
  try {
    handle = NewRecord();
  } catch (const std::exception&) {
    handle = 0;
  }
  if (handle == 0) {
    ReleaseSurfaces();
    ReleaseDitherBrush();
    return -1;
  }
  records[handle - 1]->parent = cs ? cs->hwndParent : HWND();
  SetWindowWord(window, 0, handle);
  return 0;
}

void OnDestroy(HWND window) {
  WORD handle = GetWindowWord(window, 0);
  if (handle == 0 || handle > records.size() || !records[handle - 1]) {
    // No record: the creation was refused and has released what it acquired already.
    return;
  }
  DropLoadedImages(*records[handle - 1]);
  records[handle - 1]->imageSources.clear();
  records[handle - 1].reset();
  SetWindowWord(window, 0, 0);
  ReleaseSurfaces();
  ReleaseDitherBrush();
}

void OnSize(HWND window) {
  HWND parent = GetParent(window);
  if (!parent) return;
  RECT client{};
  GetClientRect(parent, &client);
  RECT r = ToolbarPlacement(client.right - client.left, GetSystemMetrics(SM_CXBORDER));
  SetWindowPos(window, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
}

}  // namespace

bool RegisterToolbarClass() {
  libraryInstance = GetModuleHandle(kClassName);
  WNDCLASS wc{};
  if (GetClassInfo(libraryInstance, kClassName, &wc)) return true;
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = QZWGTB01;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 2;
  wc.hInstance = libraryInstance;
  wc.hIcon = HICON();
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClassName;
  return RegisterClass(&wc) != 0;
}

HINSTANCE LibraryInstance() { return libraryInstance; }

// The window system may be started (or started over) after the library was loaded, which
// forgets classes registered before; the class registered at load is then registered again.
// When registering failed at load, creation keeps failing.
bool EnsureToolbarClass() {
  if (!registeredAtLoad) return false;
  WNDCLASS wc{};
  return GetClassInfo(libraryInstance, kClassName, &wc) || RegisterToolbarClass();
}

}  // namespace qzwgtb

using namespace qzwgtb;

// The library's exit routine; WEP and the unload both run it. The unload calls it directly:
// a call to WEP by name could reach another library's WEP loaded into the same program.
static int LibraryExit() { return 1; }

extern "C" int WEP(int) { return LibraryExit(); }

extern "C" LRESULT QZWGTB01(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window, reinterpret_cast<const CREATESTRUCT*>(lParam));
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    case WM_SIZE:
      OnSize(window);
      return 0;
    default:
      break;
  }
  std::shared_ptr<ToolbarRecord> rec = RecordOf(window);
  switch (message) {
    case WM_PAINT:
      if (!rec) return DefWindowProc(window, message, wParam, lParam);
      return PaintToolbar(window, *rec);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      if (rec) {
        WindowHost host(window, *rec);
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (message == WM_MOUSEMOVE)
          MouseMove(*rec, x, y, host);
        else if (message == WM_LBUTTONDOWN)
          MouseDown(*rec, x, y, host);
        else
          MouseUp(*rec, x, y, host);
      }
      return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMMAND:
      if (rec) SendMessage(rec->parent, message, wParam, lParam);
      return 0;
    default:
      break;
  }
  if (IsControlMessage(message)) {
    if (!rec) return 0;
    WindowHost host(window, *rec);
    return ControlMessage(*rec, message, wParam, lParam, host);
  }
  return DefWindowProc(window, message, wParam, lParam);
}

extern "C" HWND QZWGTB02(HWND parent, DWORD style, WORD id, WORD imageCount, HINSTANCE module,
                         WORD bitmap, const ToolbarButton* buttons, WORD buttonCount) {
  if (!EnsureToolbarClass()) return HWND();
  HWND window = CreateWindowEx(0, "QZWGTB", nullptr, style | WS_CHILD, 0, 0, 10, 10, parent,
                               HMENU(id), LibraryInstance(), nullptr);
  if (!window) return HWND();
  SendMessage(window, QZTB_ADDIMAGES, imageCount, MAKELPARAM(module, bitmap));
  SendMessage(window, QZTB_ADDBUTTONS, buttonCount, reinterpret_cast<LPARAM>(buttons));
  return window;
}

// Load and unload of the shared library.
__attribute__((constructor)) static void LibraryLoad() { registeredAtLoad = RegisterToolbarClass(); }
__attribute__((destructor)) static void LibraryUnload() { LibraryExit(); }
