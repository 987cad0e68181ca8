// String helpers on Windows-1252 texts.
#include <cstring>

#include "text_1252.h"
#include "win_kernel.h"

// Copies, joins, measures and compares NUL-terminated strings, and formats printf-style text into
// a caller's buffer. A null source string counts as empty throughout, while a null destination
// ends the call early. wsprintf only gathers its arguments for wvsprintf, which reads one
// specification at a time and lets PutField pad the result. All formatted characters pass through
// one Out, whose limit leaves room for the closing NUL.
LPSTR lstrcpy(LPSTR dest, LPCSTR src) {
  if (!dest) return nullptr;
  if (!src) src = "";
  // The + 1 carries the NUL along, and memmove allows the two strings to overlap. The room in dest
  // is the caller's duty.
  std::memmove(dest, src, std::strlen(src) + 1);
  return dest;
}

// size counts the NUL, so at most size - 1 characters are copied: "Dez." with size 4 becomes
// "Dez". A size of zero or less leaves dest untouched.
LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int size) {
  if (!dest || size <= 0) return dest;
  if (!src) src = "";
  int i = 0;
  for (; i < size - 1 && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

LPSTR lstrcat(LPSTR dest, LPCSTR src) {
  if (!dest) return nullptr;
  if (!src) return dest;
  // Both lengths are taken before any byte moves, so a string can even be appended to itself: "ab"
  // becomes "abab".
  std::memmove(dest + std::strlen(dest), src, std::strlen(src) + 1);
  return dest;
}

int lstrlen(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

int lstrcmp(LPCSTR a, LPCSTR b) {
  const int r = std::strcmp(a ? a : "", b ? b : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int lstrcmpi(LPCSTR a, LPCSTR b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    const unsigned char x = platform::text1252::Upper(*p), y = platform::text1252::Upper(*q);
    // The bytes are unsigned, so codes from 0x80 up sort after ASCII instead of turning negative.
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

namespace {

constexpr int kLimit = 1023;  // characters; the platform's output buffer was 1024 bytes

// Characters beyond kLimit are dropped silently and not counted, so length is what was really
// stored and buffer[length] stays free for the NUL.
struct Out {
  LPSTR buffer;
  int length = 0;
  void Put(char c) {
    if (length < kLimit) buffer[length++] = c;
  }
  void Repeat(char c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
};

void PutField(Out& out, const char* text, int length, int width, bool left, char pad) {
  // The fill is measured with the sign still counted: "-5" in width 5 with zero padding gets three
  // zeros and gives "-0005".
  const int fill = width > length ? width - length : 0;
  if (!left) {
    // Zero padding goes after a sign.
    if (pad == '0' && length > 0 && text[0] == '-') {
      out.Put('-');
      ++text;
      --length;
    }
    out.Repeat(pad, fill);
  }
  for (int i = 0; i < length; ++i) out.Put(text[i]);
  if (left) out.Repeat(' ', fill);
}

}  // namespace

int wvsprintf(LPSTR buffer, LPCSTR format, va_list args) {
  if (!buffer) return 0;
  Out out{buffer};
  if (!format) format = "";
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      out.Put(*f);
      continue;
    }
    ++f;
    bool left = false, hash = false;
    char pad = ' ';
    // Flags may come in any order. A leading 0 is taken here, so "%08x" sets the pad and leaves 8
    // as the width.
    for (;; ++f) {
      if (*f == '-') left = true;
      else if (*f == '0') pad = '0';
      else if (*f == '#') hash = true;
      else break;
    }
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    int precision = -1;
    if (*f == '.') {
      precision = 0;
      ++f;
      while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
    }
    if (width > kLimit) width = kLimit;
    bool isLong = false;
    if (*f == 'l' || *f == 'L') {
      isLong = true;
      ++f;
    }
    char digits[40];
    int n = 0;
    switch (*f) {
      case 'd':
      case 'i': {
        // LONG is 32-bit here, so with or without 'l' the argument is an int.
        (void)isLong;
        long v = va_arg(args, int);
        // Negating in unsigned arithmetic keeps the most negative int valid, even where long has
        // only 32 bits.
        unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        char tmp[24];
        int k = 0;
        // Digits come out lowest first and are reversed below; the do loop lets 0 still print one
        // digit.
        do tmp[k++] = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
        if (v < 0) digits[n++] = '-';
        while (k) digits[n++] = tmp[--k];
        PutField(out, digits, n, width, left, pad);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long u = va_arg(args, unsigned);
        const unsigned base = *f == 'u' ? 10 : 16;
        const char* set = *f == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char tmp[24];
        int k = 0;
        do tmp[k++] = set[u % base]; while ((u /= base) != 0);
        if (hash && base == 16) {
          digits[n++] = '0';
          digits[n++] = *f == 'X' ? 'X' : 'x';
        }
        while (k) digits[n++] = tmp[--k];
        PutField(out, digits, n, width, left, pad);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        PutField(out, &c, 1, width, left, ' ');
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        int length = static_cast<int>(strnlen(s, kLimit));
        // Precision only shortens: "%.3s" of "Monday" gives "Mon".
        if (precision >= 0 && precision < length) length = precision;
        PutField(out, s, length, width, left, ' ');
        break;
      }
      case '%':
        out.Put('%');
        break;
      case 0:
        // The loop's own ++f then lands on the NUL again and ends, instead of stepping past it.
        --f;  // a lone '%' at the end
        break;
      default:
        out.Put(*f);  // unknown type: the character itself, as the platform did
        break;
    }
  }
  buffer[out.length] = 0;
  return out.length;
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = wvsprintf(buffer, format, args);
  va_end(args);
  return n;
}
