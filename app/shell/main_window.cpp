#include "main_window.h"

#include "address_book.h"
#include "commands.h"
#include "compose.h"
#include "directory.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "main_bars.h"
#include "message_filter.h"
#include "message_list.h"
#include "new_mail.h"
#include "phonebook.h"
#include "program_values.h"
#include "view_message.h"
#include "winhelp.h"

uint16_t pollTicks;

static constexpr char kMainClass[] = "TAVENL";

int RegisterMainClass(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(languageLibrary, kProgramIconName);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(WORD(GetStockObject(WHITE_BRUSH)));
  wc.lpszClassName = kMainClass;
  return RegisterClass(&wc) ? 1 : 0;
}

int CreateMainWindow(HINSTANCE instance, int showCommand) {
  char title[100] = "";
  LoadString(languageLibrary, IDS_WINDOW_TITLE, title, sizeof title);
  mainWindow = CreateWindow(kMainClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!mainWindow) return 0;
  ShowWindow(mainWindow, showCommand);

  const BarHeights bars = CreateBars(instance);
  const int toolbarHeight = bars.toolbar;
  const int statusBarHeight = bars.statusBar;
  RECT client;
  GetClientRect(mainWindow, &client);
  messageList = CreateWindow("ListBox", nullptr,
                             WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                                 LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT |
                                 LBS_WANTKEYBOARDINPUT | LBS_DISABLENOSCROLL,
                             0, toolbarHeight, client.right,
                             client.bottom - toolbarHeight - statusBarHeight, mainWindow,
                             HMENU(WORD(IdMessageList)), instance, nullptr);
  LoadMessageList(mainWindow, true);
  UpdateMessageCommands();
  ForgetAnnouncedMail();
  return 1;
}

static void SelectFilter(UINT filter) {
  const HMENU menu = GetMenu(mainWindow);
  CheckMenuItem(menu, currentFilter, MF_BYCOMMAND | MF_UNCHECKED);
  currentFilter = static_cast<uint16_t>(filter);
  CheckMenuItem(menu, currentFilter, MF_BYCOMMAND | MF_CHECKED);
}

static LRESULT OnCommand(HWND window, WPARAM id, LPARAM lParam) {
  switch (id) {
    case CmdRetrieve:
      LoadMessageList(mainWindow, true);
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdCompose:
      RunComposeDialog();
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdView:
      ViewSelectedMessage();
      SetFocus(messageList);
      UpdateMainDesktopTitle();
      return 1;
    case CmdDelete:
      DeleteSelectedMessage();
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdAddressBook:
      RunAddressBook();
      SetFocus(messageList);
      return 1;
    case CmdPhonebook:
      RunPhonebook();
      SetFocus(messageList);
      return 1;
    case CmdExit:
      DestroyWindow(window);
      return 1;
    case CmdHelpContents:
      RequestHelp(HELP_CONTEXT, HelpContents);
      return 1;
    case CmdHelpOnHelp:
      RequestHelp(HELP_HELPONHELP, 0);
      return 1;
    case CmdHelpIndex:
      RequestHelp(HELP_INDEX, 0);
      return 1;
    case CmdAbout:
      RunAboutBox();
      SetFocus(messageList);
      return 1;
    case CmdToolbar:
      ShowToolbarHelp(lParam);
      FocusMessageList();
      return 1;
    case IdMessageList:
      if (HIWORD(lParam) == LBN_DBLCLK) {
        PostMessage(window, WM_COMMAND, CmdView, 0);
        return 1;
      }
      return 0;
    default:
      break;
  }
  if (id >= CmdFilterFirst && id <= CmdFilterLast) {
    SelectFilter(id);
    LoadMessageList(mainWindow, true);
    UpdateMessageCommands();
    return 1;
  }
  SetFocus(messageList);
  return DefWindowProc(window, WM_COMMAND, id, lParam);
}

static void OnDestroy() {
  WinHelp(mainWindow, nullptr, HELP_QUIT, 0);
  CloseStore();
  CloseDirectory();
  KillTimer(mainWindow, kPollTimerId);
  EndStatusBar();
  PostQuitMessage(0);
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const HMENU menu = LoadMenu(languageLibrary, MAKEINTRESOURCE(IDM_MAIN));
      if (!menu) return -1;
      SetMenu(window, menu);
      SetTimer(window, kPollTimerId, 1000, PollForMessages);
      pollTicks = 0;
      currentFilter = FilterAll;
      CheckMenuItem(menu, currentFilter, MF_BYCOMMAND | MF_CHECKED);
      return 1;
    }
    case WM_DESTROY:
      OnDestroy();
      return 1;
    case WM_SIZE:
      ResizeBars(wParam, lParam);
      break;
    case WM_ACTIVATE:
      if (wParam != WA_INACTIVE && !HIWORD(lParam)) SetFocus(messageList);
      break;
    case WM_CLOSE:
      DestroyWindow(window);
      return 1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID == IdMessageList) PaintMessageRow(*item);
      return 1;
    }
    case WM_MEASUREITEM:
      MeasureMessageRow(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return 1;
    case WM_CHARTOITEM:
      if (wParam == 13) PostMessage(window, WM_COMMAND, CmdView, 0);
      return -1;
    case WM_COMMAND:
      return OnCommand(window, wParam, lParam);
    case WM_MENUSELECT:
      ShowMenuHelp(wParam, lParam);
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A poll comes every second while the store stays broken, and the timer runs on under
// its own box: a failure is shown once, not again while one of the poll's boxes is open,
// and not again with the same status until a poll has succeeded.
namespace {
struct PollFailures {
  unsigned count = 0;  // failures reported by polls so far
  bool boxOpen = false;
  bool failing = false;  // the last poll failed, with `status`
  int16_t status = 0;
} pollFailures;

void ReportPollFailure(HWND owner, UINT stringId, int16_t status) {
  PollFailures& p = pollFailures;
  ++p.count;
  const bool repeated = p.failing && p.status == status;
  p.failing = true;
  p.status = status;
  if (p.boxOpen || repeated) return;
  p.boxOpen = true;
  ShowStoreError(owner, stringId, status);
  p.boxOpen = false;
}
}  // namespace

void PollForMessages(HWND, UINT, UINT, DWORD) {
  if (GetActiveWindow() == mainWindow && GetFocus() != messageList) SetFocus(messageList);
  ++pollTicks;
  if (static_cast<int16_t>(pollTicks) <= pollCycle) return;
  pollTicks = 0;
  const unsigned failuresBefore = pollFailures.count;
  const auto items = static_cast<DWORD>(SendMessage(messageList, LB_GETCOUNT, 0, 0));
  const DWORD stored = LoadMessageList(mainWindow, false, ReportPollFailure);
  if (stored > items) {
    LoadMessageList(mainWindow, true, ReportPollFailure);
    UpdateMessageCommands();
    BringWindowToTop(mainWindow);
    MessageBeep(MB_ICONEXCLAMATION);
    AnnounceNewMail();
  } else {
    UpdateMainDesktopTitle();  // mail read or arrived that this filter does not show
  }
  if (pollFailures.count == failuresBefore) pollFailures.failing = false;
}
