#include "find_message.h"

#include <algorithm>
#include <initializer_list>

#include "center_window.h"
#include "commands.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "message_filter.h"
#include "message_find.h"
#include "message_list.h"
#include "program_state.h"
#include "recman_wait.h"
#include "status_line.h"
#include "view_message.h"
#include "winhelp.h"

namespace {

constexpr int kTypedLimit = 200;           // a line of words, well inside the box's texts
constexpr UINT kSliceEveryMs = 1;          // the build: a slice as soon as the messages allow
constexpr UINT kDialogCheckEveryMs = 100;  // built: is the user's dialog closed yet?

std::string Language(UINT id) {
  char text[512] = "";
  LoadLanguageString(id, text, sizeof text);
  return text;
}

void ShowFindBox(const std::string& text) {
  MessageBox(app.mainWindow, text.c_str(), Language(IDS_WINDOW_TITLE).c_str(), MB_OK | MB_ICONINFORMATION);
}

void EndPreparing() {
  KillTimer(app.mainWindow, kFindTimerId);
  app.find.preparing = false;
  app.find.built = false;
}

void PrepareSlice(HWND, UINT, UINT, DWORD);

// `built` and `total` are record ids, so the share is what the user is told.
void ShowProgress(uint64_t built, uint64_t total) {
  const long percent = total ? static_cast<long>(std::min(built, total) * 100 / total) : 0;
  ShowStatusLine(FillFindText(Language(IDS_FIND_PREPARING), "", {percent}).c_str());
}

// The store lacks the text index or has it half built: the index is added now, the build
// goes on a slice at each tick of the find timer.
void StartPreparing() {
  uint64_t built = 0, total = 0;
  const int16_t status = StartTextIndex(app.messages, built, total);
  if (status != B_OK) {
    ShowStoreError(app.mainWindow, IDS_FIND_ERROR_STORE, status);
    return;
  }
  app.find.preparing = true;
  app.find.built = false;
  SetTimer(app.mainWindow, kFindTimerId, kSliceEveryMs, PrepareSlice);
  ShowProgress(built, total);
}

// The row of `number` selected and shown; when the display hides it, the display becomes
// "all" and the user is told why the list changed under him.
void ShowFoundRow(uint32_t number) {
  int row = FindMessageRow(number);
  bool switched = false;
  if (row < 0) {
    // Not among the rows at the last fill: new since, or hidden by the display.
    const MessageRow* found = app.messages.Row(number);
    if (!found) return;
    if (!PassesFilter(app.currentFilter, found->copyType, found->status)) {
      SelectFilter(FilterAll);
      switched = true;
    }
    FillMessageList();
    row = FindMessageRow(number);
    if (row < 0) return;
  }
  SendMessage(app.messageList, LB_SETCURSEL, ListRowWParam(row), ListRowLParam(row));  // and scrolled to
  SetFocus(app.messageList);
  if (switched) ShowFindBox(Language(IDS_FIND_SHOWN_ALL));
}

// Looks for the words of app.find from the row after the selection. `afterBuild`: the
// index has just been built, so another "not built" is a failure, not a reason to build.
void Search(bool afterBuild) {
  RefreshMessages(app.mainWindow);
  if (!app.messages.IsOpen()) return;  // the open's failure was shown
  DWORD after = 0;
  if (!SelectedMessage(after)) after = 0;
  const FindResult result = FindMessage(app.messages, FindWords(app.find.typed), after);
  if (TextIndexNeeded(result.status) && !afterBuild) {
    StartPreparing();
    return;
  }
  if (result.status != B_OK) {
    ShowStoreError(app.mainWindow, IDS_FIND_ERROR_STORE, result.status);
    return;
  }
  if (!result.number) {
    ShowFindBox(FillFindText(Language(IDS_FIND_NONE), app.find.typed, {}));
    return;
  }
  ShowFoundRow(result.number);
}

// One slice of the text index at each tick; the messages between the ticks keep the
// window answering. When it is built, the search that asked for it runs, once no dialog of
// the program is open over the main window (a modal one disables it): a row selected or a
// box shown under the user's dialog would surprise him.
void PrepareSlice(HWND, UINT, UINT, DWORD) {
  if (!app.find.preparing) return;
  if (!app.find.built) {
    RecmanStartAction();  // a slice is an action of its own, as a poll is
    uint64_t built = 0, total = 0;
    const int16_t status = BuildTextIndexSlice(app.messages, built, total);
    if (status == B_LOCKED) return;  // another workstation writes: the next tick tries again
    if (status == B_OK && built < total) {
      ShowProgress(built, total);
      return;
    }
    if (status != B_OK) {
      EndPreparing();
      ShowStatusLine(" ");
      ShowStoreError(app.mainWindow, IDS_FIND_ERROR_STORE, status);
      return;
    }
    ShowStatusLine(" ");
    app.find.built = true;
    SetTimer(app.mainWindow, kFindTimerId, kDialogCheckEveryMs, PrepareSlice);
  }
  if (!IsWindowEnabled(app.mainWindow)) return;
  EndPreparing();
  Search(true);
}

BOOL FindDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      SendDlgItemMessage(dialog, IDC_FIND_WHAT, EM_LIMITTEXT, kTypedLimit, 0);
      SetDlgItemText(dialog, IDC_FIND_WHAT, app.find.typed.c_str());
      SendDlgItemMessage(dialog, IDC_FIND_WHAT, EM_SETSEL, 0, MAKELPARAM(0, WORD(-1)));  // typing replaces them
      EnableWindow(GetDlgItem(dialog, IDOK), !app.find.typed.empty());
      SetFocus(GetDlgItem(dialog, IDC_FIND_WHAT));
      return FALSE;  // the focus is set
    case WM_COMMAND:
      switch (wParam) {
        case IDC_FIND_WHAT:
          // Nothing typed: nothing to find.
          if (HIWORD(lParam) == EN_CHANGE)
            EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLength(GetDlgItem(dialog, IDC_FIND_WHAT)) > 0);
          return TRUE;
        case IDOK: {
          char typed[kTypedLimit + 1] = "";
          GetDlgItemText(dialog, IDC_FIND_WHAT, typed, sizeof typed);
          if (!typed[0]) return TRUE;
          app.find.typed = typed;
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_HELP_BUTTON:
          RequestHelp(HELP_CONTEXT, HelpFind);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

std::string FillFindText(const std::string& format, const std::string& value, std::initializer_list<long> numbers) {
  std::string out;
  bool valueUsed = false;
  auto next = numbers.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = i + 1 < format.size() && format[i] == '%' ? format[i + 1] : 0;
    if (c == 's' && !valueUsed) {
      out += value;
      valueUsed = true;
      ++i;
    } else if (c == 'd' && next != numbers.end()) {
      out += std::to_string(*next++);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void RunFindDialog() {
  if (DialogBox(app.languageLibrary, MAKEINTRESOURCE(IDD_FIND), app.mainWindow, FindDialogProc) != 1) {
    SetFocus(app.messageList);
    return;
  }
  // A build under way finds with the new words when it is done.
  if (!app.find.preparing) Search(false);
}

void FindNextMessage() {
  if (app.find.typed.empty()) {
    RunFindDialog();
    return;
  }
  if (!app.find.preparing) Search(false);
}

bool StopPreparingFind() {
  if (!app.find.preparing) return false;
  EndPreparing();
  ShowStatusLine(Language(IDS_FIND_STOPPED).c_str());
  return true;
}
