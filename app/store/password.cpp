/*
 * Hashes typed passwords for storage in user records, matches them against stored fields, and
 * looks after the random office value that goes into their salt. Storing and matching share one
 * path: a salt is derived from the user-id and the office value, Argon2id hashes the typed text
 * with it, and eight bytes of the result are kept or compared. The value and its fingerprint lie
 * in two files, and inspecting the pair decides whether the value may be used or a new one made.
 */
#include "password.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recman.h"
#include "recman_cause.h"

namespace {

// Both markers are part of the stored format: changing either would make existing hashed fields
// read as another form.
constexpr unsigned char kOlderMarker = 0x01;
constexpr unsigned char kCurrentMarker = 0x02;

// Looks at no byte past the limit, so a text without a NUL will do if it has that many bytes.
// "SECRETWORD" with limit 8 gives 8.
std::size_t BoundedLength(const char* text, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

// Every workstation derives the same salt: from the user-id, and in the current form from
// the office's value too, since nothing else is stored with the field.
void DeriveSalt(const OfficeValue* office, const char* userId,
                unsigned char (&salt)[crypto_pwhash_SALTBYTES]) {
  static const char kContext[] = "TavenNote password salt";
  crypto_generichash_state state;
  // The office value enters as the BLAKE2b key; without one the hash is unkeyed, which gives the
  // older form's salt.
  if (office != nullptr)
    crypto_generichash_init(&state, office->bytes, sizeof office->bytes, sizeof salt);
  else
    crypto_generichash_init(&state, nullptr, 0, sizeof salt);
  // The context goes in without its NUL. Another text or another order of updates would change the
  // salts, and stored hashes would stop matching.
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kContext),
                            sizeof kContext - 1);
  // Hashed byte for byte, so "ANNA" and "anna" give different salts, and a hash stored under one
  // does not match under the other.
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(userId),
                            BoundedLength(userId, kPasswordMaxLength));
  crypto_generichash_final(&state, salt, sizeof salt);
}

