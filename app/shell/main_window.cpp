/*
 * Runs the main window: creates it with its bars and list, carries out its commands and polls the
 * message store. The language library has to be loaded first, since icon, title and menu come from
 * it, and the class registered before the window is created. OnCommand runs each action and then
 * brings focus, buttons or desktop title up to date as needed. A timer of one second drives
 * PollForMessages; when a poll is due, PollSlice walks the store in short slices on a second
 * timer, and FinishPoll then updates the list.
 */
#include "main_window.h"

#include <chrono>
#include <vector>

#include "address_book.h"
#include "win_desktop.h"
#include "commands.h"
#include "compose.h"
#include "directory.h"
#include "error_box.h"
#include "find_message.h"
#include "help_requests.h"
#include "language_commands.h"
#include "language_ids.h"
#include "list_focus.h"
#include "list_type_ahead.h"
#include "main_bars.h"
#include "message_filter.h"
#include "message_list.h"
#include "new_mail.h"
#include "phonebook.h"
#include "program_state.h"
#include "recman_wait.h"
#include "reply_forward.h"
#include "session_end.h"
#include "view_message.h"
#include "win_desktop.h"
#include "winhelp.h"

static constexpr char kMainClass[] = "TAVENL";

int RegisterMainClass(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(app.languageLibrary, kProgramIconName);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(WORD(GetStockObject(WHITE_BRUSH)));
  wc.lpszClassName = kMainClass;
  return RegisterClass(&wc) ? 1 : 0;
}

int CreateMainWindow(HINSTANCE instance, int showCommand) {
  char title[100] = "";
  LoadString(app.languageLibrary, IDS_WINDOW_TITLE, title, sizeof title);
  app.mainWindow = CreateWindow(kMainClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!app.mainWindow) return 0;
  // On the desktop each user finds the window where he left it.
  KeepDesktopPlace(app.mainWindow, app.currentUserId);
  ShowWindow(app.mainWindow, showCommand);

  const BarHeights bars = CreateBars(instance);
  const int toolbarHeight = bars.toolbar;
  const int statusBarHeight = bars.statusBar;
  RECT client;
  GetClientRect(app.mainWindow, &client);
  // Created after the bars, whose heights set its position. The style LBS_OWNERDRAWFIXED brings
  // WM_MEASUREITEM and WM_DRAWITEM to MainWindowProc, and LBS_WANTKEYBOARDINPUT brings
  // WM_VKEYTOITEM and WM_CHARTOITEM.
  app.messageList = CreateWindow("ListBox", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                                     LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT |
                                     LBS_WANTKEYBOARDINPUT | LBS_DISABLENOSCROLL,
                                 0, toolbarHeight, client.right,
                                 client.bottom - toolbarHeight - statusBarHeight, app.mainWindow,
                                 HMENU(WORD(IdMessageList)), instance, nullptr);
  SetAccessibleNames(app.messageList, NameMessageRow);
  NameToolbarButtons();
  LoadMessageList(app.mainWindow, true);
  UpdateMessageCommands();
  ForgetAnnouncedMail();
  return 1;
}

