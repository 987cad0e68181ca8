// A million messages of one user (BIG) on the SQLite engine, local disk: the login's walk,
// the refills under each filter and the polls, each against one index-only query of the
// owner's list on raw SQLite run in turn in this process, the longest the window waits
// during a poll, the memory the rows take, and Find against the raw query of its answer.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app_bench_setup.h"
#include "bench_store.h"
#include "display_link.h"
#include "find_message.h"
#include "main_window.h"
#include "message_filter.h"
#include "message_find.h"
#include "message_list.h"
#include "program_state.h"
#include "recman_text.h"
#include "record_store.h"
#include "view_message.h"

using namespace appbench;

namespace {

// VmRSS of this process in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The main window logged in as BIG on the million (or another of his directories) for one
// benchmark, then BENCH again.
class MillionUser {
 public:
  explicit MillionUser(const std::string& directory = MillionDataDirectory()) {  // made before anything is measured
    StartMainWindow();
    std::snprintf(saved_, sizeof saved_, "%s", app.programDirectory);
    SwitchTo(directory.c_str(), kBigUser);
  }
  ~MillionUser() {
    app.currentFilter = FilterAll;
    SwitchTo(saved_, kBenchUser);
    LoadMessageList(app.mainWindow, true);
  }
  static void SwitchTo(const char* directory, const char* user) {
    app.CloseStore();
    app.CloseDirectory();  // the names come from the directory beside the store
    SendMessage(app.messageList, LB_RESETCONTENT, 0, 0);
    std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", directory);
    std::snprintf(app.currentUserId, sizeof app.currentUserId, "%s", user);
  }

