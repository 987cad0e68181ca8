// Images for ICON and BITMAP statements: PNG files and our text pixel-art format, turned
// into the packed DIBs the resources hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace taven_rc {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // top-down, 0x00RRGGBB
  std::vector<bool> transparent;
  // Colour-table order to use when the picture fits 16 colours (pixel art: the palette as
  // declared; PNG: colours in order of first appearance).
  std::vector<uint32_t> palette;
};

// Reads a .png or a pixel-art file (any other name). On failure `error` says why; for
// pixel art it begins with "FILE:LINE: ".
bool LoadPicture(const std::string& path, Picture& out, std::string& error);
bool ParsePixelArt(const std::string& text, const std::string& path, Picture& out, std::string& error);

// A packed DIB: 4-bit with a 16-entry colour table when 16 colours suffice, else 24-bit.
std::vector<uint8_t> BitmapDib(const Picture& picture);
// An icon image: the DIB of the colours (transparent pixels black) with the height doubled,
// then the AND mask (1 = transparent). `colourCount` receives 16 or 0 (24-bit).
std::vector<uint8_t> IconDib(const Picture& picture, int& colourCount, int& bitCount);

}  // namespace taven_rc
