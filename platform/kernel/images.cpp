// LoadBitmap and LoadIcon: the packed DIBs of the resources become device bitmaps and icons.
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dib.h"
#include "gdi_handles.h"
#include "modules.h"
#include "win_gdi.h"
#include "win_kernel.h"

namespace {
constexpr WORD kBitmap = 2, kIcon = 3, kGroupIcon = 14;

// One icon per module and resource, handed out again on every call as the platform does:
// the message list loads its icons for every row it paints, and a new icon each time would
// fill the object table.
using IconKey = std::pair<WORD, std::string>;
std::map<IconKey, WORD>& SharedIcons() {
  static std::map<IconKey, WORD> icons;
  return icons;
}

IconKey KeyOf(HINSTANCE module, LPCSTR name) {
  std::string text;
  if (IS_INTRESOURCE(name)) {
    text = "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  } else {
    for (const char* p = name; *p; ++p) text += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  return {WORD(module), text};
}

HICON CreateIconFromResource(HINSTANCE module, LPCSTR name) {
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

}  // namespace

namespace platform::kernel {

void ForgetModuleIcons(HINSTANCE module) {
  auto& icons = SharedIcons();
  for (auto it = icons.begin(); it != icons.end();) {
    if (it->first.first == WORD(module)) {
      if (platform::gdi::IsIcon(it->second))
        DestroyIcon(HICON(it->second));
      it = icons.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace platform::kernel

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
  const IconKey key = KeyOf(module, name);
  auto& icons = SharedIcons();
  const auto found = icons.find(key);
  // An icon somebody destroyed (or a window system started afresh) is made again.
  if (found != icons.end() && platform::gdi::IsIcon(found->second))
    return HICON(found->second);
  const HICON icon = CreateIconFromResource(module, name);
  if (icon) icons[key] = WORD(icon);
  return icon;
}
