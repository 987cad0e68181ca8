// Dialog creation from a 30-control template, against an empty SendMessage
// (Kernel_EmptySendMessage in bench_kernel.cpp): what opening one of the program's larger
// dialogs costs before its modal loop starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/kernel/resource_templates.h"
#include "../platform/user/display_link.h"
#include "container_writer.h"
#include "windows.h"

namespace {

namespace c = platform::container;

constexpr WORD kHiddenDialog = 100;  // created hidden, as CreateDialog leaves it
constexpr WORD kShownDialog = 101;   // WS_VISIBLE: shown and painted on creation, as DialogBox does
constexpr int kControls = 30;

// The platform's 16-bit dialog template, as the resource compiler writes it.
class TemplateWriter {
 public:
  void Byte(uint8_t v) { out_.push_back(v); }
  void Word(uint16_t v) {
    Byte(static_cast<uint8_t>(v));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  void String(const std::string& s) {
    out_.insert(out_.end(), s.begin(), s.end());
    Byte(0);
  }
  std::vector<uint8_t>& Bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

struct Control {
  uint8_t kind;  // 0x80 BUTTON, 0x81 EDIT, 0x82 STATIC, 0x83 LISTBOX
  DWORD style;
  const char* text;
  WORD id;
  int x, y, cx, cy;
};

// A form of the size of the program's address and message dialogs: labels, single-line
// fields, a multi-line text, lists, check boxes, a radio group and push buttons.
std::vector<Control> FormControls() {
  constexpr DWORD child = WS_CHILD | WS_VISIBLE;
  constexpr DWORD field = child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  constexpr DWORD list = child | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY;
  std::vector<Control> v;
  static const char* const kLabels[] = {"&Name:", "&First name:", "&Department:", "&Phone:",
                                        "&Room:", "&Subject:", "&Copy to:"};
  for (int i = 0; i < 7; ++i) {
    v.push_back({0x82, child | SS_LEFT, kLabels[i], static_cast<WORD>(-1), 6, 8 + 14 * i, 50, 8});
    v.push_back({0x81, field, "", static_cast<WORD>(200 + i), 60, 6 + 14 * i, 110, 12});
  }
  v.push_back({0x82, child | SS_LEFT, "&Text:", static_cast<WORD>(-1), 6, 108, 50, 8});
  v.push_back({0x81, child | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
               "", 210, 6, 118, 164, 60});
  v.push_back({0x82, child | SS_LEFT, "&Users:", static_cast<WORD>(-1), 180, 8, 60, 8});
  v.push_back({0x82, child | SS_LEFT, "&Groups:", static_cast<WORD>(-1), 276, 8, 60, 8});
  v.push_back({0x83, list | LBS_SORT, "", 300, 180, 18, 90, 60});
  v.push_back({0x83, list | LBS_MULTIPLESEL, "", 301, 276, 18, 90, 60});
  v.push_back({0x83, list | LBS_USETABSTOPS, "", 302, 180, 84, 90, 40});
  v.push_back({0x83, list | LBS_NOINTEGRALHEIGHT, "", 303, 276, 84, 90, 40});
  v.push_back({0x80, child | BS_GROUPBOX, "Priority", static_cast<WORD>(-1), 180, 128, 90, 50});
  v.push_back({0x80, child | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, "&Normal", 400, 186, 140, 70, 10});
  v.push_back({0x80, child | BS_AUTORADIOBUTTON, "&Urgent", 401, 186, 152, 70, 10});
  v.push_back({0x80, child | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, "&Receipt", 402, 276, 130, 90, 10});
  v.push_back({0x80, child | WS_TABSTOP | BS_AUTOCHECKBOX, "&Keep copy", 403, 276, 144, 90, 10});
  v.push_back({0x80, child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, "OK", IDOK, 180, 184, 56, 14});
  v.push_back({0x80, child | WS_TABSTOP | BS_PUSHBUTTON, "Cancel", IDCANCEL, 244, 184, 56, 14});
  v.push_back({0x80, child | WS_TABSTOP | BS_PUSHBUTTON, "&Help", 9, 308, 184, 56, 14});
  return v;
}

std::vector<uint8_t> DialogTemplate(bool visible) {
  const std::vector<Control> controls = FormControls();
  TemplateWriter w;
  DWORD style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  if (visible) style |= WS_VISIBLE;
  w.Dword(style);
  w.Byte(static_cast<uint8_t>(controls.size()));
  w.Word(20);
  w.Word(20);
  w.Word(372);
  w.Word(206);
  w.String("");  // no menu
  w.String("");  // the dialog class
  w.String("Send message");
  w.Word(8);
  w.String("MS Sans Serif");
  for (const Control& ctl : controls) {
    w.Word(static_cast<uint16_t>(ctl.x));
    w.Word(static_cast<uint16_t>(ctl.y));
    w.Word(static_cast<uint16_t>(ctl.cx));
    w.Word(static_cast<uint16_t>(ctl.cy));
    w.Word(ctl.id);
    w.Dword(ctl.style);
    w.Byte(ctl.kind);
    w.String(ctl.text);
    w.Byte(0);  // no creation data
  }
  return std::move(w.Bytes());
}

// A resource container holding the two dialogs.
std::vector<uint8_t> DialogContainer() {
  return c::WriteContainer({{5, kHiddenDialog, {}, DialogTemplate(false)},  // RT_DIALOG
                            {5, kShownDialog, {}, DialogTemplate(true)}});
}

HINSTANCE Library() {
  static HINSTANCE module = [] {
    char path[] = "/tmp/bench-dialogs-XXXXXX";
    const int fd = mkstemp(path);
    const auto bytes = DialogContainer();
    if (fd < 0) return HINSTANCE();
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    HINSTANCE m = written ? LoadLibrary(path) : HINSTANCE();
    unlink(path);  // the container is read whole at load
    return m;
  }();
  return module;
}

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

BOOL FormProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// The owner, a shown top-level window like the program's main window. Another benchmark file
// may start the window system over, so the window is made again when it has gone.
HWND Owner() {
  static HWND owner{};
  if (owner && IsWindow(owner)) return owner;
  if (!IsWindow(GetDesktopWindow())) platform::InitWindowSystem(640, 480);
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.hbrBackground = HBRUSH(WORD(GetStockObject(WHITE_BRUSH)));
  wc.lpszClassName = "BenchDialogsOwner";
  RegisterClass(&wc);  // fails harmlessly when still registered
  owner = CreateWindow("BenchDialogsOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 600, 440, HWND(), HMENU(),
                       GetModuleHandle(nullptr), nullptr);
  if (owner) {
    ShowWindow(owner, SW_SHOWNORMAL);
    UpdateWindow(owner);
  }
  return owner;
}

int CountChildren(HWND parent) {
  int n = 0;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++n;
  return n;
}

// Checks that the template makes what it should (all controls, the dialog font given to
// them), so a broken path is reported instead of timed. Run again after the timed loop: a
// resource that leaked on every creation would show there as a dialog without its font.
bool Check(benchmark::State& state, HWND owner, HINSTANCE module) {
  if (module < 32) {
    state.SkipWithError("container not loaded");
    return false;
  }
  if (!owner) {
    state.SkipWithError("no owner window");
    return false;
  }
  HWND probe = CreateDialog(module, MAKEINTRESOURCE(kHiddenDialog), owner, FormProc);
  if (!probe) {
    state.SkipWithError("CreateDialog failed");
    return false;
  }
  const int children = CountChildren(probe);
  const LRESULT font = SendDlgItemMessage(probe, 200, WM_GETFONT, 0, 0);
  DestroyWindow(probe);
  if (children != kControls) {
    state.SkipWithError("dialog has the wrong number of controls");
    return false;
  }
  if (!font) {
    state.SkipWithError("controls lack the dialog font");
    return false;
  }
  return true;
}

// CreateDialog (resource lookup, template parse, the dialog font, 30 controls,
// WM_INITDIALOG and the focus) and DestroyWindow; arg 1: the template is WS_VISIBLE, so
// the dialog is also shown and painted.
void Dialogs_CreateDestroy30(benchmark::State& state) {
  HWND owner = Owner();
  HINSTANCE module = Library();
  if (!Check(state, owner, module)) return;
  LPCSTR name = MAKEINTRESOURCE(state.range(0) ? kShownDialog : kHiddenDialog);
  for (auto _ : state) {
    HWND dlg = CreateDialog(module, name, owner, FormProc);
    benchmark::DoNotOptimize(dlg);
    DestroyWindow(dlg);
  }
  Check(state, owner, module);
}
BENCHMARK(Dialogs_CreateDestroy30)->ArgName("shown")->Arg(0)->Arg(1);

// DestroyWindow of the hidden dialog alone (creation runs outside the timed part).
void Dialogs_Destroy30(benchmark::State& state) {
  HWND owner = Owner();
  HINSTANCE module = Library();
  if (!Check(state, owner, module)) return;
  for (auto _ : state) {
    HWND dlg = CreateDialog(module, MAKEINTRESOURCE(kHiddenDialog), owner, FormProc);
    const auto start = std::chrono::steady_clock::now();
    DestroyWindow(dlg);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  Check(state, owner, module);
}
BENCHMARK(Dialogs_Destroy30)->UseManualTime();

// Resource lookup and template parse alone: the part of CreateDialog before any window.
void Dialogs_LoadAndParseTemplate30(benchmark::State& state) {
  HINSTANCE module = Library();
  if (module < 32) {
    state.SkipWithError("container not loaded");
    return;
  }
  platform::res::DialogTemplate tpl;
  for (auto _ : state) {
    HRSRC r = FindResource(module, MAKEINTRESOURCE(kHiddenDialog), RT_DIALOG);
    HGLOBAL g = LoadResource(module, r);
    const void* data = LockResource(g);
    const bool ok = platform::res::ParseDialogTemplate(data, SizeofResource(module, r), tpl);
    FreeResource(g);
    if (!ok || tpl.items.size() != kControls) {
      state.SkipWithError("template not parsed");
      return;
    }
    benchmark::DoNotOptimize(tpl.items.data());
  }
}
BENCHMARK(Dialogs_LoadAndParseTemplate30);

}  // namespace