bool HashPassword(const OfficeValue* office, const char* userId, const char* typed,
                  unsigned char (&out)[kPasswordFieldSize - 1]) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return false;
  unsigned char salt[crypto_pwhash_SALTBYTES];
  DeriveSalt(office, userId, salt);
  // Sixteen bytes is the shortest output crypto_pwhash accepts, while the field has room for eight
  // after its marker. Argon2 mixes the output length into the hash, so asking for another length
  // would change the first eight bytes too.
  unsigned char hash[16];
  const std::size_t length = BoundedLength(typed, kPasswordMaxLength);
  // The cost limits are not stored with the field, so other limits here would make existing hashes
  // fail unless a new marker told the two apart.
  if (crypto_pwhash(hash, sizeof hash, typed, length, salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                    crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  std::memcpy(out, hash, sizeof out);
  // A plain memset of a buffer about to go out of scope may be optimised away; sodium_memzero is
  // not.
  sodium_memzero(hash, sizeof hash);
  return true;
}

bool MatchesHash(const char (&field)[kPasswordFieldSize], const OfficeValue* office,
                 const char* userId, const char* typed) {
  unsigned char hash[kPasswordFieldSize - 1];
  // A hash that cannot be computed counts as no match; the caller cannot tell it from a wrong
  // password.
  if (!HashPassword(office, userId, typed, hash)) return false;
  const bool same = sodium_memcmp(hash, field + 1, sizeof hash) == 0;
  sodium_memzero(hash, sizeof hash);
  return same;
}

// Complements the typed text instead of decoding the field. Typed "AB" (65, 66) must meet the
// bytes 190 and 189, then a NUL.
bool MatchesComplemented(const char (&field)[kPasswordFieldSize], const char* typed) {
  const std::size_t n = BoundedLength(typed, kPasswordMaxLength);
  for (std::size_t i = 0; i < n; ++i) {
    const auto complemented = static_cast<char>(255 - static_cast<unsigned char>(typed[i]));
    if (field[i] != complemented) return false;
  }
  // Without this test a typed prefix of the password would match. With 8 typed characters n is 8,
  // the last index of the field.
  return field[n] == '\0';
}

// ---- the office's value ------------------------------------------------------------------

constexpr std::size_t kValueDigits = 2 * sizeof(OfficeValue::bytes);

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int16_t ReadValue(const std::string& path, OfficeValue& value) {
  // Not blocking, and only a regular file is read: a FIFO or device there would keep the
  // login (and tavenadm) waiting without end.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // Absence is kept apart from other failures because it alone can lead to a new value being made.
  if (fd < 0) return errno == ENOENT ? B_FILE_NOT_FOUND : B_IO_ERROR;
  struct stat info {};
  // Checked on the open descriptor, not the path, so the answer concerns the very file read below.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return B_NOT_A_RECORD_FILE;
  }
  // Room for 64 digits, a line end and one byte more: a longer file fills all 66 bytes and fails
  // the length check instead of passing on its first 64 digits.
  char text[kValueDigits + 2];
  std::size_t size = 0;
  int16_t status = B_OK;
  while (size < sizeof text) {
    const ssize_t n = read(fd, text + size, sizeof text - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = B_IO_ERROR;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  close(fd);
  if (status != B_OK) return status;
  if (size == kValueDigits + 1 && text[kValueDigits] == '\n') --size;
  if (size != kValueDigits) return B_NOT_A_RECORD_FILE;
  for (std::size_t i = 0; i < sizeof value.bytes; ++i) {
    const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return B_NOT_A_RECORD_FILE;
    // "3f" gives 3 * 16 + 15 = 63. A bad digit further on returns with earlier bytes already set,
    // so `value` counts only with B_OK.
    value.bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return B_OK;
}

constexpr std::size_t kFingerprintBytes = 16;

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The digits depend on the value alone, so workstations reading the same value file compute the
// same fingerprint.
std::string FingerprintText(const OfficeValue& value) {
  static const char kContext[] = "TavenNote office value fingerprint";
  unsigned char print[kFingerprintBytes];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof print);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1);
  crypto_generichash_update(&state, value.bytes, sizeof value.bytes);
  crypto_generichash_final(&state, print, sizeof print);
  return Hex(print, sizeof print);
}

enum class Print { None, Damaged, Read };

// The fingerprint's digits, without the line end, in `text`.
Print ReadFingerprint(const std::string& directory, std::string& text) {
  const int fd = open((directory + kOfficeFingerprintFile).c_str(), O_RDONLY | O_CLOEXEC);
  // A file that is there but cannot be opened is Damaged, not None: the directory still passes for
  // one that had a value, and no new one is made.
  if (fd < 0) return errno == ENOENT ? Print::None : Print::Damaged;
  char buffer[2 * kFingerprintBytes + 2];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t n = read(fd, buffer + size, sizeof buffer - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  close(fd);
  if (size == 2 * kFingerprintBytes + 1 && buffer[size - 1] == '\n') --size;
  if (size != 2 * kFingerprintBytes) return Print::Damaged;
  text.assign(buffer, size);
  for (char c : text)
    if (HexDigit(c) < 0) return Print::Damaged;
  return Print::Read;
}

// `text` written whole under a temporary name, read-only, then linked into place (a file
// already there wins) or, with `replace`, renamed over it: a reader never sees half a file.
bool PutFile(const std::string& directory, const char* name, const std::string& text, bool replace) {
  // The temporary file lies in the same directory because link and rename do not work across file
  // systems.
  std::string temporary = directory + "." + name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner alone, so the mode is widened for other accounts to
  // read. fsync comes before the final name is given, so that a crash does not leave that name on
  // unwritten data.
  bool written = fchmod(fd, 0444) == 0 && WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
  close(fd);
  const std::string path = directory + name;
  // With `replace` false, EEXIST counts as success, so the caller cannot assume its own text is in
  // place and must read the file back.
  if (written && replace)
    written = rename(temporary.c_str(), path.c_str()) == 0;
  else if (written && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)
    written = false;
  // After a link this drops the second name; after a rename the temporary name is already gone and
  // the failure is ignored.
  unlink(temporary.c_str());
  return written;
}

// sodium_init must have succeeded first, as both callers see to.
OfficeValue FreshValue() {
  OfficeValue fresh;
  randombytes_buf(fresh.bytes, sizeof fresh.bytes);
  return fresh;
}

// Of several workstations making one at once the first link wins for all; each then
// records the fingerprint of the value that won.
bool MakeValue(const std::string& directory) {
  if (sodium_init() < 0) return false;
  const OfficeValue fresh = FreshValue();
  if (!PutFile(directory, kOfficeValueFile, Hex(fresh.bytes, sizeof fresh.bytes) + "\n", false))
    return false;
  OfficeValue won;
  return ReadValue(directory + kOfficeValueFile, won) == B_OK &&
         PutFile(directory, kOfficeFingerprintFile, FingerprintText(won) + "\n", false);
}

// The error box under a failure to read the value says what is wrong with its file, or
// with what it holds.
void NameCause(const std::string& path, int16_t status, OfficeValueState state) {
  if (status == B_OK) return;
  // The status is too coarse: B_NOT_A_RECORD_FILE covers a directory, malformed digits and a
  // foreign value alike. The path is therefore looked at again, its kind and permissions before
  // the state. Where no test fits, no cause is set.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) RecmanSetCause(RecmanCause::OfficeValueMissing, path, status);
    else if (errno == EACCES) RecmanSetCause(RecmanCause::PermissionDenied, path, status);
  } else if (!S_ISREG(st.st_mode)) {
    RecmanSetCause(RecmanCause::OfficeValueNotAFile, path, status);
  } else if (access(path.c_str(), R_OK) != 0) {
    RecmanSetCause(RecmanCause::PermissionDenied, path, status);
  } else if (state == OfficeValueState::Foreign) {
    RecmanSetCause(RecmanCause::OfficeValueForeign, path, status);
  } else if (state == OfficeValueState::Damaged) {
    RecmanSetCause(RecmanCause::OfficeValueDamaged, path, status);
  }
}

}  // namespace

