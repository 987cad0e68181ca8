#include "compose.h"

#include <cstring>
#include <string>
#include <vector>

#include "center_window.h"
#include "commands.h"
#include "directory.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "message_list.h"
#include "message_record.h"
#include "session_end.h"
#include "program_state.h"
#include "winhelp.h"

enum : int {
  IDC_SUBJECT = IDC_COMPOSE_SUBJECT,
  IDC_TEXT = IDC_COMPOSE_TEXT,
  IDC_RECIPIENTS = IDC_COMPOSE_RECIPIENTS,
  IDC_HELP = IDC_HELP_BUTTON,
};

static void UpdateSendButton(HWND dialog) {
  const LRESULT selected = SendDlgItemMessage(dialog, IDC_RECIPIENTS, LB_GETSELCOUNT, 0, 0);
  const LRESULT subject = SendDlgItemMessage(dialog, IDC_SUBJECT, WM_GETTEXTLENGTH, 0, 0);
  // LB_ERR is not zero, so it needs its own test. Two recipients with an empty subject leave the
  // button disabled; the text is not looked at, so a message may have none.
  EnableWindow(GetDlgItem(dialog, IDOK), selected != LB_ERR && selected != 0 && subject != 0);
}

// Nothing is ever sent from an id, or to one, that is no longer in the directory.
static bool UsersStillThere(HWND dialog, const std::vector<std::string>& recipients) {
  char name[kDisplayNameSize];
  int16_t status = LookupDisplayName(dialog, app.currentUserId, name, false);
  if (status == B_KEY_NOT_FOUND) {
    EndSessionOfDeletedUser(dialog);
    return false;
  }
  for (const std::string& recipient : recipients) {
    if (status != B_OK) break;
    status = LookupDisplayName(dialog, recipient.c_str(), name, false);
    if (status == B_KEY_NOT_FOUND) {
      ShowWarning(dialog, IDS_RECIPIENT_GONE, kWarningCaption);
      return false;
    }
  }
  if (status != B_OK) ShowStoreError(dialog, app.directoryOpen ? IDS_READ_ERROR_DIRECTORY : IDS_OPEN_ERROR_DIRECTORY, status);
  return status == B_OK;
}

void SendComposedMessage(HWND dialog) {
  // One date and time, subject and text for every recipient: nothing can change the
  // dialog while the pairs are written.
  const auto content = NewMessageBuffer();
  CurrentRecordDateTime(content->sentDate, content->sentTime);
  GetDlgItemText(dialog, IDC_SUBJECT, content->subject, sizeof content->subject);
  GetDlgItemText(dialog, IDC_TEXT, content->text, sizeof content->text);

  std::vector<std::string> recipients;
  const HWND list = GetDlgItem(dialog, IDC_RECIPIENTS);
  while (SendMessage(list, LB_GETSELCOUNT, 0, 0) > 0) {
    int index = 0;
    SendMessage(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&index));
    char line[128] = "";
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line));
    SendMessage(list, LB_SETSEL, FALSE, index);
    const char* tab = std::strchr(line, '\t');
    recipients.emplace_back(tab ? tab + 1 : "");
  }
  if (!UsersStillThere(dialog, recipients)) return;

  if (const int16_t status = app.EnsureStoreOpen(); status != B_OK) {
    ShowStoreError(dialog, IDS_OPEN_ERROR_STORE, status);
    return;
  }
  // Every pair in one transaction: a failure shown means nothing was sent.
  const StoreResult sent = app.messages.Send(recipients, *content);
  ReportStoreResult(dialog, sent);
  PostMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0);
}

// The window property that marks a dialog filled by an answer; it goes with the dialog.
constexpr char kAnswerProperty[] = "TavenAnswer";

// The recipient's line is chosen and shown; then the focus goes into the text, at its
// start. Without a recipient (a forward, or a reply to someone no longer in the directory)
// it stays on the recipients, where the user chooses first. Returns whether the focus was
// set here.
static bool FillFromStart(HWND dialog, const ComposeStart& start) {
  SetProp(dialog, kAnswerProperty, 1);
  const HWND list = GetDlgItem(dialog, IDC_RECIPIENTS);
  const std::string tail = "\t" + start.recipientId;
  const auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  bool chosen = false;
  for (int i = 0; !start.recipientId.empty() && !chosen && i < count; ++i) {
    char line[128] = "";
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    const std::string text = line;
    chosen = text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    if (chosen) {
      SendMessage(list, LB_SETSEL, TRUE, i);
      SendMessage(list, LB_SETCARETINDEX, static_cast<WPARAM>(i), 0);
    }
  }
  SetDlgItemText(dialog, IDC_SUBJECT, start.subject.c_str());
  SetDlgItemText(dialog, IDC_TEXT, start.text.c_str());
  UpdateSendButton(dialog);
  if (!chosen) return false;
  SetFocus(GetDlgItem(dialog, IDC_TEXT));
  SendDlgItemMessage(dialog, IDC_TEXT, EM_SETSEL, 0, MAKELPARAM(0, 0));
  return true;
}

static BOOL ComposeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterWindow(dialog, GetParent(dialog));
      int tabStop = 500;
      SendDlgItemMessage(dialog, IDC_RECIPIENTS, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
      SendDlgItemMessage(dialog, IDC_SUBJECT, EM_LIMITTEXT, kMessageMaxSubjectLength, 0);
      SendDlgItemMessage(dialog, IDC_TEXT, EM_LIMITTEXT, kMessageMaxTextLength, 0);
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      FillAddressList(dialog, IDC_RECIPIENTS);
      const auto* start = reinterpret_cast<const ComposeStart*>(lParam);
      return start && FillFromStart(dialog, *start) ? FALSE : TRUE;
    }
    case WM_COMMAND: {
      const WORD code = HIWORD(lParam);
      switch (wParam) {
        case IDC_RECIPIENTS:
          if (code == LBN_SELCHANGE || code == LBN_DBLCLK) UpdateSendButton(dialog);
          return TRUE;
        case IDC_SUBJECT:
          if (code == EN_UPDATE) UpdateSendButton(dialog);
          return TRUE;
        case IDC_TEXT:
          // An answer's text is typed above the quote: coming into it leaves the caret at
          // the start instead of selecting all, which the first key would throw away.
          if (code == EN_SETFOCUS && GetProp(dialog, kAnswerProperty))
            SendDlgItemMessage(dialog, IDC_TEXT, EM_SETSEL, 0, MAKELPARAM(0, 0));
          return TRUE;
        case IDC_HELP:
          RequestHelp(HELP_CONTEXT, HelpCompose);
          return TRUE;
        case IDOK:
          SendComposedMessage(dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 1);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

int RunComposeDialog(const ComposeStart* start) {
  return DialogBoxParam(app.languageLibrary, MAKEINTRESOURCE(IDD_COMPOSE), app.mainWindow, ComposeDialogProc,
                        reinterpret_cast<LPARAM>(start));
}
