#include "user_deletion.h"

#include <cstring>

#include "directory.h"
#include "error_box.h"
#include "language_ids.h"
#include "message_record.h"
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
// none does; the copies others own stay. True when none of his records is left.
static bool DeleteMessagesOf(const char* userId) {
  OwnRecordFile store;
  if (!OpenStoreOrShow(app.mainWindow, store)) return false;
  PositionBlock& position = store.position();
  // A failure ends the transaction before it is shown: other workstations wait to write
  // the store while it is open, and the box waits for the user.
  UINT failure = 0;
  int16_t failedStatus = B_OK;
  auto fail = [&](UINT text, int16_t st) {
    failure = text;
    failedStatus = st;
  };
  KeyBuffer key;
  uint16_t length = 0;
  int16_t status = RecordCall(B_BEGIN_TRANSACTION, position, nullptr, length, key, 0);
  if (status != B_OK) {
    store.Close();
    ShowStoreError(app.mainWindow, IDS_WRITE_ERROR_STORE, status);
    return false;
  }
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  key.SetText(userId);
  length = kStoreBufferSize;
  status = RecordCall(B_GET_EQUAL, position, &record, length, key, kStoreKeyOwner);
  if (status != B_OK && status != B_KEY_NOT_FOUND && status != B_END_OF_FILE)
    fail(IDS_READ_ERROR_STORE, status);
  while (status == B_OK) {
    uint16_t deleteLength = kStoreBufferSize;
    const int16_t deleted = RecordCall(B_DELETE, position, &record, deleteLength, key, kStoreKeyNumber);
    if (deleted != B_OK) {
      fail(IDS_DELETE_ERROR_STORE, deleted);
      break;
    }
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, position, &record, length, key, kStoreKeyOwner);
    if (status == B_OK) {
      TerminateMessageFields(record);
      if (std::strcmp(record.ownerId, userId) != 0) break;
    } else if (status != B_KEY_NOT_FOUND && status != B_END_OF_FILE) {
      fail(IDS_READ_ERROR_STORE, status);
    }
  }
  length = 0;
  if (failure) {
    RecordCall(B_ABORT_TRANSACTION, position, nullptr, length, key, 0);
  } else {
    status = RecordCall(B_END_TRANSACTION, position, nullptr, length, key, 0);
    if (status != B_OK) fail(IDS_WRITE_ERROR_STORE, status);
  }
  store.Close();
  if (failure) ShowStoreError(app.mainWindow, failure, failedStatus);
  return !failure;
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
