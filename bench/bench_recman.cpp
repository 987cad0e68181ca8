// The record manager against raw SQLite doing the same single-record work, each in its
// own transaction, on the same schema, over a message store of 100,000 records.
// Names pair up: Recman/<op> and RawSqlite/<op>; the ratio of the two is the figure.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_store.h"
#include "recman.h"
#include "recman_create.h"
#include "recman_tools.h"

namespace {

using namespace bench_store;

// Two copies of one store: one for the record manager, one for raw SQLite.
struct Store {
  std::string dir, ours, raw, walk;  // walk: read by both sides, never written
  Store() {
    dir = MakeTempDirectory("taven-bench");
    ours = dir + "/OURS.DBD";
    raw = dir + "/RAW.DBD";
    walk = dir + "/WALK.DBD";
    WriteMessageStoreRaw(ours, kStoreKeys, kRecords, [](int i) {
      return Message(i, Owner(i), Owner(i + 1), static_cast<uint32_t>(i));
    });
    std::filesystem::copy_file(ours, raw);
    std::filesystem::copy_file(ours, walk);
  }
  ~Store() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

// ---- the record manager ----

// A position block on the record manager's copy.
struct Ours : RecordBlock {
  Ours() {
    if (Open(TheStore().ours) != B_OK) Fatal("open failed");
  }
};

// ---- raw SQLite ----

struct Raw {
  sqlite3* db = nullptr;
  sqlite3_stmt *begin, *commit, *insert, *byNumber, *listStart, *next, *update, *remove;
  std::vector<uint8_t> data = std::vector<uint8_t>(4196);
  static inline uint32_t nextNumber = kRecords + 1;  // across the runs of one benchmark
  size_t length = 0;  // of the record last read
  Raw() {
    if (sqlite3_open_v2(TheStore().raw.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      Fatal("raw open failed");
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    Prepare("BEGIN IMMEDIATE", &begin);
    Prepare("COMMIT", &commit);
    Prepare("INSERT INTO records(changes, data, k2, k4, k9) VALUES (0, ?1, ?2, ?3, ?4)", &insert);
    Prepare("SELECT id, changes, data FROM records WHERE k4 = ?1 ORDER BY k4, id LIMIT 1", &byNumber);
    Prepare("SELECT id, changes, data, k9 FROM records WHERE k9 >= ?1 ORDER BY k9, id LIMIT 1", &listStart);
    Prepare("SELECT * FROM (SELECT id, changes, data, k9 FROM records WHERE k9 = ?1 AND id > ?2"
            " ORDER BY k9, id LIMIT 1) UNION ALL SELECT * FROM (SELECT id, changes, data, k9"
            " FROM records WHERE k9 > ?1 ORDER BY k9, id LIMIT 1) LIMIT 1",
            &next);
    Prepare("UPDATE records SET changes = changes + 1, data = ?1, k2 = ?2, k4 = ?3, k9 = ?4 WHERE id = ?5",
            &update);
    Prepare("DELETE FROM records WHERE id = ?1", &remove);
  }
  ~Raw() {
    for (sqlite3_stmt* s : {begin, commit, insert, byNumber, listStart, next, update, remove})
      sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void Prepare(const char* sql, sqlite3_stmt** s) {
    if (sqlite3_prepare_v2(db, sql, -1, s, nullptr) != SQLITE_OK) Fatal(sqlite3_errmsg(db));
  }
  void Run(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fatal(sqlite3_errmsg(db));
  }
  // Steps a read and copies the record out; returns its id or 0.
  int64_t Read(sqlite3_stmt* s, std::vector<uint8_t>* k9 = nullptr) {
    int64_t id = 0;
    if (sqlite3_step(s) == SQLITE_ROW) {
      id = sqlite3_column_int64(s, 0);
      size_t n = std::min<size_t>(static_cast<size_t>(sqlite3_column_bytes(s, 2)), data.size());
      std::memcpy(data.data(), sqlite3_column_blob(s, 2), n);
      length = n;
      if (k9) {
        const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 3));
        k9->assign(p, p + sqlite3_column_bytes(s, 3));
      }
    }
    sqlite3_reset(s);
    return id;
  }
  int64_t ReadNumber(uint32_t n) {
    uint8_t k[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    sqlite3_bind_blob(byNumber, 1, k, 4, SQLITE_STATIC);
    return Read(byNumber);
  }
  void Write(sqlite3_stmt* s, const std::vector<uint8_t>& r, int64_t id) {
    RawKeys k = Keys(r);
    Run(begin);
    sqlite3_bind_blob(s, 1, r.data(), static_cast<int>(r.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, k.k2.data(), static_cast<int>(k.k2.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 3, k.k4.data(), static_cast<int>(k.k4.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 4, k.k9.data(), static_cast<int>(k.k9.size()), SQLITE_STATIC);
    if (id) sqlite3_bind_int64(s, 5, id);
    Run(s);
    Run(commit);
  }
};

uint32_t RandomNumber(std::mt19937& random) {
  return 1 + static_cast<uint32_t>(random() % (kRecords / 2));  // the lower half is never deleted
}

void Recman_Insert(benchmark::State& state) {
  Ours o;
  int i = 0;
  for (auto _ : state) {
    ++i;
    std::vector<uint8_t> r = Message(i, Owner(i), Owner(i + 1));
    if (o.Call(B_INSERT, 4, &r) != B_OK) Fatal("insert");
  }
}

void RawSqlite_Insert(benchmark::State& state) {
  Raw w;
  int i = 0;
  for (auto _ : state) {
    ++i;
    std::vector<uint8_t> r = Message(i, Owner(i), Owner(i + 1), w.nextNumber++);
    w.Write(w.insert, r, 0);
  }
}

void Recman_GetEqual(benchmark::State& state) {
  Ours o;
  std::mt19937 random(1);
  for (auto _ : state) {
    o.key = NumberKey(RandomNumber(random));
    if (o.Call(B_GET_EQUAL, 4) != B_OK) Fatal("get equal");
  }
}

void RawSqlite_GetEqual(benchmark::State& state) {
  Raw w;
  std::mt19937 random(1);
  for (auto _ : state)
    if (!w.ReadNumber(RandomNumber(random))) Fatal("raw get equal");
}

void Recman_GetGreaterOrEqual(benchmark::State& state) {
  Ours o;
  int owner = 0;
  for (auto _ : state) {
    o.key = ListStart(owner++);
    if (o.Call(B_GET_GE, 9) != B_OK) Fatal("get ge");
  }
}

void RawSqlite_GetGreaterOrEqual(benchmark::State& state) {
  Raw w;
  int owner = 0;
  for (auto _ : state) {
    std::string o = Owner(owner++);
    std::vector<uint8_t> k(o.begin(), o.end());
    k.push_back(0);
    k.resize(k.size() + 12, 0);  // 0xFF search bytes, inverted by the descending parts
    sqlite3_bind_blob(w.listStart, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    if (!w.Read(w.listStart)) Fatal("raw ge");
  }
}

// One step of a walk in list order; at the end it starts again.
void Recman_GetNext(benchmark::State& state) {
  Ours o;
  if (o.Call(B_GET_FIRST, 9) != B_OK) Fatal("get first");
  for (auto _ : state)
    if (o.Call(B_GET_NEXT, 9) != B_OK && o.Call(B_GET_FIRST, 9) != B_OK) Fatal("get next");
}

void RawSqlite_GetNext(benchmark::State& state) {
  Raw w;
  std::vector<uint8_t> k9(1, 0);
  int64_t id = 0;
  for (auto _ : state) {
    sqlite3_bind_blob(w.next, 1, k9.data(), static_cast<int>(k9.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(w.next, 2, id);
    id = w.Read(w.next, &k9);
    if (!id) k9.assign(1, 0);
  }
}

// Read a record by number, change its status, write it back.
void Recman_Update(benchmark::State& state) {
  Ours o;
  std::mt19937 random(2);
  for (auto _ : state) {
    o.key = NumberKey(RandomNumber(random));
    if (o.Call(B_GET_EQUAL, 4) != B_OK) Fatal("get equal");
    std::vector<uint8_t> r(o.data.begin(), o.data.begin() + o.length);
    r[1] = static_cast<uint8_t>((r[1] + 1) % 3);
    if (o.Call(B_UPDATE, 4, &r) != B_OK) Fatal("update");
  }
}

void RawSqlite_Update(benchmark::State& state) {
  Raw w;
  std::mt19937 random(2);
  for (auto _ : state) {
    uint32_t n = RandomNumber(random);
    int64_t id = w.ReadNumber(n);
    if (!id) Fatal("raw read");
    std::vector<uint8_t> r(w.data.begin(), w.data.begin() + static_cast<long>(w.length));
    r[1] = static_cast<uint8_t>((r[1] + 1) % 3);
    w.Write(w.update, r, id);
  }
}

// Read a record by number and delete it (numbers from the upper half, in turn).
void Recman_Delete(benchmark::State& state) {
  Ours o;
  static uint32_t n = kRecords / 2;
  for (auto _ : state) {
    o.key = NumberKey(++n);
    if (o.Call(B_GET_EQUAL, 4) != B_OK) Fatal("get equal before delete");
    if (o.Call(B_DELETE, 4) != B_OK) Fatal("delete");
  }
}

void RawSqlite_Delete(benchmark::State& state) {
  Raw w;
  static uint32_t n = kRecords / 2;
  for (auto _ : state) {
    int64_t id = w.ReadNumber(++n);
    if (!id) Fatal("raw read before delete");
    w.Run(w.begin);
    sqlite3_bind_int64(w.remove, 1, id);
    w.Run(w.remove);
    w.Run(w.commit);
  }
}

// Whole walks on one file that neither side writes: one owner's list by key 9 (2,000
// records: get greater or equal, then get next while the owner matches) and the whole file
// by key 9 (100,000: get first, then get next to the end), against the same rows as one
// prepared query on raw SQLite.
constexpr int kWalkOwner = 7;

// `keyOnly`: the same walks for the keys alone (the get operations plus 50), as the
// message list reads them.
long RecmanListWalk(RecordBlock& o, const std::string& owner, bool keyOnly = false) {
  const uint16_t key = keyOnly ? B_GET_KEY : 0;
  long rows = 0;
  o.key = ListStart(kWalkOwner);
  int16_t status = o.Call(B_GET_GE + key, 9);
  while ((status == B_OK || status == B_BUFFER_TOO_SHORT) &&
         std::memcmp(o.key.data(), owner.c_str(), owner.size() + 1) == 0) {
    ++rows;
    status = o.Call(B_GET_NEXT + key, 9);
  }
  return rows;
}

long RecmanFileWalk(RecordBlock& o, bool keyOnly = false) {
  const uint16_t key = keyOnly ? B_GET_KEY : 0;
  long rows = 0;
  for (int16_t status = o.Call(B_GET_FIRST + key, 9); status == B_OK || status == B_BUFFER_TOO_SHORT;
       status = o.Call(B_GET_NEXT + key, 9))
    ++rows;
  return rows;
}

void Recman_WalkOwnerList(benchmark::State& state) {
  RecordBlock o;
  if (o.Open(TheStore().walk) != B_OK) Fatal("open failed");
  const std::string owner = Owner(kWalkOwner);
  long rows = 0;
  for (auto _ : state) rows = RecmanListWalk(o, owner);
  if (rows != kRecords / kOwners) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
}

void RawSqlite_WalkOwnerList(benchmark::State& state) {
  RawWalk w(TheStore().walk, 9);
  const std::vector<uint8_t> prefix = OwnerPrefix(Owner(kWalkOwner));
  long rows = 0;
  for (auto _ : state) rows = w.Walk(prefix, prefix);
  if (rows != kRecords / kOwners) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
}

void Recman_WalkFile(benchmark::State& state) {
  RecordBlock o;
  if (o.Open(TheStore().walk) != B_OK) Fatal("open failed");
  long rows = 0;
  for (auto _ : state) rows = RecmanFileWalk(o);
  if (rows != kRecords) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
}

void RawSqlite_WalkFile(benchmark::State& state) {
  RawWalk w(TheStore().walk, 9);
  long rows = 0;
  for (auto _ : state) rows = w.Walk({}, {});
  if (rows != kRecords) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
}

// The ratios themselves: the record manager's walk and the raw query in turn, 9 rounds,
// the median ratio (the goal is at most 3). Key-only walks are set against one query of
// the ids and keys, which SQLite reads from the index alone.
void RatioWalkOwnerList(benchmark::State& state, bool keyOnly) {
  RecordBlock o;
  if (o.Open(TheStore().walk) != B_OK) Fatal("open failed");
  RawWalk w(TheStore().walk, 9, keyOnly);
  const std::string owner = Owner(kWalkOwner);
  const std::vector<uint8_t> prefix = OwnerPrefix(owner);
  long ours = 0, raw = 0;
  for (auto _ : state) {
    const SideBySide m = MeasureSideBySide(9, [&] { ours = RecmanListWalk(o, owner, keyOnly); },
                                           [&] { raw = w.Walk(prefix, prefix); });
    ReportSideBySide(state, m, "recman", "raw");
  }
  if (ours != kRecords / kOwners || raw != ours) state.SkipWithError("the walks missed records");
}

void RatioWalkFile(benchmark::State& state, bool keyOnly) {
  RecordBlock o;
  if (o.Open(TheStore().walk) != B_OK) Fatal("open failed");
  RawWalk w(TheStore().walk, 9, keyOnly);
  long ours = 0, raw = 0;
  for (auto _ : state) {
    const SideBySide m =
        MeasureSideBySide(5, [&] { ours = RecmanFileWalk(o, keyOnly); }, [&] { raw = w.Walk({}, {}); });
    ReportSideBySide(state, m, "recman", "raw");
  }
  if (ours != kRecords || raw != ours) state.SkipWithError("the walks missed records");
}

void Ratio_WalkOwnerList(benchmark::State& state) { RatioWalkOwnerList(state, false); }
void Ratio_WalkFile(benchmark::State& state) { RatioWalkFile(state, false); }
void Ratio_KeyWalkOwnerList(benchmark::State& state) { RatioWalkOwnerList(state, true); }
void Ratio_KeyWalkFile(benchmark::State& state) { RatioWalkFile(state, true); }

void Recman_KeyWalkFile(benchmark::State& state) {
  RecordBlock o;
  if (o.Open(TheStore().walk) != B_OK) Fatal("open failed");
  long rows = 0;
  for (auto _ : state) rows = RecmanFileWalk(o, true);
  if (rows != kRecords) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
}

void RawSqlite_KeyWalkFile(benchmark::State& state) {
  RawWalk w(TheStore().walk, 9, true);
  long rows = 0;
  for (auto _ : state) rows = w.Walk({}, {});
  if (rows != kRecords) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
}

// The store gains the list order by partner (RecmanAddKey on N records): each round on a
// fresh copy of the same store, the copy not timed.
void Recman_AddKey(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string dir = MakeTempDirectory("taven-bench-addkey");
  const std::string base = dir + "/BASE.DBD", file = dir + "/STATUS.DBD";
  WriteMessageStoreRaw(base, kStoreKeys, count, [](int i) {
    return Message(i, Owner(i), Owner(i + 1), static_cast<uint32_t>(i));
  });
  const std::string keys = std::string(kStoreKeys) + kPartnerKey;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    std::filesystem::copy_file(base, file);
    state.ResumeTiming();
    std::string error;
    if (RecmanAddKey(file.c_str(), keys.c_str(), 10, &error) != B_OK) state.SkipWithError(error.c_str());
  }
  state.counters["records"] = count;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(Recman_AddKey)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_WalkOwnerList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_WalkFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_KeyWalkOwnerList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_KeyWalkFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Recman_KeyWalkFile)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSqlite_KeyWalkFile)->Unit(benchmark::kMillisecond);
BENCHMARK(Recman_WalkOwnerList)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSqlite_WalkOwnerList)->Unit(benchmark::kMillisecond);
BENCHMARK(Recman_WalkFile)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSqlite_WalkFile)->Unit(benchmark::kMillisecond);
BENCHMARK(Recman_Insert);
BENCHMARK(RawSqlite_Insert);
BENCHMARK(Recman_GetEqual);
BENCHMARK(RawSqlite_GetEqual);
BENCHMARK(Recman_GetGreaterOrEqual);
BENCHMARK(RawSqlite_GetGreaterOrEqual);
BENCHMARK(Recman_GetNext);
BENCHMARK(RawSqlite_GetNext);
BENCHMARK(Recman_Update);
BENCHMARK(RawSqlite_Update);
BENCHMARK(Recman_Delete);
BENCHMARK(RawSqlite_Delete);
