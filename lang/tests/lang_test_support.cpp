/*
 * Reads the expected tables from text files and the actual resources from loaded modules, so that
 * tests can compare the two. ReadLines feeds the table readers, which convert texts with
 * Utf8To1252 and report bad lines as test failures. On the resource side ResourceBytes copies raw
 * bytes out of a module and DecodeDib turns them into pixels, with IconPicture first looking up
 * the image that an icon group names. The functions share no state beyond constant lookup tables.
 */
#include "lang_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lang_test {

namespace {

// A variable set to the empty string counts as unset, so the fallback is used.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Little-endian and without a bounds check: the caller makes sure that at + 1 lies inside d. The
// bytes 28 00 give 40.
uint16_t U16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& d, size_t at) { return U16(d, at) | uint32_t(U16(d, at + 2)) << 16; }

}  // namespace

std::string OutputFile(const std::string& name) { return EnvOr("TAVEN_OUT", ".") + "/" + name; }

std::string DataFile(const std::string& name) { return std::string(LANG_TEST_DATA_DIR "/") + name; }

// A file that cannot be opened records a failure and gives an empty list. The caller runs on, so
// tests also check how many entries they got.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<std::string> Utf8To1252(const std::string& utf8) {
  static const std::map<uint32_t, uint8_t> extra = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
      {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
      {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
      {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
      {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
      {0x017E, 0x9E}, {0x0178, 0x9F}};
  std::string out;
  // One character per round. The bytes E2 82 AC give 2, then 0x82, then 0x20AC, which the table
  // turns into 0x80. Four-byte sequences are refused, since 1252 has no character that needs them.
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    size_t n;
    if (b < 0x80) {
      cp = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, n = 3;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end of the string is refused before its missing bytes are read.
    if (i + n > utf8.size()) return std::nullopt;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<uint8_t>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (c & 0x3F);
    }
    i += n;
    // From 0xA0 to 0xFF the code point equals the 1252 byte. 0x80 to 0x9F do not, so U+0081 goes
    // to the table, is not found and fails.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
    } else if (auto found = extra.find(cp); found != extra.end()) {
      out += static_cast<char>(found->second);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A quote opens a quoted word only where a word starts; inside a bare word it is an ordinary
// character. Two quotes in a row give an empty word, and a quote cannot be escaped.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        ADD_FAILURE() << "unclosed quote in: " << line;
        return words;
      }
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

std::optional<DWORD> StyleValue(const std::string& name) {
  static const std::map<std::string, DWORD> styles = {
      {"WS_TABSTOP", WS_TABSTOP},         {"WS_GROUP", WS_GROUP},
      {"WS_BORDER", WS_BORDER},           {"WS_VSCROLL", WS_VSCROLL},
      {"SS_ICON", SS_ICON},               {"SS_CENTER", SS_CENTER},
      {"SS_LEFT", SS_LEFT},               {"SS_GRAYFRAME", SS_GRAYFRAME},
      {"ES_READONLY", ES_READONLY},       {"ES_MULTILINE", ES_MULTILINE},
      {"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
      {"ES_UPPERCASE", ES_UPPERCASE},     {"ES_PASSWORD", ES_PASSWORD},
      {"ES_WANTRETURN", ES_WANTRETURN},   {"LBS_NOTIFY", LBS_NOTIFY},
      {"LBS_SORT", LBS_SORT},             {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
      {"LBS_USETABSTOPS", LBS_USETABSTOPS}, {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
      {"LBS_DISABLENOSCROLL", LBS_DISABLENOSCROLL}, {"BS_GROUPBOX", BS_GROUPBOX},
      {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"-", 0}};
  // "-" yields 0, which differs from nothing: it lets a control line fill its style column without
  // adding a bit.
  auto found = styles.find(name);
  if (found == styles.end()) return std::nullopt;
  return found->second;
}

std::vector<ExpectedDialog> ExpectedDialogs() {
  // kind -> class and the style bits that make the kind
  static const std::map<std::string, std::pair<std::string, DWORD>> kinds = {
      {"icon", {"STATIC", SS_ICON}},          {"ltext", {"STATIC", SS_LEFT}},
      {"ctext", {"STATIC", SS_CENTER}},       {"frame", {"STATIC", SS_GRAYFRAME}},
      {"edit", {"EDIT", ES_LEFT}},            {"listbox", {"LISTBOX", 0}},
      {"pushbutton", {"BUTTON", BS_PUSHBUTTON}}, {"defpushbutton", {"BUTTON", BS_DEFPUSHBUTTON}},
      {"groupbox", {"BUTTON", BS_GROUPBOX}},  {"radiobutton", {"BUTTON", BS_RADIOBUTTON}}};
  std::vector<ExpectedDialog> dialogs;
  // A dialog line opens a new dialog and the control lines after it belong to that one. The first
  // bad line discards all dialogs, so a caller never compares against half a table.
  for (const std::string& line : ReadLines(DataFile("english_dialogs.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    const auto w = Words(line);
    if (w[0] == "dialog") {
      // The word "dialog", id, x, y, cx, cy, point size, face and caption; a face or caption with
      // blanks needs quotes.
      if (w.size() != 9) {
        ADD_FAILURE() << "bad dialog line: " << line;
        return {};
      }
      ExpectedDialog d{std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]),
                       std::stoi(w[5]), std::stoi(w[6]), w[7], Utf8To1252(w[8]).value_or("?"), {}};
      dialogs.push_back(d);
      continue;
    }
    // A line of one word looks up "", which is no kind, and so ends as a bad control line instead
    // of reading past the words.
    auto kind = kinds.find(w.size() > 1 ? w[1] : "");
    if (dialogs.empty() || w.size() < 8 || kind == kinds.end()) {
      ADD_FAILURE() << "bad control line: " << line;
      return {};
    }
    // The style starts from the kind and the words from the eighth on are or-ed in: an edit line
    // with WS_TABSTOP ES_PASSWORD expects WS_CHILD, WS_VISIBLE, ES_LEFT and these two.
    ExpectedControl c{std::stoi(w[0]), w[1], kind->second.first,
                      WS_CHILD | WS_VISIBLE | kind->second.second,
                      std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]), std::stoi(w[5]),
                      Utf8To1252(w[6]).value_or("?")};
    for (size_t i = 7; i < w.size(); ++i) {
      auto style = StyleValue(w[i]);
      if (!style) {
        ADD_FAILURE() << "unknown style " << w[i] << " in: " << line;
        return {};
      }
      c.style |= *style;
    }
    dialogs.back().controls.push_back(c);
  }
  return dialogs;
}

std::map<UINT, std::string> ExpectedStrings() {
  std::map<UINT, std::string> strings;
  for (const std::string& line : ReadLines(DataFile("english_strings.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    // The length check demands two separate quotes; without it a lone quote after the tab would
    // pass as both the opening and the closing one.
    if (tab == std::string::npos || line.size() < tab + 3 || line[tab + 1] != '"' || line.back() != '"') {
      ADD_FAILURE() << "bad string line: " << line;
      continue;
    }
    // Drops the id, the tab and the outer quotes; quotes inside the text stay. For 7, tab, "ab"
    // the size is 6 and the tab at 1, so 2 characters are taken from position 3.
    auto text = Utf8To1252(line.substr(tab + 2, line.size() - tab - 3));
    if (!text) {
      ADD_FAILURE() << "not Windows-1252: " << line;
      continue;
    }
    strings[static_cast<UINT>(std::stoul(line.substr(0, tab)))] = *text;
  }
  return strings;
}

std::vector<uint8_t> ResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type) {
  HRSRC found = FindResource(module, name, type);
  if (found == 0) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == 0) return {};
  const auto* p = static_cast<const uint8_t*>(LockResource(loaded));
  // Copied, so the bytes stay valid after the resource is released and the module unloaded.
  std::vector<uint8_t> bytes(p, p + SizeofResource(module, found));
  FreeResource(loaded);
  return bytes;
}

std::optional<Picture> DecodeDib(const std::vector<uint8_t>& d, bool icon) {
  // The first field is the size of the header, 40 bytes for a BITMAPINFOHEADER. This check also
  // keeps the header reads below in bounds.
  if (d.size() < 40 || U32(d, 0) != 40) return std::nullopt;
  Picture p;
  p.width = static_cast<int>(U32(d, 4));
  const int storedHeight = static_cast<int>(U32(d, 8));
  // An icon's stored height counts the colour rows and the mask rows: a 32-row icon stores 64.
  p.height = icon ? storedHeight / 2 : storedHeight;
  p.bitCount = U16(d, 14);
  // A negative height, which marks a DIB stored top-down, is refused here, as the row order below
  // assumes bottom-up.
  if (p.width <= 0 || p.height <= 0 || p.width > 1024 || p.height > 1024) return std::nullopt;
  if (p.bitCount != 4 && p.bitCount != 8 && p.bitCount != 24) return std::nullopt;
  // Zero in the colours-used field means a full table, 16 entries at 4 bits. 24-bit pictures are
  // read as having none.
  p.colours = p.bitCount == 24 ? 0 : (U32(d, 32) ? static_cast<int>(U32(d, 32)) : 1 << p.bitCount);
  size_t at = 40;
  if (d.size() < at + 4 * size_t(p.colours)) return std::nullopt;
  for (int i = 0; i < p.colours; ++i, at += 4) p.palette.push_back(d[at] | d[at + 1] << 8 | d[at + 2] << 16);
  // Rows are padded to 4 bytes: 144 pixels at 4 bits are 576 bits, 18 double words, 72 bytes.
  const size_t stride = (size_t(p.width) * p.bitCount + 31) / 32 * 4;
  const size_t maskStride = (size_t(p.width) + 31) / 32 * 4;
  if (d.size() < at + stride * p.height + (icon ? maskStride * p.height : 0)) return std::nullopt;
  p.pixels.resize(size_t(p.width) * p.height);
  p.transparent.assign(p.pixels.size(), false);
  for (int row = 0; row < p.height; ++row) {
    // The last stored row is the top one, so row 0 reads from the end.
    const uint8_t* r = d.data() + at + stride * (p.height - 1 - row);
    for (int x = 0; x < p.width; ++x) {
      uint32_t c;
      if (p.bitCount == 24) {
        c = r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
      } else {
        // At 4 bits the left pixel of a pair sits in the high half of the byte.
        const int index = p.bitCount == 8 ? r[x] : (x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4);
        if (index >= p.colours) return std::nullopt;
        c = p.palette[index];
      }
      p.pixels[size_t(row) * p.width + x] = c;
    }
  }
  if (icon) {
    const size_t maskAt = at + stride * p.height;
    for (int row = 0; row < p.height; ++row) {
      const uint8_t* r = d.data() + maskAt + maskStride * (p.height - 1 - row);
      // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
      for (int x = 0; x < p.width; ++x) p.transparent[size_t(row) * p.width + x] = (r[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return p;
}

std::optional<Picture> IconPicture(HINSTANCE module, LPCSTR name) {
  const auto group = ResourceBytes(module, name, RT_GROUP_ICON);
  // reserved, type 1 (icon), count, then 14-byte entries ending in the image's id
  if (group.size() < 20 || U16(group, 2) != 1 || U16(group, 4) < 1) return std::nullopt;
  // Takes the first entry of the group; its id lies at 6 + 12 = 18. A missing image gives no
  // bytes, which DecodeDib refuses.
  const auto image = ResourceBytes(module, MAKEINTRESOURCE(U16(group, 18)), RT_ICON);
  return DecodeDib(image, true);
}

char Mnemonic(const std::string& text) {
  char found = 0;
  // "&&" stands for a literal ampersand and is stepped over whole, so "Save && E&xit" gives 'x'.
  // An '&' at the very end has no letter and is ignored.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    if (found) return '?';
    found = text[i + 1];
    ++i;
  }
  return found;
}

// Counts without overlap. part must not be empty: the search would then never advance.
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace lang_test
