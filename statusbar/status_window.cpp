// The bar window, the exports and the library's load and unload.
#include <algorithm>
#include <cstring>
#include <string>

#include "qzwgstat.h"
#include "status_model.h"
#include "status_paint.h"
#include "win_desktop.h"

namespace {

HINSTANCE libraryInstance;

class GlobalBarMemory : public BarMemory {
 public:
  HGLOBAL Alloc(DWORD bytes) override { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes); }
  void* Lock(HGLOBAL block) override { return GlobalLock(block); }
  void Unlock(HGLOBAL block) override { GlobalUnlock(block); }
  void Free(HGLOBAL block) override { GlobalFree(block); }
};

GlobalBarMemory globalMemory;

// The state of a bar: the memory handle in word 0 of a window of our class. Any other
// window, a destroyed one or a null handle carries none.
HGLOBAL BarHeader(HWND bar) {
  if (!bar || !IsWindow(bar)) return HGLOBAL();
  char className[sizeof QZST_CLASS_NAME + 1] = {};
  if (GetClassName(bar, className, sizeof className) <= 0 ||
      lstrcmpi(className, QZST_CLASS_NAME) != 0)
    return HGLOBAL();
  return HGLOBAL(GetWindowWord(bar, 0));
}

void ParentClientSize(HWND window, int& width, int& height) {
  RECT client{};
  if (window) GetClientRect(window, &client);
  width = client.right - client.left;
  height = client.bottom - client.top;
}

// A set call shows its one field at once, without touching the rest of the bar.
void RepaintField(HWND bar, LockedBar& locked, int index) {
  HDC dc = GetDC(bar);
  if (!dc) return;
  PaintStatusField(dc, locked.fields[index], locked.Text(index));
  ReleaseDC(bar, dc);
}

void PaintBar(HWND bar) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(bar, &ps);  // erases with the class brush
  HGLOBAL header = BarHeader(bar);
  if (dc && header) {
    LockedBar locked(globalMemory, header);
    if (locked.valid()) {
      for (int i = 0; i < locked.state->fieldCount; ++i)
        PaintStatusField(dc, locked.fields[i], locked.Text(i));
      RECT client{};
      GetClientRect(bar, &client);
      PaintBarBorder(dc, client.right - client.left, locked.state->barHeight);
    }
  }
  EndPaint(bar, &ps);
}

// What the bar shows, for a screen reader: the fields' texts that are drawn, in order.
int BarText(HWND bar, int item, LPSTR buffer, int size) {
  HGLOBAL header = BarHeader(bar);
  if (item != -1 || !header || size <= 0) return 0;
  LockedBar locked(globalMemory, header);
  if (!locked.valid()) return 0;
  std::string text;
  for (int i = 0; i < locked.state->fieldCount; ++i) {
    if ((locked.fields[i].style & QZST_ALIGN_MASK) == QZST_ALIGN_NONE) continue;
    std::string field = locked.Text(i);
    while (!field.empty() && field.back() == ' ') field.pop_back();
    while (!field.empty() && field.front() == ' ') field.erase(0, 1);
    if (field.empty()) continue;
    if (!text.empty()) text += "  ";
    text += field;
  }
  const int length = std::min(int(text.size()), size - 1);
  std::memcpy(buffer, text.data(), size_t(length));
  buffer[length] = '\0';
  return length;
}

bool RegisterStatusClass() {
  WNDCLASS wc{};
  if (GetClassInfo(libraryInstance, QZST_CLASS_NAME, &wc)) return true;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = QZSTATUSWNDPROC;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 2;
  wc.hInstance = libraryInstance;
  wc.hIcon = HICON();
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = HBRUSH(WORD(GetStockObject(LTGRAY_BRUSH)));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = QZST_CLASS_NAME;
  return RegisterClass(&wc) != 0;
}

int LibraryExit() {
  DeleteStatusFont();
  return 1;
}

// Both are called through their own names inside the library: an export named WEP in
// another library must not stand in for ours.
__attribute__((constructor)) void LibraryLoad() {
  libraryInstance = GetModuleHandle(QZST_CLASS_NAME);
  CreateStatusFont();
  RegisterStatusClass();
}

__attribute__((destructor)) void LibraryUnload() { LibraryExit(); }

// Runs `operation` on a bar's locked state: 1 without state, else its answer; on 0 the
// field is repainted when `repaint` says so.
template <class Operation>
int WithBar(HWND bar, int index, bool repaint, Operation operation) {
  HGLOBAL header = BarHeader(bar);
  if (!header) return QZST_NO_STATE;
  LockedBar locked(globalMemory, header);
  if (!locked.valid()) return QZST_NO_STATE;
  int result = operation(locked);
  if (result == QZST_OK && repaint && locked.HasField(index)) RepaintField(bar, locked, index);
  return result;
}

}  // namespace

