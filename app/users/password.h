// The stored form of a password in the 9-byte `password` field of a user record.
//
// A first byte of 0 means "no password". A password set by this program is stored as the
// byte 0x01 followed by the first 8 bytes of an Argon2id hash of the typed text (at most 8
// characters), salted with a value derived from the user-id, so that reading ADR.DBD does
// not reveal anybody's password. Fields written by older workstations hold each character
// complemented (255 - code) and a terminator; their first byte is never 0x01 (it would be
// the complement of 0xFE, a lower-case letter the upper-case fields cannot produce). They
// are still accepted, and rewritten in the hashed form on that user's next login.
#pragma once

#include <cstddef>


constexpr std::size_t kPasswordFieldSize = 9;
constexpr std::size_t kPasswordMaxLength = 8;

enum class PasswordMatch { NoMatch, Hashed, Legacy };

// Compares the typed password (only its first 8 characters count) with the stored field.
PasswordMatch MatchPassword(const char (&field)[kPasswordFieldSize], const char* userId,
                            const char* typed);

// Zeroes the field and stores the typed password (first 8 characters) in hashed form.
// Returns false if the hash could not be computed (out of memory); the field is then zero.
bool StorePassword(char (&field)[kPasswordFieldSize], const char* userId, const char* typed);

