// Reader of the resource container (format in container_format.h). Open checks the whole
// directory once; afterwards every lookup answers a range that lies inside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ResourceContainer {
 public:
  struct Entry {
    uint16_t type;
    uint16_t id;        // numbered entries
    std::string name;   // named entries (upper case), empty for numbered ones
    uint32_t offset;
    uint32_t size;
  };

  // Checks magic, version, sizes, CRC, every offset and size, names, and refuses duplicate
  // entries. `bytes` must stay alive and unchanged while the container is used.
  bool Open(const uint8_t* bytes, size_t size, std::string* error = nullptr);

  // Index of the entry or -1. A name of the form "#123" means number 123.
  int Find(uint16_t type, uint16_t id) const;
  int Find(uint16_t type, std::string_view name) const;

  const Entry& At(int index) const { return entries_[static_cast<size_t>(index)]; }
  size_t Count() const { return entries_.size(); }
  const uint8_t* Data(int index) const { return bytes_ + entries_[static_cast<size_t>(index)].offset; }

 private:
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  std::vector<Entry> entries_;
  // (type << 16 | id, entry index), sorted, for numbered entries.
  std::vector<std::pair<uint32_t, int>> numbered_;
};

}  // namespace platform
