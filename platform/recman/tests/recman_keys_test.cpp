// Key values back from their stored form, and the statements that read keys alone.
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

#include "recman_fixture.h"
#include "recman_keys.h"
#include "recman_sqlite.h"

using namespace recman_test;
using recman::DecodeKey;
using recman::EncodeKey;
using recman::FileLayout;
using recman::KeyDef;

namespace {

FileLayout Layout(const std::string& text) {
  FileLayout layout;
  std::string error;
  EXPECT_TRUE(recman::ParseKeyDefinitions(text, layout, error)) << error;
  return layout;
}

// Every segment type and direction alone, and keys of several segments.
const char* kEveryType =
    "record fixed 64\n"
    "key 0 unique\n  segment 0 9 zstring\n"
    "key 1 unique\n  segment 0 9 zstring descending\n"
    "key 2 unique\n  segment 10 1 uint\n"
    "key 3 unique\n  segment 10 2 uint descending\n"
    "key 4 unique\n  segment 10 4 uint\n"
    "key 5 unique\n  segment 10 8 uint descending\n"
    "key 6 unique\n  segment 20 4 autoinc\n"
    "key 7 unique\n  segment 20 4 autoinc descending\n"
    "key 8 unique\n  segment 24 4 date\n"
    "key 9 unique\n  segment 24 4 date descending\n"
    "key 10 unique\n  segment 28 4 time\n"
    "key 11 unique\n  segment 28 4 time descending\n"
    "key 12 unique\n  segment 0 9 zstring\n  segment 24 4 date descending\n"
    "  segment 28 4 time descending\n  segment 20 4 uint descending\n"
    "key 13 unique\n  segment 32 3 zstring descending\n  segment 40 1 zstring\n"
    "  segment 36 2 uint\n";

// A random key value as a record holds it, with zeros after a string's NUL (the form a
// decoded value has).
std::vector<uint8_t> RandomValue(const KeyDef& k, std::mt19937& random) {
  std::vector<uint8_t> raw;
  for (const recman::Segment& s : k.segments) {
    size_t at = raw.size();
    raw.resize(at + s.length);
    for (size_t i = 0; i < s.length; ++i) raw[at + i] = static_cast<uint8_t>(random());
    if (s.type == recman::SegmentType::ZString) {
      // Any length from empty to the whole segment, and the bytes 1 and 0xFF, which a
      // descending string turns into its terminator's neighbours.
      size_t n = random() % (s.length + 1);
      for (size_t i = 0; i < n; ++i)
        if (raw[at + i] == 0) raw[at + i] = random() % 2 ? 1 : 0xFF;
      std::fill(raw.begin() + static_cast<long>(at + n), raw.begin() + static_cast<long>(at + s.length), 0);
    }
  }
  return raw;
}

TEST(KeyDecode, GivesBackEveryValueOfEveryTypeAndDirection) {
  FileLayout layout = Layout(kEveryType);
  std::mt19937 random(17);
  for (const KeyDef& k : layout.keys) {
    SCOPED_TRACE("key " + std::to_string(k.number));
    EXPECT_TRUE(recman::KeyDecodes(k));
    for (int round = 0; round < 2000; ++round) {
      std::vector<uint8_t> raw = RandomValue(k, random);
      uint8_t encoded[recman::kMaxEncodedKey];
      size_t n = EncodeKey(k, raw.data(), encoded);
      std::vector<uint8_t> stored(encoded, encoded + n);  // exactly as long as the column
      std::vector<uint8_t> back(k.RawLength() + 8, 0xA5);
      ASSERT_TRUE(DecodeKey(k, stored.data(), stored.size(), back.data())) << "round " << round;
      EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + static_cast<long>(raw.size())), raw)
          << "round " << round;
      EXPECT_EQ(std::vector<uint8_t>(back.begin() + static_cast<long>(raw.size()), back.end()),
                std::vector<uint8_t>(8, 0xA5))
          << "written past the key value";
    }
  }
}

TEST(KeyDecode, BytesAfterAStringsNulComeBackAsZeros) {
  FileLayout layout = Layout(kEveryType);
  for (int number : {0, 1}) {
    const KeyDef& k = *layout.Find(number);
    std::vector<uint8_t> raw = {'A', 'B', 0, 'X', 'Y', 0, 'Z', 7, 9};
    uint8_t encoded[recman::kMaxEncodedKey];
    size_t n = EncodeKey(k, raw.data(), encoded);
    std::vector<uint8_t> back(9, 0xEE);
    ASSERT_TRUE(DecodeKey(k, encoded, n, back.data()));
    EXPECT_EQ(back, (std::vector<uint8_t>{'A', 'B', 0, 0, 0, 0, 0, 0, 0})) << "key " << number;
  }
}

TEST(KeyDecode, AFoldedKeyIsNotItsOwnValue) {
  FileLayout layout = Layout(kDirectoryKeys);
  EXPECT_FALSE(recman::KeyDecodes(*layout.Find(2)));
  for (int number : {0, 1, 3, 4}) EXPECT_TRUE(recman::KeyDecodes(*layout.Find(number))) << number;
}

