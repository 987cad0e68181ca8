// A million messages of one user (BIG) on the SQLite engine, local disk: the login's walk,
// the refills under each filter and the polls, each against one index-only query of the
// owner's list on raw SQLite run in turn in this process, the longest the window waits
// during a poll, and the memory the rows take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "app_bench_setup.h"
#include "bench_store.h"
#include "main_window.h"
#include "message_filter.h"
#include "message_list.h"
#include "program_state.h"
#include "record_store.h"

using namespace appbench;

namespace {

// VmRSS of this process in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The main window logged in as BIG on the million for one benchmark, then BENCH again.
class MillionUser {
 public:
  MillionUser() {
    StartMainWindow();
    MillionDataDirectory();  // made before anything is measured
    std::snprintf(saved_, sizeof saved_, "%s", app.programDirectory);
    SwitchTo(MillionDataDirectory().c_str(), kBigUser);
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

}  // namespace
