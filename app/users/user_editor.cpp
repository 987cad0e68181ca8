/*
 * Runs the dialog in which an administrator creates or changes a user and others can only view
 * one. StartEditor allocates a record buffer, hangs it on the dialog as a window property and, for
 * an existing user, fills it from the directory. OnEditorOk checks the input, copies it into that
 * buffer and inserts or updates the record. Once the property is set, the dialog is ended through
 * EndEditor, which frees the buffer. The dialog's result is 1 when OK completes and 2 on cancel or
 * failure.
 */
#include <cstring>

#include "address_book.h"
#include "center_window.h"
#include "directory.h"
#include "error_box.h"
#include "help_requests.h"
#include "language_ids.h"
#include "program_files.h"
#include "program_state.h"
#include "record_fields.h"
#include "record_store.h"
#include "winhelp.h"

enum : int {
  IDC_FIRST_NAME = IDC_EDITOR_FIRST_NAME,
  IDC_LAST_NAME = IDC_EDITOR_LAST_NAME,
  IDC_USER_ID = IDC_EDITOR_USER_ID,
  IDC_BUSINESS_PHONE = IDC_EDITOR_BUSINESS_PHONE,
  IDC_PRIVATE_PHONE = IDC_EDITOR_PRIVATE_PHONE,
  IDC_HELP = IDC_HELP_BUTTON,
};

static constexpr char kRecordProperty[] = "UREC";


// The buffer is allocated as fixed memory, so repeated calls give the same pointer. Null means the
// property is gone, and with it the buffer.
static UserRecord* EditorRecord(HWND dialog) {
  const HLOCAL memory = HLOCAL(GetProp(dialog, kRecordProperty));
  return memory ? static_cast<UserRecord*>(LocalLock(memory)) : nullptr;
}

// Every way out of the editor comes through here; the property tells whether the buffer
// is still there, so it is freed exactly once.
static void EndEditor(HWND dialog, int result) {
  // Removing the property before the dialog ends is what keeps WM_DESTROY from freeing the same
  // memory again.
  const HLOCAL memory = HLOCAL(RemoveProp(dialog, kRecordProperty));
  if (memory) {
    LocalUnlock(memory);
    LocalFree(memory);
  }
  EndDialog(dialog, result);
}

// Expects terminated fields, so a record read from the directory must pass through
// TerminateUserFields first.
static void ShowRecord(HWND dialog, const UserRecord& user) {
  SetDlgItemText(dialog, IDC_FIRST_NAME, user.firstName);
  SetDlgItemText(dialog, IDC_LAST_NAME, user.lastName);
  SetDlgItemText(dialog, IDC_USER_ID, user.userId);
  SetDlgItemText(dialog, IDC_BUSINESS_PHONE, user.businessPhone);
  SetDlgItemText(dialog, IDC_PRIVATE_PHONE, user.privatePhone);
}

static void SetCaption(HWND dialog, UINT stringId) {
  char caption[128] = "";
  LoadLanguageString(stringId, caption, sizeof caption);
  SetWindowText(dialog, caption);
}

// View mode: nothing to change, no OK, and Cancel centred in the dialog.
static void MakeViewOnly(HWND dialog) {
  SetCaption(dialog, IDS_VIEW_USER_CAPTION);
  // Relies on the ids from first name to private phone being consecutive; a field numbered outside
  // that range would stay editable.
  for (int id = IDC_FIRST_NAME; id <= IDC_PRIVATE_PHONE; ++id)
    SendDlgItemMessage(dialog, id, EM_SETREADONLY, TRUE, 0);
  DestroyWindow(GetDlgItem(dialog, IDOK));
  const HWND cancel = GetDlgItem(dialog, IDCANCEL);
  RECT outer, button;
  GetWindowRect(dialog, &outer);
  GetWindowRect(cancel, &button);
  const int width = button.right - button.left;
  POINT topLeft{button.left, button.top};
  // GetWindowRect gives screen coordinates, while MoveWindow wants them relative to the dialog's
  // client area.
  ScreenToClient(dialog, &topLeft);
  // With a dialog 300 wide and a button 80 wide, the left edge is (300 - 80) / 2 = 110. Height and
  // vertical position stay as they were.
  MoveWindow(cancel, ((outer.right - outer.left) - width) / 2, topLeft.y, width,
             button.bottom - button.top, TRUE);
}

