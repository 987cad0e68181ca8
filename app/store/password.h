// The stored form of a password in the 9-byte `password` field of a user record.
//
// A first byte of 0 means "no password". A password set by this program is stored as a
// marker byte followed by the first 8 bytes of an Argon2id hash of the typed text (at most
// 8 characters), so that reading ADR.DBD does not reveal anybody's password:
//   0x02  the current form: salted with the office's own random value and the user-id,
//         so that a table of hashes made for one office is worthless for another;
//   0x01  the older form: salted with the user-id alone.
// Fields written by the oldest workstations hold each character complemented (255 - code)
// and a terminator; their first byte is never 0x01 or 0x02 (the complements of 0xFE and
// 0xFD, lower-case letters the upper-case fields cannot produce). Both older forms are
// still accepted, and rewritten in the current form at that user's next login.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kPasswordFieldSize = 9;
constexpr std::size_t kPasswordMaxLength = 8;

// The office's random value, kept beside the record files in kOfficeValueFile: one line of
// 64 hexadecimal digits. It is no secret from the office; it only has to differ between
// offices and stay the same for every workstation of one office. A file and not a record:
// every record of ADR.DBD shows in the address book's and the phonebook's walks, and a file
// in the program directory is found the same way whichever engine holds the records.
inline constexpr const char kOfficeValueFile[] = "TAVENL.SLT";
struct OfficeValue {
  unsigned char bytes[32];
};

// The value's fingerprint, kept beside it in kOfficeFingerprintFile (one line of 32
// hexadecimal digits) from the moment the value is made: it tells this directory's value
// from another office's, a new one made in its place or a damaged one, and that a missing
// value once existed, so that no workstation makes a new one while passwords depend on it.
inline constexpr const char kOfficeFingerprintFile[] = "TAVENL.SLF";

// 0 and `value` set; B_FILE_NOT_FOUND (12) when the directory has none and `create` is
// false or it could not be made; B_NOT_A_RECORD_FILE (30) when the file is not a regular file
// (a FIFO, device or directory is never waited on), not one line of 64 hexadecimal digits,
// or not the value the fingerprint names; B_IO_ERROR (2) when it cannot be read. With
// `create`, a missing value is made unless the fingerprint says that the directory had one;
// when several workstations make one at once, all end with the same value.
int16_t LoadOfficeValue(const std::string& programDirectory, bool create, OfficeValue& value);

// What the directory holds of its value, for the tools.
enum class OfficeValueState {
  Belongs,         // the value and its fingerprint agree
  Unconfirmed,     // a value, but no fingerprint (or a damaged one) to confirm it
  Foreign,         // a value, but not the one the fingerprint names
  Missing,         // no value; `hadOne` says whether a fingerprint remains
  Damaged,         // a file that is not a value
  Unreadable,      // the file cannot be read
};
struct OfficeValueReport {
  OfficeValueState state;
  bool hadOne;  // a fingerprint is there
  OfficeValue value;  // set for Belongs, Unconfirmed and Foreign
};
OfficeValueReport InspectOfficeValue(const std::string& programDirectory);

// Writes the fingerprint of the directory's present value; false when it cannot be written.
bool RecordOfficeFingerprint(const std::string& programDirectory, const OfficeValue& value);
// Puts a new random value and its fingerprint in place of whatever is there; false when
// they cannot be written. The fingerprint goes first, so that a value left by a failed
// write is told from the new one.
bool ReplaceOfficeValue(const std::string& programDirectory, OfficeValue& made);

enum class PasswordForm { None, Current, OlderHash, Complemented };
PasswordForm StoredPasswordForm(const char (&field)[kPasswordFieldSize]);

// Outdated: the typed password matches a field of an older form, which should be rewritten.
enum class PasswordMatch { NoMatch, Current, Outdated };

// Compares the typed password (only its first 8 characters count) with the stored field.
// Without an office value a field of the current form never matches.
PasswordMatch MatchPassword(const char (&field)[kPasswordFieldSize], const OfficeValue* office,
                            const char* userId, const char* typed);

// Zeroes the field and stores the typed password (first 8 characters) in the current form.
// Returns false if the hash could not be computed (out of memory); the field is then zero.
bool StorePassword(char (&field)[kPasswordFieldSize], const OfficeValue& office,
                   const char* userId, const char* typed);
