// Writes a resource container (container_format.h). The resource compiler writes the
// language libraries with it, and tests and benchmarks the small containers they give
// LoadLibrary, so every container on disk is laid out by this one function. Header-only:
// the program never writes a container, so nothing of it is in the platform library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "container_format.h"

namespace platform::container {

struct Resource {
  uint16_t type = 0;          // RT_*
  uint16_t id = 0;            // a numbered resource, when name is empty
  std::string name;           // upper-case ASCII, at most kMaxNameLength
  std::vector<uint8_t> data;  // a string's data is its Windows-1252 bytes, no NUL
};

// The container file: the entries ordered by type, numbered before named, then by id or
// name (the reader sorts again, but equal input then gives equal files), each data block
// 4-byte aligned. The caller keeps within kMaxEntries and kMaxFileSize.
inline std::vector<uint8_t> WriteContainer(std::vector<Resource> resources) {
  std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    if (a.type != b.type) return a.type < b.type;
    if (a.name.empty() != b.name.empty()) return a.name.empty();
    return a.name.empty() ? a.id < b.id : a.name < b.name;
  });
  const uint32_t count = static_cast<uint32_t>(resources.size());
  std::vector<uint8_t> out(kHeaderSize + kEntrySize * count, 0);
  std::vector<uint32_t> nameOffsets(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (resources[i].name.empty()) continue;
    nameOffsets[i] = static_cast<uint32_t>(out.size());
    out.insert(out.end(), resources[i].name.begin(), resources[i].name.end());
  }
  for (uint32_t i = 0; i < count; ++i) {
    while (out.size() % 4) out.push_back(0);
    const Resource& r = resources[i];
    uint8_t* e = out.data() + kHeaderSize + kEntrySize * i;
    WriteU16(e, r.type);
    WriteU16(e + 2, static_cast<uint16_t>(r.name.size()));
    WriteU32(e + 4, r.name.empty() ? r.id : nameOffsets[i]);
    WriteU32(e + 8, static_cast<uint32_t>(out.size()));
    WriteU32(e + 12, static_cast<uint32_t>(r.data.size()));
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  WriteU16(out.data() + 8, kVersion);
  WriteU16(out.data() + 10, kHeaderSize);
  WriteU32(out.data() + 12, count);
  WriteU32(out.data() + 16, static_cast<uint32_t>(out.size()));
  WriteU32(out.data() + 20, ContainerChecksum(out.data(), out.size()));
  return out;
}

}  // namespace platform::container
