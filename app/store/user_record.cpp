/*
 * Turns stored bytes into a `UserRecord` and fills or reads its text fields. Decoding leaves those
 * fields terminated, so later code can treat them as C strings even when the stored bytes were
 * malformed.
 */
#include "user_record.h"

#include <cstring>

#include "record_fields.h"

void TerminateUserFields(UserRecord& record) {
  TerminateField(record.userId);
  TerminateField(record.lastName);
  TerminateField(record.firstName);
  TerminateField(record.businessPhone);
  TerminateField(record.privatePhone);
}

bool DecodeUser(const void* bytes, size_t length, UserRecord& record) {
  record = UserRecord{};
  if (bytes == nullptr) return false;
  size_t n = length < sizeof record ? length : sizeof record;
  std::memcpy(&record, bytes, n);
  // Judged before TerminateUserFields, which would supply the missing NULs and make the test pass.
  // The password is left out because a hashed one fills its field without a NUL.
  bool wellFormed = length == kUserRecordSize && FieldTerminated(record.userId) &&
                    FieldTerminated(record.lastName) && FieldTerminated(record.firstName) &&
                    FieldTerminated(record.businessPhone) && FieldTerminated(record.privatePhone);
  TerminateUserFields(record);
  return wellFormed;
}

void SetUserId(UserRecord& record, const std::string& userId) {
  SetFieldText(record.userId, userId);
}

void SetUserNames(UserRecord& record, const std::string& lastName, const std::string& firstName) {
  SetFieldText(record.lastName, lastName);
  SetFieldText(record.firstName, firstName);
}

void SetUserPhones(UserRecord& record, const std::string& businessPhone,
                   const std::string& privatePhone) {
  SetFieldText(record.businessPhone, businessPhone);
  SetFieldText(record.privatePhone, privatePhone);
}

bool UserHasPassword(const UserRecord& record) { return record.password[0] != '\0'; }

bool IsAdministratorId(const std::string& userId) { return userId == kAdministratorId; }

std::string ComposeDisplayName(const UserRecord& record) {
  std::string name = FieldText(record.lastName);
  std::string first = FieldText(record.firstName);
  if (!first.empty()) name += ", " + first;
  // Terminated names give at most 30 + 2 + 30 = 62 characters, which just fits. The cut matters
  // for a name without its NUL, where FieldText returns 31.
  if (name.size() > kDisplayNameSize - 1) name.resize(kDisplayNameSize - 1);
  return name;
}
