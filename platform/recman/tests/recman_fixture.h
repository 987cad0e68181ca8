// Shared pieces of the record manager tests: temporary directories, the two key layouts
// the program uses, message records, and a position block with typed calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recman.h"
#include "recman_create.h"
#include "recman_pg_server.h"
#include "recman_server.h"
#include "recman_tools.h"

namespace recman_test {

// A message store as the program has it: owner (duplicates), message number (unique,
// auto-increment) and the list order (owner, then date, time and number descending).
inline const char* kStoreKeys =
    "record variable 101 4196\n"
    "key 2 duplicates\n"
    "  segment 2 9 zstring\n"
    "key 4 unique\n"
    "  segment 20 4 autoinc\n"
    "key 9 duplicates   # the list order\n"
    "  segment 2 9 zstring\n"
    "  segment 28 4 date descending\n"
    "  segment 32 4 time descending\n"
    "  segment 20 4 uint descending\n";

// A user directory: record number, user-id, last name without case, two phones.
inline const char* kDirectoryKeys =
    "record fixed 128\n"
    "key 0 unique\n"
    "  segment 0 4 autoinc\n"
    "key 1 unique\n"
    "  segment 4 9 zstring\n"
    "key 2 duplicates\n"
    "  segment 22 31 zstring nocase\n"
    "key 3 duplicates\n"
    "  segment 84 22 zstring\n"
    "key 4 duplicates\n"
    "  segment 106 22 zstring\n";

// A directory for one test, removed with everything in it when the object goes out of scope. Pass
// it by reference, since a copy's destructor would remove the same directory.
class TempDir {
 public:
  TempDir() {
    // A writable array, because mkdtemp replaces the six X's in place.
    char name[] = "/tmp/recman-test-XXXXXX";
    char* made = mkdtemp(name);
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (made) path_ = made;
  }
  ~TempDir() {
    // With an error_code, remove_all reports a file system error here instead of throwing out of
    // the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The two engines behind BTRCALL: an SQLite file, or a link to a file on the test server.
enum class Engine { Sqlite, Server };

// Becomes the suffix of a parameterised test's name, where gtest takes only letters, digits and
// underscores.
inline std::string EngineName(const ::testing::TestParamInfo<Engine>& i) {
  return i.param == Engine::Sqlite ? "Sqlite" : "Server";
}

// A name on the server unique to this process and call.
inline std::string ServerName(const std::string& name) {
  // One counter for the whole process, even when several source files include this header.
  static int count = 0;
  std::string s = "t" + std::to_string(getpid()) + "_" + std::to_string(++count) + "_";
  // Other characters are dropped, so "STATUS.DBD" adds "STATUSDBD".
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) s += c;
  // The process id and count stand in front, so the cut takes only the tail of the given name and
  // the result stays unique.
  return s.substr(0, 40);
}

// Failures are recorded without ending the test, and the path is returned either way. With either
// engine the path lies in `dir`; for the server it is the link that a Block opens.
inline std::string CreateOrDie(const TempDir& dir, const std::string& name, const char* keys,
                               Engine engine = Engine::Sqlite) {
  std::string path = dir.File(name);
  std::string error;
  int16_t st;
  if (engine == Engine::Server) {
    PgServer& server = PgServer::Get();
    if (!server.Ready()) {
      ADD_FAILURE() << "the PostgreSQL test server could not be started: " << server.Error();
      return path;
    }
    st = RecmanCreateServerFile(path, keys, server.Conninfo(), ServerName(name), error);
  } else {
    st = RecmanCreateFile(path, keys, error);
  }
  EXPECT_EQ(st, B_OK) << error;
  return path;
}

// The defaults give a valid date, 1 January 1994, and leave the number zero for the auto-increment
// key.
struct Message {
  char copyType = 'O';
  uint8_t status = 0;
  std::string owner;
  std::string partner;
  uint32_t number = 0;
  uint32_t partnerNumber = 0;
  uint8_t day = 1, month = 1;
  uint16_t year = 1994;
  uint8_t hour = 0, minute = 0, second = 0;
  std::string subject;
  std::string text;
};

// Writes the low `n` bytes of `v`, lowest first: 1994 (0x07CA) in two bytes becomes CA 07. The
// record must already reach to at + n.
inline void PutLE(std::vector<uint8_t>& r, size_t at, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i, v >>= 8) r[at + i] = static_cast<uint8_t>(v);
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
inline uint32_t GetLE32(const std::vector<uint8_t>& r, size_t at) {
  return static_cast<uint32_t>(r[at]) | static_cast<uint32_t>(r[at + 1]) << 8 |
         static_cast<uint32_t>(r[at + 2]) << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
}

// Ends at the first NUL, at `width` or at the end of the record, so a field without a terminator
// or a record cut short can be read too.
inline std::string GetText(const std::vector<uint8_t>& r, size_t at, size_t width) {
  std::string s;
  for (size_t i = at; i < at + width && i < r.size() && r[i]; ++i) s += static_cast<char>(r[i]);
  return s;
}

// Text starts at byte 100 and the size is 101 plus its length, which leaves one zero as
// terminator: "abc" gives 104 bytes. Owner, partner and subject are cut one short of their fields
// to keep their NUL. Text is not cut, so 4095 characters fill the largest store record of 4196.
inline std::vector<uint8_t> Encode(const Message& m) {
  std::vector<uint8_t> r(101 + m.text.size(), 0);
  r[0] = static_cast<uint8_t>(m.copyType);
  r[1] = m.status;
  std::memcpy(&r[2], m.owner.data(), std::min<size_t>(m.owner.size(), 8));
  std::memcpy(&r[11], m.partner.data(), std::min<size_t>(m.partner.size(), 8));
  PutLE(r, 20, m.number, 4);
  PutLE(r, 24, m.partnerNumber, 4);
  r[28] = m.day;
  r[29] = m.month;
  PutLE(r, 30, m.year, 2);
  // The time segment runs from the small unit to the large: 12:34:05 is stored as 0, 5, 34, 12.
  r[32] = 0;
  r[33] = m.second;
  r[34] = m.minute;
  r[35] = m.hour;
  std::memcpy(&r[36], m.subject.data(), std::min<size_t>(m.subject.size(), 63));
  std::memcpy(&r[100], m.text.data(), m.text.size());
  return r;
}

// Bytes 0 to 3 stay zero for the auto-increment key. Each string is cut one byte short of its
// segment, so the zeroed record always supplies its NUL.
inline std::vector<uint8_t> UserRecord(const std::string& userId, const std::string& lastName,
                                       const std::string& business = "",
                                       const std::string& privatePhone = "") {
  std::vector<uint8_t> r(128, 0);
  std::memcpy(&r[4], userId.data(), std::min<size_t>(userId.size(), 8));
  std::memcpy(&r[22], lastName.data(), std::min<size_t>(lastName.size(), 30));
  std::memcpy(&r[84], business.data(), std::min<size_t>(business.size(), 21));
  std::memcpy(&r[106], privatePhone.data(), std::min<size_t>(privatePhone.size(), 21));
  return r;
}

// A key buffer of 255 bytes: `value` at its start, the rest filled with `fill`.
inline std::vector<uint8_t> KeyBuffer(const std::string& value, uint8_t fill = 0) {
  std::vector<uint8_t> k(kKeyBufferLength, fill);
  // Copies no terminator: with a nonzero `fill`, a value that needs a NUL must contain it. The
  // value may not exceed the buffer.
  std::memcpy(k.data(), value.data(), value.size());
  return k;
}

// Lowest byte first, as PutLE stores numbers in a record: 258 becomes 2, 1, 0, 0.
inline std::vector<uint8_t> NumberKey(uint32_t n) {
  std::vector<uint8_t> k(kKeyBufferLength, 0);
  for (int i = 0; i < 4; ++i) k[i] = static_cast<uint8_t>(n >> (8 * i));
  return k;
}

// One open file and the state its calls share: `pos` carries the position from call to call, `key`
// is both search value and result, and `data` holds the last record read. Open comes first; Next,
// Update and Delete build on what an earlier call left in `pos`.
struct Block {
  uint8_t pos[kPositionBlockSize] = {};
  std::vector<uint8_t> key = std::vector<uint8_t>(kKeyBufferLength, 0);
  std::vector<uint8_t> data;
  uint16_t length = 0;

