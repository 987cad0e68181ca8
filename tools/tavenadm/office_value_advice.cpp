// What check and repair say about the office value, and the passwords that depend on it.
#include "office_value_advice.h"

#include <sys/stat.h>

#include <cstring>

#include "admin_files.h"
#include "record_fields.h"
#include "user_record.h"

// An empty result means nothing is lost. An unconfirmed value counts as such here, and the callers
// handle that state themselves. `directory` must end in '/', as the file name is appended
// directly.
std::string ValueLoss(const OfficeValueReport& value, const std::string& directory) {
  const std::string file = directory + kOfficeValueFile;
  switch (value.state) {
    case OfficeValueState::Belongs:
    case OfficeValueState::Unconfirmed:
      return "";
    case OfficeValueState::Missing:
      return "there is no " + file;
    case OfficeValueState::Damaged: {
      // A folder or device under the value's name is told apart from a file with wrong contents,
      // as the user has to mend it differently.
      struct stat info {};
      if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return file + " is not a regular file";
      return file + " is damaged (not one line of 64 hexadecimal digits)";
    }
    case OfficeValueState::Unreadable:
      return file + " cannot be read";
    case OfficeValueState::Foreign:
      return file + " is not this directory's office value (" + kOfficeFingerprintFile +
             " names another: another office's value, or a new one made in its place)";
  }
  return "";
}

// Meant for a map that is not empty: check and repair call it only after testing that.
std::string DependentText(const DependentPasswords& dependent) {
  std::string names;
  for (const auto& [id, field] : dependent) names += (names.empty() ? "" : ", ") + TerminalText(id);
  return "the passwords of " + names + " were stored with this directory's value and cannot be " +
         "checked without it, so these users cannot log in";
}

// Takes the directory as the user typed it, so the commands in the text can be entered as shown.
std::string RestoreAdvice(const std::string& directoryArgument) {
  return "put this directory's " + std::string(kOfficeValueFile) + " back from a backup (tavenadm restore " +
         directoryArgument + " BACKUP puts a whole backup back, or copy " + kOfficeValueFile +
         " alone from it), or, without one, tavenadm repair " + directoryArgument +
         " --new-office-value makes a new value and clears these passwords; the users then set new "
         "ones at their next login";
}

bool ClearDependentPasswords(PositionBlock& users, const DependentPasswords& dependent,
                             std::ostream& out, std::ostream& err) {
  for (const auto& [id, field] : dependent) {
    KeyBuffer key;
    key.SetText(id.c_str());
    UserRecord user;
    uint16_t length = kDirectoryRecordSize;
    int16_t status = RecordCall(B_GET_EQUAL, users, &user, length, key, kDirectoryKeyUserId);
    if (status == B_KEY_NOT_FOUND) continue;  // deleted meanwhile
    // A field that differs from what was read was set anew in the meantime. Repair makes the new
    // value before it calls this, so such a password may already belong to the new value and must
    // stay.
    if (status == B_OK && std::memcmp(user.password, field.data(), kPasswordFieldSize) != 0) continue;
    if (status == B_OK) {
      std::memset(user.password, 0, sizeof user.password);
      status = RecordCall(B_UPDATE, users, &user, length, key, kDirectoryKeyUserId);
    }
    // The status is that of the read or, after a good read, of the update, so one message covers
    // both.
    if (status != B_OK) {
      err << "tavenadm: cannot clear the password of " << TerminalText(id) << ": " << Describe(status) << "\n";
      return false;
    }
    out << "cleared the password of " << TerminalText(id)
        << ", stored with the lost value; the next login sets a new one\n";
  }
  return true;
}

