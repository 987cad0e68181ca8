// Random damage to the program's two files, then every walk and look-up: each call
// answers a status and every walk ends. RECMAN_FUZZ_ROUNDS sets the rounds per case
// (default 40; 500 for a full run, best under the asan preset).
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "recman_damage.h"
#include "recman_fixture.h"
#include "recman_link.h"
#include "recman_position.h"

using namespace recman_test;
using recman::PositionBlock;

namespace {

int Rounds() {
  const char* v = std::getenv("RECMAN_FUZZ_ROUNDS");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 40;
}

struct FileKind {
  bool store;
  const char* keys;
  std::vector<int> keyNumbers;
  uint16_t size;
};

FileKind Kind(bool store) {
  return store ? FileKind{true, kStoreKeys, {2, 4, 9}, 4196}
               : FileKind{false, kDirectoryKeys, {0, 1, 2, 3, 4}, 128};
}

// The program's two files with some records: owners, names and phones with duplicates.
std::vector<std::vector<uint8_t>> Fill(const std::string& path, const FileKind& kind) {
  std::vector<std::vector<uint8_t>> records;
  Block b;
  EXPECT_EQ(b.Open(path), B_OK);
  std::mt19937 random(5);
  for (int i = 0; i < (kind.store ? 60 : 30); ++i) {
    std::vector<uint8_t> r;
    if (kind.store) {
      Message m;
      m.owner = "U" + std::to_string(i % 6);
      m.partner = "U" + std::to_string(i % 5);
      m.day = static_cast<uint8_t>(1 + random() % 28);
      m.hour = static_cast<uint8_t>(random() % 24);
      m.subject = "subject " + std::to_string(i);
      m.text = std::string(random() % 300, 'a' + i % 26);
      r = Encode(m);
    } else {
      r = UserRecord("USER" + std::to_string(i), "Name" + std::to_string(i % 7),
                     std::to_string(100 + i % 4), std::to_string(200 + i % 9));
    }
    EXPECT_EQ(b.Insert(r, kind.store ? 4 : 0), B_OK);
    records.push_back(r);
  }
  b.Close();
  return records;
}

// What the walks met, over all rounds.
struct Tally {
  std::map<int16_t, long> statuses;
  long calls = 0;
  long hangs = 0;
  std::string firstHang;