  int16_t Open(const std::string& path) {
    std::vector<uint8_t> k(kKeyBufferLength, 0);
    // At most 254 bytes are copied, so the path always ends in a NUL.
    std::memcpy(k.data(), path.data(), std::min<size_t>(path.size(), kKeyBufferLength - 1));
    length = 0;
    return BTRCALL(B_OPEN, pos, nullptr, &length, k.data(), kKeyBufferLength, 1);
  }
  int16_t Close() {
    length = 0;
    return BTRCALL(B_CLOSE, pos, nullptr, &length, nullptr, kKeyBufferLength, 0);
  }
  // Inserts `record`; the number an auto-increment field got is written back into it.
  int16_t Insert(std::vector<uint8_t>& record, int keyNumber) {
    // The length is 16 bits wide, so a record must be shorter than 65536 bytes.
    length = static_cast<uint16_t>(record.size());
    return BTRCALL(B_INSERT, pos, record.data(), &length, key.data(), kKeyBufferLength,
                   static_cast<int8_t>(keyNumber));
  }
  int16_t Update(std::vector<uint8_t>& record, int keyNumber) {
    length = static_cast<uint16_t>(record.size());
    return BTRCALL(B_UPDATE, pos, record.data(), &length, key.data(), kKeyBufferLength,
                   static_cast<int8_t>(keyNumber));
  }
  int16_t Delete(int keyNumber) {
    // A buffer of its own, so that `data` still holds the last record read after the delete.
    std::vector<uint8_t> buffer(4196, 0);
    length = static_cast<uint16_t>(buffer.size());
    return BTRCALL(B_DELETE, pos, buffer.data(), &length, key.data(), kKeyBufferLength,
                   static_cast<int8_t>(keyNumber));
  }
  // Reads with `operation`; `keyValue` (255 bytes) is the search value of equal / GE.
  int16_t Get(uint16_t operation, int keyNumber, const std::vector<uint8_t>& keyValue = {},
              uint16_t size = 4196) {
    // An empty `keyValue` keeps the key left by the previous call, which is how Next passes it
    // back unchanged.
    if (!keyValue.empty()) key = keyValue;
    key.resize(kKeyBufferLength, 0);
    // The filler makes bytes the call did not write stand out from real zeros.
    data.assign(size, 0xEE);
    length = size;
    int16_t st = BTRCALL(operation, pos, data.data(), &length, key.data(), kKeyBufferLength,
                         static_cast<int8_t>(keyNumber));
    // With these two statuses `data` shrinks to the reported length; with others it keeps all
    // `size` bytes.
    if (st == B_OK || st == B_BUFFER_TOO_SHORT) data.resize(length);
    return st;
  }
  // Reads the key alone (the get operation plus 50), passing no data buffer or length.
  int16_t GetKey(uint16_t operation, int keyNumber, const std::vector<uint8_t>& keyValue = {}) {
    // `data` and `length` are left alone here, so after a key-only read they still describe the
    // last record read by Get.
    if (!keyValue.empty()) key = keyValue;
    key.resize(kKeyBufferLength, 0);
    return BTRCALL(static_cast<uint16_t>(operation + B_GET_KEY), pos, nullptr, nullptr, key.data(),
                   kKeyBufferLength, static_cast<int8_t>(keyNumber));
  }
  int16_t FirstKey(int keyNumber) { return GetKey(B_GET_FIRST, keyNumber); }
  int16_t NextKey(int keyNumber) { return GetKey(B_GET_NEXT, keyNumber); }
  // A `size` below the record's length serves to provoke B_BUFFER_TOO_SHORT.
  int16_t First(int keyNumber, uint16_t size = 4196) { return Get(B_GET_FIRST, keyNumber, {}, size); }
  int16_t Next(int keyNumber, uint16_t size = 4196) { return Get(B_GET_NEXT, keyNumber, {}, size); }
  int16_t Equal(int keyNumber, const std::vector<uint8_t>& k, uint16_t size = 4196) {
    return Get(B_GET_EQUAL, keyNumber, k, size);
  }
  int16_t GreaterOrEqual(int keyNumber, const std::vector<uint8_t>& k, uint16_t size = 4196) {
    return Get(B_GET_GE, keyNumber, k, size);
  }
};

// Returns -1 on failure, which cannot be confused with the 0 of an empty file.
inline long long RecordCount(const std::string& path) {
  RecmanFileInfo info;
  std::string error;
  if (RecmanDescribeFile(path, info, error) != B_OK) return -1;
  return info.recordCount;
}

// A check that fails adds an entry of its own, so an empty result means that the check ran and
// found nothing.
inline std::vector<std::string> Problems(const std::string& path) {
  std::vector<std::string> problems;
  std::string error;
  int16_t st = RecmanCheckFile(path, problems, error);
  if (st != B_OK) problems.push_back("check failed with status " + std::to_string(st) + ": " + error);
  return problems;
}

}  // namespace recman_test