OfficeValueReport InspectOfficeValue(const std::string& programDirectory) {
  OfficeValueReport report{};
  std::string print;
  // MakeValue puts the value in place before the fingerprint. Reading them in the opposite order
  // keeps a value just being made from looking like a lost one.
  const Print fingerprint = ReadFingerprint(programDirectory, print);
  report.hadOne = fingerprint != Print::None;
  switch (ReadValue(programDirectory + kOfficeValueFile, report.value)) {
    case B_OK: break;
    case B_FILE_NOT_FOUND: report.state = OfficeValueState::Missing; return report;
    case B_NOT_A_RECORD_FILE: report.state = OfficeValueState::Damaged; return report;
    default: report.state = OfficeValueState::Unreadable; return report;
  }
  // Without a readable fingerprint or a working library there is nothing to compare, so the value
  // is neither confirmed nor rejected.
  if (fingerprint != Print::Read || sodium_init() < 0)
    report.state = OfficeValueState::Unconfirmed;
  else
    report.state = FingerprintText(report.value) == print ? OfficeValueState::Belongs
                                                          : OfficeValueState::Foreign;
  return report;
}

static int16_t ReadOrMakeValue(const std::string& programDirectory, bool create, OfficeValue& value,
                               OfficeValueState& state) {
  OfficeValueReport report = InspectOfficeValue(programDirectory);
  // A new value beside an old fingerprint would leave the hashes salted with the lost value
  // unmatched, so a remaining fingerprint forbids making one.
  if (report.state == OfficeValueState::Missing && create && !report.hadOne) {
    if (!MakeValue(programDirectory)) {
      state = OfficeValueState::Missing;
      return B_FILE_NOT_FOUND;
    }
    // Inspected again because the value in place may be another workstation's.
    report = InspectOfficeValue(programDirectory);
  }
  state = report.state;
  switch (report.state) {
    // Unconfirmed is accepted, so a directory without a fingerprint keeps working. `value` is set
    // in these two cases alone.
    case OfficeValueState::Belongs:
    case OfficeValueState::Unconfirmed:
      value = report.value;
      return B_OK;
    case OfficeValueState::Missing: return B_FILE_NOT_FOUND;
    case OfficeValueState::Unreadable: return B_IO_ERROR;
    case OfficeValueState::Foreign:
    case OfficeValueState::Damaged: break;
  }
  return B_NOT_A_RECORD_FILE;
}

