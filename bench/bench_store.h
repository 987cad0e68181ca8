// The message store both record manager benchmarks work on: its key definitions, its
// records, the search values, and one position block's calls.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recman.h"
#include "recman_create.h"
#include "recman_tools.h"

namespace bench_store {

inline constexpr int kRecords = 100000;
inline constexpr int kOwners = 50;

inline constexpr char kStoreKeys[] =
    "record variable 101 4196\n"
    "key 2 duplicates\n  segment 2 9 zstring\n"
    "key 4 unique\n  segment 20 4 autoinc\n"
    "key 9 duplicates\n  segment 2 9 zstring\n  segment 28 4 date descending\n"
    "  segment 32 4 time descending\n  segment 20 4 uint descending\n";

// The list order by partner that a store gains (RecmanAddKey): 34 bytes encoded.
inline constexpr char kPartnerKey[] =
    "key 10 duplicates\n  segment 2 9 zstring\n  segment 28 4 date descending\n"
    "  segment 32 4 time descending\n  segment 20 4 uint descending\n  segment 0 1 uint\n"
    "  segment 1 1 uint\n  segment 11 9 zstring\n";

[[noreturn]] inline void Fatal(const std::string& what) {
  std::fprintf(stderr, "benchmark store: %s\n", what.c_str());
  std::exit(1);
}

inline std::string Owner(int i) { return "USER" + std::to_string(i % kOwners); }

// A message record of 101 + text bytes; number 0 lets the store assign it.
inline std::vector<uint8_t> Message(int i, const std::string& owner, const std::string& partner,
                                    uint32_t number = 0) {
  std::string text(static_cast<size_t>(50 + (i * 7919LL) % 400), static_cast<char>('a' + i % 26));
  std::vector<uint8_t> r(101 + text.size(), 0);
  r[0] = i % 2 ? 'I' : 'O';
  r[1] = static_cast<uint8_t>(i % 3);
  std::memcpy(&r[2], owner.data(), std::min<size_t>(owner.size(), 8));
  std::memcpy(&r[11], partner.data(), std::min<size_t>(partner.size(), 8));
  for (int b = 0; b < 4; ++b) r[20 + b] = static_cast<uint8_t>(number >> (8 * b));
  r[28] = static_cast<uint8_t>(1 + i % 28);
  r[29] = static_cast<uint8_t>(1 + i % 12);
  r[30] = static_cast<uint8_t>((1990 + i % 10) & 0xFF);
  r[31] = static_cast<uint8_t>((1990 + i % 10) >> 8);
  r[33] = static_cast<uint8_t>(i % 60);
  r[34] = static_cast<uint8_t>(i % 60);
  r[35] = static_cast<uint8_t>(i % 24);
  std::snprintf(reinterpret_cast<char*>(&r[36]), 64, "subject %d", i);
  std::memcpy(&r[100], text.data(), text.size());
  return r;
}

inline std::vector<uint8_t> NumberKey(uint32_t n) {
  std::vector<uint8_t> k(kKeyBufferLength, 0);
  for (int b = 0; b < 4; ++b) k[b] = static_cast<uint8_t>(n >> (8 * b));
  return k;
}

// The owner's id, its NUL, then 0xFF: the start of the owner's list.
inline std::vector<uint8_t> ListStart(int owner) {
  std::vector<uint8_t> k(kKeyBufferLength, 0xFF);
  std::string o = Owner(owner);
  std::memcpy(k.data(), o.c_str(), o.size() + 1);
  return k;
}

// The key columns of a message record written by hand, as a program on raw SQLite would
// (key 2 owner; key 4 number; key 9 owner, date and time descending, number descending).
struct RawKeys {
  std::vector<uint8_t> k2, k4, k9, k10;
};

inline RawKeys Keys(const uint8_t* r) {
  RawKeys k;
  for (int i = 2; i < 11 && r[i]; ++i) k.k2.push_back(r[i]);
  k.k2.push_back(0);
  for (int b = 3; b >= 0; --b) k.k4.push_back(r[20 + b]);
  k.k9 = k.k2;
  for (int at : {28, 32}) {  // date: year, month, day; time: hour, minute, second, 1/100
    uint8_t part[4] = {r[at + 3], r[at + 2], r[at + 1], r[at]};
    for (uint8_t p : part) k.k9.push_back(static_cast<uint8_t>(~p));
  }
  for (int b = 3; b >= 0; --b) k.k9.push_back(static_cast<uint8_t>(~r[20 + b]));
  // The program's key 10: key 9, copy type, status, partner.
  k.k10 = k.k9;
  k.k10.push_back(r[0]);
  k.k10.push_back(r[1]);
  for (int i = 11; i < 20 && r[i]; ++i) k.k10.push_back(r[i]);
  k.k10.push_back(0);
  return k;
}
inline RawKeys Keys(const std::vector<uint8_t>& r) { return Keys(r.data()); }

// The yardstick of a walk: the same rows in key order as ONE prepared query on raw SQLite
// (one read transaction), each record and its key copied out as a walk hands them over.
// `keyOnly`: the ids and keys alone, read from the key's index without the table.
class RawWalk {
 public:
  RawWalk(const std::string& file, int keyNumber, bool keyOnly = false) : keyOnly_(keyOnly) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      Fatal("raw walk cannot open " + file);
    sqlite3_busy_timeout(db_, 10000);
    const std::string k = "k" + std::to_string(keyNumber);
    const std::string sql = std::string("SELECT ") + (keyOnly ? "id" : "data") + ", " + k + " FROM records WHERE " +
                            k + " >= ?1 ORDER BY " + k + ", id";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &walk_, nullptr) != SQLITE_OK) Fatal(sqlite3_errmsg(db_));
  }
  ~RawWalk() {
    sqlite3_finalize(walk_);
    sqlite3_close(db_);
  }
  RawWalk(const RawWalk&) = delete;
  RawWalk& operator=(const RawWalk&) = delete;

  // Rows from the first key at or after `from` while the key starts with `prefix` (all
  // rows with both empty); returns how many.
  long Walk(const std::vector<uint8_t>& from, const std::vector<uint8_t>& prefix) {
    // An empty start is an empty blob, before every key (a null pointer would bind NULL).
    if (from.empty()) sqlite3_bind_zeroblob(walk_, 1, 0);
    else sqlite3_bind_blob(walk_, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
    long rows = 0;
    while (sqlite3_step(walk_) == SQLITE_ROW) {
      const auto* key = static_cast<const uint8_t*>(sqlite3_column_blob(walk_, 1));
      const size_t keyLength = static_cast<size_t>(sqlite3_column_bytes(walk_, 1));
      if (keyLength < prefix.size() || !std::equal(prefix.begin(), prefix.end(), key)) break;
      if (keyOnly_) {
        id_ = sqlite3_column_int64(walk_, 0);
      } else {
        const size_t n = std::min(static_cast<size_t>(sqlite3_column_bytes(walk_, 0)), sizeof data_);
        std::memcpy(data_, sqlite3_column_blob(walk_, 0), n);
      }
      std::memcpy(key_, key, std::min(keyLength, sizeof key_));
      ++rows;
    }
    sqlite3_reset(walk_);
    return rows;
  }

 private:
  bool keyOnly_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* walk_ = nullptr;
  int64_t id_ = 0;
  uint8_t data_[4196] = {};
  uint8_t key_[kKeyBufferLength] = {};
};

