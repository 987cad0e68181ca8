// The record manager on its two engines: the same single-record operations on an SQLite
// file and on a PostgreSQL server (a local one of the benchmark's own, on a Unix socket,
// commits flushed to the disk), over the same store of 100,000 messages; and 20
// workstation processes sending pairs at once, in pairs per second.
// Names: Engines_<op>/0 is SQLite, Engines_<op>/1 the server.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../platform/recman/tests/recman_pg_server.h"
#include "bench_store.h"
#include "recman.h"
#include "recman_create.h"
#include "recman_keys.h"
#include "recman_server.h"
#include "recman_tools.h"

namespace {

using namespace bench_store;
using Block = RecordBlock;

constexpr int kWorkstations = 20;
constexpr int kPairsEach = 25;

// One store built once through the record manager's SQLite engine, then copied onto the
// server, so both engines hold the same records.
struct Stores {
  std::string dir, sqlite, server, conninfo;
  Stores() {
    dir = MakeTempDirectory("taven-bench-pg");
    recman_test::PgServer::SetDurable(true);
    recman_test::PgServer& pg = recman_test::PgServer::Get();
    if (!pg.Ready()) Fatal("the PostgreSQL server could not be started: " + pg.Error());
    conninfo = pg.Conninfo();
    sqlite = dir + "/SQLITE.DBD";
    server = dir + "/SERVER.DBD";
    std::string error;
    if (RecmanCreateFile(sqlite, kStoreKeys, error) != 0) Fatal(error);
    {
      // Filled in one transaction, key columns encoded by the record manager's own
      // encoding (one BTRCALL per record would flush 100,000 times).
      recman::FileLayout layout;
      if (!recman::ParseKeyDefinitions(kStoreKeys, layout, error)) Fatal(error);
      sqlite3* db = nullptr;
      sqlite3_open(sqlite.c_str(), &db);
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO records(changes, data, k2, k4, k9) VALUES (0, ?, ?, ?, ?)",
                         -1, &s, nullptr);
      for (int i = 1; i <= kRecords; ++i) {
        std::vector<uint8_t> r = Message(i, Owner(i), Owner(i + 1), static_cast<uint32_t>(i));
        sqlite3_bind_blob(s, 1, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
        for (size_t k = 0; k < layout.keys.size(); ++k) {
          uint8_t raw[256], enc[recman::kMaxEncodedKey];
          recman::ExtractKey(layout.keys[k], r.data(), r.size(), raw);
          size_t n = recman::EncodeKey(layout.keys[k], raw, enc);
          sqlite3_bind_blob(s, static_cast<int>(k) + 2, enc, static_cast<int>(n), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(s) != SQLITE_DONE) Fatal(sqlite3_errmsg(db));
        sqlite3_reset(s);
      }
      sqlite3_finalize(s);
      std::string counter = "UPDATE recman_autoinc SET last = " + std::to_string(kRecords);
      sqlite3_exec(db, counter.c_str(), nullptr, nullptr, nullptr);
      if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fatal(sqlite3_errmsg(db));
      sqlite3_close(db);
    }
    std::vector<std::string> problems;
    if (RecmanCheckFile(sqlite, problems, error) != 0 || !problems.empty())
      Fatal("store does not check: " + (problems.empty() ? error : problems.front()));
    long long copied = 0;
    if (RecmanCreateServerFile(server, kStoreKeys, conninfo, "bench", error) != 0) Fatal(error);
    if (RecmanCopyFile(sqlite, server, copied, error) != 0) Fatal(error);
    std::string vacuum;
    pg.Exec("VACUUM ANALYZE bench.records", vacuum);
  }
  ~Stores() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  const std::string& File(int engine) const { return engine ? server : sqlite; }
};

Stores& TheStores() {
  static Stores stores;
  return stores;
}

void Label(benchmark::State& state) { state.SetLabel(state.range(0) ? "server" : "sqlite"); }

uint32_t RandomNumber(std::mt19937& random) {
  return 1 + static_cast<uint32_t>(random() % (kRecords / 2));  // the lower half stays
}

void Engines_Insert(benchmark::State& state) {
  Block b;
  if (b.Open(TheStores().File(static_cast<int>(state.range(0)))) != B_OK) Fatal("open");
  int i = 0;
  for (auto _ : state) {
    ++i;
    std::vector<uint8_t> r = Message(i, Owner(i), Owner(i + 1));
    if (b.Call(B_INSERT, 4, &r) != B_OK) Fatal("insert");
  }
  Label(state);
}

void Engines_GetEqual(benchmark::State& state) {
  Block b;
  if (b.Open(TheStores().File(static_cast<int>(state.range(0)))) != B_OK) Fatal("open");
  std::mt19937 random(1);
  for (auto _ : state) {
    b.key = NumberKey(RandomNumber(random));
    if (b.Call(B_GET_EQUAL, 4) != B_OK) Fatal("get equal");
  }
  Label(state);
}

void Engines_GetGreaterOrEqual(benchmark::State& state) {
  Block b;
  if (b.Open(TheStores().File(static_cast<int>(state.range(0)))) != B_OK) Fatal("open");
  int owner = 0;
  for (auto _ : state) {
    b.key = ListStart(owner++);
    if (b.Call(B_GET_GE, 9) != B_OK) Fatal("get ge");
  }
  Label(state);
}

void Engines_GetNext(benchmark::State& state) {
  Block b;
  if (b.Open(TheStores().File(static_cast<int>(state.range(0)))) != B_OK) Fatal("open");
  if (b.Call(B_GET_FIRST, 9) != B_OK) Fatal("get first");
  for (auto _ : state)
    if (b.Call(B_GET_NEXT, 9) != B_OK && b.Call(B_GET_FIRST, 9) != B_OK) Fatal("get next");
  Label(state);
}

void Engines_Update(benchmark::State& state) {
  Block b;
  if (b.Open(TheStores().File(static_cast<int>(state.range(0)))) != B_OK) Fatal("open");
  std::mt19937 random(2);
  for (auto _ : state) {
    b.key = NumberKey(RandomNumber(random));
    if (b.Call(B_GET_EQUAL, 4) != B_OK) Fatal("get equal");
    std::vector<uint8_t> r(b.data.begin(), b.data.begin() + b.length);
    r[1] = static_cast<uint8_t>((r[1] + 1) % 3);
    if (b.Call(B_UPDATE, 4, &r) != B_OK) Fatal("update");
  }
  Label(state);
}

void Engines_Delete(benchmark::State& state) {
  Block b;
  int engine = static_cast<int>(state.range(0));
  if (b.Open(TheStores().File(engine)) != B_OK) Fatal("open");
  static uint32_t next[2] = {kRecords / 2, kRecords / 2};
  for (auto _ : state) {
    b.key = NumberKey(++next[engine]);
    if (b.Call(B_GET_EQUAL, 4) != B_OK) Fatal("get equal before delete");
    if (b.Call(B_DELETE, 4) != B_OK) Fatal("delete");
  }
  Label(state);
}

// A pair as the program sends a message: the outgoing copy, the incoming copy pointing at
// it, the outgoing copy read back and linked to its partner.
int16_t SendPair(Block& b, const std::string& sender, const std::string& recipient, int i) {
  std::vector<uint8_t> out = Message(i, sender, recipient);
  out[0] = 'O';
  int16_t st = b.Call(B_INSERT, 4, &out);
  if (st != B_OK) return st;
  uint32_t outgoing = out[20] | out[21] << 8 | out[22] << 16 | static_cast<uint32_t>(out[23]) << 24;
  std::vector<uint8_t> in = Message(i, recipient, sender);
  in[0] = 'I';
  in[1] = 2;
  for (int k = 0; k < 4; ++k) in[24 + k] = static_cast<uint8_t>(outgoing >> (8 * k));
  if ((st = b.Call(B_INSERT, 4, &in)) != B_OK) return st;
  b.key = NumberKey(outgoing);
  if ((st = b.Call(B_GET_EQUAL, 4)) != B_OK) return st;
  std::vector<uint8_t> linked(b.data.begin(), b.data.begin() + b.length);
  std::memcpy(&linked[24], &in[20], 4);
  return b.Call(B_UPDATE, 4, &linked);
}

// Twenty workstation processes, each sending its pairs as fast as it can.
void Engines_TwentyWorkstationsSendPairs(benchmark::State& state) {
  const std::string& file = TheStores().File(static_cast<int>(state.range(0)));
  long long pairs = 0;
  for (auto _ : state) {
    std::vector<pid_t> children;
    for (int w = 0; w < kWorkstations; ++w) {
      pid_t pid = fork();
      if (pid == 0) {
        Block b;
        if (b.Open(file) != B_OK) _exit(1);
        for (int i = 0; i < kPairsEach; ++i)
          if (SendPair(b, "WS" + std::to_string(w), "WS" + std::to_string((w + 1) % kWorkstations), i) != B_OK)
            _exit(2);
        _exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t p : children) {
      int status = 0;
      waitpid(p, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fatal("a workstation failed");
    }
    pairs += kWorkstations * kPairsEach;
  }
  state.counters["pairs_per_second"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
  Label(state);
}

}  // namespace

BENCHMARK(Engines_Insert)->Arg(0)->Arg(1);
BENCHMARK(Engines_GetEqual)->Arg(0)->Arg(1);
BENCHMARK(Engines_GetGreaterOrEqual)->Arg(0)->Arg(1);
BENCHMARK(Engines_GetNext)->Arg(0)->Arg(1);
BENCHMARK(Engines_Update)->Arg(0)->Arg(1);
BENCHMARK(Engines_Delete)->Arg(0)->Arg(1);
BENCHMARK(Engines_TwentyWorkstationsSendPairs)->Arg(0)->Arg(1)->UseRealTime()->Iterations(2);
