/*
 * Checks a resource container held in memory and finds its entries by type and by number or name.
 * Open reads the header, then the directory, into local vectors, and hands them to the members
 * only once every check has passed. Both Find overloads search what Open stored and return an
 * index into the directory, or -1. The bytes are not copied, so the caller's buffer has to outlive
 * the lookups.
 */
#include "container.h"

#include <algorithm>

#include "container_format.h"

namespace platform {
namespace c = container;

namespace {
bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (c::UpperAscii(a[i]) != c::UpperAscii(b[i])) return false;
  return true;
}
}  // namespace

bool ResourceContainer::Open(const uint8_t* bytes, size_t size, std::string* error) {
  // State is dropped before the first check, so a failed Open leaves an empty container in which
  // Find answers -1, even if an earlier Open had succeeded.
  bytes_ = nullptr;
  size_ = 0;
  entries_.clear();
  numbered_.clear();
  if (bytes == nullptr || size < c::kHeaderSize) return Fail(error, "shorter than a header");
  if (size > c::kMaxFileSize) return Fail(error, "too large");
  if (std::memcmp(bytes, c::kMagic, sizeof c::kMagic) != 0) return Fail(error, "not a resource container");
  if (c::ReadU16(bytes + 8) != c::kVersion) return Fail(error, "unknown version");
  if (c::ReadU16(bytes + 10) != c::kHeaderSize) return Fail(error, "bad header size");
  const uint32_t count = c::ReadU32(bytes + 12);
  const uint32_t fileSize = c::ReadU32(bytes + 16);
  if (fileSize != size) return Fail(error, "file size does not match");
  if (count > c::kMaxEntries) return Fail(error, "too many entries");
  // 64-bit arithmetic: no sum below can wrap.
  const uint64_t dataStart = uint64_t{c::kHeaderSize} + uint64_t{count} * c::kEntrySize;
  if (dataStart > size) return Fail(error, "directory runs past the end");
  // Comes after the size checks because ContainerChecksum subtracts the header size from the file
  // size, which would wrap for a shorter buffer.
  if (c::ContainerChecksum(bytes, size) != c::ReadU32(bytes + 20))
    return Fail(error, "checksum mismatch");

  std::vector<Entry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + c::kHeaderSize + uint64_t{i} * c::kEntrySize;
    Entry entry;
    entry.type = c::ReadU16(e);
    const uint16_t nameLength = c::ReadU16(e + 2);
    const uint32_t idOrName = c::ReadU32(e + 4);
    entry.offset = c::ReadU32(e + 8);
    entry.size = c::ReadU32(e + 12);
    entry.id = 0;
    if (entry.type == 0) return Fail(error, "entry without type");
    if (nameLength == 0) {
      if (idOrName == 0 || idOrName > 0xFFFF) return Fail(error, "bad resource id");
      entry.id = static_cast<uint16_t>(idOrName);
    } else {
      if (nameLength > c::kMaxNameLength) return Fail(error, "name too long");
      // A name may not start inside the header or directory, and may end exactly at the end of the
      // file.
      if (idOrName < dataStart || uint64_t{idOrName} + nameLength > size)
        return Fail(error, "name outside the file");
      entry.name.assign(reinterpret_cast<const char*>(bytes + idOrName), nameLength);
      for (char& ch : entry.name) {
        if (ch <= ' ' || ch > '~') return Fail(error, "bad character in a name");
        ch = c::UpperAscii(ch);
      }
      // Find reads "#12" as number 12, so an entry stored under that name could never be reached.
      if (entry.name[0] == '#') return Fail(error, "name looks like a number");
    }
    if (entry.offset < dataStart || uint64_t{entry.offset} + entry.size > size)
      return Fail(error, "data outside the file");
    entries.push_back(std::move(entry));
  }

  std::vector<std::pair<uint32_t, int>> numbered;
  std::vector<std::pair<std::string, int>> named;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // Type and id take 16 bits each, so keys cannot collide: type 6, id 10 gives 0x0006000A. Names
    // are already upper case here, so two that differ only in case count as duplicates.
    if (e.name.empty())
      numbered.emplace_back((uint32_t{e.type} << 16) | e.id, static_cast<int>(i));
    else
      named.emplace_back(std::to_string(e.type) + ":" + e.name, static_cast<int>(i));
  }
  std::sort(numbered.begin(), numbered.end());
  std::sort(named.begin(), named.end());
  for (size_t i = 1; i < numbered.size(); ++i)
    if (numbered[i].first == numbered[i - 1].first) return Fail(error, "duplicate entry");
  for (size_t i = 1; i < named.size(); ++i)
    if (named[i].first == named[i - 1].first) return Fail(error, "duplicate entry");

  bytes_ = bytes;
  size_ = size;
  entries_ = std::move(entries);
  numbered_ = std::move(numbered);
  return true;
}

int ResourceContainer::Find(uint16_t type, uint16_t id) const {
  const uint32_t key = (uint32_t{type} << 16) | id;
  // Stored indexes start at 0, so -1 sorts before any of them and the search lands on the pair
  // with this key, if there is one.
  auto it = std::lower_bound(numbered_.begin(), numbered_.end(), std::make_pair(key, -1));
  if (it == numbered_.end() || it->first != key) return -1;
  return it->second;
}

int ResourceContainer::Find(uint16_t type, std::string_view name) const {
  if (name.size() > 1 && name[0] == '#') {
    uint32_t id = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return -1;
      id = id * 10 + static_cast<uint32_t>(name[i] - '0');
      // Testing after each digit keeps id at 65535 or less before the next multiplication, so a
      // long digit string cannot wrap round to a valid number.
      if (id > 0xFFFF) return -1;
    }
    return Find(type, static_cast<uint16_t>(id));
  }
  // Named entries are few (icons such as LIGHT); a walk is enough.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == type && !entries_[i].name.empty() && EqualNoCase(entries_[i].name, name))
      return static_cast<int>(i);
  return -1;
}

}  // namespace platform
