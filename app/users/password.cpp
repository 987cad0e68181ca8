#include "password.h"

#include <sodium.h>

#include <cstring>

namespace {

constexpr unsigned char kHashedMarker = 0x01;

std::size_t BoundedLength(const char* text, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

// The salt only has to differ between users: every workstation must derive the same one
// from the user-id alone, since nothing else is stored with the field.
void DeriveSalt(const char* userId, unsigned char (&salt)[crypto_pwhash_SALTBYTES]) {
  static const char kContext[] = "TavenNote password salt";
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof salt);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kContext),
                            sizeof kContext - 1);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(userId),
                            BoundedLength(userId, kPasswordMaxLength));
  crypto_generichash_final(&state, salt, sizeof salt);
}

bool HashPassword(const char* userId, const char* typed,
                  unsigned char (&out)[kPasswordFieldSize - 1]) {
  if (sodium_init() < 0) return false;
  unsigned char salt[crypto_pwhash_SALTBYTES];
  DeriveSalt(userId, salt);
  unsigned char hash[16];
  const std::size_t length = BoundedLength(typed, kPasswordMaxLength);
  if (crypto_pwhash(hash, sizeof hash, typed, length, salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                    crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  std::memcpy(out, hash, sizeof out);
  sodium_memzero(hash, sizeof hash);
  return true;
}

bool MatchesLegacy(const char (&field)[kPasswordFieldSize], const char* typed) {
  const std::size_t n = BoundedLength(typed, kPasswordMaxLength);
  for (std::size_t i = 0; i < n; ++i) {
    const auto complemented = static_cast<char>(255 - static_cast<unsigned char>(typed[i]));
    if (field[i] != complemented) return false;
  }
  return field[n] == '\0';
}

}  // namespace


PasswordMatch MatchPassword(const char (&field)[kPasswordFieldSize], const char* userId,
                            const char* typed) {
  if (field[0] == '\0') return PasswordMatch::NoMatch;
  if (static_cast<unsigned char>(field[0]) != kHashedMarker)
    return MatchesLegacy(field, typed) ? PasswordMatch::Legacy : PasswordMatch::NoMatch;
  unsigned char hash[kPasswordFieldSize - 1];
  if (!HashPassword(userId, typed, hash)) return PasswordMatch::NoMatch;
  const bool same = sodium_memcmp(hash, field + 1, sizeof hash) == 0;
  sodium_memzero(hash, sizeof hash);
  return same ? PasswordMatch::Hashed : PasswordMatch::NoMatch;
}

bool StorePassword(char (&field)[kPasswordFieldSize], const char* userId, const char* typed) {
  std::memset(field, 0, sizeof field);
  unsigned char hash[kPasswordFieldSize - 1];
  if (!HashPassword(userId, typed, hash)) return false;
  field[0] = static_cast<char>(kHashedMarker);
  std::memcpy(field + 1, hash, sizeof hash);
  sodium_memzero(hash, sizeof hash);
  return true;
}

