/*
 * Shows one stored message in a modal dialog and deletes messages, working by message number
 * rather than by list position. ViewSelectedMessage takes the number from the selected row and
 * runs ViewDialogProc, which has FillMessageView read the record and fill the controls. The
 * dialog's result code becomes a ViewEnd, so the caller starts an answer only after the dialog has
 * closed. Delete travels through app.viewed: the dialog leaves the number there and posts
 * CmdDelete, and DeleteSelectedMessage uses it when the main window runs that command.
 */
#include "view_message.h"

#include <cstdio>
#include <cstring>

#include "center_window.h"
#include "commands.h"
#include "directory.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "message_list.h"
#include "message_record.h"
#include "program_state.h"
#include "record_store.h"
#include "winhelp.h"

enum : int {
  IDC_PARTNER_LABEL = IDC_VIEW_PARTNER_LABEL,
  IDC_PARTNER = IDC_VIEW_PARTNER,
  IDC_DATE = IDC_VIEW_DATE,
  IDC_SUBJECT = IDC_VIEW_SUBJECT,
  IDC_TEXT = IDC_VIEW_TEXT,
  IDC_DELETE = IDC_VIEW_DELETE,
  IDC_HELP = IDC_HELP_BUTTON,
  IDC_REPLY = IDC_VIEW_REPLY,
  IDC_FORWARD = IDC_VIEW_FORWARD,
};

// The selected row is painted again with its new status icon.
static void RepaintSelectedRow() {
  RECT row;
  const LRESULT selected = SendMessage(app.messageList, LB_GETCURSEL, 0, 0);
  if (selected >= 0xFFFF)  // LB_GETITEMRECT cannot name the row: paint the list again
    InvalidateRect(app.messageList, nullptr, TRUE);
  else if (SendMessage(app.messageList, LB_GETITEMRECT, static_cast<WPARAM>(selected),
                       reinterpret_cast<LPARAM>(&row)) != LB_ERR)
    InvalidateRect(app.messageList, &row, TRUE);
}

// Both ways to return 1 come before the first control is set. View reports on reading and on
// marking separately: a failed read ends the dialog, a failed marking is only told.
int FillMessageView(HWND dialog, DWORD messageNumber) {
  if (const int16_t status = app.EnsureStoreOpen(); status != B_OK) {
    ShowStoreError(dialog, IDS_OPEN_ERROR_STORE, status);
    return 1;
  }
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  // Taken before View runs, since View may change the row's status. A number without a row counts
  // as read and so causes no repaint.
  const uint8_t before = app.messages.Row(messageNumber) ? app.messages.Row(messageNumber)->status : static_cast<uint8_t>(StatusRead);
  StoreResult marking;
  const StoreResult read = app.messages.View(messageNumber, record, marking);
  if (!read.ok()) {
    // A record that is gone ends the dialog without a word; other failures are reported first.
    if (read.status != B_KEY_NOT_FOUND && read.status != B_END_OF_FILE) ReportStoreResult(dialog, read);
    return 1;
  }
  // Marking that failed stored nothing; the message is still shown.
  if (!marking.ok()) ShowStoreError(dialog, IDS_READ_ERROR_STORE, marking.status);
  const bool incoming = record.copyType == kCopyIncoming;
  // An incoming message opened for the first time gets its row repainted; opened again, `before`
  // is already StatusRead and the row stays as it is.
  if (incoming && before != StatusRead) RepaintSelectedRow();

  char label[64] = "";
  LoadLanguageString(incoming ? IDS_SENDER_LABEL : IDS_RECIPIENT_LABEL, label, sizeof label);
  SetDlgItemText(dialog, IDC_PARTNER_LABEL, label);
  char name[kDisplayNameSize] = "";
  // Names held in app.messages come first; the directory is asked only when there is none for this
  // partner.
  const std::string* known = app.messages.Name(record.partnerId);
  if (known) std::snprintf(name, sizeof name, "%s", known->c_str());
  else LookupDisplayName(dialog, record.partnerId, name);  // says why the name is missing
  SetDlgItemText(dialog, IDC_PARTNER, name);
  char when[64];
  FormatDateTimeText(record.sentDate, record.sentTime, when, sizeof when);
  SetDlgItemText(dialog, IDC_DATE, when);
  SetDlgItemText(dialog, IDC_SUBJECT, record.subject);
  SetDlgItemText(dialog, IDC_TEXT, record.text);
  // Posted, so that it takes effect after the dialog has set its first focus, which may select the
  // whole text. A start of -1 in the low word removes the selection.
  PostMessage(GetDlgItem(dialog, IDC_TEXT), EM_SETSEL, 0, MAKELPARAM(WORD(-1), 0));
  return 0;
}