// The key definition text without its `text` lines: a file as made before the text index.
inline std::string WithoutTextIndex(const std::string& keyDefinitions) {
  std::string keys;
  for (size_t at = 0; at < keyDefinitions.size();) {
    const size_t end = std::min(keyDefinitions.find('\n', at), keyDefinitions.size());
    const std::string line = keyDefinitions.substr(at, end - at);
    if (line.rfind("text ", 0) != 0) keys += line + "\n";
    at = end + 1;
  }
  return keys;
}

// A new message store of `count` records written in one transaction on raw SQLite, the key
// columns by hand: many records in seconds. make(i) gives record i (1 to count) with its
// number i set. No words are written, so the file is made without a text index (as before
// it); RecmanAddTextIndex and RecmanBuildTextIndex give it one. The file must then pass
// the record manager's own check.
template <class MakeRecord>
void WriteMessageStoreRaw(const std::string& file, const std::string& keyDefinitions, int count,
                          MakeRecord make) {
  std::string error;
  if (RecmanCreateFile(file, WithoutTextIndex(keyDefinitions), error) != 0) Fatal(error);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  // The program's own definitions have key 10 too.
  const bool rowKey = keyDefinitions.find("\nkey 10 ") != std::string::npos;
  sqlite3_prepare_v2(db,
                     rowKey ? "INSERT INTO records(changes, data, k2, k4, k9, k10) VALUES (0, ?, ?, ?, ?, ?)"
                            : "INSERT INTO records(changes, data, k2, k4, k9) VALUES (0, ?, ?, ?, ?)",
                     -1, &s, nullptr);
  for (int i = 1; i <= count; ++i) {
    const std::vector<uint8_t> r = make(i);
    const RawKeys k = Keys(r);
    sqlite3_bind_blob(s, 1, r.data(), static_cast<int>(r.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, k.k2.data(), static_cast<int>(k.k2.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 3, k.k4.data(), static_cast<int>(k.k4.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 4, k.k9.data(), static_cast<int>(k.k9.size()), SQLITE_STATIC);
    if (rowKey) sqlite3_bind_blob(s, 5, k.k10.data(), static_cast<int>(k.k10.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) Fatal(sqlite3_errmsg(db));
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  const std::string counter = "UPDATE recman_autoinc SET last = " + std::to_string(count);
  sqlite3_exec(db, counter.c_str(), nullptr, nullptr, nullptr);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fatal(sqlite3_errmsg(db));
  sqlite3_close(db);
  // The hand-written keys must be the ones the record manager writes.
  std::vector<std::string> problems;
  if (RecmanCheckFile(file, problems, error) != 0 || !problems.empty())
    Fatal("store does not check: " + (problems.empty() ? error : problems.front()));
}

// An owner's key-9 range: its id and NUL (the descending parts follow).
inline std::vector<uint8_t> OwnerPrefix(const std::string& owner) {
  std::vector<uint8_t> k(owner.begin(), owner.end());
  k.push_back(0);
  return k;
}

// The ratio of two pieces of work measured side by side: `a` and `b` run in turn `rounds`
// times (so both see the same load), each timed by the wall clock; the median of a / b,
// with the medians of each in milliseconds.
struct SideBySide {
  double aMs = 0, bMs = 0, ratio = 0;
  double lowest = 0, highest = 0;  // of the rounds' ratios: their spread
};

template <class A, class B>
SideBySide MeasureSideBySide(int rounds, A a, B b) {
  std::vector<double> as, bs, ratios;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    a();
    auto t1 = std::chrono::steady_clock::now();
    b();
    auto t2 = std::chrono::steady_clock::now();
    as.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    bs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    ratios.push_back(as.back() / bs.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  return SideBySide{median(as), median(bs), median(ratios), *low, *high};
}

// The figures of MeasureSideBySide as a benchmark's counters.
template <class State>
void ReportSideBySide(State& state, const SideBySide& m, const char* a, const char* b) {
  state.counters[std::string(a) + "_ms"] = m.aMs;
  state.counters[std::string(b) + "_ms"] = m.bMs;
  state.counters["ratio"] = m.ratio;
  state.counters["ratio_lo"] = m.lowest;
  state.counters["ratio_hi"] = m.highest;
}

// A new directory under $TMPDIR (else /tmp).
inline std::string MakeTempDirectory(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) Fatal("no temporary directory");
  return name.data();
}

// One position block and its buffers, opened on a record file.
struct RecordBlock {
  uint8_t pos[kPositionBlockSize] = {};
  std::vector<uint8_t> data = std::vector<uint8_t>(4196);
  std::vector<uint8_t> key = std::vector<uint8_t>(kKeyBufferLength);
  uint16_t length = 0;
  int16_t Open(const std::string& file) {
    std::vector<uint8_t> path(kKeyBufferLength, 0);
    std::memcpy(path.data(), file.c_str(), std::min<size_t>(file.size(), kKeyBufferLength - 1));
    return BTRCALL(B_OPEN, pos, nullptr, &length, path.data(), kKeyBufferLength, 1);
  }
  ~RecordBlock() { BTRCALL(B_CLOSE, pos, nullptr, &length, nullptr, 0, 0); }
  int16_t Call(uint16_t op, int keyNumber, std::vector<uint8_t>* record = nullptr) {
    if (record) {
      length = static_cast<uint16_t>(record->size());
      return BTRCALL(op, pos, record->data(), &length, key.data(), kKeyBufferLength,
                     static_cast<int8_t>(keyNumber));
    }
    length = static_cast<uint16_t>(data.size());
    return BTRCALL(op, pos, data.data(), &length, key.data(), kKeyBufferLength,
                   static_cast<int8_t>(keyNumber));
  }
};

}  // namespace bench_store