static LRESULT OnCommand(HWND window, WPARAM id, LPARAM lParam) {
  switch (id) {
    case CmdRetrieve:
      LoadMessageList(app.mainWindow, true);
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdCompose:
      RunComposeDialog();
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdView: {
      DWORD number = 0;
      const ViewEnd end = ViewSelectedMessage(number);
      if (end != ViewEnd::Closed) {
        // The answer goes to the number that was shown, not to the present selection, which a poll
        // may have changed while the dialog was open.
        AnswerMessage(end == ViewEnd::Reply ? AnswerKind::Reply : AnswerKind::Forward, number);
        UpdateMessageCommands();
      }
      SetFocus(app.messageList);
      UpdateMainDesktopTitle();
      return 1;
    }
    case CmdReply:
    case CmdForward:
      AnswerSelectedMessage(id == CmdReply ? AnswerKind::Reply : AnswerKind::Forward);
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdFind:
    case CmdFindNext:
      if (id == CmdFind) RunFindDialog();
      else FindNextMessage();
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdDelete:
      DeleteSelectedMessage();
      UpdateMessageCommands();
      UpdateMainDesktopTitle();
      return 1;
    case CmdAddressBook:
      RunAddressBook();
      SetFocus(app.messageList);
      return 1;
    case CmdPhonebook:
      RunPhonebook();
      SetFocus(app.messageList);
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
      SetFocus(app.messageList);
      return 1;
    case CmdToolbar:
      ShowToolbarHelp(lParam);
      FocusMessageList();
      return 1;
    case IdMessageList:
      if (HIWORD(lParam) == LBN_DBLCLK) {
        // Posted, so the list can finish handling the double click before the modal dialog opens.
        PostMessage(window, WM_COMMAND, CmdView, 0);
        return 1;
      }
      return 0;
    default:
      break;
  }
  // The ids 110 to 115 serve as filter values too, so one branch covers the whole range.
  if (id >= CmdFilterFirst && id <= CmdFilterLast) {
    SelectFilter(static_cast<uint16_t>(id));
    LoadMessageList(app.mainWindow, true);
    UpdateMessageCommands();
    return 1;
  }
  SetFocus(app.messageList);
  return DefWindowProc(window, WM_COMMAND, id, lParam);
}

static void OnDestroy() {
  // What needs the window handles comes before they are cleared below. PollSlice and
  // ShowWaitForWorkstation test app.mainWindow and do nothing once it is empty.
  WinHelp(app.mainWindow, nullptr, HELP_QUIT, 0);
  app.CloseStore();
  app.CloseDirectory();
  KillTimer(app.mainWindow, kPollTimerId);
  KillTimer(app.mainWindow, kPollSliceTimerId);
  EndStatusBar();
  // The windows go with the main window: nothing may reach them by these handles later.
  app.mainWindow = app.messageList = app.toolbarWindow = app.statusBarWindow = HWND();
  PostQuitMessage(0);
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // This runs inside CreateWindow, before app.mainWindow is set, so the code here uses
      // `window`. Returning -1 makes CreateWindow fail, and CreateMainWindow then returns 0.
      const HMENU menu = LoadMenu(app.languageLibrary, MAKEINTRESOURCE(IDM_MAIN));
      if (!menu) return -1;
      AddLanguageMenuItems(menu);
      SetMenu(window, menu);
      SetTimer(window, kPollTimerId, 1000, PollForMessages);
      app.pollTicks = 0;
      app.currentFilter = FilterAll;
      // A filter's value is also the id of its menu item, so it can be checked directly.
      CheckMenuItem(menu, app.currentFilter, MF_BYCOMMAND | MF_CHECKED);
      return 1;
    }
    case WM_DESTROY:
      OnDestroy();
      return 1;
    case WM_SIZE:
      ResizeBars(wParam, lParam);
      break;
    case WM_ACTIVATE:
      // The high word is set for a minimized window, which is not given the focus.
      if (wParam != WA_INACTIVE && !HIWORD(lParam)) SetFocus(app.messageList);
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
    case WM_VKEYTOITEM:
      // Escape stops a search being prepared; -2: the list does nothing more with it.
      if (wParam == VK_ESCAPE && StopPreparingFind()) return -2;
      break;
    case WM_CHARTOITEM:
      // Enter posts View as a double click does, then falls through to -1, which leaves the key to
      // the list's default handling. Characters from 32 on are answered with the result of
      // TypeAheadRow.
      if (wParam == 13) PostMessage(window, WM_COMMAND, CmdView, 0);
      if (wParam >= 0x20) return TypeAheadRow(app.typeAhead, static_cast<BYTE>(wParam), GetTickCount());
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