// Record number 0 stands for a user not yet stored. Anyone but the administrator gets the view
// mode, whatever the number.
static EditorMode ModeFor(DWORD recordNumber) {
  if (!CurrentUserIsAdministrator()) return EditorView;
  return recordNumber != 0 ? EditorModify : EditorNew;
}

static void StartEditor(HWND dialog, DWORD recordNumber) {
  const EditorMode mode = ModeFor(recordNumber);
  CenterWindow(dialog, GetParent(dialog));
  // LPTR zeroes the buffer. A new user thus starts with record number 0, which OnEditorOk takes as
  // the sign to insert, and with an empty user-id.
  const HLOCAL memory = LocalAlloc(LPTR, sizeof(UserRecord));
  if (!memory) {
    // Ends the dialog directly, since there is no buffer or property to release yet. Every later
    // failure in this function goes through EndEditor.
    EndDialog(dialog, 2);
    return;
  }
  SetProp(dialog, kRecordProperty, WORD(memory));

  if (!DirectoryReadyOrShow(dialog)) {
    EndEditor(dialog, 2);
    return;
  }
  if (recordNumber != 0) {
    SetCaption(dialog, IDS_MODIFY_USER_CAPTION);
    UserRecord* user = EditorRecord(dialog);
    KeyBuffer key;
    key.SetUInt32(recordNumber);
    uint16_t length = kDirectoryRecordSize;
    // Reads straight into the dialog's buffer, so fields the editor does not show are carried
    // along to the later update.
    const int16_t status =
        RecordCall(B_GET_EQUAL, app.directoryPosition, user, length, key, kDirectoryKeyRecordNumber);
    if (status != B_OK) {
      ShowStoreError(dialog, IDS_READ_ERROR_DIRECTORY, status);
      EndEditor(dialog, 2);
      return;
    }
    TerminateUserFields(*user);
    ShowRecord(dialog, *user);
    // The id of a stored user is fixed here: his messages are found by it, as DeleteMessagesOf
    // does.
    SendDlgItemMessage(dialog, IDC_USER_ID, EM_SETREADONLY, TRUE, 0);
  }
  SendDlgItemMessage(dialog, IDC_FIRST_NAME, EM_LIMITTEXT, kNameLength, 0);
  SendDlgItemMessage(dialog, IDC_LAST_NAME, EM_LIMITTEXT, kNameLength, 0);
  SendDlgItemMessage(dialog, IDC_USER_ID, EM_LIMITTEXT, kUserIdLength, 0);
  SendDlgItemMessage(dialog, IDC_BUSINESS_PHONE, EM_LIMITTEXT, kPhoneLength, 0);
  SendDlgItemMessage(dialog, IDC_PRIVATE_PHONE, EM_LIMITTEXT, kPhoneLength, 0);
  // Comes last because it replaces the "modify" caption set above for any existing record.
  if (mode == EditorView) MakeViewOnly(dialog);
}

// Counts characters only, so a field holding nothing but blanks passes as filled.
static bool FieldEmpty(HWND dialog, int id) {
  return SendDlgItemMessage(dialog, id, WM_GETTEXTLENGTH, 0, 0) == 0;
}

