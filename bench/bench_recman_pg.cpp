// The record manager on its two engines: the same single-record operations on an SQLite
// file and on a PostgreSQL server (a local one of the benchmark's own, on a Unix socket,
// commits flushed to the disk), over the same store of 100,000 messages; and pairs sent
// by one workstation alone and by 20 processes at once, in pairs per second.
// Names: Engines_<op>/0 is SQLite, Engines_<op>/1 the server.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../platform/recman/tests/recman_pg_server.h"
#include "bench_store.h"
#include "recman.h"
#include "recman_create.h"
#include "recman_server.h"
#include "recman_tools.h"

namespace {

using namespace bench_store;
using Block = RecordBlock;

constexpr int kWorkstations = 20;
constexpr int kPairsEach = 25;
// Records 1 to 2,000 belong to WALK, whom no other benchmark writes or deletes (they
// insert for USERn and delete from the upper half), so every walk finds the same rows.
constexpr int kWalkRows = 2000;
constexpr char kWalkOwner[] = "WALK";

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
    WriteMessageStoreRaw(sqlite, kStoreKeys, kRecords, [](int i) {
      return Message(i, i <= kWalkRows ? kWalkOwner : Owner(i), Owner(i + 1), static_cast<uint32_t>(i));
    });
    std::string error;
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

// WALK's list by key 9 through BTRCALL (get greater or equal, then get next while the owner
// matches), on either engine; `keyOnly`: the same with the key operations (plus 50).
long WalkOwnerListOnce(Block& b, bool keyOnly) {
  const uint16_t key = keyOnly ? B_GET_KEY : 0;
  const std::vector<uint8_t> prefix = OwnerPrefix(kWalkOwner);
  long rows = 0;
  b.key.assign(kKeyBufferLength, 0xFF);
  std::copy(prefix.begin(), prefix.end(), b.key.begin());
  int16_t status = b.Call(B_GET_GE + key, 9);
  while ((status == B_OK || status == B_BUFFER_TOO_SHORT) && std::equal(prefix.begin(), prefix.end(), b.key.begin())) {
    ++rows;
    status = b.Call(B_GET_NEXT + key, 9);
  }
  return rows;
}

void WalkOwnerList(benchmark::State& state, bool keyOnly) {
  Block b;
  if (b.Open(TheStores().File(static_cast<int>(state.range(0)))) != B_OK) Fatal("open");
  long rows = 0;
  for (auto _ : state) rows = WalkOwnerListOnce(b, keyOnly);
  if (rows != kWalkRows) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
  Label(state);
}

void Engines_WalkOwnerList(benchmark::State& state) { WalkOwnerList(state, false); }
void Engines_KeyWalkOwnerList(benchmark::State& state) { WalkOwnerList(state, true); }

// The yardstick of that walk: the same rows as one prepared query, on raw SQLite (engine 0)
// or over one libpq connection to the same server table (1), each record copied out (or,
// `keyOnly`, the ids and keys alone, which both read from the index).
class RawOwnerList {
 public:
  RawOwnerList(int engine, bool keyOnly) {
    if (engine == 0) {
      sqlite_ = std::make_unique<RawWalk>(TheStores().sqlite, 9, keyOnly);
      return;
    }
    pg_ = PQconnectdb(TheStores().conninfo.c_str());
    if (PQstatus(pg_) != CONNECTION_OK) Fatal(PQerrorMessage(pg_));
    PGresult* prepared = PQprepare(pg_, "walk",
                                   keyOnly ? "SELECT id, k9 FROM bench.records WHERE k9 >= $1 AND k9 < $2"
                                             " ORDER BY k9, id"
                                           : "SELECT data, k9 FROM bench.records WHERE k9 >= $1 AND k9 < $2"
                                             " ORDER BY k9, id",
                                   2, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) Fatal(PQerrorMessage(pg_));
    PQclear(prepared);
    end_.back() = 1;  // the owner's id and 0x01: just after his range
  }
  ~RawOwnerList() {
    if (pg_) PQfinish(pg_);
  }
  RawOwnerList(const RawOwnerList&) = delete;
  RawOwnerList& operator=(const RawOwnerList&) = delete;

