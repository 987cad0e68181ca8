/*
 * Wraps the record manager's calls so that each passes a full-length key buffer and the caller's
 * position block. Paths and key values are packed into that buffer first, and statuses come back
 * unchanged for the caller to judge.
 */
#include "record_store.h"

void KeyBuffer::SetText(const char* text) {
  Clear();
  if (text == nullptr) return;
  // Stopping one byte short keeps the last byte zero from Clear, so the longest text is still
  // terminated.
  size_t n = strnlen(text, sizeof bytes - 1);
  std::memcpy(bytes, text, n);
}

void KeyBuffer::SetUInt32(uint32_t value) {
  Clear();
  // Stores the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t KeyBuffer::GetUInt32() const {
  uint32_t value = 0;
  // Without the uint8_t cast a signed char of 0x80 would widen to 0xFFFFFF80 and set all the
  // higher bits.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return value;
}

std::string StorePath(const std::string& programDirectory) {
  return programDirectory + kStoreFileName;
}

std::string DirectoryPath(const std::string& programDirectory) {
  return programDirectory + kDirectoryFileName;
}

int16_t RecordOpen(PositionBlock& position, const std::string& path) {
  KeyBuffer key;
  // A path as long as the buffer leaves no room for its NUL, and an embedded NUL would cut the
  // name short.
  if (path.empty() || path.size() >= sizeof key.bytes || path.find('\0') != std::string::npos)
    return B_FILE_NOT_FOUND;
  std::memcpy(key.bytes, path.data(), path.size());
  uint16_t length = 0;
  return BTRCALL(B_OPEN, position.bytes, nullptr, &length, key.bytes, kKeyBufferLength, 1);
}

int16_t RecordClose(PositionBlock& position) {
  KeyBuffer key;  // unused by close; a real buffer costs nothing and fears no null check
  uint16_t length = 0;
  return BTRCALL(B_CLOSE, position.bytes, nullptr, &length, key.bytes, kKeyBufferLength, 0);
}

int16_t OpenUnlessOpen(PositionBlock& position, bool& open, const std::string& path) {
  if (open) return B_OK;
  const int16_t status = RecordOpen(position, path);
  open = status == B_OK;
  return status;
}

void CloseIfOpen(PositionBlock& position, bool& open) {
  if (!open) return;
  RecordClose(position);
  // Block and flag are reset whatever the close answered.
  position = PositionBlock{};
  open = false;
}

int16_t RecordCall(uint16_t operation, PositionBlock& position, void* data, uint16_t& length,
                   KeyBuffer& key, int8_t keyNumber) {
  return BTRCALL(operation, position.bytes, data, &length, key.bytes, kKeyBufferLength, keyNumber);
}
