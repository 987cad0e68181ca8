// Text crosses from UTF-8 (scripts, the OS keyboard, the command line) into the layer's
// 8-bit Windows-1252 here, and nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::display {

// Converts UTF-8 to Windows-1252. A character that 1252 cannot hold, or a malformed UTF-8
// sequence, fails the whole conversion (nothing is mangled into '?'): `out` is left as it was
// and `error` names the first offending character ("character U+4E2D is not in Windows-1252").
bool Utf8ToCp1252(std::string_view utf8, std::string& out, std::string& error);

// Converts Windows-1252 to UTF-8 for the driver's output. The five bytes 1252 leaves
// unassigned come out as the C1 control characters of the same value.
std::string Cp1252ToUtf8(std::string_view text);

// Text copied to the desktop's clipboard: UTF-8, with line ends as the desktop's other
// programs end lines (a line feed alone). Only the CR of a CRLF goes; a lone CR stays.
std::string ClipboardTextForDesktop(std::string_view text);

// The Windows-1252 byte for a Unicode code point, or -1 when 1252 has none.
int UnicodeToCp1252(uint32_t codePoint);

}  // namespace platform::display
