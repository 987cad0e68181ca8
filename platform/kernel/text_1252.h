// Windows-1252 letter case, shared by the kernel's comparisons.
#pragma once

namespace platform::text1252 {

// Upper case of a Windows-1252 character (ASCII letters, the accented letters 0xE0-0xFE
// except the division sign 0xF7, and the pairs at 0x9A/0x8A, 0x9C/0x8C, 0x9E/0x8E, 0xFF/0x9F).
inline unsigned char Upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

}  // namespace platform::text1252
