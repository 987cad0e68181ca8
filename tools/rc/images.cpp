/*
 * Decodes a picture from PNG or from text pixel art into a top-down RGB array with transparency
 * flags, then encodes it as a bottom-up Windows DIB. Both readers fill the same Picture, so the
 * encoders do not care where it came from. Encoding first collects the colours in use; that count
 * picks 4-bit or 24-bit, and an icon adds black for its transparent pixels before the choice is
 * made. Readers report failure through a false return and an error text, while the encoders expect
 * a filled Picture and report nothing.
 */
#include "images.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "container_format.h"

namespace taven_rc {
namespace c = platform::container;

namespace {

// Limit per side for both readers; it bounds the RGBA buffer of a PNG at 4096 * 4096 * 4 bytes, 64
// MiB.
constexpr int kMaxSide = 4096;

// Only the end of `s` is lowered, so `suffix` must be given in lower case.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

// Colours are appended to out.palette without clearing it, so `out` must arrive as a fresh
// Picture.
bool LoadPng(const std::string& path, Picture& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": not a readable PNG (" + image.message + ")";
    return false;
  }
  // Checked before the pixel buffer is sized from these numbers. Leaving here skips the finishing
  // read, so libpng's read state is freed by hand.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    error = path + ": picture size out of range";
    return false;
  }
  // Set after the header read, which stores the file's own format here, and before PNG_IMAGE_SIZE,
  // which depends on it. libpng then converts whatever the file holds to four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  const size_t n = static_cast<size_t>(out.width) * out.height;
  out.pixels.resize(n);
  out.transparent.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &rgba[4 * i];
    // Alpha is cut to one bit: 127 counts as transparent, 128 as opaque with its colour unblended.
    out.transparent[i] = p[3] < 128;
    out.pixels[i] = out.transparent[i] ? 0 : (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    // The palette stops growing at 17 entries: one more than 16 is enough to show that 4 bits will
    // not do, and it keeps this linear search short.
    if (!out.transparent[i] && std::find(out.palette.begin(), out.palette.end(), out.pixels[i]) == out.palette.end() &&
        out.palette.size() <= 16)
      out.palette.push_back(out.pixels[i]);
  }
  return true;
}

// Dropping '\r' lets files with CRLF line ends parse like the rest.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool HexColour(const std::string& s, uint32_t& out) {
  std::string h = s[0] == '#' ? s.substr(1) : s;
  if (h.size() != 6) return false;
  out = 0;
  for (char ch : h) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else return false;
    out = out * 16 + static_cast<uint32_t>(v);
  }
  return true;
}

