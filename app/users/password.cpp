/*
 * Checks and sets the 9-byte password field of a user record. The first byte selects one of three
 * stored forms; MatchPassword dispatches on it and reports a match in either older form as
 * Outdated, so a caller can tell that the field needs rewriting. StorePassword writes the current
 * form alone. Both hashed forms go through HashPassword, whose salt comes from the user-id and, in
 * the current form, from an office value shared through a file. LoadOfficeValue must have
 * delivered that value before a current field can be set or matched.
 */
#include "password.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recman.h"

namespace {

// These first bytes cannot be confused with complemented text unless a password began with code
// 254 (255 - 254 = 1) or 253 (255 - 253 = 2).
constexpr unsigned char kOlderMarker = 0x01;
constexpr unsigned char kCurrentMarker = 0x02;

// Tests the limit before the character, so text that fills its buffer without a terminator is
// never read past `limit`.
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
  // The office value is the hash key, not part of the hashed text. Without it the same context and
  // user-id go through an unkeyed hash, which gives the older form's salt.
  if (office != nullptr)
    crypto_generichash_init(&state, office->bytes, sizeof office->bytes, sizeof salt);
  else
    crypto_generichash_init(&state, nullptr, 0, sizeof salt);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kContext),
                            sizeof kContext - 1);
  // At most eight characters of the user-id count. Context, order and lengths are all part of the
  // salt: changing any of them makes every stored hash stop matching.
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(userId),
                            BoundedLength(userId, kPasswordMaxLength));
  crypto_generichash_final(&state, salt, sizeof salt);
}

bool HashPassword(const OfficeValue* office, const char* userId, const char* typed,
                  unsigned char (&out)[kPasswordFieldSize - 1]) {
  // Returns 1 when the library is already initialised, so calling it for each hash is harmless;
  // only a negative result is a failure.
  if (sodium_init() < 0) return false;
  unsigned char salt[crypto_pwhash_SALTBYTES];
  DeriveSalt(office, userId, salt);
  // Argon2 mixes the requested output length into its result. Asking for 8 bytes directly would
  // not give the first 8 of these 16, and fields already stored would no longer match.
  unsigned char hash[16];
  const std::size_t length = BoundedLength(typed, kPasswordMaxLength);
  // The two limits shape the hash as well as its cost, so they must stay as they are for stored
  // fields to match. The call fails when the memory it needs cannot be had.
  if (crypto_pwhash(hash, sizeof hash, typed, length, salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                    crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  std::memcpy(out, hash, sizeof out);
  sodium_memzero(hash, sizeof hash);
  return true;
}

// False means either a different password or a hash that could not be computed; the caller cannot
// tell which. The comparison starts at field + 1 because byte 0 is the marker.
bool MatchesHash(const char (&field)[kPasswordFieldSize], const OfficeValue* office,
                 const char* userId, const char* typed) {
  unsigned char hash[kPasswordFieldSize - 1];
  if (!HashPassword(office, userId, typed, hash)) return false;
  const bool same = sodium_memcmp(hash, field + 1, sizeof hash) == 0;
  sodium_memzero(hash, sizeof hash);
  return same;
}

// Typed "AB" (65, 66) matches a field that starts 190, 189, 0. The final test for the terminator
// rejects a typed text that is merely the beginning of the stored one; n is at most 8, the last
// index of the field.
bool MatchesComplemented(const char (&field)[kPasswordFieldSize], const char* typed) {
  const std::size_t n = BoundedLength(typed, kPasswordMaxLength);
  for (std::size_t i = 0; i < n; ++i) {
    const auto complemented = static_cast<char>(255 - static_cast<unsigned char>(typed[i]));
    if (field[i] != complemented) return false;
  }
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

// write may take only part of the data, so the loop advances by what was accepted. A result of 0
// counts as failure, otherwise the loop could spin forever.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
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
  // Only a missing file gives B_FILE_NOT_FOUND, the one status on which LoadOfficeValue creates a
  // value. An unreadable file must not look missing.
  if (fd < 0) return errno == ENOENT ? B_FILE_NOT_FOUND : B_IO_ERROR;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return B_NOT_A_RECORD_FILE;
  }
  // One extra byte is for an optional newline, the other exposes a file that is too long: it fills
  // the buffer, and the size checks below reject it.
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
    // A bad digit leaves `value` partly overwritten, so its content counts only when B_OK is
    // returned.
    if (high < 0 || low < 0) return B_NOT_A_RECORD_FILE;
    // The digits "a7" give 10 * 16 + 7 = 167.
    value.bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return B_OK;
}

// Written whole under a temporary name and linked into place: a reader never sees half a
// value, and of several workstations making one at once the first link wins for all.
bool MakeValue(const std::string& directory, const std::string& path) {
  if (sodium_init() < 0) return false;
  OfficeValue fresh;
  randombytes_buf(fresh.bytes, sizeof fresh.bytes);
  static const char kDigits[] = "0123456789abcdef";
  char text[kValueDigits + 1];
  for (std::size_t i = 0; i < sizeof fresh.bytes; ++i) {
    text[2 * i] = kDigits[fresh.bytes[i] >> 4];
    text[2 * i + 1] = kDigits[fresh.bytes[i] & 15];
  }
  text[kValueDigits] = '\n';
  // The temporary file lies in the target's own directory because a hard link cannot cross file
  // systems.
  std::string temporary = directory + "." + kOfficeValueFile + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner alone; 0444 lets other accounts read it. The fsync
  // comes before the link, so the final name never refers to data not yet flushed.
  bool written = fchmod(fd, 0444) == 0 && WriteAll(fd, text, sizeof text) && fsync(fd) == 0;
  close(fd);
  // link refuses to replace an existing file, where rename would overwrite it. EEXIST therefore
  // counts as success: another workstation's value is in place.
  if (written && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) written = false;
  unlink(temporary.c_str());
  return written;
}

}  // namespace

