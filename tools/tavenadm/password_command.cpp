// tavenadm password, and the passwords that init and demo are given.
#include "password_command.h"

#include <algorithm>
#include <cstring>

#include "admin_files.h"
#include "password.h"
#include "password_input.h"
#include "record_fields.h"
#include "record_store.h"
#include "tavenadm.h"
#include "user_record.h"

// Reads the whole user record, changes only its password field and writes it back through the same
// position block, so names and phones stay as they were read. A null `password` clears the field.
bool SetUserPassword(const std::string& directory, const std::string& userId,
                     const std::string* password, std::ostream& out, std::ostream& err) {
  OwnRecordFile users;
  if (!OpenOrReport(users, DirectoryPath(directory), err)) return false;
  KeyBuffer key;
  key.SetText(userId.c_str());
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  int16_t status = RecordCall(B_GET_EQUAL, users.position(), &user, length, key, kDirectoryKeyUserId);
  if (status == B_KEY_NOT_FOUND) {
    err << "tavenadm: there is no user " << TerminalText(userId) << " in " << DirectoryPath(directory) << "\n";
    return false;
  }
  if (status != B_OK) {
    ReportReadFailure(DirectoryPath(directory), status, err);
    return false;
  }
  if (password == nullptr) {
    std::memset(user.password, 0, sizeof user.password);
  } else {
    // The office value is needed only to store a password, so clearing one works even where the
    // value is lost.
    OfficeValue office;
    const int16_t loaded = LoadOfficeValue(directory, true, office);
    if (loaded != B_OK) {
      err << "tavenadm: cannot store a password: " << directory << kOfficeValueFile
          << (loaded == B_FILE_NOT_FOUND ? " is missing" : " is not this directory's sound value")
          << "; tavenadm check " << directory << " says what to do\n";
      return false;
    }
    if (!StorePassword(user.password, office, userId.c_str(), password->c_str())) {
      err << "tavenadm: cannot compute the password's hash (out of memory)\n";
      return false;
    }
  }
  // A status other than B_OK, such as a record changed by another workstation, is reported and not
  // retried; the command can be given again.
  status = RecordCall(B_UPDATE, users.position(), &user, length, key, kDirectoryKeyUserId);
  if (status != B_OK) {
    err << "tavenadm: cannot write the user " << TerminalText(userId) << " to " << DirectoryPath(directory)
        << ": " << Describe(status) << "\n";
    return false;
  }
  if (password == nullptr)
    out << "cleared the password of " << TerminalText(userId) << "; the next login sets a new one\n";
  else
    out << "set the password of " << TerminalText(userId) << "\n";
  return true;
}

// The user-id and the right to write are tested before a password is asked for, so nobody types
// one in vain. A malformed user-id is a usage error, anything later a failure.
int AdminPassword(const std::string& directoryArgument, const std::string& userArgument, bool set,
                  std::istream& in, std::ostream& out, std::ostream& err) {
  std::string userId;
  if (!UserIdArgument(userArgument, userId, err)) return kAdminUsage;
  if (!WritableOrReport(directoryArgument, err)) return kAdminFailed;
  std::string typed;
  if (set && !ReadNewPassword(in, userId, false, typed, err)) return kAdminFailed;
  const bool done = SetUserPassword(WithSeparator(directoryArgument), userId, set ? &typed : nullptr, out, err);
  // The result is kept in `done` so that the typed text is overwritten on success and on failure
  // alike.
  std::fill(typed.begin(), typed.end(), '\0');
  return done ? kAdminOk : kAdminFailed;
}

