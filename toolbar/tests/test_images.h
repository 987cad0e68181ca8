// Test images for the toolbar: 4-bit packed DIBs of 16 x 15 images in the standard 16
// colours, and a resource container holding them as bitmaps, written to a file that
// LoadLibrary opens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "container_writer.h"
#include "windows.h"

namespace toolbar_test {

// The 16 standard colours (red, green, blue), as a 16-colour bitmap stores them.
inline const COLORREF kStandard16[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

enum : int { kBlack = 0, kLightGrey = 7, kDarkGrey = 8, kRed = 9, kYellow = 11, kBlue = 12,
             kMagenta = 13, kCyan = 14, kWhite = 15 };

// Image k: light grey ground, a black frame (2..13 x 2..12) filled with a colour that tells
// the images apart, a white block inside (6..8 x 5..7), a dark grey line at the bottom.
inline int TestPixel(int k, int i, int j) {
  if (i >= 2 && i <= 13 && j >= 2 && j <= 12) {
    if (i == 2 || i == 13 || j == 2 || j == 12) return kBlack;
    if (i >= 6 && i <= 8 && j >= 5 && j <= 7) return kWhite;
    static const int fill[] = {kRed, kBlue, kYellow, kCyan, kMagenta};
    return fill[k % 5];
  }
  if (j == 14 && i < 8) return kDarkGrey;
  return kLightGrey;
}

// Colour of a test image pixel after the colour map, with the current system colours.
inline COLORREF Mapped(int paletteIndex) {
  switch (paletteIndex) {
    case kBlack: return GetSysColor(COLOR_BTNTEXT);
    case kDarkGrey: return GetSysColor(COLOR_BTNSHADOW);
    case kLightGrey: return GetSysColor(COLOR_BTNFACE);
    case kWhite: return GetSysColor(COLOR_BTNHIGHLIGHT);
    case kBlue: return GetSysColor(COLOR_HIGHLIGHT);
    case kMagenta: return GetSysColor(COLOR_WINDOW);
    default: return kStandard16[paletteIndex];
  }
}

// A packed DIB (header, 16-entry table, bottom-up rows) of `images` test images side by
// side. `table` overrides the colour table when given.
inline std::vector<uint8_t> MakeImageStrip(int images, const RGBQUAD* table = nullptr) {
  const int width = 16 * images, height = 15;
  const int rowBytes = ((width * 4 + 31) / 32) * 4;
  std::vector<uint8_t> dib(40 + 64 + rowBytes * height, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 4;
  h.biCompression = BI_RGB;
  h.biSizeImage = rowBytes * height;
  std::memcpy(dib.data(), &h, 40);
  for (int c = 0; c < 16; ++c) {
    RGBQUAD q = table ? table[c]
                      : RGBQUAD{GetBValue(kStandard16[c]), GetGValue(kStandard16[c]),
                                GetRValue(kStandard16[c]), 0};
    std::memcpy(&dib[40 + 4 * c], &q, 4);
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &dib[104 + rowBytes * (height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      int v = TestPixel(x / 16, x % 16, y);
      row[x / 2] |= (x % 2 == 0) ? (v << 4) : v;
    }
  }
  return dib;
}

// A resource container with the given bitmaps (id, packed DIB).
inline std::vector<uint8_t> MakeContainer(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& bitmaps) {
  std::vector<platform::container::Resource> resources;
  for (const auto& [id, dib] : bitmaps) resources.push_back({2, id, {}, dib});  // RT_BITMAP
  return platform::container::WriteContainer(std::move(resources));
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace toolbar_test