int16_t LoadOfficeValue(const std::string& programDirectory, bool create, OfficeValue& value) {
  // The name is appended as is, so `programDirectory` must end with a slash.
  const std::string path = programDirectory + kOfficeValueFile;
  int16_t status = ReadValue(path, value);
  if (status != B_FILE_NOT_FOUND || !create) return status;
  if (!MakeValue(programDirectory, path)) return B_FILE_NOT_FOUND;
  // Read back instead of returning the value just generated, since another workstation's link may
  // have won.
  return ReadValue(path, value);
}

PasswordForm StoredPasswordForm(const char (&field)[kPasswordFieldSize]) {
  switch (static_cast<unsigned char>(field[0])) {
    case 0: return PasswordForm::None;
    case kCurrentMarker: return PasswordForm::Current;
    case kOlderMarker: return PasswordForm::OlderHash;
    default: return PasswordForm::Complemented;
  }
}

// A field without a password matches nothing, not even empty typed text.
PasswordMatch MatchPassword(const char (&field)[kPasswordFieldSize], const OfficeValue* office,
                            const char* userId, const char* typed) {
  switch (StoredPasswordForm(field)) {
    case PasswordForm::None:
      return PasswordMatch::NoMatch;
    case PasswordForm::Current:
      // Going on with a null office value would derive the older form's salt and compare against
      // the wrong hash.
      if (office == nullptr) return PasswordMatch::NoMatch;
      return MatchesHash(field, office, userId, typed) ? PasswordMatch::Current
                                                       : PasswordMatch::NoMatch;
    case PasswordForm::OlderHash:
      // Null is passed even when an office value is at hand, because this form was salted without
      // one.
      return MatchesHash(field, nullptr, userId, typed) ? PasswordMatch::Outdated
                                                        : PasswordMatch::NoMatch;
    case PasswordForm::Complemented:
      return MatchesComplemented(field, typed) ? PasswordMatch::Outdated : PasswordMatch::NoMatch;
  }
  return PasswordMatch::NoMatch;
}

bool StorePassword(char (&field)[kPasswordFieldSize], const OfficeValue& office,
                   const char* userId, const char* typed) {
  // Cleared before hashing, so a failure leaves the field in the "no password" form and the
  // earlier password is gone.
  std::memset(field, 0, sizeof field);
  unsigned char hash[kPasswordFieldSize - 1];
  if (!HashPassword(&office, userId, typed, hash)) return false;
  field[0] = static_cast<char>(kCurrentMarker);
  std::memcpy(field + 1, hash, sizeof hash);
  sodium_memzero(hash, sizeof hash);
  return true;
}