// The dialog's results: shown and closed, or closed for an answer.
enum : int { kViewClosed = 1, kViewReply = 2, kViewForward = 3 };

// Reply and Forward join the row of buttons when the language library has their texts
// (dialog 5006 itself stays as it is): the five buttons spread evenly in dialog units, and
// the new ones follow Ok in the tab order.
static void AddAnswerButtons(HWND dialog) {
  char reply[64] = "", forward[64] = "";
  LoadLanguageString(IDS_REPLY_BUTTON, reply, sizeof reply);
  LoadLanguageString(IDS_FORWARD_BUTTON, forward, sizeof forward);
  // Both texts or no change at all: with one missing, the dialog keeps its own buttons where they
  // are.
  if (!reply[0] || !forward[0]) return;
  const HWND ok = GetDlgItem(dialog, IDCANCEL);
  const HWND del = GetDlgItem(dialog, IDC_DELETE);
  const HWND help = GetDlgItem(dialog, IDC_HELP);
  if (!ok || !del || !help) return;
  const LRESULT font = SendMessage(ok, WM_GETFONT, 0, 0);  // the dialog's font, as its buttons have it
  // Slots are 60 dialog units apart and 50 wide: slot 0 runs from 12 to 62, slot 4 from 252 to
  // 302. MapDialogRect turns these into pixels for the dialog's font. A null `after` leaves the
  // button's place in the tab order alone.
  const auto place = [&](HWND button, int slot, HWND after) {
    RECT r{12 + 60 * slot, 156, 12 + 60 * slot + 50, 156 + 14};
    MapDialogRect(dialog, &r);
    SetWindowPos(button, after, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 after ? SWP_NOACTIVATE : SWP_NOACTIVATE | SWP_NOZORDER);
  };
  // Created without a size, because `place` sets it. For a child window the menu argument carries
  // the control id.
  const auto make = [&](const char* text, int id) {
    const HWND button = CreateWindow("BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                     dialog, HMENU(WORD(id)), app.programInstance, nullptr);
    SendMessage(button, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return button;
  };
  const HWND replyButton = make(reply, IDC_REPLY);
  const HWND forwardButton = make(forward, IDC_FORWARD);
  place(ok, 0, HWND());
  // The order of these two calls matters: Reply goes behind Ok, then Forward behind Reply, which
  // must have its place by then.
  place(replyButton, 1, ok);
  place(forwardButton, 2, replyButton);
  place(del, 3, HWND());
  place(help, 4, HWND());
}

static BOOL ViewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      app.viewed.number = static_cast<DWORD>(lParam);
      // Ending the dialog inside WM_INITDIALOG keeps it from appearing; its result 0 counts as
      // closed.
      if (FillMessageView(dialog, app.viewed.number) == 1) EndDialog(dialog, 0);
      else AddAnswerButtons(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, kViewClosed);
          return TRUE;
        case IDC_REPLY:
          EndDialog(dialog, kViewReply);
          return TRUE;
        case IDC_FORWARD:
          EndDialog(dialog, kViewForward);
          return TRUE;
        case IDC_HELP:
          RequestHelp(HELP_CONTEXT, HelpViewMessage);
          return TRUE;
        case IDC_DELETE:
          // The number is put aside because a poll may refill the list, and with it change the
          // selection, before the posted command is handled.
          app.viewed.deleteAsked = true;
          app.viewed.toDelete = app.viewed.number;
          PostMessage(app.mainWindow, WM_COMMAND, CmdDelete, 0);
          EndDialog(dialog, 1);
          return TRUE;
        case IDC_PARTNER:
        case IDC_DATE:
        case IDC_SUBJECT:
        case IDC_TEXT:
          // The notification code is in the high word of lParam and wParam is the control id
          // alone. A field that gets the focus has its selection set to 0,0, so tabbing through
          // the dialog does not mark its text.
          if (HIWORD(lParam) == EN_SETFOCUS)
            SendDlgItemMessage(dialog, wParam, EM_SETSEL, 0, MAKELPARAM(0, 0));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// Each row's item data is its message number, which stays valid when rows move. On false `number`
// is left as it was.
bool SelectedMessage(DWORD& number) {
  const LRESULT index = SendMessage(app.messageList, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return false;
  number = static_cast<DWORD>(
      SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(index), ListRowLParam(index)));
  return true;
}

ViewEnd ViewSelectedMessage(DWORD& number) {
  if (!SelectedMessage(number)) return ViewEnd::Closed;
  const int result = DialogBoxParam(app.languageLibrary, MAKEINTRESOURCE(IDD_VIEW), app.mainWindow, ViewDialogProc,
                                    static_cast<LPARAM>(number));
  // Whatever is not an answer counts as closed: kViewClosed, the 0 of a failed fill, and the -1 of
  // a dialog that could not be created.
  return result == kViewReply ? ViewEnd::Reply : result == kViewForward ? ViewEnd::Forward : ViewEnd::Closed;
}

void DeleteSelectedMessage() {
  if (app.viewed.deleteAsked) {
    // Cleared before the question is asked, so a request serves once, even when the answer is No.
    // The next Delete goes by the selection again.
    app.viewed.deleteAsked = false;
    DeleteMessage(app.viewed.toDelete);
    return;
  }
  DWORD number;
  if (SelectedMessage(number)) DeleteMessage(number);
}

// The deleted record's row goes and the one before it is selected; after row 0, the new
// row 0. The row is found by its number: a poll may have refilled the list under the
// question. A record no longer listed leaves the list to be filled afresh.
static void RemoveMessageRow(DWORD messageNumber) {
  const int row = FindMessageRow(messageNumber);
  if (row < 0) {
    LoadMessageList(app.mainWindow, true);
    return;
  }
  SendMessage(app.messageList, LB_DELETESTRING, ListRowWParam(row), ListRowLParam(row));
  // Deleting row 5 selects row 4. If the list is now empty, index 0 does not exist, LB_SETCURSEL
  // fails and nothing is selected.
  const int next = row > 0 ? row - 1 : 0;
  SendMessage(app.messageList, LB_SETCURSEL, ListRowWParam(next), ListRowLParam(next));
}

// The question comes before the store is opened, so any answer but Yes touches nothing. The row
// goes only after the record has been deleted.
void DeleteMessage(DWORD messageNumber) {
  char question[128] = "";
  char caption[128] = "";
  LoadLanguageString(IDS_ARE_YOU_SURE, question, sizeof question);
  LoadLanguageString(IDS_DELETE_MESSAGE_CAPTION, caption, sizeof caption);
  if (MessageBox(app.mainWindow, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;

  if (const int16_t status = app.EnsureStoreOpen(); status != B_OK) {
    ShowStoreError(app.mainWindow, IDS_OPEN_ERROR_STORE, status);
    return;
  }
  const StoreResult deleted = app.messages.Delete(messageNumber);
  if (deleted.ok()) RemoveMessageRow(messageNumber);
  else if (deleted.status != B_KEY_NOT_FOUND && deleted.status != B_END_OF_FILE) ReportStoreResult(app.mainWindow, deleted);
}