// Each failure is counted, also one that shows no box, because FinishPoll compares the counts. The
// same status on three polls running gives one box; a different status gives another.
static void ReportPollFailure(HWND owner, UINT stringId, int16_t status) {
  PollFailures& p = app.pollFailures;
  ++p.count;
  const bool repeated = p.failing && p.status == status;
  p.failing = true;
  p.status = status;
  if (p.boxOpen || repeated) return;
  // Timers can still fire while the box is open, so polls may fail beneath it; this flag keeps
  // them from opening a second box.
  p.boxOpen = true;
  ShowStoreError(owner, stringId, status);
  p.boxOpen = false;
}

// The rest of a poll, once the store's rows are up to date.
static void FinishPoll(const std::vector<uint32_t>& changed) {
  if (CurrentUserGone()) {
    EndSessionOfDeletedUser(app.mainWindow);
    return;
  }
  const auto items = static_cast<DWORD>(SendMessage(app.messageList, LB_GETCOUNT, 0, 0));
  // More listed messages than rows, say 13 against 12, means the list must be filled afresh. With
  // equal or fewer messages the rows stay and only the changed ones are painted.
  if (CountListedMessages() > items) {
    FillMessageList();
    UpdateMessageCommands();
    BringWindowToTop(app.mainWindow);
    MessageBeep(MB_ICONEXCLAMATION);
    AnnounceNewMail();
  } else {
    // Rows on screen show what changed (read or deleted elsewhere), selection and scroll kept.
    RepaintMessageRows(changed);
    // New mail that this filter does not show is still told, without a beep or a refill.
    if (HasUnannouncedMail()) {
      BringWindowToTop(app.mainWindow);
      AnnounceNewMail();
    } else {
      UpdateMainDesktopTitle();
    }
  }
  // An unchanged count means this poll had no failure. The next one then gets a box again, even
  // with the same status as before.
  if (app.pollFailures.count == app.pollFailures.countAtStart) app.pollFailures.failing = false;
}

// One slice of the poll's walk: a walk of a million entries never keeps the window from its
// messages longer than pollSliceMs; the next slice comes by a timer, after what is waiting.
static void PollSlice(HWND, UINT, UINT, DWORD) {
  if (!app.mainWindow) return;
  RecmanStartAction();  // each slice is an action of its own, also under a dialog
  std::vector<uint32_t> changed;
  // A steady clock, so setting the system time cannot stretch or cut the slice.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(app.pollSliceMs);
  if (!RefreshMessagesSlice(app.mainWindow, until, ReportPollFailure, &changed)) {
    // Setting a timer under the same id replaces it, so there is one slice timer at most; it is
    // removed when the walk is done.
    SetTimer(app.mainWindow, kPollSliceTimerId, 1, PollSlice);
    return;
  }
  KillTimer(app.mainWindow, kPollSliceTimerId);
  FinishPoll(changed);
}

void PollForMessages(HWND, UINT, UINT, DWORD) {
  // Under a dialog the active window is another one, so the focus is not taken away from it.
  if (GetActiveWindow() == app.mainWindow && GetFocus() != app.messageList) SetFocus(app.messageList);
  ++app.pollTicks;
  // With a cycle of 60, ticks 1 to 60 return here and the 61st starts the poll; a cycle of 0 polls
  // on each tick.
  if (static_cast<int16_t>(app.pollTicks) <= app.pollCycle) return;
  app.pollTicks = 0;
  // The ticks are already back at 0, so a poll skipped here waits for another full cycle.
  if (app.userGone || app.messages.Walking()) return;  // the poll under way ends first
  // Noted once for the whole walk rather than per slice, so a failure in an early slice still
  // counts when FinishPoll compares.
  app.pollFailures.countAtStart = app.pollFailures.count;
  PollSlice(app.mainWindow, WM_TIMER, kPollSliceTimerId, 0);
}
