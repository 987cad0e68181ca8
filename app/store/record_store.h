// The program's side of the record manager: file names, key numbers, buffer sizes and
// thin wrappers around BTRCALL that fix the arguments every caller passes the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "recman.h"

// File names inside programDirectory.
inline constexpr char kStoreFileName[] = "STATUS.DBD";
inline constexpr char kDirectoryFileName[] = "ADR.DBD";

// Buffer sizes: reads pass the buffer size, writes the record's length.
inline constexpr uint16_t kStoreBufferSize = 4196;     // longest MessageRecord
inline constexpr uint16_t kStoreFixedLength = 100;     // MessageRecord without its text
inline constexpr uint16_t kDirectoryRecordSize = 128;  // UserRecord

// Keys of STATUS.DBD.
enum StoreKey : int8_t {
  kStoreKeyOwner = 2,   // ownerId, duplicates
  kStoreKeyNumber = 4,  // messageNumber, unique, auto-increment
  kStoreKeyList = 9,    // ownerId, then sentDate, sentTime, messageNumber descending
  kStoreKeyRows = 10,   // key 9's parts, then copyType, status, partnerId: the rows, key-only
};

// Keys of ADR.DBD.
enum DirectoryKey : int8_t {
  kDirectoryKeyRecordNumber = 0,   // unique, auto-increment
  kDirectoryKeyUserId = 1,         // unique
  kDirectoryKeyLastName = 2,       // case-insensitive, duplicates
  kDirectoryKeyBusinessPhone = 3,  // duplicates
  kDirectoryKeyPrivatePhone = 4,   // duplicates
};

// A position block is the caller's memory; the record manager keeps the open file and
// the current position in it.
struct PositionBlock {
  uint8_t bytes[kPositionBlockSize] = {};
};

// Every call passes a key buffer of the full key length.
struct KeyBuffer {
  char bytes[kKeyBufferLength] = {};

  void Clear() { std::memset(bytes, 0, sizeof bytes); }
  // Copies a zero-terminated value (cut to fit, always terminated); the rest is zero.
  void SetText(const char* text);
  void SetUInt32(uint32_t value);
  uint32_t GetUInt32() const;
};

// programDirectory ends with the path separator; the file names follow directly.
std::string StorePath(const std::string& programDirectory);
std::string DirectoryPath(const std::string& programDirectory);

// Open (operation 0, key number 1, no data buffer). A path that does not fit the key
// buffer cannot name the file: 12, file not found, without a call.
int16_t RecordOpen(PositionBlock& position, const std::string& path);
// Close (operation 1, no buffers, key number 0).
int16_t RecordClose(PositionBlock& position);
// Any other operation. `length` passes the buffer size (reads) or the record's length
// (writes) and receives the record's true length.
int16_t RecordCall(uint16_t operation, PositionBlock& position, void* data, uint16_t& length,
                   KeyBuffer& key, int8_t keyNumber);

// A position block and whether a file is open in it. Closing puts both back as they were
// before the open, so the next use opens the file again.
int16_t OpenUnlessOpen(PositionBlock& position, bool& open, const std::string& path);
void CloseIfOpen(PositionBlock& position, bool& open);

// A position block of one operation's own: opened at its start, closed when it goes.
class OwnRecordFile {
 public:
  OwnRecordFile() = default;
  OwnRecordFile(const OwnRecordFile&) = delete;
  OwnRecordFile& operator=(const OwnRecordFile&) = delete;
  ~OwnRecordFile() { Close(); }

  int16_t Open(const std::string& path) { return OpenUnlessOpen(position_, open_, path); }
  void Close() { CloseIfOpen(position_, open_); }
  bool open() const { return open_; }
  PositionBlock& position() { return position_; }

 private:
  PositionBlock position_;
  bool open_ = false;
};

// A read that filled the buffer with a record longer than the buffer is as good as 0.
inline bool ReadSucceeded(int16_t status) { return status == B_OK || status == B_BUFFER_TOO_SHORT; }

// The key definitions the two files are created with (from status.keys and adr.keys).
const std::string& StoreKeyDefinitions();
const std::string& DirectoryKeyDefinitions();