int16_t LoadOfficeValue(const std::string& programDirectory, bool create, OfficeValue& value) {
  OfficeValueState state = OfficeValueState::Missing;
  const int16_t status = ReadOrMakeValue(programDirectory, create, value, state);
  NameCause(programDirectory + kOfficeValueFile, status, state);
  return status;
}

bool RecordOfficeFingerprint(const std::string& programDirectory, const OfficeValue& value) {
  // Computed from the value passed in, not from the file: if the two differ, the next inspection
  // reports Foreign.
  return sodium_init() >= 0 &&
         PutFile(programDirectory, kOfficeFingerprintFile, FingerprintText(value) + "\n", true);
}

bool ReplaceOfficeValue(const std::string& programDirectory, OfficeValue& made) {
  if (sodium_init() < 0) return false;
  // Filled before anything is written, so `made` counts only when the result is true. Current-form
  // fields hashed with the previous value then stop matching.
  made = FreshValue();
  // The fingerprint first: should the value's write fail, the old value no longer passes
  // for this office's and the tools say so, rather than passwords failing unexplained.
  return PutFile(programDirectory, kOfficeFingerprintFile, FingerprintText(made) + "\n", true) &&
         PutFile(programDirectory, kOfficeValueFile, Hex(made.bytes, sizeof made.bytes) + "\n", true);
}

PasswordForm StoredPasswordForm(const char (&field)[kPasswordFieldSize]) {
  switch (static_cast<unsigned char>(field[0])) {
    case 0: return PasswordForm::None;
    case kCurrentMarker: return PasswordForm::Current;
    case kOlderMarker: return PasswordForm::OlderHash;
    default: return PasswordForm::Complemented;
  }
}

PasswordMatch MatchPassword(const char (&field)[kPasswordFieldSize], const OfficeValue* office,
                            const char* userId, const char* typed) {
  switch (StoredPasswordForm(field)) {
    case PasswordForm::None:
      return PasswordMatch::NoMatch;
    case PasswordForm::Current:
      // DeriveSalt would fall back to the older salt here, and the costly hash would be computed
      // for nothing.
      if (office == nullptr) return PasswordMatch::NoMatch;
      return MatchesHash(field, office, userId, typed) ? PasswordMatch::Current
                                                       : PasswordMatch::NoMatch;
    case PasswordForm::OlderHash:
      // Null even when an office value is at hand, because the older salt was made without it.
      return MatchesHash(field, nullptr, userId, typed) ? PasswordMatch::Outdated
                                                        : PasswordMatch::NoMatch;
    case PasswordForm::Complemented:
      return MatchesComplemented(field, typed) ? PasswordMatch::Outdated : PasswordMatch::NoMatch;
  }
  return PasswordMatch::NoMatch;
}

bool StorePassword(char (&field)[kPasswordFieldSize], const OfficeValue& office,
                   const char* userId, const char* typed) {
  std::memset(field, 0, sizeof field);
  unsigned char hash[kPasswordFieldSize - 1];
  if (!HashPassword(&office, userId, typed, hash)) return false;
  // The marker goes in once the hash exists; after a failure the zeroed field reads as no
  // password.
  field[0] = static_cast<char>(kCurrentMarker);
  // The hash fills the field to its end and may contain zero bytes, so the field must not be
  // handled as text.
  std::memcpy(field + 1, hash, sizeof hash);
  sodium_memzero(hash, sizeof hash);
  return true;
}