extern "C" {

int WEP(int) { return LibraryExit(); }

int QZSTATUSINIT(HWND parent, StatusBarInit* init) {
  // Without a description there is nothing to make a header for.
  if (init == nullptr) return QZST_NO_HEADER;
  // The class is made at load; a window system started afresh since then has forgotten it.
  RegisterStatusClass();
  int width, height;
  ParentClientSize(parent, width, height);
  HGLOBAL header;
  int result = CreateBarState(*init, globalMemory, SystemFontMetrics(), width, header);
  if (result != QZST_OK) return result;

  int barHeight;
  {
    LockedBar locked(globalMemory, header);
    barHeight = locked.state->barHeight;
  }
  HWND bar = CreateWindow(QZST_CLASS_NAME, "",
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                          height - barHeight, width, barHeight, parent, HMENU(), libraryInstance,
                          nullptr);
  init->barWindow = bar;
  if (!bar) {
    // No window to hold the state: free it rather than lose it. The answer stays 0 and
    // every later call with the null handle finds no state.
    FreeBarState(globalMemory, header);
    return QZST_OK;
  }
  {
    LockedBar locked(globalMemory, header);
    locked.state->barWindow = bar;
  }
  SetWindowWord(bar, 0, WORD(header));
  SetAccessibleNames(bar, BarText);
  return QZST_OK;
}

int QZSTATUSSIZE(HWND bar) {
  HGLOBAL header = BarHeader(bar);
  if (!header) return QZST_OK;
  int barHeight;
  {
    LockedBar locked(globalMemory, header);
    if (!locked.valid()) return QZST_OK;
    barHeight = locked.state->barHeight;
  }
  int width, height;
  ParentClientSize(GetParent(bar), width, height);
  MoveWindow(bar, 0, height - barHeight, width, barHeight, TRUE);
  return QZST_OK;
}

int QZSTATUSTERM(HWND bar) {
  HGLOBAL header = BarHeader(bar);
  if (!header) return QZST_TERM_NO_STATE;
  DestroyWindow(bar);
  FreeBarState(globalMemory, header);
  return QZST_OK;
}

int QZSTATUSGETSIZE(HWND bar) {
  HGLOBAL header = BarHeader(bar);
  if (!header) return 0;
  LockedBar locked(globalMemory, header);
  return locked.valid() ? locked.state->barHeight : 0;
}

int QZSTATUSSETCOLOR(HWND bar, int16_t index, COLORREF textColor, COLORREF backColor) {
  return WithBar(bar, index, true,
                 [&](LockedBar& b) { return ModelSetColor(b, index, textColor, backColor); });
}

int QZSTATUSGETCOLOR(HWND bar, int16_t index, COLORREF* textColor, COLORREF* backColor) {
  return WithBar(bar, index, false,
                 [&](LockedBar& b) { return ModelGetColor(b, index, textColor, backColor); });
}

int QZSTATUSSETTEXT(HWND bar, int16_t index, LPCSTR text) {
  return WithBar(bar, index, true, [&](LockedBar& b) { return ModelSetText(b, index, text); });
}

int QZSTATUSGETTEXT(HWND bar, int16_t index, LPSTR buffer, UINT size) {
  return WithBar(bar, index, false,
                 [&](LockedBar& b) { return ModelGetText(b, index, buffer, size); });
}

int QZSTATUSSETINT(HWND bar, int16_t index, int16_t value) {
  return WithBar(bar, index, true, [&](LockedBar& b) { return ModelSetInt(b, index, value); });
}

int QZSTATUSGETINT(HWND bar, int16_t index, int16_t* result) {
  return WithBar(bar, index, false, [&](LockedBar& b) {
    int32_t value;
    if (!b.HasField(index)) return QZST_OK;  // the output stays as it was
    ModelGetLong(b, index, &value);
    if (result != nullptr) *result = static_cast<int16_t>(static_cast<uint16_t>(value));
    return QZST_OK;
  });
}

int QZSTATUSSETLONG(HWND bar, int16_t index, int32_t value) {
  return WithBar(bar, index, true, [&](LockedBar& b) { return ModelSetLong(b, index, value); });
}

int QZSTATUSGETLONG(HWND bar, int16_t index, int32_t* result) {
  return WithBar(bar, index, false, [&](LockedBar& b) { return ModelGetLong(b, index, result); });
}

LRESULT QZSTATUSWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      // During creation word 0 is still 0: the fields were laid out already.
      HGLOBAL header = BarHeader(window);
      if (header) {
        LockedBar locked(globalMemory, header);
        if (locked.valid()) {
          int width, height;
          ParentClientSize(GetParent(window), width, height);
          LayoutFields(width, SystemFontMetrics(), *locked.state, locked.fields);
        }
      }
      return 0;
    }
    case WM_PAINT:
      PaintBar(window);  // also without state, so the request does not come back
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

BOOL QZPAINT3DRECT(HDC dc, int style, int x, int y, int cx, int cy, COLORREF backColor) {
  return Paint3DRect(dc, style, x, y, cx, cy, backColor);
}

}  // extern "C"
