// Packed DIBs as resources hold them (40-byte BITMAPINFOHEADER, colour table, bottom-up
// rows padded to 4 bytes; icons add a one-bit AND mask after the colour rows and give the
// height of both). Decoding checks every size against the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win_types.h"

namespace platform::dib {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // top-down, 0x00RRGGBB
  std::vector<uint8_t> mask;     // icons: 1 = transparent, one byte per pixel, top-down
};

inline constexpr int kMaxSide = 4096;

bool Decode(const uint8_t* data, size_t size, bool icon, Image& out);
// Rows top-down, blue, green, red, each row padded to a multiple of 2 bytes.
std::vector<uint8_t> Rows24(const Image& image);
// The AND mask: one bit per pixel (1 = transparent), rows top-down padded to 2 bytes.
std::vector<uint8_t> MaskRows(const Image& image);
// The RT_ICON id of the first image in an RT_GROUP_ICON directory.
bool FirstIconOfGroup(const uint8_t* data, size_t size, WORD& id);

}  // namespace platform::dib
