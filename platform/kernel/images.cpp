// LoadBitmap and LoadIcon: the packed DIBs of the resources become device bitmaps and icons.
#include <cstring>
#include <vector>

#include "dib.h"
#include "modules.h"
#include "win_gdi.h"
#include "win_kernel.h"

namespace {
constexpr WORD kBitmap = 2, kIcon = 3, kGroupIcon = 14;
}

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
  std::vector<uint8_t> data;
  if (!platform::kernel::ReadResource(module, name, kBitmap, data)) return HBITMAP();
  platform::dib::Image image;
  if (!platform::dib::Decode(data.data(), data.size(), false, image)) return HBITMAP();
  const std::vector<uint8_t> rows = platform::dib::Rows24(image);
  return CreateBitmap(image.width, image.height, 1, 24, rows.data());
}

HICON LoadIcon(HINSTANCE module, LPCSTR name) {
  if (module == 0) {
    module = platform::kernel::SystemModule();
    if (module == 0) return HICON();
  }
  std::vector<uint8_t> group;
  if (!platform::kernel::ReadResource(module, name, kGroupIcon, group)) return HICON();
  WORD imageId = 0;
  if (!platform::dib::FirstIconOfGroup(group.data(), group.size(), imageId)) return HICON();
  std::vector<uint8_t> data;
  if (!platform::kernel::ReadResource(module, MAKEINTRESOURCE(imageId), kIcon, data)) return HICON();
  platform::dib::Image image;
  if (!platform::dib::Decode(data.data(), data.size(), true, image)) return HICON();
  const std::vector<uint8_t> colour = platform::dib::Rows24(image);
  const std::vector<uint8_t> mask = platform::dib::MaskRows(image);
  return CreateIcon(module, image.width, image.height, 1, 24, mask.data(), colour.data());
}