  void Print(const std::string& what) const {
    std::string s;
    for (const auto& [status, n] : statuses) s += " " + std::to_string(status) + ":" + std::to_string(n);
    std::printf("%s: %ld calls, %ld hangs; statuses%s\n", what.c_str(), calls, hangs, s.c_str());
  }
};

bool Known(int16_t st) {
  switch (st) {
    case B_OK: case B_IO_ERROR: case B_KEY_NOT_FOUND: case B_DUPLICATE_KEY: case B_NO_CURRENT_RECORD:
    case B_END_OF_FILE: case B_BUFFER_TOO_SHORT: case B_NOT_A_RECORD_FILE: case B_CONFLICT:
      return true;
    default: return false;
  }
}

// Every key walked from its start, going on after damage (each call must move on, so a
// walk longer than `bound` calls is a loop), a look-up of each key value met, and a write
// to the last record read.
void Exercise(const std::string& path, const FileKind& kind, size_t bound, std::mt19937& random,
              Tally& tally, const std::string& round) {
  Block b;
  int16_t st = b.Open(path);
  ++tally.calls;
  ++tally.statuses[st];
  if (st != B_OK) return;
  for (int key : kind.keyNumbers) {
    std::vector<std::vector<uint8_t>> values;
    size_t calls = 0;
    std::string trail;  // what a walk that did not end met
    // The key walked for its entries alone, and with both kinds of get next mixed (before the
    // walk of records, so that the write at the end follows a read of a record as ever).
    for (int mode = 0; mode < 2; ++mode) {
      size_t steps = 0;
      for (st = b.FirstKey(key); steps <= bound; st = mode == 0 || random() % 2 ? b.NextKey(key) : b.Next(key, kind.size)) {
        ++steps;
        ++tally.calls;
        ++tally.statuses[st];
        EXPECT_TRUE(Known(st)) << round << " key " << key << ": key-only status " << st;
        if (st != B_OK && st != B_BUFFER_TOO_SHORT && st != B_NOT_A_RECORD_FILE) break;
      }
      if (steps > bound && !tally.hangs++)
        tally.firstHang = round + " key " + std::to_string(key) + ", key-only walk";
    }
    for (st = b.First(key, kind.size); calls <= bound; st = b.Next(key, kind.size)) {
      ++calls;
      if (calls > bound - 5) {
        PositionBlock p;
        std::memcpy(&p, b.pos, sizeof p);
        trail += " " + std::to_string(st) + "@" + std::to_string(p.recordId) + "/" + std::to_string(p.encoded[0]);
      }
      ++tally.calls;
      ++tally.statuses[st];
      EXPECT_TRUE(Known(st)) << round << " key " << key << ": status " << st;
      if (st == B_OK || st == B_BUFFER_TOO_SHORT) values.push_back(b.key);
      else if (st != B_NOT_A_RECORD_FILE) break;
    }
    if (calls > bound) {
      if (!tally.hangs++) tally.firstHang = round + " key " + std::to_string(key) + ", last calls" + trail;
      continue;
    }
    for (int i = 0; i < 3 && !values.empty(); ++i) {
      std::vector<uint8_t> v = values[random() % values.size()];
      for (uint16_t op : {B_GET_EQUAL, B_GET_GE}) {
        // Key-only first, so that the write below still follows a read of a record.
        st = b.GetKey(op, key, v);
        ++tally.calls;
        ++tally.statuses[st];
        EXPECT_TRUE(Known(st)) << round << " key " << key << ": key-only status " << st;
        st = b.Get(op, key, v, kind.size);
        ++tally.calls;
        ++tally.statuses[st];
        EXPECT_TRUE(Known(st)) << round << " key " << key << ": status " << st;
      }
    }
  }
  if (b.length) {
    std::vector<uint8_t> r = b.data;
    if (r.size() > 200) r[150] ^= 1;
    st = random() % 2 ? b.Update(r, kind.keyNumbers[0]) : b.Delete(kind.keyNumbers[0]);
    ++tally.calls;
    ++tally.statuses[st];
    EXPECT_TRUE(Known(st) || st == B_BUFFER_TOO_SHORT) << round << ": write status " << st;
  }
  b.Close();
  std::vector<std::string> problems;
  std::string error;
  RecmanCheckFile(path, problems, error);  // must not fail in any other way than a status
}

// One random change of stored records, as someone with a database tool could make it.
std::string RecordEdit(const std::string& path, const FileKind& kind,
                       const std::vector<std::vector<uint8_t>>& records, std::mt19937& random) {
  size_t count = records.size();
  int64_t id = 1 + static_cast<int64_t>(random() % count);
  std::string where = " WHERE id = " + std::to_string(id);
  std::vector<uint8_t> r = records[static_cast<size_t>(id - 1)];
  int key = kind.keyNumbers[random() % kind.keyNumbers.size()];
  std::string column = "k" + std::to_string(key);
  switch (random() % 8) {
    case 0:  // a byte of the record
      r[random() % r.size()] = static_cast<uint8_t>(random());
      return "UPDATE {records} SET data = " + BytesLiteral(path, r) + where;
    case 1: {  // a byte inside a key field, where it matters most
      static const size_t store[] = {2, 3, 20, 21, 28, 29, 32, 35}, dir[] = {0, 1, 4, 5, 22, 23, 84, 106};
      r[kind.store ? store[random() % 8] : dir[random() % 8]] = static_cast<uint8_t>(random());
      return "UPDATE {records} SET data = " + BytesLiteral(path, r) + where;
    }
    case 2:  // another length
      r.resize(random() % 2 ? random() % r.size() : r.size() + random() % 5000, 0x41);
      return "UPDATE {records} SET data = " + BytesLiteral(path, r) + where;
    case 3: {  // a key column of random bytes
      std::vector<uint8_t> v(random() % 120);
      for (uint8_t& c : v) c = static_cast<uint8_t>(random());
      return "UPDATE {records} SET " + column + " = " + BytesLiteral(path, v) + where;
    }
    case 4:  // another record's key column
      return "UPDATE {records} SET " + column + " = (SELECT " + column + " FROM {records} WHERE id = " +
             std::to_string(1 + random() % count) + ")" + where;
    case 5:  // the change counter
      return "UPDATE {records} SET changes = " + std::to_string(static_cast<int>(random()) - 1000) + where;
    case 6:  // the record swapped with another's
      return "UPDATE {records} SET data = (SELECT data FROM {records} WHERE id = " +
             std::to_string(1 + random() % count) + ")" + where;
    default:  // gone without its keys knowing (SQLite: a value of another type)
      if (recman::IsLinkFile(path)) return "DELETE FROM {records}" + where;
      return "UPDATE {records} SET " + std::string(random() % 2 ? "data" : column.c_str()) + " = " +
             (random() % 2 ? "12345" : "'text'") + where;
  }
}

struct FuzzParam {
  bool store;
  Engine engine;
};

std::string FuzzName(const ::testing::TestParamInfo<FuzzParam>& i) {
  return std::string(i.param.store ? "Store" : "Directory") +
         (i.param.engine == Engine::Sqlite ? "Sqlite" : "Server");
}

class RecordEdits : public ::testing::TestWithParam<FuzzParam> {};

TEST_P(RecordEdits, EveryCallAnswersAndEveryWalkEnds) {
  FileKind kind = Kind(GetParam().store);
  TempDir dir;
  std::string path = CreateOrDie(dir, kind.store ? "STATUS.DBD" : "ADR.DBD", kind.keys, GetParam().engine);
  std::vector<std::vector<uint8_t>> records = Fill(path, kind);
  std::string pristine = dir.File("PRISTINE");
  bool server = GetParam().engine == Engine::Server;
  if (!server) std::filesystem::copy_file(path, pristine);
  std::mt19937 random(1234);
  Tally tally;
  // A server round makes a new file: fewer by default.
  int rounds = server && !std::getenv("RECMAN_FUZZ_ROUNDS") ? 10 : Rounds();
  for (int round = 0; round < rounds; ++round) {
    std::string error;
    if (server) {  // a fresh file for every round
      path = CreateOrDie(dir, "R" + std::to_string(round), kind.keys, Engine::Server);
      Fill(path, kind);
    } else {
      std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    }
    std::string edits;
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
      std::string sql = RecordEdit(path, kind, records, random);
      ExecOnFile(path, sql, error);  // a unique index may refuse it: then that edit is none
      edits += sql.substr(0, 80) + "; ";
    }
    Exercise(path, kind, 3 * records.size() + 10, random, tally, "round " + std::to_string(round) + " (" + edits + ")");
  }
  tally.Print(FuzzName(::testing::TestParamInfo<FuzzParam>(GetParam(), 0)) + ", " + std::to_string(rounds) + " rounds of record edits");
  EXPECT_EQ(tally.hangs, 0) << "first at " << tally.firstHang;
}