// A damaged column: what a stored key value can never be.
TEST(KeyDecode, RefusesColumnsThatHoldNoValueOfTheKey) {
  FileLayout layout = Layout(kEveryType);
  struct Case {
    const char* what;
    int key;
    std::vector<uint8_t> stored;
  };
  const std::vector<Case> cases = {
      {"empty string key", 0, {}},
      {"string without terminator", 0, {'A', 'B', 'C'}},
      {"string longer than its segment", 0, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 0}},
      {"bytes after the terminator", 0, {'A', 'B', 0, 'C'}},
      {"descending string ended by 0", 1, {0xBE, 0xBD, 0}},
      {"descending string without terminator", 1, {0xBE, 0xBD}},
      {"empty number", 4, {}},
      {"number too short", 4, {0, 0, 1}},
      {"number too long", 4, {0, 0, 0, 1, 2}},
      {"one-byte number of two", 2, {1, 2}},
      {"eight-byte number of seven", 5, {1, 2, 3, 4, 5, 6, 7}},
      {"date too short", 8, {7, 0xCA, 3}},
      {"time too long", 11, {1, 2, 3, 4, 5}},
      {"list key cut short", 12, {'A', 0, 0x83, 0xF5, 0xFC, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"list key with bytes more", 12,
       {'A', 0, 0x83, 0xF5, 0xFC, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0}},
      {"second string missing", 13, {0xBE, 0xFF}},
  };
  for (const Case& c : cases) {
    const KeyDef& k = *layout.Find(c.key);
    // Exactly as long as stated (an empty vector still gets a buffer of its own), so a
    // read past its end is an error under the address sanitizer.
    std::unique_ptr<uint8_t[]> stored(new uint8_t[std::max<size_t>(c.stored.size(), 1)]);
    std::copy(c.stored.begin(), c.stored.end(), stored.get());
    std::vector<uint8_t> back(k.RawLength() + 8, 0xA5);
    EXPECT_FALSE(DecodeKey(k, stored.get(), c.stored.size(), back.data())) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + static_cast<long>(k.RawLength()), back.end()),
              std::vector<uint8_t>(8, 0xA5))
        << c.what << ": written past the key value";
  }
  // A sound value of each case's key is taken, so the refusals above are the damage.
  for (const Case& c : cases) {
    const KeyDef& k = *layout.Find(c.key);
    std::vector<uint8_t> raw(k.RawLength(), 'A');
    uint8_t encoded[recman::kMaxEncodedKey];
    size_t n = EncodeKey(k, raw.data(), encoded);
    std::vector<uint8_t> back(k.RawLength());
    EXPECT_TRUE(DecodeKey(k, encoded, n, back.data())) << c.what;
  }
}

// The plan SQLite makes of a statement: one line per step.
std::vector<std::string> Plan(sqlite3* db, const std::string& sql) {
  std::vector<std::string> lines;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &s, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
    return lines;
  }
  while (sqlite3_step(s) == SQLITE_ROW) lines.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
  sqlite3_finalize(s);
  return lines;
}

// Whether every step that reaches the records reads their index alone.
bool IndexOnly(const std::vector<std::string>& plan) {
  bool reads = false;
  for (const std::string& line : plan) {
    if (line.find("records") == std::string::npos) continue;
    reads = true;
    if (line.find("USING COVERING INDEX") == std::string::npos) return false;
  }
  return reads;
}

std::string Lines(const std::vector<std::string>& plan) {
  std::string s;
  for (const std::string& line : plan) s += "\n  " + line;
  return s;
}

TEST(KeyOnlyStatements, ReadTheIndexAloneAndNeverTheTable) {
  for (const char* keys : {kStoreKeys, kDirectoryKeys}) {
    TempDir dir;
    std::string path = CreateOrDie(dir, "FILE.DBD", keys);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    FileLayout layout = Layout(keys);
    for (const KeyDef& k : layout.keys) {
      recman::ReadSql only = recman::SqliteReadSql(layout, k, true);
      recman::ReadSql whole = recman::SqliteReadSql(layout, k, false);
      for (const auto& [what, sql, wholeSql] :
           {std::tuple{"equal", only.equal, whole.equal}, std::tuple{"ge", only.ge, whole.ge},
            std::tuple{"first", only.first, whole.first}, std::tuple{"next", only.next, whole.next},
            std::tuple{"equalAfter", only.equalAfter, whole.equalAfter},
            std::tuple{"greater", only.greater, whole.greater}}) {
        std::vector<std::string> plan = Plan(db, sql);
        EXPECT_TRUE(IndexOnly(plan)) << "key " << k.number << " " << what << ": " << sql << Lines(plan);
        // The records themselves are read from the table, which the check above tells apart.
        plan = Plan(db, wholeSql);
        EXPECT_FALSE(IndexOnly(plan)) << "key " << k.number << " " << what << Lines(plan);
      }
    }
    sqlite3_close(db);
  }
}

}  // namespace
