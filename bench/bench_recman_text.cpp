// The text index: finding one owner's messages by one and by two words in 100,000 and in
// 1,000,000 messages (goals: 100 ms and 300 ms), side by side with the cheapest raw query
// of the same file, and the build of the index for an old file of 100,000 in slices.
// The files are made once and kept in build/<preset>/bench-cache/text/ (delete it to make
// them again; the million takes a minute or two).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <libpq-fe.h>

#include "bench_store.h"
#include "../platform/recman/tests/recman_pg_server.h"
#include "recman_server.h"
#include "recman_text.h"

using namespace bench_store;
namespace fs = std::filesystem;

namespace {

const std::string kIndexedKeys = std::string(kStoreKeys) + "text 36 64\ntext 100 4096\n";
constexpr int kVocabulary = 3000;

// A vocabulary of made-up words, one in twenty with an accented letter (Windows-1252).
const std::vector<std::string>& Vocabulary() {
  static const std::vector<std::string> words = [] {
    const char* syllables[] = {"ka", "lo", "mer", "ti", "van", "sel", "dor", "pe", "ru", "sha",
                               "bel", "gin", "tro", "mu", "cas", "fen", "lia", "nor", "qui", "zet"};
    std::vector<std::string> out;
    for (int i = 0; i < kVocabulary; ++i) {
      std::string w;
      for (int n = i + 20; n > 0; n /= 20) w += syllables[n % 20];
      if (i % 20 == 7) w[1] = '\xE9';   // é
      if (i % 20 == 13) w[0] = '\xDC';  // Ü
      out.push_back(w);
    }
    return out;
  }();
  return words;
}

// Word ranks as a natural text has them: rank r about as often as 1/r.
struct Draw {
  uint64_t state;
  double Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  const std::string& Word() { return Vocabulary()[static_cast<size_t>(std::exp(Next() * std::log(kVocabulary)) - 1)]; }
  std::string Text(size_t length) {
    std::string s;
    while (s.size() < length) s += (s.empty() ? "" : s.size() % 7 == 3 ? ", " : " ") + Word();
    return s.substr(0, length);
  }
};

// Message i: owner i % 50, a subject of about 44 characters, a text of 100 to 1,500.
std::vector<uint8_t> TextMessage(int i) {
  Draw d{static_cast<uint64_t>(i) * 2654435761ULL + 1};
  const std::string subject = d.Text(38 + static_cast<size_t>(d.Next() * 12));
  const std::string text = d.Text(100 + static_cast<size_t>(d.Next() * 1400)) + ".";
  std::vector<uint8_t> r = Message(i, Owner(i), Owner(i + 1), static_cast<uint32_t>(i));  // the fixed part
  r.resize(101 + text.size());
  std::memset(&r[36], 0, 64);
  std::memcpy(&r[36], subject.data(), std::min<size_t>(subject.size(), 63));
  std::memcpy(&r[100], text.data(), text.size());
  r.back() = 0;
  return r;
}

// Writes `count` messages on raw SQLite in one transaction, their words too when the file
// has a text index (as the record manager would: the folded subject, then the text).
void WriteTextStore(const std::string& file, const std::string& keys, int count) {
  std::string error;
  if (RecmanCreateFile(file, keys, error) != 0) Fatal(error);
  const bool words = keys.find("text ") != std::string::npos;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_stmt* w = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO records(id, changes, data, k2, k4, k9) VALUES (?, 0, ?, ?, ?, ?)", -1, &s,
                     nullptr);
  if (words) sqlite3_prepare_v2(db, "INSERT INTO recman_words(rowid, words) VALUES (?, ?)", -1, &w, nullptr);
  for (int i = 1; i <= count; ++i) {
    const std::vector<uint8_t> r = TextMessage(i);
    const RawKeys k = Keys(r);
    sqlite3_bind_int64(s, 1, i);
    sqlite3_bind_blob(s, 2, r.data(), static_cast<int>(r.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 3, k.k2.data(), static_cast<int>(k.k2.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 4, k.k4.data(), static_cast<int>(k.k4.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 5, k.k9.data(), static_cast<int>(k.k9.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) Fatal(sqlite3_errmsg(db));
    sqlite3_reset(s);
    if (!words) continue;
    const char* p = reinterpret_cast<const char*>(r.data());
    std::string all = RecmanFoldWords(p + 36, 64);
    const std::string text = RecmanFoldWords(p + 100, r.size() - 100);
    if (!all.empty() && !text.empty()) all += ' ';
    all += text;
    sqlite3_bind_int64(w, 1, i);
    sqlite3_bind_text(w, 2, all.data(), static_cast<int>(all.size()), SQLITE_STATIC);
    if (sqlite3_step(w) != SQLITE_DONE) Fatal(sqlite3_errmsg(db));
    sqlite3_reset(w);
  }
  sqlite3_finalize(s);
  sqlite3_finalize(w);
  sqlite3_exec(db, ("UPDATE recman_autoinc SET last = " + std::to_string(count)).c_str(), nullptr, nullptr, nullptr);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fatal(sqlite3_errmsg(db));
  sqlite3_close(db);
}

// The cached file of `count` messages, with or without the text index.
std::string TextStore(int count, bool indexed) {
  const std::string dir = std::string(TAVEN_BENCH_CACHE) + "/text/";
  const std::string file = dir + (indexed ? "WORDS" : "OLD") + std::to_string(count) + ".DBD";
  if (fs::exists(file)) return file;
  fs::create_directories(dir);
  std::fprintf(stderr, "taven_bench: writing %d messages into %s...\n", count, file.c_str());
  const std::string building = file + ".building";
  fs::remove(building);
  WriteTextStore(building, indexed ? kIndexedKeys : kStoreKeys, count);
  if (count <= 100000) {  // the hand-written words must be the record manager's
    std::vector<std::string> problems;
    std::string error;
    if (RecmanCheckFile(building, problems, error) != 0 || !problems.empty())
      Fatal("text store does not check: " + (problems.empty() ? error : problems.front()));
  }
  fs::rename(building, file);
  return file;
}

// The queries: a common word (rank 30: in about a third of the messages), a usual one
// (rank 300) and both.
std::string Query(int which) {
  const std::string common = Vocabulary()[30], usual = Vocabulary()[300];
  return which == 0 ? common : which == 1 ? usual : common + " " + usual;
}

// The cheapest raw query of the same answer: one prepared statement joining the words'
// index to the records of the owner.
class RawFind {
 public:
  explicit RawFind(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fatal("raw find cannot open");
    if (sqlite3_prepare_v2(db_,
                           "SELECT r.k4 FROM recman_words w JOIN records r ON r.id = w.rowid"
                           " WHERE recman_words MATCH ?1 AND r.k2 = ?2 ORDER BY r.k4",
                           -1, &s_, nullptr) != SQLITE_OK)
      Fatal(sqlite3_errmsg(db_));
  }
  ~RawFind() {
    sqlite3_finalize(s_);
    sqlite3_close(db_);
  }
  long Find(const std::string& words, const std::string& owner) {
    std::string match;
    std::string folded = RecmanFoldWords(words.data(), words.size());
    for (size_t at = 0; at <= folded.size();) {
      size_t space = folded.find(' ', at);
      if (space == std::string::npos) space = folded.size();
      match += (match.empty() ? "\"" : " \"") + folded.substr(at, space - at) + "\"*";
      at = space + 1;
    }
    const std::string k2 = owner + std::string(1, '\0');
    sqlite3_bind_text(s_, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(s_, 2, k2.data(), static_cast<int>(k2.size()), SQLITE_TRANSIENT);
    long rows = 0;
    while (sqlite3_step(s_) == SQLITE_ROW) ++rows;
    sqlite3_reset(s_);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
};

long RecmanFind(RecordBlock& b, const std::string& words, const std::string& owner) {
  std::vector<uint8_t> key(kKeyBufferLength, 0);
  std::memcpy(key.data(), owner.data(), owner.size());
  std::vector<std::string> found;
  if (RecmanFindText(b.pos, words.c_str(), 2, key.data(), kKeyBufferLength, 4, found) != B_OK)
    Fatal("find failed");
  return static_cast<long>(found.size());
}

// Args: messages, query (0 common word, 1 usual word, 2 both).
void Ratio_FindText(benchmark::State& state) {
  const std::string file = TextStore(static_cast<int>(state.range(0)), true);
  RecordBlock b;
  if (b.Open(file) != B_OK) Fatal("open failed");
  RawFind raw(file);
  const std::string words = Query(static_cast<int>(state.range(1)));
  const std::string owner = Owner(7);
  long ours = 0, theirs = 0;
  RecmanFind(b, words, owner);  // the file in the page cache for both
  for (auto _ : state) {
    const SideBySide m =
        MeasureSideBySide(5, [&] { ours = RecmanFind(b, words, owner); }, [&] { theirs = raw.Find(words, owner); });
    ReportSideBySide(state, m, "recman", "raw");
  }
  if (ours != theirs || ours == 0) state.SkipWithError("the finds disagree");
  state.counters["found"] = static_cast<double>(ours);
}

// The index added to an old file of 100,000 and built slice by slice: how many slices,
// the whole build and its longest slice (others' writes wait for at most one).
void Text_BuildOldFile(benchmark::State& state) {
  const std::string old = TextStore(static_cast<int>(state.range(0)), false);
  const std::string dir = MakeTempDirectory("bench-text");
  const std::string file = dir + "/STATUS.DBD";
  double slices = 0, totalMs = 0, longestMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(file);
    fs::copy_file(old, file);
    RecordBlock b;
    if (b.Open(file) != B_OK) Fatal("open failed");
    state.ResumeTiming();
    auto started = std::chrono::steady_clock::now();
    if (RecmanAddTextIndex(b.pos, kIndexedKeys.c_str()) != B_OK) Fatal("add failed");
    uint64_t built = 0, total = 1;
    slices = longestMs = 0;
    while (built < total) {
      auto t0 = std::chrono::steady_clock::now();
      if (RecmanBuildTextIndex(b.pos, built, total) != B_OK) Fatal("build failed");
      longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      ++slices;
    }
    totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  }
  fs::remove_all(dir);
  state.counters["slices"] = slices;
  state.counters["total_ms"] = totalMs;
  state.counters["longest_slice_ms"] = longestMs;
}

// What the words cost a send: inserts of messages through BTRCALL (each its own committed
// transaction) into a file with the text index and into one without, side by side.
void Ratio_InsertWithWords(benchmark::State& state) {
  const std::string dir = MakeTempDirectory("bench-text-insert");
  std::string error;
  const std::string with = dir + "/WITH.DBD", without = dir + "/WITHOUT.DBD";
  if (RecmanCreateFile(with, kIndexedKeys, error) != 0 || RecmanCreateFile(without, kStoreKeys, error) != 0)
    Fatal(error);
  RecordBlock a, b;
  if (a.Open(with) != B_OK || b.Open(without) != B_OK) Fatal("open failed");
  int next = 1;
  auto insert = [&](RecordBlock& o, int first) {
    for (int i = first; i < first + 50; ++i) {
      std::vector<uint8_t> r = TextMessage(i);
      std::memset(&r[20], 0, 4);  // numbered by the file
      if (o.Call(B_INSERT, 4, &r) != B_OK) Fatal("insert failed");
    }
  };
  for (auto _ : state) {
    const SideBySide m = MeasureSideBySide(9, [&] { insert(a, next); }, [&] { insert(b, next); next += 50; });
    ReportSideBySide(state, m, "words", "none");
    state.counters["words_ms_per_insert"] = m.aMs / 50;
    state.counters["none_ms_per_insert"] = m.bMs / 50;
  }
  fs::remove_all(dir);
}

// The same on the server: the 100,000 copied onto it once (the copy writes their words),
// against the one statement that gives the same answer, over its own connection.
struct ServerStore {
  std::string dir, file;
  PGconn* pg = nullptr;
  ServerStore() {
    dir = MakeTempDirectory("taven-bench-text");
    recman_test::PgServer::SetDurable(true);
    recman_test::PgServer& server = recman_test::PgServer::Get();
    if (!server.Ready()) Fatal("the PostgreSQL server could not be started: " + server.Error());
    file = dir + "/STATUS.DBD";
    std::string error;
    long long copied = 0;
    if (RecmanCreateServerFile(file, kIndexedKeys, server.Conninfo(), "benchwords", error) != 0) Fatal(error);
    if (RecmanCopyFile(TextStore(100000, true), file, copied, error) != 0) Fatal(error);
    server.Exec("VACUUM ANALYZE benchwords.records", error);
    pg = PQconnectdb(server.Conninfo().c_str());
    if (PQstatus(pg) != CONNECTION_OK) Fatal("no connection to the server");
  }
  ~ServerStore() {
    PQfinish(pg);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  long RawFind(const std::string& words, const std::string& owner) {
    std::string query;
    std::string folded = RecmanFoldWords(words.data(), words.size());
    for (char& c : folded)
      if (c == ' ') c = '&';
    for (size_t at = 0; (at = folded.find('&', at)) != std::string::npos; at += 5) folded.replace(at, 1, ":* & ");
    folded += ":*";
    const std::string k2 = owner;
    const char* values[] = {k2.c_str(), folded.c_str()};
    int lengths[] = {static_cast<int>(k2.size() + 1), static_cast<int>(folded.size())};
    int formats[] = {1, 0};
    PGresult* r = PQexecParams(pg,
                               "SELECT k4 FROM benchwords.records WHERE k2 = $1::bytea AND words @@"
                               " to_tsquery('simple', $2) ORDER BY k4",
                               2, nullptr, values, lengths, formats, 1);
    long rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
    PQclear(r);
    return rows;
  }
};

// Args: query (0 common word, 1 usual word, 2 both).
void Engines_RatioFindText(benchmark::State& state) {
  static ServerStore store;
  RecordBlock b;
  if (b.Open(store.file) != B_OK) Fatal("open failed");
  const std::string words = Query(static_cast<int>(state.range(0)));
  const std::string owner = Owner(7);
  long ours = 0, theirs = 0;
  RecmanFind(b, words, owner);
  for (auto _ : state) {
    const SideBySide m = MeasureSideBySide(5, [&] { ours = RecmanFind(b, words, owner); },
                                           [&] { theirs = store.RawFind(words, owner); });
    ReportSideBySide(state, m, "recman", "raw");
  }
  if (ours != theirs || ours == 0) state.SkipWithError("the finds disagree");
  state.counters["found"] = static_cast<double>(ours);
}

// The build on the server: the old 100,000 copied onto it, the index added, then built
// slice by slice (a slice grows or shrinks to take 10 to 25 ms on the server).
void Engines_BuildOldFile(benchmark::State& state) {
  recman_test::PgServer::SetDurable(true);
  recman_test::PgServer& server = recman_test::PgServer::Get();
  if (!server.Ready()) Fatal("the PostgreSQL server could not be started: " + server.Error());
  const std::string dir = MakeTempDirectory("bench-text-build");
  const std::string file = dir + "/STATUS.DBD";
  std::string error;
  long long copied = 0;
  if (RecmanCreateServerFile(file, kStoreKeys, server.Conninfo(), "benchold", error) != 0) Fatal(error);
  if (RecmanCopyFile(TextStore(100000, false), file, copied, error) != 0) Fatal(error);
  server.Exec("VACUUM ANALYZE benchold.records", error);
  double slices = 0, totalMs = 0, longestMs = 0, over50 = 0;
  for (auto _ : state) {
    RecordBlock b;
    if (b.Open(file) != B_OK) Fatal("open failed");
    auto started = std::chrono::steady_clock::now();
    if (RecmanAddTextIndex(b.pos, kIndexedKeys.c_str()) != B_OK) Fatal("add failed");
    state.counters["add_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    uint64_t built = 0, total = 1;
    while (built < total) {
      auto t0 = std::chrono::steady_clock::now();
      if (RecmanBuildTextIndex(b.pos, built, total) != B_OK) Fatal("build failed");
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      longestMs = std::max(longestMs, ms);
      over50 += ms > 50;
      ++slices;
    }
    totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  }
  state.counters["slices_over_50ms"] = over50;
  server.Exec("DROP SCHEMA benchold CASCADE", error);
  fs::remove_all(dir);
  state.counters["slices"] = slices;
  state.counters["total_ms"] = totalMs;
  state.counters["longest_slice_ms"] = longestMs;
}

}  // namespace

BENCHMARK(Engines_BuildOldFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Engines_RatioFindText)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_FindText)
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_InsertWithWords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Text_BuildOldFile)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