  long Run() {
    if (sqlite_) return sqlite_->Walk(prefix_, prefix_);
    const char* values[] = {reinterpret_cast<const char*>(prefix_.data()), reinterpret_cast<const char*>(end_.data())};
    const int lengths[] = {static_cast<int>(prefix_.size()), static_cast<int>(end_.size())};
    const int formats[] = {1, 1};
    long rows = 0;
    PGresult* r = PQexecPrepared(pg_, "walk", 2, values, lengths, formats, 1);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) Fatal(PQerrorMessage(pg_));
    for (int row = 0; row < PQntuples(r); ++row) {
      const auto* key = reinterpret_cast<const uint8_t*>(PQgetvalue(r, row, 1));
      if (static_cast<size_t>(PQgetlength(r, row, 1)) < prefix_.size() ||
          !std::equal(prefix_.begin(), prefix_.end(), key))
        break;
      // The id or the record, then the key: copied out as a walk hands them over.
      std::memcpy(data_.data(), PQgetvalue(r, row, 0), std::min(data_.size(), static_cast<size_t>(PQgetlength(r, row, 0))));
      std::memcpy(data_.data(), key, std::min(data_.size(), static_cast<size_t>(PQgetlength(r, row, 1))));
      ++rows;
    }
    PQclear(r);
    return rows;
  }

 private:
  std::vector<uint8_t> prefix_ = OwnerPrefix(kWalkOwner);
  std::vector<uint8_t> end_ = prefix_;
  std::vector<uint8_t> data_ = std::vector<uint8_t>(4196);
  std::unique_ptr<RawWalk> sqlite_;
  PGconn* pg_ = nullptr;
};

void RawWalkOwnerList(benchmark::State& state, bool keyOnly) {
  RawOwnerList raw(static_cast<int>(state.range(0)), keyOnly);
  long rows = 0;
  for (auto _ : state) rows = raw.Run();
  if (rows != kWalkRows) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(rows);
  Label(state);
}

// The walk and its yardstick in turn, 9 rounds, on engine E (/E/0 records, /E/1 keys alone):
// the median ratio and its spread, as `Ratio_*` does for SQLite alone.
void Engines_RatioWalkOwnerList(benchmark::State& state) {
  const bool keyOnly = state.range(1) == 1;
  Block b;
  if (b.Open(TheStores().File(static_cast<int>(state.range(0)))) != B_OK) Fatal("open");
  RawOwnerList raw(static_cast<int>(state.range(0)), keyOnly);
  long ours = 0, theirs = 0;
  for (auto _ : state) {
    const SideBySide m = MeasureSideBySide(9, [&] { ours = WalkOwnerListOnce(b, keyOnly); }, [&] { theirs = raw.Run(); });
    ReportSideBySide(state, m, "recman", "raw");
  }
  if (ours != kWalkRows || theirs != ours) state.SkipWithError("the walks missed records");
  Label(state);
}

void Engines_RawWalkOwnerList(benchmark::State& state) { RawWalkOwnerList(state, false); }
void Engines_RawKeyWalkOwnerList(benchmark::State& state) { RawWalkOwnerList(state, true); }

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

// `stations` workstation processes at once, each sending `pairs` pairs as fast as it can;
// the time all took and the longest one pair took anywhere.
struct Burst {
  int pairs = 0;
  double seconds = 0;
  double worstPairSeconds = 0;
  double PairsPerSecond() const { return pairs / seconds; }
};

