#include "recman_tools.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "recman.h"
#include "recman_keys.h"
#include "recman_link.h"
#include "recman_pg.h"
#include "recman_schema.h"

using namespace recman;

namespace {

struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
};

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

int16_t OpenForTools(const std::string& path, Db& d, FileLayout& layout, std::string& error) {
  int16_t st = OpenDatabase(path, &d.db, error);
  if (st != B_OK) return st;
  return LoadLayout(d.db, layout, error);
}

std::string Hex(const void* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

}  // namespace

int16_t RecmanDescribeFile(const std::string& path, RecmanFileInfo& info, std::string& error) {
  if (IsLinkFile(path)) return ServerDescribeFile(path, info, error);
  Db d;
  FileLayout layout;
  int16_t st = OpenForTools(path, d, layout, error);
  if (st != B_OK) return st;
  Stmt q;
  if (sqlite3_prepare_v2(d.db, "SELECT count(*) FROM records", -1, &q.s, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(d.db);
    return B_NOT_A_RECORD_FILE;
  }
  int rc = sqlite3_step(q.s);
  if (rc != SQLITE_ROW) {
    error = sqlite3_errmsg(d.db);
    return StatusFor(rc);
  }
  info.recordCount = sqlite3_column_int64(q.s, 0);
  info.definitions = LayoutToText(layout);
  info.fixed = layout.fixed;
  info.minLength = layout.minLength;
  info.maxLength = layout.maxLength;
  info.keyNumbers.clear();
  for (const KeyDef& k : layout.keys) info.keyNumbers.push_back(k.number);
  return B_OK;
}

int16_t RecmanCheckFile(const std::string& path, std::vector<std::string>& problems,
                        std::string& error) {
  problems.clear();
  if (IsLinkFile(path)) return ServerCheckFile(path, problems, error);
  Db d;
  FileLayout layout;
  int16_t st = OpenForTools(path, d, layout, error);
  if (st != B_OK) return st;
  // One read transaction: the records and the counters are seen at one moment.
  if (sqlite3_exec(d.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(d.db);
    return B_IO_ERROR;
  }
  {
    Stmt q;
    if (sqlite3_prepare_v2(d.db, "PRAGMA integrity_check", -1, &q.s, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(d.db);
      return B_NOT_A_RECORD_FILE;
    }
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(q.s, 0);
      std::string line = t ? reinterpret_cast<const char*>(t) : "";
      if (line != "ok") problems.push_back("integrity: " + line);
    }
    if (rc != SQLITE_DONE) problems.push_back(std::string("integrity: ") + sqlite3_errmsg(d.db));
  }
  std::string sql = "SELECT id, changes, data";
  for (const KeyDef& k : layout.keys) sql += ", " + KeyColumn(k.number);
  sql += " FROM records ORDER BY id";
  std::vector<uint64_t> highest;
  std::vector<uint16_t> counterOffsets;
  for (const KeyDef& k : layout.keys)
    for (const Segment& s : k.segments)
      if (s.type == SegmentType::AutoInc &&
          std::find(counterOffsets.begin(), counterOffsets.end(), s.offset) == counterOffsets.end()) {
        counterOffsets.push_back(s.offset);
        highest.push_back(0);
      }
  std::vector<uint16_t> counterLengths(counterOffsets.size());
  for (const KeyDef& k : layout.keys)
    for (const Segment& s : k.segments)
      for (size_t i = 0; i < counterOffsets.size(); ++i)
        if (s.type == SegmentType::AutoInc && s.offset == counterOffsets[i]) counterLengths[i] = s.length;
  {
    Stmt q;
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &q.s, nullptr) != SQLITE_OK) {
      problems.push_back(std::string("records: ") + sqlite3_errmsg(d.db));
    } else {
      int rc;
      uint8_t raw[256], enc[kMaxEncodedKey];
      while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
        long long id = sqlite3_column_int64(q.s, 0);
        std::string where = "record id " + std::to_string(id) + ": ";
        const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, 2));
        size_t length = static_cast<size_t>(sqlite3_column_bytes(q.s, 2));
        if (sqlite3_column_type(q.s, 2) != SQLITE_BLOB) {
          problems.push_back(where + "record is not a byte string");
          continue;
        }
        if (length < layout.minLength || length > layout.maxLength)
          problems.push_back(where + "length " + std::to_string(length) + " outside " +
                             std::to_string(layout.minLength) + ".." +
                             std::to_string(layout.maxLength));
        if (sqlite3_column_int64(q.s, 1) < 0) problems.push_back(where + "negative change counter");
        for (size_t i = 0; i < layout.keys.size(); ++i) {
          const KeyDef& k = layout.keys[i];
          ExtractKey(k, data, length, raw);
          size_t n = EncodeKey(k, raw, enc);
          const void* stored = sqlite3_column_blob(q.s, static_cast<int>(i) + 3);
          size_t storedLength = static_cast<size_t>(sqlite3_column_bytes(q.s, static_cast<int>(i) + 3));
          if (storedLength != n || (n && std::memcmp(stored, enc, n) != 0))
            problems.push_back(where + "key " + std::to_string(k.number) + " column " +
                               Hex(stored, storedLength) + " does not match the record (" +
                               Hex(enc, n) + ")");
        }
        for (size_t i = 0; i < counterOffsets.size(); ++i) {
          uint64_t v = 0;
          for (size_t b = counterLengths[i]; b-- > 0;) {
            size_t at = counterOffsets[i] + b;
            v = (v << 8) | (at < length ? data[at] : 0);
          }
          highest[i] = std::max(highest[i], v);
        }
      }
      if (rc != SQLITE_DONE) problems.push_back(std::string("records: ") + sqlite3_errmsg(d.db));
    }
  }
  for (size_t i = 0; i < counterOffsets.size(); ++i) {
    Stmt q;
    if (sqlite3_prepare_v2(d.db, "SELECT last FROM recman_autoinc WHERE offset = ?1", -1, &q.s,
                           nullptr) != SQLITE_OK) {
      problems.push_back("auto-increment counters missing");
      break;
    }
    sqlite3_bind_int(q.s, 1, counterOffsets[i]);
    if (sqlite3_step(q.s) != SQLITE_ROW) {
      problems.push_back("auto-increment counter at offset " + std::to_string(counterOffsets[i]) +
                         " missing");
      continue;
    }
    uint64_t last = static_cast<uint64_t>(sqlite3_column_int64(q.s, 0));
    if (last < highest[i])
      problems.push_back("auto-increment counter at offset " + std::to_string(counterOffsets[i]) +
                         " is " + std::to_string(last) + " below the highest number in use " +
                         std::to_string(highest[i]));
  }
  sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr);
  return B_OK;
}
