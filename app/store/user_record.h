// One user of ADR.DBD, byte for byte as stored (128 bytes).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "records are little-endian and used in place");

#pragma pack(push, 1)
struct UserRecord {
  uint32_t recordNumber;  // 0 until stored; the store assigns it
  char userId[9];         // upper case, at most 8 characters
  char password[9];       // stored form; a first byte of 0 means no password
  char lastName[31];
  char firstName[31];
  char businessPhone[22];
  char privatePhone[22];
};
#pragma pack(pop)

inline constexpr size_t kUserRecordSize = 128;
inline constexpr size_t kUserIdLength = 8;
inline constexpr size_t kNameLength = 30;
inline constexpr size_t kPhoneLength = 21;
inline constexpr size_t kDisplayNameSize = 63;  // at most 62 characters and a NUL

static_assert(sizeof(UserRecord) == kUserRecordSize);
static_assert(offsetof(UserRecord, userId) == 4);
static_assert(offsetof(UserRecord, password) == 13);
static_assert(offsetof(UserRecord, lastName) == 22);
static_assert(offsetof(UserRecord, firstName) == 53);
static_assert(offsetof(UserRecord, businessPhone) == 84);
static_assert(offsetof(UserRecord, privatePhone) == 106);

// The administrator's user-id, compared case-sensitively over the whole string.
inline constexpr char kAdministratorId[] = "ADMIN";

// A zero-filled record, the start of every new user.
inline UserRecord EmptyUser() { return UserRecord{}; }

// Fills `record` from `length` stored bytes. The result is zero beyond them and every
// text field ends with a NUL inside its width; the password field is left as stored.
// Returns false when the bytes were not a well-formed record: not 128 bytes, or a text
// field without its NUL.
bool DecodeUser(const void* bytes, size_t length, UserRecord& record);

// The same for a record read in place.
void TerminateUserFields(UserRecord& record);

// Sets the text fields, each cut to its field (8, 30, 30, 21, 21 characters).
void SetUserId(UserRecord& record, const std::string& userId);
void SetUserNames(UserRecord& record, const std::string& lastName, const std::string& firstName);
void SetUserPhones(UserRecord& record, const std::string& businessPhone,
                   const std::string& privatePhone);

bool UserHasPassword(const UserRecord& record);
bool IsAdministratorId(const std::string& userId);

// lastName, then ", " and firstName when firstName is not empty; at most 62 characters.
std::string ComposeDisplayName(const UserRecord& record);
