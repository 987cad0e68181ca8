/*
 * Creates the toolbar and the status bar, fits the message list between them and writes help and
 * wait texts into the status line. CreateBars stores the bars' windows in app, where the other
 * functions find them. Menu help, toolbar help and the wait hook share one line: each overwrites
 * what stands there, and a single blank clears it. UpdateMessageCommands reads the list selection
 * when called, so it has to run after a change of selection.
 */
#include "main_bars.h"

#include "commands.h"
#include "error_box.h"
#include "list_focus.h"
#include "program_state.h"
#include "qzwgstat.h"
#include "qzwgtb.h"
#include "status_line.h"
#include "win_desktop.h"

namespace {

// The number of images in the bitmap, not of buttons; the image indexes in kButtons must stay
// below it.
constexpr WORD kToolbarImageCount = 11;
constexpr WORD kSeparatorWidth = 15;

// A separator's first member is its width, where a button has its image index; 0xFFFF takes the
// place of a command id.
constexpr ToolbarButton Separator() {
  return ToolbarButton{kSeparatorWidth, 0xFFFF, QZTB_STATE_ENABLED, QZTB_STYLE_SEPARATOR};
}
constexpr ToolbarButton Button(int16_t image, WORD command) {
  return ToolbarButton{image, command, QZTB_STATE_ENABLED, 0};
}

constexpr ToolbarButton kButtons[] = {
    Separator(),          Button(0, CmdRetrieve), Button(1, CmdView),
    Button(2, CmdCompose), Separator(),           Button(3, CmdPhonebook),
    Separator(),          Button(6, CmdAddressBook), Separator(),
    Button(4, CmdDelete), Separator(),            Button(8, CmdHelpContents),
};

// The language string of that id, unless the library lacks it.
void SetStatusString(UINT id, int size) {
  char text[150];
  // The length is held to the buffer's 150 characters. When no string is found, the line keeps its
  // former text.
  if (LoadString(app.languageLibrary, id, text, size < 150 ? size : 150) > 0) ShowStatusLine(text);
}

}  // namespace

BarHeights CreateBars(HINSTANCE instance) {
  app.toolbarWindow = QZWGTB02(app.mainWindow, WS_VISIBLE, CmdToolbar, kToolbarImageCount, instance,
                               IDB_TOOLBAR, kButtons, sizeof kButtons / sizeof kButtons[0]);

  static const StatusFieldInit fields[] = {
      {0, 1, 1, nullptr, RGB(0, 0, 0), RGB(0xC0, 0xC0, 0xC0)},
      {2, 1, 0, nullptr, RGB(0, 0, 0), RGB(0xC0, 0xC0, 0xC0)},
      {0, 1, 1, nullptr, RGB(0, 0, 0), RGB(0xC0, 0xC0, 0xC0)},
  };
  StatusBarInit init{};
  init.reserved = 1;
  init.lines = 1;
  init.fieldCount = 3;
  init.textSize = 250;
  init.fieldInits = fields;
  QZSTATUSINIT(app.mainWindow, &init);
  // QZSTATUSINIT hands the window back in `init`, so this can be read only after the call.
  app.statusBarWindow = init.barWindow;

  // A bar that was not created counts as 0 high, leaving its room to the list.
  BarHeights heights{0, 0};
  if (app.statusBarWindow) heights.statusBar = QZSTATUSGETSIZE(app.statusBarWindow);
  if (app.toolbarWindow) {
    RECT rect;
    GetWindowRect(app.toolbarWindow, &rect);
    heights.toolbar = rect.bottom - rect.top;
  }
  return heights;
}

static int NameToolbarButton(HWND toolbar, int index, LPSTR buffer, int size) {
  ToolbarButton button{};
  // The button's command id is also the id of its help text, which becomes the name.
  if (index < 0 || !SendMessage(toolbar, QZTB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button))) return 0;
  return LoadString(app.languageLibrary, button.command, buffer, size);
}

void NameToolbarButtons() {
  if (app.toolbarWindow) SetAccessibleNames(app.toolbarWindow, NameToolbarButton);
}