 private:
  char saved_[sizeof app.programDirectory] = {};
};

// One index-only query of BIG's list (ids and key 9), the cheapest raw query of its rows;
// `records`: the same rows with their records, the cheapest that gives what a row shows.
struct OwnerKeys {
  explicit OwnerKeys(bool records = false) : walk(StorePath(MillionDataDirectory()), kStoreKeyList, !records) {}
  bench_store::RawWalk walk;
  std::vector<uint8_t> prefix = bench_store::OwnerPrefix(kBigUser);
  long Run() { return walk.Walk(prefix, prefix); }
};

void PollOnce() {
  app.pollTicks = static_cast<uint16_t>(app.pollCycle);
  PollForMessages(app.mainWindow, WM_TIMER, 0, 0);
}

// First, so that no benchmark before has left memory behind. Where the resident memory
// goes: before the login, after the store's walk, after the list's fill and its first
// paint (the rows on screen read their records); and the bytes of the store's rows.
void AppMillion_Memory(benchmark::State& state) {
  MillionUser big;
  for (auto _ : state) {
    app.EnsureStoreOpen();
    state.counters["before_MiB"] = ResidentMiB();
    app.messages.Fill();
    state.counters["store_walked_MiB"] = ResidentMiB();
    FillMessageList();
    UpdateWindow(app.mainWindow);
    state.counters["list_filled_MiB"] = ResidentMiB();
  }
  state.counters["rows_MiB"] = static_cast<double>(app.messages.rows().size() * sizeof(MessageRow)) / (1 << 20);
  state.counters["key_only"] = app.messages.WalksKeyOnly() ? 1 : 0;
}
BENCHMARK(AppMillion_Memory)->Iterations(1);

// The login's part that reads: the store opened and filled by one walk, the list filled;
// against the owner's keys (/0) or the owner's records (/1).
void AppMillion_Login(benchmark::State& state) {
  MillionUser big;
  OwnerKeys raw(state.range(0) == 1);
  long rows = 0, count = 0;
  for (auto _ : state) {
    const bench_store::SideBySide m = bench_store::MeasureSideBySide(
        3,
        [&] {
          app.CloseStore();
          count = static_cast<long>(LoadMessageList(app.mainWindow, true));
          UpdateWindow(app.mainWindow);  // the first screen's rows read their records
        },
        [&] { rows = raw.Run(); });
    bench_store::ReportSideBySide(state, m, "program", "raw");
  }
  state.counters["rows"] = static_cast<double>(count);
  if (count != kMillionMessages || rows != count || Calls().failed)
    state.SkipWithError("the program and the query saw different rows");
}
BENCHMARK(AppMillion_Login)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A refill (F5, or the filter changed) when nothing was committed: the list from the rows.
void AppMillion_Refill(benchmark::State& state) {
  MillionUser big;
  OwnerKeys raw;
  LoadMessageList(app.mainWindow, true);
  app.currentFilter = static_cast<uint16_t>(state.range(0));
  long count = 0;
  for (auto _ : state) {
    const bench_store::SideBySide m = bench_store::MeasureSideBySide(
        5, [&] { count = static_cast<long>(LoadMessageList(app.mainWindow, true)); }, [&] { raw.Run(); });
    bench_store::ReportSideBySide(state, m, "program", "raw");
  }
  state.counters["rows"] = static_cast<double>(count);
  if (SendMessage(app.messageList, LB_GETCOUNT, 0, 0) != count || Calls().failed)
    state.SkipWithError("the list does not hold what the filter passes");
}
BENCHMARK(AppMillion_Refill)
    ->Arg(FilterAll)->Arg(FilterIncoming)->Arg(FilterOutgoing)->Arg(FilterNew)->Arg(FilterRead)->Arg(FilterSent)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The timer's poll when nobody committed since the last: the file's and the directory's stamps.
void AppMillion_PollNothing(benchmark::State& state) {
  MillionUser big;
  LoadMessageList(app.mainWindow, true);
  PollOnce();
  ResetCalls();
  for (auto _ : state) PollOnce();
  state.counters["calls"] = static_cast<double>(Calls().total) / static_cast<double>(state.iterations());
}

BENCHMARK(AppMillion_PollNothing)->Unit(benchmark::kMillisecond);

// The poll after someone committed: the store walks the owner's entries again, in slices
// between the window's messages. Against the index-only query: the whole poll, from the
// timer's tick to the last slice; and the longest the window waited for its messages
// meanwhile (the longest slice, the first with the stamp's read among them).
void AppMillion_PollAfterACommit(benchmark::State& state) {
  MillionUser big;
  OwnerKeys raw;
  LoadMessageList(app.mainWindow, true);
  double longest = 0;
  int slices = 0;
  for (auto _ : state) {
    const bench_store::SideBySide m = bench_store::MeasureSideBySide(
        3,
        [&] {
          app.messages.Invalidate();  // what any commit elsewhere makes of the stamp
          const auto timed = [&](auto step) {
            const auto t0 = std::chrono::steady_clock::now();
            step();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            ++slices;
          };
          timed(PollOnce);
          while (app.messages.Walking()) {
            MSG msg;
            if (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
              timed([&] { DispatchMessage(&msg); });
            } else {
              std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
          }
        },
        [&] { raw.Run(); });
    bench_store::ReportSideBySide(state, m, "program", "raw");
  }
  state.counters["longest_slice_ms"] = longest;
  state.counters["slices"] = slices / 3.0;
  if (Calls().failed) state.SkipWithError("a record manager call failed");
}
BENCHMARK(AppMillion_PollAfterACommit)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Find -----------------------------------------------------------------------------

// What the user sees while a box is up: nothing is shown, and a box is answered with its
// first button at once (nothing found says so in one).
class AnsweringBoxes : public platform::DisplayBackend {
 public:
  void WaitForEvents(std::optional<DWORD>) override {
    const HWND box = GetActiveWindow();
    if (!box || box == app.mainWindow) return;
    ++boxes;
    PostMessage(box, WM_COMMAND, IDOK, 0);
  }
  void Present(const RECT&) override {}
  void Beep(UINT) override {}
  int boxes = 0;
};

// The cheapest raw query of Find's answer: the first of the owner's messages in list order
// after the selected one (then from the top) whose subject or text holds the words, one
// statement joining the words' FTS5 table to the records; none there, the index-only walk
// of key 10 (the rows with their partners) to the first row of a partner whose name holds
// them, the partners given (every row looked at when none is).
class RawFind {
 public:
  RawFind(const std::string& file, const std::string& owner) : owner_(owner + std::string(1, '\0')) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fatal("raw find cannot open");
    Prepare("SELECT r.k4 FROM recman_words w JOIN records r ON r.id = w.rowid"
            " WHERE recman_words MATCH ?1 AND r.k2 = ?2 AND r.k9 > ?3 AND r.k9 < ?4 ORDER BY r.k9 LIMIT 1",
            text_);
    Prepare("SELECT k10 FROM records WHERE k10 > ?1 AND k10 < ?2 ORDER BY k10", rows_);
  }
  ~RawFind() {
    sqlite3_finalize(text_);
    sqlite3_finalize(rows_);
    sqlite3_close(db_);
  }
  RawFind(const RawFind&) = delete;
  RawFind& operator=(const RawFind&) = delete;

  // The keys 9 and 10 of the selected message, from which the search goes on.
  void SelectAfter(uint32_t number) {
    sqlite3_stmt* s = nullptr;
    Prepare("SELECT k9, k10 FROM records WHERE k4 = ?1", s);
    const uint8_t k4[4] = {uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number)};
    sqlite3_bind_blob(s, 1, k4, 4, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) Fatal("the selected message is not in the store");
    const auto blob = [&](int c) {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(s, c));
      return std::string(p, p + sqlite3_column_bytes(s, c));
    };
    after9_ = blob(0);
    after10_ = blob(1);
    sqlite3_finalize(s);
  }

  uint32_t Find(const std::vector<std::string>& words, const std::unordered_set<std::string>& partners) {
    std::string match;
    for (const std::string& w : words) match += (match.empty() ? "\"" : " \"") + w + "\"*";
    const std::string end = owner_.substr(0, owner_.size() - 1) + std::string(1, '\1');  // after every key of the owner
    if (uint32_t n = TextMatch(match, after9_, end)) return n;
    if (uint32_t n = TextMatch(match, owner_, after9_ + std::string(1, '\0'))) return n;
    if (uint32_t n = PartnerRow(partners, after10_, end)) return n;
    return PartnerRow(partners, owner_, after10_ + std::string(1, '\0'));
  }

 private:
  void Prepare(const char* sql, sqlite3_stmt*& s) {
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) Fatal(sqlite3_errmsg(db_));
  }
  static void Bind(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  // The first match in (from, to) of key 9: its number.
  uint32_t TextMatch(const std::string& match, const std::string& from, const std::string& to) {
    sqlite3_bind_text(text_, 1, match.data(), static_cast<int>(match.size()), SQLITE_STATIC);
    Bind(text_, 2, owner_);
    Bind(text_, 3, from);
    Bind(text_, 4, to);
    uint32_t number = 0;
    if (sqlite3_step(text_) == SQLITE_ROW) {
      const auto* k4 = static_cast<const uint8_t*>(sqlite3_column_blob(text_, 0));
      number = uint32_t(k4[0]) << 24 | uint32_t(k4[1]) << 16 | uint32_t(k4[2]) << 8 | k4[3];
    }
    sqlite3_reset(text_);
    return number;
  }
  // The first row in (from, to) of key 10 whose partner is one of `partners`: its number.
  // Key 10: the owner and NUL, date, time and number (4 bytes each, inverted), copy type,
  // status, the partner and NUL.
  uint32_t PartnerRow(const std::unordered_set<std::string>& partners, const std::string& from,
                      const std::string& to) {
    Bind(rows_, 1, from);
    Bind(rows_, 2, to);
    uint32_t number = 0;
    const size_t at = owner_.size();
    while (sqlite3_step(rows_) == SQLITE_ROW) {
      const auto* k = static_cast<const char*>(sqlite3_column_blob(rows_, 0));
      const size_t length = static_cast<size_t>(sqlite3_column_bytes(rows_, 0));
      if (length <= at + 14) continue;
      const std::string partner(k + at + 14, strnlen(k + at + 14, length - at - 14));
      if (!partners.count(partner)) continue;
      const auto* n = reinterpret_cast<const uint8_t*>(k + at + 8);
      number = ~(uint32_t(n[0]) << 24 | uint32_t(n[1]) << 16 | uint32_t(n[2]) << 8 | n[3]);
      break;
    }
    sqlite3_reset(rows_);
    return number;
  }

  std::string owner_, after9_, after10_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* text_ = nullptr;
  sqlite3_stmt* rows_ = nullptr;
};

