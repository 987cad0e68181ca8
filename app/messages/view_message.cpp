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

int FillMessageView(HWND dialog, DWORD messageNumber) {
  if (const int16_t status = app.EnsureStoreOpen(); status != B_OK) {
    ShowStoreError(dialog, IDS_OPEN_ERROR_STORE, status);
    return 1;
  }
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  const uint8_t before = app.messages.Row(messageNumber) ? app.messages.Row(messageNumber)->status : StatusRead;
  StoreResult marking;
  const StoreResult read = app.messages.View(messageNumber, record, marking);
  if (!read.ok()) {
    if (read.status != B_KEY_NOT_FOUND && read.status != B_END_OF_FILE) ReportStoreResult(dialog, read);
    return 1;
  }
  // Marking that failed stored nothing; the message is still shown.
  if (!marking.ok()) ShowStoreError(dialog, IDS_READ_ERROR_STORE, marking.status);
  const bool incoming = record.copyType == kCopyIncoming;
  if (incoming && before != StatusRead) RepaintSelectedRow();

  char label[64] = "";
  LoadLanguageString(incoming ? IDS_SENDER_LABEL : IDS_RECIPIENT_LABEL, label, sizeof label);
  SetDlgItemText(dialog, IDC_PARTNER_LABEL, label);
  char name[kDisplayNameSize] = "";
  const std::string* known = app.messages.Name(record.partnerId);
  if (known) std::snprintf(name, sizeof name, "%s", known->c_str());
  else LookupDisplayName(dialog, record.partnerId, name);  // says why the name is missing
  SetDlgItemText(dialog, IDC_PARTNER, name);
  char when[64];
  FormatDateTimeText(record.sentDate, record.sentTime, when, sizeof when);
  SetDlgItemText(dialog, IDC_DATE, when);
  SetDlgItemText(dialog, IDC_SUBJECT, record.subject);
  SetDlgItemText(dialog, IDC_TEXT, record.text);
  PostMessage(GetDlgItem(dialog, IDC_TEXT), EM_SETSEL, 0, MAKELPARAM(WORD(-1), 0));
  return 0;
}

static BOOL ViewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      app.viewed.number = static_cast<DWORD>(lParam);
      if (FillMessageView(dialog, app.viewed.number) == 1) EndDialog(dialog, 0);
      return TRUE;
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, 1);
          return TRUE;
        case IDC_HELP:
          RequestHelp(HELP_CONTEXT, HelpViewMessage);
          return TRUE;
        case IDC_DELETE:
          app.viewed.deleteAsked = true;
          app.viewed.toDelete = app.viewed.number;
          PostMessage(app.mainWindow, WM_COMMAND, CmdDelete, 0);
          EndDialog(dialog, 1);
          return TRUE;
        case IDC_PARTNER:
        case IDC_DATE:
        case IDC_SUBJECT:
        case IDC_TEXT:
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

static bool SelectedMessage(DWORD& number) {
  const LRESULT index = SendMessage(app.messageList, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return false;
  number = static_cast<DWORD>(
      SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(index), ListRowLParam(index)));
  return true;
}

void ViewSelectedMessage() {
  DWORD number;
  if (!SelectedMessage(number)) return;
  DialogBoxParam(app.languageLibrary, MAKEINTRESOURCE(IDD_VIEW), app.mainWindow, ViewDialogProc,
                 static_cast<LPARAM>(number));
}

void DeleteSelectedMessage() {
  if (app.viewed.deleteAsked) {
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
  const int next = row > 0 ? row - 1 : 0;
  SendMessage(app.messageList, LB_SETCURSEL, ListRowWParam(next), ListRowLParam(next));
}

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
