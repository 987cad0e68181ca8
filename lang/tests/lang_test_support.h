// Shared by the language library tests: where the built files are, the expected tables
// kept beside the tests, and a small reader of the pictures inside icon and bitmap resources.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace lang_test {

// A file of the flat build output ($TAVEN_OUT).
std::string OutputFile(const std::string& name);
// A file beside the tests in the source tree.
std::string DataFile(const std::string& name);
std::vector<std::string> ReadLines(const std::string& path);

// UTF-8 to Windows-1252 for the expected tables (ASCII, the Latin-1 letters and signs, and
// the 1252 additions 0x80-0x9F). Nothing for a character 1252 lacks.
std::optional<std::string> Utf8To1252(const std::string& utf8);

// The blank-separated words of a line; a word in double quotes keeps its blanks.
std::vector<std::string> Words(const std::string& line);

// The value of a style name (WS_TABSTOP, ES_PASSWORD, ...); nothing for an unknown name.
std::optional<DWORD> StyleValue(const std::string& name);

struct ExpectedControl {
  int id;
  std::string kind;
  std::string className;
  DWORD style;  // the whole style word
  int x, y, cx, cy;
  std::string text;  // Windows-1252
};
struct ExpectedDialog {
  int id;
  int x, y, cx, cy;
  int pointSize;
  std::string face;
  std::string caption;
  std::vector<ExpectedControl> controls;
};
// english_dialogs.txt; an unreadable line fails the calling test.
std::vector<ExpectedDialog> ExpectedDialogs();
// english_strings.txt: id -> Windows-1252 text.
std::map<UINT, std::string> ExpectedStrings();

// A resource's bytes, or empty when the module lacks it.
std::vector<uint8_t> ResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type);

// A decoded packed DIB (top-down rows); for icons also the AND mask (true = transparent).
struct Picture {
  int width = 0, height = 0, bitCount = 0, colours = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> pixels;
  std::vector<bool> transparent;
};
std::optional<Picture> DecodeDib(const std::vector<uint8_t>& data, bool icon);
// The picture of an icon resource (its group entry names the image).
std::optional<Picture> IconPicture(HINSTANCE module, LPCSTR name);

// Texts of menus and controls: the mnemonic letter ('&' followed by it), 0 for none; a
// text with two single '&' gives '?' so the caller sees it.
char Mnemonic(const std::string& text);
int CountOf(const std::string& text, const std::string& part);

}  // namespace lang_test