// A user-id with a leading blank or a control character reads as another one in every
// list, or cannot be typed at the login at all.
static bool TypableUserId(const char* userId) {
  // Only a leading blank is refused; blanks further in are allowed. Empty text would pass, but
  // OnEditorOk has turned it away before. The cast below keeps codes above 127 from looking
  // negative and so being taken for control characters.
  if (userId[0] == ' ') return false;
  for (const char* c = userId; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
  return true;
}

static void OnEditorOk(HWND dialog) {
  // Checked again at OK because view mode removes the button but cannot rule out an IDOK command.
  // Nothing is written in that case.
  if (!CurrentUserIsAdministrator()) {
    EndEditor(dialog, 1);
    return;
  }
  if (FieldEmpty(dialog, IDC_LAST_NAME)) {
    ShowWarning(dialog, IDS_ENTER_LAST_NAME, kWarningCaption);
    SetFocus(GetDlgItem(dialog, IDC_LAST_NAME));
    return;
  }
  if (FieldEmpty(dialog, IDC_USER_ID)) {
    ShowWarning(dialog, IDS_ENTER_USER_ID_EDITOR, kWarningCaption);
    SetFocus(GetDlgItem(dialog, IDC_USER_ID));
    return;
  }
  UserRecord* user = EditorRecord(dialog);
  if (!user) {
    EndDialog(dialog, 2);
    return;
  }
  // A stored record keeps its own id as it is, so that its user still logs in.
  char userId[sizeof user->userId];
  // Read into a local array first: until the id is accepted, the buffer must keep the stored one
  // for the comparison below. A new record's stored id is empty, so any id typed for it is
  // checked.
  GetDlgItemText(dialog, IDC_USER_ID, userId, sizeof userId);
  if (std::strcmp(userId, user->userId) != 0 && !TypableUserId(userId)) {
    ShowWarning(dialog, IDS_USER_ID_NOT_TYPABLE, kWarningCaption);
    SetFocus(GetDlgItem(dialog, IDC_USER_ID));
    return;
  }
  // All checks are passed by now. A refused input returns earlier, with the dialog open and the
  // buffer untouched.
  GetDlgItemText(dialog, IDC_FIRST_NAME, user->firstName, sizeof user->firstName);
  GetDlgItemText(dialog, IDC_LAST_NAME, user->lastName, sizeof user->lastName);
  GetDlgItemText(dialog, IDC_USER_ID, user->userId, sizeof user->userId);
  GetDlgItemText(dialog, IDC_BUSINESS_PHONE, user->businessPhone, sizeof user->businessPhone);
  GetDlgItemText(dialog, IDC_PRIVATE_PHONE, user->privatePhone, sizeof user->privatePhone);

  KeyBuffer key;
  uint16_t length = kDirectoryRecordSize;
  int16_t status;
  if (user->recordNumber != 0) {
    // Read again by number just before the update: the shared position may have moved
    // while the editor was open.
    UserRecord stored;
    // The update applies to the record last positioned on, so this read aims it at the right user.
    // It goes into `stored` so as not to overwrite the edits.
    key.SetUInt32(user->recordNumber);
    status = RecordCall(B_GET_EQUAL, app.directoryPosition, &stored, length, key, kDirectoryKeyRecordNumber);
    if (status != B_OK) {
      ShowStoreError(dialog, IDS_READ_ERROR_DIRECTORY, status);
      EndEditor(dialog, 2);
      return;
    }
    // The password may have been set at a login while the editor was open; keep it.
    std::memcpy(user->password, stored.password, sizeof user->password);
    // Set again so that a full record is written, whatever length the read left behind.
    length = kDirectoryRecordSize;
    status = RecordCall(B_UPDATE, app.directoryPosition, user, length, key, kDirectoryKeyRecordNumber);
  } else {
    status = RecordCall(B_INSERT, app.directoryPosition, user, length, key, kDirectoryKeyRecordNumber);
  }
  if (status != B_OK) {
    ShowStoreError(dialog, IDS_WRITE_ERROR_DIRECTORY, status);
    // A failed write closes the editor as well, and what was typed is lost.
    EndEditor(dialog, 2);
    return;
  }
  EndEditor(dialog, 1);
}

static BOOL UserEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // `lParam` carries the record number that UserEditor handed to DialogBoxParam.
      StartEditor(dialog, static_cast<DWORD>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (wParam) {
        case IDOK:
          OnEditorOk(dialog);
          return TRUE;
        case IDCANCEL:
          EndEditor(dialog, 2);
          return TRUE;
        case IDC_HELP:
          RequestHelp(HELP_CONTEXT, HelpUserEditor);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      // A dialog that goes some other way still gives its buffer back.
      if (const HLOCAL memory = HLOCAL(RemoveProp(dialog, kRecordProperty))) LocalFree(memory);
      return FALSE;
    default:
      return FALSE;
  }
}

int UserEditor(HWND owner, DWORD recordNumber) {
  return DialogBoxParam(app.languageLibrary, MAKEINTRESOURCE(IDD_USER_EDITOR), owner, UserEditorProc,
                        static_cast<LPARAM>(recordNumber));
}
