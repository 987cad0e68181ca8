// The platform's own window classes, registered when the library loads and again whenever
// the window system starts over.
#include "control_util.h"
#include "controls.h"
#include "../dialogs/dialog_internal.h"
#include "../menus/menu_internal.h"

namespace platform {

void RegisterStandardControls() {
  struct Entry {
    LPCSTR name;
    WNDPROC proc;
    LPCSTR cursor;
  };
  const Entry entries[] = {
      {"BUTTON", ctl::ButtonWndProc(), IDC_ARROW},
      {"STATIC", ctl::StaticWndProc(), IDC_ARROW},
      {"EDIT", ctl::EditWndProc(), IDC_IBEAM},
      {"LISTBOX", ctl::ListBoxWndProc(), IDC_ARROW},
  };
  for (const Entry& e : entries) {
    WNDCLASS probe{};
    if (GetClassInfo(HINSTANCE(0), e.name, &probe)) continue;
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = e.proc;
    wc.hCursor = LoadCursor(HINSTANCE(0), e.cursor);
    wc.lpszClassName = e.name;
    RegisterClass(&wc);
  }
  dlg::RegisterDialogClass();
  menu::RegisterMenuClasses();
  ctl::InstallScrollBarHooks();
  menu::InstallMenuBarHooks();
}

namespace {
// The library registers its classes at load; the window system calls
// RegisterStandardControls again when it starts over.
struct LoadTimeRegistration {
  LoadTimeRegistration() { RegisterStandardControls(); }
} g_loadTimeRegistration;
}  // namespace

}  // namespace platform