// DIB rows are padded to whole 32-bit words: 7 pixels of 24 bits are 168 bits, which round up to 6
// words, 24 bytes.
size_t Stride(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// Header, colour table and colour rows of a DIB; height is the header's height.
std::vector<uint8_t> ColourDib(const Picture& p, const std::vector<uint32_t>& table, int headerHeight,
                               size_t extra, int& bitCount) {
  bitCount = table.size() <= 16 && !table.empty() ? 4 : 24;
  const size_t stride = Stride(p.width, bitCount);
  const size_t tableBytes = bitCount == 4 ? 16 * 4 : 0;
  // The zero fill matters: unset header fields, unused colour entries, row padding and the `extra`
  // bytes stay 0, and the 4-bit pixels below are ORed in.
  std::vector<uint8_t> dib(40 + tableBytes + stride * p.height + extra, 0);
  uint8_t* h = dib.data();
  c::WriteU32(h, 40);
  c::WriteU32(h + 4, static_cast<uint32_t>(p.width));
  c::WriteU32(h + 8, static_cast<uint32_t>(headerHeight));
  c::WriteU16(h + 12, 1);
  c::WriteU16(h + 14, static_cast<uint16_t>(bitCount));
  c::WriteU32(h + 20, static_cast<uint32_t>(dib.size() - 40 - tableBytes));
  for (size_t i = 0; bitCount == 4 && i < table.size(); ++i) {
    uint8_t* q = h + 40 + 4 * i;
    q[0] = table[i] & 0xFF;
    q[1] = (table[i] >> 8) & 0xFF;
    q[2] = (table[i] >> 16) & 0xFF;
  }
  for (int y = 0; y < p.height; ++y) {
    // The positive header height means bottom-up rows, so picture row 0 lands last.
    uint8_t* row = h + 40 + tableBytes + stride * static_cast<size_t>(p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      const size_t i = static_cast<size_t>(y) * p.width + x;
      const uint32_t rgb = p.transparent[i] ? 0 : p.pixels[i];
      if (bitCount == 4) {
        // The colour must be in the table, or the index would run past its end; that is why icons
        // ask ColourTable for black.
        const uint8_t index = static_cast<uint8_t>(std::find(table.begin(), table.end(), rgb) - table.begin());
        // Two pixels share a byte, the left one in the high half: indexes 3 and 10 give 0x3A.
        row[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
      } else {
        row[3 * x] = rgb & 0xFF;
        row[3 * x + 1] = (rgb >> 8) & 0xFF;
        row[3 * x + 2] = (rgb >> 16) & 0xFF;
      }
    }
  }
  return dib;
}

// The colours a picture needs, in its palette order; more than 16 means 24-bit.
std::vector<uint32_t> ColourTable(const Picture& p, bool needBlack) {
  std::vector<uint32_t> table;
  auto add = [&](uint32_t rgb) {
    if (std::find(table.begin(), table.end(), rgb) == table.end()) table.push_back(rgb);
  };
  for (uint32_t rgb : p.palette) add(rgb);
  for (size_t i = 0; i < p.pixels.size() && table.size() <= 16; ++i)
    if (!p.transparent[i]) add(p.pixels[i]);
  // Black can be the seventeenth colour: 16 other colours plus transparency turn an icon into
  // 24-bit.
  if (needBlack) add(0);
  return table;
}

}  // namespace

// Walks the lines through three stages, palette word, colours, then rows. `out` is filled only
// after the whole text has passed, so on failure it is left as an empty Picture.
bool ParsePixelArt(const std::string& text, const std::string& path, Picture& out, std::string& error) {
  out = Picture{};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  enum { Start, Palette, Pixels } part = Start;
  struct Colour { char key; bool transparent; uint32_t rgb; };
  std::vector<Colour> colours;
  auto fail = [&](const std::string& what) {
    error = path + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  std::vector<std::string> rows;
  while (std::getline(in, line)) {
    ++number;
    const std::string t = Trim(line);
    // Comments are dropped before the stage is looked at, so '#' cannot be a palette character.
    if (t.empty() || t[0] == '#') continue;
    if (t == "palette") {
      if (part != Start) return fail("'palette' must come first and once");
      part = Palette;
      continue;
    }
    if (t == "pixels") {
      if (part != Palette) return fail("'pixels' must follow the palette");
      part = Pixels;
      continue;
    }
    if (part == Start) return fail("expected 'palette'");
    if (part == Palette) {
      std::istringstream words(t);
      std::string key, value, rest;
      words >> key >> value;
      if (key.size() != 1 || value.empty() || (words >> rest))
        return fail("a palette line is one character and a colour (RRGGBB or transparent)");
      Colour col{key[0], false, 0};
      if (value == "transparent" || value == "none") {
        col.transparent = true;
      } else if (!HexColour(value, col.rgb)) {
        return fail("bad colour '" + value + "' (six hex digits RRGGBB)");
      }
      for (const Colour& other : colours) {
        if (other.key == col.key) return fail(std::string("character '") + col.key + "' defined twice");
        if (!other.transparent && !col.transparent && other.rgb == col.rgb)
          return fail(std::string("colour of '") + col.key + "' repeats that of '" + other.key + "'");
        if (other.transparent && col.transparent) return fail("only one transparent character");
      }
      colours.push_back(col);
      // Only opaque colours count, so a palette may hold 16 of them and a transparent character
      // besides.
      if (std::count_if(colours.begin(), colours.end(), [](const Colour& k) { return !k.transparent; }) > 16)
        return fail("more than 16 colours");
      continue;
    }
    if (!rows.empty() && t.size() != rows[0].size())
      return fail("row of " + std::to_string(t.size()) + " pixels, the first row has " + std::to_string(rows[0].size()));
    if (t.size() > kMaxSide || rows.size() >= kMaxSide) return fail("picture too large");
    // This check is what lets the final loop dereference its find_if result without testing for
    // the end.
    for (char ch : t)
      if (std::none_of(colours.begin(), colours.end(), [&](const Colour& k) { return k.key == ch; }))
        return fail(std::string("character '") + ch + "' is not in the palette");
    rows.push_back(t);
  }
  if (part != Pixels || rows.empty()) {
    number = std::max(number, 1);
    return fail("no pixels");
  }
  out.width = static_cast<int>(rows[0].size());
  out.height = static_cast<int>(rows.size());
  for (const Colour& k : colours)
    if (!k.transparent) out.palette.push_back(k.rgb);
  for (const std::string& row : rows)
    for (char ch : row) {
      const Colour& k = *std::find_if(colours.begin(), colours.end(), [&](const Colour& q) { return q.key == ch; });
      out.pixels.push_back(k.transparent ? 0 : k.rgb);
      out.transparent.push_back(k.transparent);
    }
  return true;
}

bool LoadPicture(const std::string& path, Picture& out, std::string& error) {
  if (EndsWithNoCase(path, ".png")) return LoadPng(path, out, error);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParsePixelArt(text.str(), path, out, error);
}

// Meant for pictures without transparent pixels, since black is not added to the table for them.
std::vector<uint8_t> BitmapDib(const Picture& picture) {
  int bits;
  return ColourDib(picture, ColourTable(picture, false), picture.height, 0, bits);
}

std::vector<uint8_t> IconDib(const Picture& picture, int& colourCount, int& bitCount) {
  const bool anyTransparent = std::find(picture.transparent.begin(), picture.transparent.end(), true) !=
                              picture.transparent.end();
  const size_t maskStride = Stride(picture.width, 1);
  const size_t maskBytes = maskStride * picture.height;
  // The mask's room is reserved as zeroed bytes behind the colour rows. A 32 x 32 icon of 4 bits
  // takes 40 + 64 + 512 + 128 = 744 bytes.
  std::vector<uint8_t> dib =
      ColourDib(picture, ColourTable(picture, anyTransparent), 2 * picture.height, maskBytes, bitCount);
  colourCount = bitCount == 4 ? 16 : 0;
  uint8_t* mask = dib.data() + dib.size() - maskBytes;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.transparent[static_cast<size_t>(y) * picture.width + x])
        mask[maskStride * static_cast<size_t>(picture.height - 1 - y) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return dib;
}

}  // namespace taven_rc