void ResizeBars(WPARAM sizeType, LPARAM size) {
  // WM_SIZE already arrives while the main window is being created and shown, before CreateBars
  // has run.
  if (!app.toolbarWindow || !app.statusBarWindow) return;
  // The bars are sized first, since the list's height depends on theirs: a client height of 400
  // with bars of 30 and 20 leaves 350.
  SendMessage(app.toolbarWindow, WM_SIZE, sizeType, size);
  QZSTATUSSIZE(app.statusBarWindow);
  RECT client, toolbar;
  GetClientRect(app.mainWindow, &client);
  GetWindowRect(app.toolbarWindow, &toolbar);
  RECT list;
  GetWindowRect(app.messageList, &list);
  POINT at{list.left, list.top};
  // GetWindowRect gives screen coordinates, but MoveWindow takes a child's position in its
  // parent's client area.
  ScreenToClient(app.mainWindow, &at);
  MoveWindow(app.messageList, at.x, at.y, client.right,
             client.bottom - (toolbar.bottom - toolbar.top) - QZSTATUSGETSIZE(app.statusBarWindow), TRUE);
}

void ShowMenuHelp(WPARAM item, LPARAM flagsAndMenu) {
  const UINT flags = LOWORD(flagsAndMenu);
  const HMENU menu = HMENU(HIWORD(flagsAndMenu));
  // Flags of 0xFFFF without a menu mean that the menu was closed.
  if ((flags == 0xFFFF && !menu) || (flags & (MF_SYSMENU | MF_SEPARATOR))) {
    ShowStatusLine(" ");
    return;
  }
  if (flags & MF_POPUP) {
    // Only submenus inside the third top-level menu have texts of their own.
    const HMENU third = GetSubMenu(GetMenu(app.mainWindow), 2);
    const HMENU popup = HMENU(item);
    if (third && popup == GetSubMenu(third, 0)) SetStatusString(CMD_SORT_OPTIONS, 150);
    else if (third && popup == GetSubMenu(third, 1)) SetStatusString(CMD_DISPLAY_OPTIONS, 150);
    return;
  }
  SetStatusString(item, 150);
}

void ShowToolbarHelp(LPARAM notification) {
  const WORD code = HIWORD(notification);
  const WORD command = LOWORD(notification);
  if (code == QZTBN_POINT) {
    if (command == 0xFFFF) ShowStatusLine(" ");
    else SetStatusString(command, 100);
  } else if (code == QZTBN_RELEASE) {
    ShowStatusLine(" ");
  }
}

void EnableToolbarCommands(bool enable) {
  if (!app.toolbarWindow) return;
  SendMessage(app.toolbarWindow, QZTB_SETENABLED, CmdDelete, enable ? 1 : 0);
  SendMessage(app.toolbarWindow, QZTB_SETENABLED, CmdView, enable ? 1 : 0);
}

void ShowWaitForWorkstation(bool waiting) {
  if (!app.mainWindow) return;
  // The text changes only when waiting begins or ends; further calls during the same wait just
  // paint.
  if (waiting && !app.waitingForWorkstation) SetStatusString(IDS_WAITING_FOR_WORKSTATION, 150);
  if (!waiting && app.waitingForWorkstation) ShowStatusLine(" ");
  app.waitingForWorkstation = waiting;
  if (waiting) {
    // UpdateWindow paints at once, which matters here because the waiting call keeps the program
    // from its message loop.
    UpdateWindow(app.statusBarWindow);
    UpdateWindow(app.mainWindow);
    UpdateWindow(app.messageList);
    PaintWhileBusy();  // the desktop may uncover or size a window meanwhile
  }
}

void EndStatusBar() {
  if (app.statusBarWindow) QZSTATUSTERM(app.statusBarWindow);
}

void UpdateMessageCommands() {
  const HMENU menu = GetMenu(app.mainWindow);
  const bool selected = SendMessage(app.messageList, LB_GETCURSEL, 0, 0) != LB_ERR;
  EnableToolbarCommands(selected);
  const UINT state = selected ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(menu, CMD_DELETE, MF_BYCOMMAND | state);
  EnableMenuItem(menu, CMD_VIEW, MF_BYCOMMAND | state);
  // Only where the language library added them; a greyed item's key does nothing.
  EnableMenuItem(menu, CMD_REPLY, MF_BYCOMMAND | state);
  EnableMenuItem(menu, CMD_FORWARD, MF_BYCOMMAND | state);
  FocusMessageList();
}