Burst SendTogether(const std::string& file, int stations, int pairs) {
  int report[2];
  if (pipe(report) != 0) Fatal("pipe");
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int w = 0; w < stations; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      Block b;
      if (b.Open(file) != B_OK) _exit(1);
      double worst = 0;
      for (int i = 0; i < pairs; ++i) {
        const auto before = std::chrono::steady_clock::now();
        if (SendPair(b, "WS" + std::to_string(w), "WS" + std::to_string((w + 1) % stations), i) != B_OK)
          _exit(2);
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
      }
      if (write(report[1], &worst, sizeof worst) != sizeof worst) _exit(3);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(report[1]);
  for (pid_t p : children) {
    int status = 0;
    waitpid(p, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fatal("a workstation failed");
  }
  Burst burst;
  burst.pairs = stations * pairs;
  burst.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double worst = 0;
  while (read(report[0], &worst, sizeof worst) == sizeof worst)
    burst.worstPairSeconds = std::max(burst.worstPairSeconds, worst);
  close(report[0]);
  return burst;
}

// One workstation alone, then twenty at once, on the same file, by turns in one run: the
// pairs per second of each over the whole run, their ratio (the goal is at least 0.7),
// the lowest ratio of any one round, and the longest a pair took. The rounds alternate so
// that a disk flushing slower for a while weighs on both sides alike.
void Engines_PairsAloneAndTogether(benchmark::State& state) {
  const std::string& file = TheStores().File(static_cast<int>(state.range(0)));
  sync();  // the store just built goes to the disk now, not in the middle of a burst
  Burst alone, together;
  double lowest = 1e9;
  for (auto _ : state) {
    Burst a = SendTogether(file, 1, kWorkstations * kPairsEach / 5);
    Burst t = SendTogether(file, kWorkstations, kPairsEach);
    lowest = std::min(lowest, t.PairsPerSecond() / a.PairsPerSecond());
    for (auto [sum, one] : {std::pair{&alone, &a}, std::pair{&together, &t}}) {
      sum->pairs += one->pairs;
      sum->seconds += one->seconds;
      sum->worstPairSeconds = std::max(sum->worstPairSeconds, one->worstPairSeconds);
    }
  }
  state.counters["alone_pairs_per_s"] = alone.PairsPerSecond();
  state.counters["together_pairs_per_s"] = together.PairsPerSecond();
  state.counters["together_to_alone"] = together.PairsPerSecond() / alone.PairsPerSecond();
  state.counters["lowest_round"] = lowest;
  state.counters["worst_alone_ms"] = 1000 * alone.worstPairSeconds;
  state.counters["worst_together_ms"] = 1000 * together.worstPairSeconds;
  Label(state);
}

// The server file gains the list order by partner (RecmanAddKey on N records), once: the
// records are copied onto the server first (not timed), from a new SQLite store.
void Engines_AddKeyOnServer(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string dir = MakeTempDirectory("taven-bench-addkey-pg");
  const std::string base = dir + "/BASE.DBD", link = dir + "/STATUS.DBD";
  WriteMessageStoreRaw(base, kStoreKeys, count, [](int i) {
    return Message(i, Owner(i), Owner(i + 1), static_cast<uint32_t>(i));
  });
  std::string error;
  long long copied = 0;
  const std::string name = "addkey" + std::to_string(count);
  if (RecmanCreateServerFile(link, kStoreKeys, TheStores().conninfo, name, error) != 0) Fatal(error);
  if (RecmanCopyFile(base, link, copied, error) != 0) Fatal(error);
  const std::string keys = std::string(kStoreKeys) + kPartnerKey;
  for (auto _ : state)
    if (RecmanAddKey(link.c_str(), keys.c_str(), 10, &error) != B_OK) state.SkipWithError(error.c_str());
  state.counters["records"] = count;
  std::string dropped;
  recman_test::PgServer::Get().Exec("DROP SCHEMA " + name + " CASCADE", dropped);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(Engines_WalkOwnerList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Engines_RawWalkOwnerList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Engines_KeyWalkOwnerList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Engines_RawKeyWalkOwnerList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Engines_RatioWalkOwnerList)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Engines_Insert)->Arg(0)->Arg(1);
BENCHMARK(Engines_GetEqual)->Arg(0)->Arg(1);
BENCHMARK(Engines_GetGreaterOrEqual)->Arg(0)->Arg(1);
BENCHMARK(Engines_GetNext)->Arg(0)->Arg(1);
BENCHMARK(Engines_Update)->Arg(0)->Arg(1);
BENCHMARK(Engines_Delete)->Arg(0)->Arg(1);
BENCHMARK(Engines_AddKeyOnServer)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Engines_PairsAloneAndTogether)->Arg(0)->Arg(1)->UseRealTime()->Iterations(3);
