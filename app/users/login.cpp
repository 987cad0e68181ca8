/*
 * Checks a typed user-id and password against the directory and, if they fit, makes that user the
 * current one. OK leads from OnLoginOk through ValidateLogin, which collects the fields, to
 * CheckLogin, which opens the directory, and CheckOpened, which decides. The same pass can set a
 * first password, change an existing one or renew an older stored form. Acceptance and store
 * failures end the dialog; the other results show a message and leave it open for another try.
 */
#include "login.h"

#include <cstring>

#include "center_window.h"
#include "directory.h"
#include "error_box.h"
#include "language_ids.h"
#include "password.h"
#include "program_files.h"
#include "program_state.h"
#include "record_fields.h"
#include "record_store.h"

enum : int {
  IDC_USER_ID = IDC_LOGIN_USER_ID,
  IDC_PASSWORD = IDC_LOGIN_PASSWORD,
  IDC_NEW_PASSWORD1 = IDC_LOGIN_NEW_PASSWORD1,
  IDC_NEW_PASSWORD2 = IDC_LOGIN_NEW_PASSWORD2,
};

// Updates the record on which the position block stands, so a successful read of that user through
// the same block has to come first, with no other read between.
static int16_t WriteUser(PositionBlock& position, UserRecord& user) {
  KeyBuffer key;
  key.SetText(user.userId);
  uint16_t length = kDirectoryRecordSize;
  return RecordCall(B_UPDATE, position, &user, length, key, kDirectoryKeyUserId);
}

// Works in a fixed order: find the record, check the present password, store a new one, and set
// the current user last. Each earlier return therefore leaves app.currentUserId as it was.
static LoginResult CheckOpened(HWND owner, PositionBlock& position, const LoginFields& fields) {
  KeyBuffer key;
  key.SetText(fields.userId);
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  int16_t status = RecordCall(B_GET_EQUAL, position, &user, length, key, kDirectoryKeyUserId);
  if (status == B_KEY_NOT_FOUND) return LoginUnknownUser;
  if (status != B_OK) {
    ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    return LoginStoreFailed;
  }
  TerminateUserFields(user);
  // The key that was searched names the user. A record whose own id says otherwise was
  // edited behind the program's back: taking either id would let one user become another.
  if (std::strcmp(user.userId, fields.userId) != 0) {
    ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, B_NOT_A_RECORD_FILE);
    return LoginStoreFailed;
  }

  // The office's value is read only when a password is compared or stored. A directory
  // that has none yet gets one, unless this user's field already needs it: a new value
  // would only lock that user out.
  OfficeValue office;
  // -1 means not tried yet; LoadOfficeValue returns 0 or a positive status. The first outcome,
  // failure included, is kept, so one login loads the value at most once.
  int16_t officeStatus = -1;
  auto loadOffice = [&]() {
    if (officeStatus < 0) {
      const bool mayCreate = StoredPasswordForm(user.password) != PasswordForm::Current;
      officeStatus = LoadOfficeValue(app.programDirectory, mayCreate, office);
    }
    return officeStatus;
  };

  // One filled field is enough, so a new password typed only once ends as LoginNewPasswordsDiffer
  // and is not silently ignored.
  const bool wantsNew = fields.newPassword1[0] != '\0' || fields.newPassword2[0] != '\0';
  bool upgrade = false;
  if (UserHasPassword(user)) {
    if (fields.password[0] == '\0') return LoginPasswordMissing;
    // Without a value, older forms can still be compared; the current form cannot.
    const int16_t loaded = loadOffice();
    // With status 12 (no value), a field starting 0x01 goes on to the comparison with a null
    // office, while one starting 0x02 stops here. Any other failure stops both.
    if (loaded != B_OK && (loaded != B_FILE_NOT_FOUND ||
                           StoredPasswordForm(user.password) == PasswordForm::Current)) {
      ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, loaded);
      return LoginStoreFailed;
    }
    const PasswordMatch match =
        MatchPassword(user.password, loaded == B_OK ? &office : nullptr, fields.userId, fields.password);
    // Returns before the new password is looked at, so a user who has a password can replace it
    // only by giving the present one.
    if (match == PasswordMatch::NoMatch) return LoginWrongPassword;
    upgrade = match == PasswordMatch::Outdated;
  } else if (!wantsNew) {
    return LoginNoPasswordYet;
  }

  if (wantsNew) {
    if (std::strcmp(fields.newPassword1, fields.newPassword2) != 0) return LoginNewPasswordsDiffer;
    // A copy, because StorePassword zeroes the field before it hashes. If hashing fails, the
    // zeroed field, which would mean "no password", is never written.
    UserRecord changed = user;
    status = loadOffice();
    if (status == B_OK && !StorePassword(changed.password, office, fields.userId, fields.newPassword1))
      status = B_IO_ERROR;
    // Each step runs only if the one before succeeded, and a failed hash counts as B_IO_ERROR, so
    // the block below reports all three kinds of failure.
    if (status == B_OK) status = WriteUser(position, changed);
    if (status != B_OK) {
      ShowStoreError(owner, IDS_WRITE_ERROR_DIRECTORY_LOGIN, status);
      return LoginStoreFailed;
    }
  } else if (upgrade && loadOffice() == B_OK) {
    // A password of an older form is rewritten in the current one. If that write fails the
    // old form stays and still works, so the login goes on.
    UserRecord changed = user;
    if (StorePassword(changed.password, office, fields.userId, fields.password))
      WriteUser(position, changed);
  }
  SetFieldText(app.currentUserId, fields.userId);
  return LoginAccepted;
}

