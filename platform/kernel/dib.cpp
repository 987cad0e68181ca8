/*
 * Turns a packed DIB into a top-down array of 0x00RRGGBB pixels, and turns that array back into
 * the 2-byte aligned rows that device bitmaps and icons are created from. Decode comes first and
 * fills an Image; Rows24 and MaskRows then read the Image and rely on its pixel count being width
 * times height. For an icon, FirstIconOfGroup comes before that, picking the id of the image to
 * decode. Nothing is kept between calls.
 */
#include "dib.h"

#include "container_format.h"

namespace platform::dib {
namespace c = container;

namespace {
// Bytes in a row rounded up to 4: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
// bytes.
size_t Stride(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }
}

// Use out only after true: a bad colour index is noticed midway, when out already has its size and
// some pixels.
bool Decode(const uint8_t* data, size_t size, bool icon, Image& out) {
  out = Image{};
  if (data == nullptr || size < 40 || c::ReadU32(data) != 40) return false;
  const int32_t width = static_cast<int32_t>(c::ReadU32(data + 4));
  int32_t height = static_cast<int32_t>(c::ReadU32(data + 8));
  const uint16_t planes = c::ReadU16(data + 12);
  const uint16_t bits = c::ReadU16(data + 14);
  const uint32_t compression = c::ReadU32(data + 16);
  const uint32_t used = c::ReadU32(data + 32);
  if (planes != 1 || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  if (icon) {
    if (height % 2 != 0) return false;
    height /= 2;
  }
  // Negative heights are refused too, so the row flip below can assume bottom-up data.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  size_t colours = 0;
  if (bits <= 8) {
    const size_t most = size_t{1} << bits;
    // A count of 0 means the full table, 16 colours for 4 bits.
    colours = used ? used : most;
    if (colours > most) return false;
  }
  const size_t table = 40 + 4 * colours;
  const size_t stride = Stride(width, bits);
  const size_t maskStride = Stride(width, 1);
  // A 32 by 32 icon of 4 bits needs 104 + 16 * 32 + 4 * 32 = 744 bytes. The loops below read
  // without further size checks because of this test.
  const size_t need = table + stride * height + (icon ? maskStride * height : 0);
  if (need > size) return false;

  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  if (icon) out.mask.resize(out.pixels.size());
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = data + table + stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t rgb;
      if (bits == 24) {
        const uint8_t* p = row + 3 * x;
        rgb = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      } else {
        size_t index;
        if (bits == 8) index = row[x];
        else if (bits == 4) index = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
        else index = (row[x / 8] >> (7 - x % 8)) & 1;
        // The table may be shorter than the bit depth allows, so an index can point past it.
        if (index >= colours) return false;
        const uint8_t* q = data + 40 + 4 * index;
        rgb = (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
      }
      out.pixels[static_cast<size_t>(y) * width + x] = rgb;
    }
    if (icon) {
      const uint8_t* mrow = data + table + stride * height + maskStride * static_cast<size_t>(height - 1 - y);
      for (int x = 0; x < width; ++x)
        out.mask[static_cast<size_t>(y) * width + x] = (mrow[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return true;
}

std::vector<uint8_t> Rows24(const Image& image) {
  const size_t stride = (static_cast<size_t>(image.width) * 3 + 1) & ~size_t{1};
  std::vector<uint8_t> rows(stride * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint32_t rgb = image.pixels[static_cast<size_t>(y) * image.width + x];
      uint8_t* p = rows.data() + stride * y + 3 * x;
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
    }
  return rows;
}

std::vector<uint8_t> MaskRows(const Image& image) {
  // One bit per pixel rounded up to 16 bits: 17 pixels take 4 bytes.
  const size_t stride = ((static_cast<size_t>(image.width) + 15) / 16) * 2;
  std::vector<uint8_t> rows(stride * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!image.mask.empty() && image.mask[static_cast<size_t>(y) * image.width + x])
        rows[stride * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return rows;
}

bool FirstIconOfGroup(const uint8_t* data, size_t size, WORD& id) {
  // reserved 0, type 1, count; then 14-byte entries ending in the RT_ICON id.
  if (data == nullptr || size < 6 + 14) return false;
  if (c::ReadU16(data) != 0 || c::ReadU16(data + 2) != 1 || c::ReadU16(data + 4) == 0) return false;
  id = c::ReadU16(data + 6 + 12);
  return id != 0;
}

}  // namespace platform::dib
