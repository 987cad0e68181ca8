#include "user_deletion.h"

#include <cstring>

#include "directory.h"
#include "error_box.h"
#include "language_ids.h"
#include "program_files.h"
#include "program_state.h"
#include "record_store.h"

static int16_t ReadUserByNumber(DWORD recordNumber, UserRecord& user) {
  KeyBuffer key;
  key.SetUInt32(recordNumber);
  uint16_t length = kDirectoryRecordSize;
  const int16_t status =
      RecordCall(B_GET_EQUAL, app.directoryPosition, &user, length, key, kDirectoryKeyRecordNumber);
  if (status == B_OK) TerminateUserFields(user);
  return status;
}

// Every record of STATUS.DBD that `userId` owns goes, in one transaction of the store, or
// none does; the copies others own stay. True when none of his records is left. The
// transaction has ended before a failure is shown: other workstations wait to write the
// store while it is open, and the box waits for the user.
static bool DeleteMessagesOf(const char* userId) {
  if (const int16_t status = app.EnsureStoreOpen(); status != B_OK) {
    ShowStoreError(app.mainWindow, IDS_OPEN_ERROR_STORE, status);
    return false;
  }
  const StoreResult deleted = app.messages.DeleteMessagesOf(userId);
  ReportStoreResult(app.mainWindow, deleted);
  return deleted.ok();
}

bool DeleteUser(HWND owner, DWORD recordNumber) {
  if (!CurrentUserIsAdministrator()) return false;
  if (!DirectoryReadyOrShow(owner)) return false;
  UserRecord user;
  int16_t status = ReadUserByNumber(recordNumber, user);
  if (status != B_OK) {
    ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    return false;
  }
  if (IsAdministratorId(user.userId)) {
    ShowWarning(owner, IDS_ADMIN_NOT_DELETABLE, kWarningCaption);
    return false;
  }
  char question[128];
  LoadLanguageString(IDS_ARE_YOU_SURE, question, sizeof question);
  if (MessageBox(owner, question, kWarningCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;

  // The list may have moved the shared position while the question was shown.
  status = ReadUserByNumber(recordNumber, user);
  if (status != B_OK) {
    ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    return false;
  }
  // His messages first, all or none, and only then the user: whatever stops the deletion
  // halfway, no message is left of a user who is gone.
  if (!DeleteMessagesOf(user.userId)) return false;
  status = ReadUserByNumber(recordNumber, user);
  if (status != B_OK) {
    ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    return false;
  }
  KeyBuffer key;
  uint16_t length = kDirectoryRecordSize;
  status = RecordCall(B_DELETE, app.directoryPosition, &user, length, key, kDirectoryKeyRecordNumber);
  if (status != B_OK) {
    ShowStoreError(owner, IDS_DELETE_ERROR_DIRECTORY, status);
    return false;
  }
  return true;
}

void DeletePassword(HWND owner, DWORD recordNumber) {
  if (!CurrentUserIsAdministrator()) return;
  if (!DirectoryReadyOrShow(owner)) return;
  UserRecord user;
  KeyBuffer key;
  key.SetUInt32(recordNumber);
  uint16_t length = kDirectoryRecordSize;
  // The record is rewritten byte for byte as read, but for the password's first byte.
  int16_t status = RecordCall(B_GET_EQUAL, app.directoryPosition, &user, length, key, kDirectoryKeyRecordNumber);
  if (status != B_OK) {
    ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    return;
  }
  user.password[0] = '\0';
  length = kDirectoryRecordSize;
  status = RecordCall(B_UPDATE, app.directoryPosition, &user, length, key, kDirectoryKeyUserId);
  if (status != B_OK) ShowStoreError(owner, IDS_WRITE_ERROR_DIRECTORY_LOGIN, status);
}
