/*
 * Converts text between Windows-1252 and UTF-8, with one table for the bytes 0x80 to 0x9F serving
 * both directions. Going to UTF-8 accepts any byte, while coming from UTF-8 is strict and fails on
 * malformed input or a character without a 1252 byte.
 */
#include "cp1252.h"

#include <cstdio>

namespace platform::display {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string CodePointName(uint32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  return buffer;
}

}  // namespace

// Outside the table's range the byte equals the code point. Otherwise the table index gives the
// byte: U+0160 is entry 10, so 0x8A. Returns -1 when there is no byte.
int UnicodeToCp1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == cp) return 0x80 + i;
  }
  return -1;
}

std::string ClipboardTextForDesktop(std::string_view text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only directly before an LF, so "a\r\nb" becomes "a\nb" and a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return Cp1252ToUtf8(lines);
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    uint32_t cp = byte;
    // An unassigned byte keeps its own value: 0x81 becomes U+0081, which Utf8ToCp1252 refuses.
    if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0) cp = kHighControls[byte - 0x80];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Three bytes are enough, as no table entry exceeds 0xFFFF. The euro sign, 0x20AC, becomes
      // E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// On failure `out` is left as it was and `error` is set; positions in it count from 1 and name the
// sequence's first byte.
bool Utf8ToCp1252(std::string_view in, std::string& out, std::string& error) {
  std::string result;
  result.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<unsigned char>(in[i]);
    uint32_t cp = 0;
    int extra = 0;
    // The smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    uint32_t minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F; extra = 1; minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F; extra = 2; minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07; extra = 3; minimum = 0x10000;
    } else {
      error = "malformed UTF-8 at byte " + std::to_string(i + 1);
      return false;
    }
    // Checked before the loop reads on, so a sequence cut off by the end of the input is never
    // read past it.
    if (i + static_cast<size_t>(extra) >= in.size()) {
      error = "malformed UTF-8 at byte " + std::to_string(i + 1);
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(in[i + k]);
      if ((next & 0xC0) != 0x80) {
        error = "malformed UTF-8 at byte " + std::to_string(i + 1);
        return false;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (extra > 0 && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      error = "malformed UTF-8 at byte " + std::to_string(i + 1);
      return false;
    }
    const int byte = UnicodeToCp1252(cp);
    if (byte < 0) {
      error = "character " + CodePointName(cp) + " is not in Windows-1252";
      return false;
    }
    result.push_back(static_cast<char>(byte));
    i += static_cast<size_t>(extra) + 1;
  }
  out = std::move(result);
  return true;
}

}  // namespace platform::display
