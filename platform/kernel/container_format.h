// The resource container: the file a language library is, and the block a program or
// library embeds. Data only, little-endian:
//
//   0   char[8]  magic "TAVNRSRC"
//   8   u16      version (1)
//   10  u16      header size (24)
//   12  u32      entry count
//   16  u32      file size
//   20  u32      CRC-32 of the whole file, these four bytes counted as zero
//   24  entry[count], 16 bytes each:
//         u16 type (RT_*), u16 name length (0: numbered),
//         u32 id, or offset of the name (upper-case ASCII, no NUL),
//         u32 data offset, u32 data size
//   then names and data (data 4-byte aligned).
//
// Strings are one entry each (RT_STRING, id = string id, data = Windows-1252 bytes, no NUL).
// The writer (container_writer.h: the resource compiler, tests, benchmarks) and the reader
// (container.cpp) share this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::container {

inline constexpr char kMagic[8] = {'T', 'A', 'V', 'N', 'R', 'S', 'R', 'C'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 24;
inline constexpr uint32_t kEntrySize = 16;
inline constexpr uint32_t kMaxFileSize = 64u * 1024 * 1024;
inline constexpr uint32_t kMaxEntries = 65535;
inline constexpr uint32_t kMaxNameLength = 255;

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc ^= 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The container's checksum: the whole file with the checksum field counted as zero.
inline uint32_t ContainerChecksum(const uint8_t* file, size_t size) {
  static const uint8_t zero[4] = {0, 0, 0, 0};
  uint32_t crc = Crc32(file, 20);
  crc = Crc32(zero, 4, crc);
  return Crc32(file + kHeaderSize, size - kHeaderSize, crc);
}

// Resource names compare without regard to case; stored upper-case.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace platform::container
