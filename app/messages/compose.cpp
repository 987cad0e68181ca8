#include "compose.h"

#include <cstring>

#include "center_window.h"
#include "commands.h"
#include "directory.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "message_record.h"
#include "program_values.h"
#include "record_fields.h"
#include "record_store.h"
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
  EnableWindow(GetDlgItem(dialog, IDOK), selected != LB_ERR && selected != 0 && subject != 0);
}

// Subject and text as they stand in the dialog.
static void TakeContent(HWND dialog, MessageRecord& record) {
  GetDlgItemText(dialog, IDC_SUBJECT, record.subject, sizeof record.subject);
  GetDlgItemText(dialog, IDC_TEXT, record.text, sizeof record.text);
}

// The four writes of one pair. Returns 0, or the failing status with its message id.
static int16_t WritePair(HWND dialog, PositionBlock& position, const char* recipient,
                         const RecordDate& date, const RecordTime& time, UINT& failedString) {
  static MessageRecord record;
  record = EmptyMessage();
  record.copyType = kCopyOutgoing;
  record.status = StatusSent;
  SetFieldText(record.ownerId, currentUserId);
  SetFieldText(record.partnerId, recipient);
  record.sentDate = date;
  record.sentTime = time;
  TakeContent(dialog, record);

  KeyBuffer key;
  uint16_t length = MessageStoredLength(record);
  int16_t status = RecordCall(B_INSERT, position, &record, length, key, kStoreKeyNumber);
  if (status != B_OK) {
    failedString = IDS_WRITE_ERROR_STORE;
    return status;
  }
  const uint32_t outgoingNumber = key.GetUInt32();

  record.copyType = kCopyIncoming;
  record.status = StatusNew;
  SetFieldText(record.ownerId, recipient);
  SetFieldText(record.partnerId, currentUserId);
  record.messageNumber = 0;
  record.partnerNumber = outgoingNumber;
  TakeContent(dialog, record);
  key.Clear();
  length = MessageStoredLength(record);
  status = RecordCall(B_INSERT, position, &record, length, key, kStoreKeyNumber);
  if (status != B_OK) {
    failedString = IDS_WRITE_ERROR_STORE;
    return status;
  }
  const uint32_t incomingNumber = key.GetUInt32();

  key.SetUInt32(outgoingNumber);
  length = kStoreBufferSize;
  status = RecordCall(B_GET_EQUAL, position, &record, length, key, kStoreKeyNumber);
  if (!ReadSucceeded(status)) {
    failedString = IDS_READ_ERROR_STORE;
    return status;
  }
  TerminateMessageFields(record);
  record.partnerNumber = incomingNumber;
  length = MessageStoredLength(record);
  status = RecordCall(B_UPDATE, position, &record, length, key, kStoreKeyNumber);
  if (status != B_OK) {
    failedString = IDS_READ_ERROR_STORE;
    return status;
  }
  return B_OK;
}

void SendComposedMessage(HWND dialog) {
  PositionBlock position;
  const int16_t openStatus = RecordOpen(position, StorePath(programDirectory));
  if (openStatus != B_OK) {
    ShowStoreError(dialog, IDS_OPEN_ERROR_STORE, openStatus);
    return;
  }
  RecordDate date;
  RecordTime time;
  CurrentRecordDateTime(date, time);

  const HWND list = GetDlgItem(dialog, IDC_RECIPIENTS);
  while (SendMessage(list, LB_GETSELCOUNT, 0, 0) > 0) {
    int index = 0;
    SendMessage(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&index));
    char line[128] = "";
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line));
    SendMessage(list, LB_SETSEL, FALSE, index);
    const char* tab = std::strchr(line, '\t');
    const char* recipient = tab ? tab + 1 : "";

    UINT failedString = 0;
    const int16_t status = WritePair(dialog, position, recipient, date, time, failedString);
    if (status != B_OK) {
      ShowStoreError(dialog, failedString, status);
      break;
    }
  }
  RecordClose(position);
  PostMessage(mainWindow, WM_COMMAND, CmdRetrieve, 0);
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
      return TRUE;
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

int RunComposeDialog() {
  return DialogBox(languageLibrary, MAKEINTRESOURCE(IDD_COMPOSE), mainWindow, ComposeDialogProc);
}
