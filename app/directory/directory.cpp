/*
 * Reads the user directory through the single position block and open flag kept in app, opening
 * the file on first use. Both walks work alike: a first read sets the key order, each next read
 * goes on from the place the block holds, and B_END_OF_FILE is the normal end. The block is
 * shared, so code that runs during a walk must not read the directory through it, or the walk
 * would go on from elsewhere. Text fields are used only after TerminateUserFields has run on the
 * record.
 */
#include "directory.h"

#include <cstring>
#include <functional>
#include <string>

#include "error_box.h"
#include "language_ids.h"
#include "program_state.h"

bool CurrentUserIsAdministrator() { return std::strcmp(app.currentUserId, kAdministratorId) == 0; }

static bool IsDialogWindow(HWND window) {
  // "#32770" is the class Windows gives its dialog boxes. A longer class name is cut to 15
  // characters and still cannot match.
  char className[16] = "";
  GetClassName(window, className, sizeof className);
  return std::strcmp(className, "#32770") == 0;
}

int16_t LookupDisplayName(HWND owner, const char* userId, char* output, bool report) {
  int16_t status = app.EnsureDirectoryOpen();
  if (status != B_OK) {
    if (report) {
      ShowStoreError(owner, IDS_OPEN_ERROR_DIRECTORY, status);
      // EndDialog only marks the dialog to close, so this function goes on and returns the status
      // to its caller.
      if (IsDialogWindow(owner)) EndDialog(owner, 2);
    }
    return status;
  }
  KeyBuffer key;
  key.SetText(userId);
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  status = RecordCall(B_GET_EQUAL, app.directoryPosition, &user, length, key, kDirectoryKeyUserId);
  if (status != B_OK) {
    if (report) ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    return status;
  }
  TerminateUserFields(user);
  const std::string name = ComposeDisplayName(user);
  std::memcpy(output, name.c_str(), name.size() + 1);
  return B_OK;
}

int16_t DirectoryStamp(uint64_t& stamp) {
  if (const int16_t status = app.EnsureDirectoryOpen(); status != B_OK) return status;
  KeyBuffer key;
  uint16_t length = sizeof stamp;
  return RecordCall(B_CHANGE_STAMP, app.directoryPosition, &stamp, length, key, 0);
}

int16_t ReadDisplayNames(std::unordered_map<std::string, std::string>& names, uint64_t& stamp) {
  names.clear();
  // Taken before the walk, so a commit that lands during it makes a later stamp differ; a stamp
  // taken afterwards would hide that commit.
  int16_t status = DirectoryStamp(stamp);
  if (status != B_OK) return status;
  KeyBuffer key;
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  status = RecordCall(B_GET_FIRST, app.directoryPosition, &user, length, key, kDirectoryKeyUserId);
  while (status == B_OK) {
    TerminateUserFields(user);
    names[user.userId] = ComposeDisplayName(user);
    // A read can leave the returned record's length here, so the full buffer size is set again
    // before the next one.
    length = kDirectoryRecordSize;
    status = RecordCall(B_GET_NEXT, app.directoryPosition, &user, length, key, kDirectoryKeyUserId);
  }
  // An empty directory ends at the first read and counts as success with no names. After another
  // failure the names read so far stay in the map, so the status must be checked first.
  return status == B_END_OF_FILE ? static_cast<int16_t>(B_OK) : status;
}

bool RefillFromDirectory(HWND owner, HWND list, int8_t keyNumber,
                         const std::function<void(const UserRecord& user)>& addLine) {
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);

  bool walked = false;
  int16_t status = app.EnsureDirectoryOpen();
  if (status != B_OK) {
    // The lists say nothing of status 9 at the open; the other users of the block do.
    if (status != B_END_OF_FILE) ShowStoreError(owner, IDS_OPEN_ERROR_DIRECTORY, status);
  } else {
    KeyBuffer key;
    UserRecord user;
    uint16_t length = kDirectoryRecordSize;
    status = RecordCall(B_GET_FIRST, app.directoryPosition, &user, length, key, keyNumber);
    if (status != B_OK) {
      ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    } else {
      walked = true;
      while (status == B_OK) {
        TerminateUserFields(user);
        addLine(user);
        length = kDirectoryRecordSize;
        status = RecordCall(B_GET_NEXT, app.directoryPosition, &user, length, key, keyNumber);
      }
      if (status != B_END_OF_FILE) ShowStoreError(owner, IDS_READ_ERROR_DIRECTORY, status);
    }
  }

  // Failed opens and reads come through here too; otherwise the list would stay frozen.
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  return walked;
}

void FillAddressList(HWND dialog, int listId) {
  const HWND list = GetDlgItem(dialog, listId);
  const bool walked = RefillFromDirectory(dialog, list, kDirectoryKeyLastName, [list](const UserRecord& user) {
    std::string line = ComposeDisplayName(user) + '\t' + user.userId;
    if (line.size() > 71) line.resize(71);
    // The answer is the row where the line landed, which in a sorted list need not be the last, so
    // the record number is attached by that index.
    const LRESULT index = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(user.recordNumber));
  });
  if (walked) SendMessage(list, LB_SETCURSEL, 0, 0);
}