LoginResult CheckLogin(HWND owner, const LoginFields& fields) {
  OwnRecordFile directory;
  if (!OpenDirectoryOrShow(owner, directory)) return LoginStoreFailed;
  return CheckOpened(owner, directory.position(), fields);
}

LoginResult ValidateLogin(HWND dialog) {
  LoginFields fields{};
  GetDlgItemText(dialog, IDC_USER_ID, fields.userId, sizeof fields.userId);
  GetDlgItemText(dialog, IDC_PASSWORD, fields.password, sizeof fields.password);
  GetDlgItemText(dialog, IDC_NEW_PASSWORD1, fields.newPassword1, sizeof fields.newPassword1);
  GetDlgItemText(dialog, IDC_NEW_PASSWORD2, fields.newPassword2, sizeof fields.newPassword2);
  const LoginResult result = CheckLogin(dialog, fields);
  // The typed passwords do not outlive the check.
  volatile char* bytes = reinterpret_cast<volatile char*>(&fields);
  // Written through a volatile pointer, because plain stores to a structure that is about to go
  // out of scope could be optimized away.
  for (size_t i = 0; i < sizeof fields; ++i) bytes[i] = 0;
  return result;
}

// What to say, and which field gets the focus, for a result that leaves the dialog open.
struct LoginMessage {
  LoginResult result;
  UINT stringId;
  int focus;
};

// Accepted and store-failed have no row because OnLoginOk deals with them before the search. A
// further result without a row would leave the dialog open with no message.
static constexpr LoginMessage kLoginMessages[] = {
    {LoginUnknownUser, IDS_UNKNOWN_USER_ID, IDC_USER_ID},
    {LoginWrongPassword, IDS_WRONG_PASSWORD, IDC_PASSWORD},
    {LoginPasswordMissing, IDS_ENTER_PASSWORD, IDC_PASSWORD},
    {LoginNewPasswordsDiffer, IDS_NEW_PASSWORDS_DIFFER, IDC_NEW_PASSWORD1},
    {LoginNoPasswordYet, IDS_NO_PASSWORD_YET, IDC_NEW_PASSWORD1},
};

static void OnLoginOk(HWND dialog) {
  char userId[9];
  GetDlgItemText(dialog, IDC_USER_ID, userId, sizeof userId);
  // An empty user-id is caught here, before the directory is opened at all.
  if (userId[0] == '\0') {
    ShowWarning(dialog, IDS_ENTER_USER_ID, kWarningCaption);
    SetFocus(GetDlgItem(dialog, IDC_USER_ID));
    return;
  }
  const LoginResult result = ValidateLogin(dialog);
  if (result == LoginAccepted) {
    EndDialog(dialog, 1);
    return;
  }
  // The error was shown where it arose, so the dialog just ends, with the same 0 as Cancel.
  if (result == LoginStoreFailed) {
    EndDialog(dialog, 0);
    return;
  }
  for (const LoginMessage& message : kLoginMessages) {
    if (message.result != result) continue;
    char text[256];
    LoadLanguageString(message.stringId, text, sizeof text);
    // The focus is moved before the message box opens, so that it is on the field to correct when
    // the box closes.
    SetFocus(GetDlgItem(dialog, message.focus));
    MessageBox(dialog, text, "TavenMail", MB_OK | MB_ICONEXCLAMATION);
  }
}

static BOOL LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dialog, IDC_USER_ID, EM_LIMITTEXT, kUserIdLength, 0);
      SendDlgItemMessage(dialog, IDC_PASSWORD, EM_LIMITTEXT, kPasswordMaxLength, 0);
      CenterWindow(dialog, nullptr);
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDOK) {
        OnLoginOk(dialog);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

int RunLoginDialog() {
  return DialogBox(app.languageLibrary, MAKEINTRESOURCE(IDD_LOGIN), nullptr, LoginDialogProc);
}
