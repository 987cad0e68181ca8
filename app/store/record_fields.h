// Fixed-width text fields of stored records: at most width - 1 characters and a NUL.
// Stored bytes come from other workstations and older programs, so reading stops at the
// field's end even when its NUL is missing.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Copies at most N - 1 characters (up to the first NUL in `text`) and zero-fills the rest.
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos && nul < n) n = nul;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// Makes sure the field ends with a NUL inside its width.
template <size_t N>
void TerminateField(char (&field)[N]) {
  field[N - 1] = '\0';
}

template <size_t N>
bool FieldTerminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}