INSTANTIATE_TEST_SUITE_P(Files, RecordEdits,
                         ::testing::Values(FuzzParam{true, Engine::Sqlite}, FuzzParam{false, Engine::Sqlite},
                                           FuzzParam{true, Engine::Server}, FuzzParam{false, Engine::Server}),
                         FuzzName);

class ByteFlips : public ::testing::TestWithParam<bool> {};

TEST_P(ByteFlips, EveryCallAnswersAndEveryWalkEnds) {
  FileKind kind = Kind(GetParam());
  TempDir dir;
  std::string path = CreateOrDie(dir, kind.store ? "STATUS.DBD" : "ADR.DBD", kind.keys);
  std::vector<std::vector<uint8_t>> records = Fill(path, kind);
  std::string pristine = dir.File("PRISTINE");
  std::filesystem::copy_file(path, pristine);
  auto size = std::filesystem::file_size(pristine);
  std::mt19937 random(4321);
  Tally tally;
  for (int round = 0; round < Rounds(); ++round) {
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    std::string flips;
    {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
        long at = static_cast<long>(random() % size);
        f.seekg(at);
        int c = f.get();
        f.seekp(at);
        f.put(static_cast<char>(c ^ (1 << (random() % 8))));
        flips += std::to_string(at) + " ";
      }
    }
    Exercise(path, kind, 3 * records.size() + 10, random, tally, "round " + std::to_string(round) + " (bytes " + flips + ")");
  }
  tally.Print(std::string(kind.store ? "Store" : "Directory") + ", " + std::to_string(Rounds()) + " rounds of byte flips");
  EXPECT_EQ(tally.hangs, 0) << "first at " << tally.firstHang;
}

INSTANTIATE_TEST_SUITE_P(Files, ByteFlips, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Store" : "Directory"; });

}  // namespace