// The first word of the partner's name of the row at `index`, and every partner of the
// owner's rows whose name has a word beginning with it.
std::string NameWord(size_t index, std::unordered_set<std::string>& partners) {
  const auto& rows = app.messages.rows();
  const std::string* name = app.messages.Name(app.messages.PartnerId(rows[index]));
  if (!name) Fatal("a partner without a name");
  const std::string folded = RecmanFoldWords(name->data(), name->size());
  const std::string word = folded.substr(0, folded.find(' '));
  for (const MessageRow& row : rows) {
    const char* id = app.messages.PartnerId(row);
    const std::string* n = app.messages.Name(id);
    if (n && (" " + RecmanFoldWords(n->data(), n->size())).find(" " + word) != std::string::npos)
      partners.insert(id);
  }
  return word;
}

// What Ctrl+F and Enter run once the dialog has the words (the dialog keeps them; Find
// next runs the same search): the store refreshed, the text index asked once a word, the
// rows and names looked through from the row after the selection, the row found selected,
// shown and painted (or the box that says nothing was found). Against RawFind, 5 rounds,
// the selection put back on the top row before each. Args: the words (0 a word of every
// text, 1 a number of 111 subjects, 2 a partner's name, 3 both of 0 and 1, 4 nothing), the
// store (0 BIG's 100,000, 1 his 1,000,000). Goals: 100 ms and 300 ms.
void AppMillion_Find(benchmark::State& state) {
  const bool million = state.range(1) == 1;
  const std::string& directory = million ? MillionDataDirectory() : BigDataDirectory();
  MillionUser big(directory);
  LoadMessageList(app.mainWindow, true);
  UpdateWindow(app.mainWindow);
  const auto& rows = app.messages.rows();
  std::unordered_set<std::string> partners;
  const char* const kTyped[] = {"figures", "4710", nullptr, "review 4710", "zebra"};
  const std::string typed = kTyped[state.range(0)] ? kTyped[state.range(0)] : NameWord(rows.size() / 2, partners);
  RawFind raw(StorePath(directory), kBigUser);
  const uint32_t top = rows.front().number;
  raw.SelectAfter(top);
  const std::vector<std::string> words = FindWords(typed);
  AnsweringBoxes display;
  platform::DisplayBackend* const before = platform::GetDisplayBackend();
  platform::SetDisplayBackend(&display);
  DWORD found = 0;
  uint32_t theirs = 0;
  for (auto _ : state) {
    const bench_store::SideBySide m = bench_store::MeasureSideBySide(
        5,
        [&] {
          SendMessage(app.messageList, LB_SETCURSEL, 0, 0);
          app.find.typed = typed;
          FindNextMessage();
          UpdateWindow(app.mainWindow);
          if (!SelectedMessage(found)) found = 0;
        },
        [&] { theirs = raw.Find(words, partners); });
    bench_store::ReportSideBySide(state, m, "program", "raw");
  }
  platform::SetDisplayBackend(before);
  state.SetLabel(typed);
  state.counters["found"] = found;
  state.counters["boxes"] = display.boxes;
  const bool none = state.range(0) == 4;
  if (Calls().failed) state.SkipWithError("a record manager call failed");
  else if (none ? theirs != 0 || found != top || display.boxes == 0 : theirs == 0 || found != theirs)
    state.SkipWithError("the program and the query found different messages");
}
BENCHMARK(AppMillion_Find)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
