// The main window's message list of a user with 10,000 messages in a store of 100,000, and
// of one with 100,000 in a store of his own: the refill and the poll against a walk of the
// same records through BTRCALL and as one raw SQLite query, the list box's own share, a
// full repaint with 40 rows, and the memory of the real program showing that list.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_bench_setup.h"
#include "bench_store.h"
#include "directory.h"
#include "main_window.h"
#include "message_list.h"
#include "message_record.h"
#include "program_state.h"
#include "record_store.h"
#include "resource_ids.h"

namespace fs = std::filesystem;
using namespace appbench;

namespace {

// One field of /proc/PID/status in kB; -1 when missing.
long StatusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

// LoadMessageList with refill, on the real owner-drawn list of the main window.
void AppList_Refill(benchmark::State& state) {
  StartMainWindow();
  ResetCalls();
  DWORD count = 0;
  for (auto _ : state) count = LoadMessageList(app.mainWindow, true);
  const LRESULT rows = SendMessage(app.messageList, LB_GETCOUNT, 0, 0);
  if (count != kUserMessages || rows != kUserMessages || Calls().failed)
    state.SkipWithError("the list does not hold the user's 10,000 messages");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["calls"] = static_cast<double>(Calls().total) / static_cast<double>(state.iterations());
}
BENCHMARK(AppList_Refill)->Unit(benchmark::kMillisecond)->MinTime(3);

// The user's key-9 range walked through BTRCALL as the refill walks it (get greater or
// equal, then get next while the owner matches), same buffers, nothing else; the rows.
class BareListWalk {
 public:
  explicit BareListWalk(const std::string& directory) {
    char path[kKeyBufferLength] = {};
    std::snprintf(path, sizeof path, "%s", StorePath(directory).c_str());
    uint16_t length = 0;
    if (BTRCALL(B_OPEN, position_, nullptr, &length, path, kKeyBufferLength, 1) != B_OK)
      Fatal("cannot open the store in " + directory);
  }
  ~BareListWalk() {
    uint16_t length = 0;
    BTRCALL(B_CLOSE, position_, nullptr, &length, key_, kKeyBufferLength, 0);
  }
  long Walk(const char* user) {
    const size_t idLength = std::strlen(user) + 1;
    std::memset(key_, 0xFF, 100);
    std::memcpy(key_, user, idLength);
    long walked = 0;
    uint16_t length = kStoreBufferSize;
    int16_t status = BTRCALL(B_GET_GE, position_, &record_, &length, key_, kKeyBufferLength, kStoreKeyList);
    while ((status == B_OK || status == B_BUFFER_TOO_SHORT) && std::memcmp(key_, user, idLength) == 0) {
      ++walked;
      length = kStoreBufferSize;
      status = BTRCALL(B_GET_NEXT, position_, &record_, &length, key_, kKeyBufferLength, kStoreKeyList);
    }
    return walked;
  }

 private:
  uint8_t position_[kPositionBlockSize] = {};
  char key_[kKeyBufferLength] = {};
  static inline MessageRecord record_;  // 4 KB, as the program keeps it
};

// The walks of one user's list, through BTRCALL and as one raw query, with the rows they
// must find.
void RunBareWalk(benchmark::State& state, const std::string& directory, const char* user, long rows) {
  BareListWalk walk(directory);
  long walked = 0;
  ResetCalls();
  for (auto _ : state) walked = walk.Walk(user);
  if (walked != rows || Calls().failed) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(walked);
  state.counters["calls"] = static_cast<double>(Calls().total) / static_cast<double>(state.iterations());
}

void RunRawWalk(benchmark::State& state, const std::string& directory, const char* user, long rows) {
  bench_store::RawWalk walk(StorePath(directory), kStoreKeyList);
  const std::vector<uint8_t> prefix = bench_store::OwnerPrefix(user);
  long walked = 0;
  for (auto _ : state) walked = walk.Walk(prefix, prefix);
  if (walked != rows) state.SkipWithError("the walk missed records");
  state.counters["rows"] = static_cast<double>(walked);
}

void AppList_BareWalk(benchmark::State& state) {
  StartMainWindow();
  RunBareWalk(state, app.programDirectory, kBenchUser, kUserMessages);
}
BENCHMARK(AppList_BareWalk)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same rows as one prepared query on raw SQLite over the same file.
void AppList_RawWalk(benchmark::State& state) {
  StartMainWindow();
  RunRawWalk(state, app.programDirectory, kBenchUser, kUserMessages);
}
BENCHMARK(AppList_RawWalk)->Unit(benchmark::kMillisecond)->MinTime(3);

// ---- a list of 100,000 ------------------------------------------------------------------

// The main window logged in as BIG on his own directory for the time of one benchmark;
// afterwards BENCH again, with his list filled.
class BigListUser {
 public:
  BigListUser() {
    StartMainWindow();
    std::snprintf(savedDirectory_, sizeof savedDirectory_, "%s", app.programDirectory);
    SwitchTo(BigDataDirectory().c_str(), kBigUser);
  }
  ~BigListUser() {
    SwitchTo(savedDirectory_, kBenchUser);
    LoadMessageList(app.mainWindow, true);
  }

 private:
  static void SwitchTo(const char* directory, const char* user) {
    app.CloseStore();
    app.CloseDirectory();  // the names come from the directory beside the store
    std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", directory);
    std::snprintf(app.currentUserId, sizeof app.currentUserId, "%s", user);
  }
  char savedDirectory_[sizeof app.programDirectory] = {};
};

void CheckBigList(benchmark::State& state, DWORD count) {
  const LRESULT rows = SendMessage(app.messageList, LB_GETCOUNT, 0, 0);
  if (count != kBigUserMessages || rows != kBigUserMessages || Calls().failed)
    state.SkipWithError("the list does not hold the user's 100,000 messages");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["calls"] = static_cast<double>(Calls().total) / static_cast<double>(state.iterations());
}

void AppBigList_Refill(benchmark::State& state) {
  BigListUser big;
  ResetCalls();
  DWORD count = 0;
  for (auto _ : state) count = LoadMessageList(app.mainWindow, true);
  CheckBigList(state, count);
}
BENCHMARK(AppBigList_Refill)->Unit(benchmark::kMillisecond)->MinTime(3);

// A whole poll that finds nothing new, as the timer runs it: the list's count, then the
// title's count of new mail; the list is left alone.
void Poll() {
  app.pollTicks = static_cast<uint16_t>(app.pollCycle);
  PollForMessages(app.mainWindow, WM_TIMER, 0, 0);
}

void AppBigList_Poll(benchmark::State& state) {
  BigListUser big;
  LoadMessageList(app.mainWindow, true);
  Poll();
  ResetCalls();
  for (auto _ : state) Poll();
  CheckBigList(state, kBigUserMessages);
}
BENCHMARK(AppBigList_Poll)->Unit(benchmark::kMillisecond)->MinTime(3);

void AppBigList_BareWalk(benchmark::State& state) {
  StartMainWindow();
  RunBareWalk(state, BigDataDirectory(), kBigUser, kBigUserMessages);
}
BENCHMARK(AppBigList_BareWalk)->Unit(benchmark::kMillisecond)->MinTime(3);

void AppBigList_RawWalk(benchmark::State& state) {
  StartMainWindow();
  RunRawWalk(state, BigDataDirectory(), kBigUser, kBigUserMessages);
}
BENCHMARK(AppBigList_RawWalk)->Unit(benchmark::kMillisecond)->MinTime(3);

// The ratios themselves, the program and one raw query over the same rows in turn (5
// rounds, median ratio): the refill and the poll of 100,000, and the refill of 10,000.
void AppRatio_ListAgainstRawQuery(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));  // 0 refill 10,000; 1 refill, 2 poll of 100,000
  std::unique_ptr<BigListUser> big;
  StartMainWindow();
  if (which > 0) big = std::make_unique<BigListUser>();
  const char* user = which > 0 ? kBigUser : kBenchUser;
  // The list holds message numbers, which key 9 ends in: the index alone gives them.
  bench_store::RawWalk walk(StorePath(app.programDirectory), kStoreKeyList, true);
  const std::vector<uint8_t> prefix = bench_store::OwnerPrefix(user);
  DWORD count = LoadMessageList(app.mainWindow, true);
  Poll();
  long raw = 0;
  for (auto _ : state) {
    const bench_store::SideBySide m = bench_store::MeasureSideBySide(
        5,
        [&] {
          if (which == 2) Poll();
          else count = LoadMessageList(app.mainWindow, true);
        },
        [&] { raw = walk.Walk(prefix, prefix); });
    bench_store::ReportSideBySide(state, m, "program", "raw");
  }
  if (static_cast<long>(count) != raw || raw != (which > 0 ? kBigUserMessages : kUserMessages))
    state.SkipWithError("the program and the query saw different rows");
  state.SetLabel(which == 0 ? "refill 10,000" : which == 1 ? "refill 100,000" : "poll 100,000");
}
BENCHMARK(AppRatio_ListAgainstRawQuery)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The list's own share of a refill: the main window's list emptied and given 100,000 rows
// the way the refill gives them, without the store.
void AppBigList_ListBoxFill(benchmark::State& state) {
  StartMainWindow();
  for (auto _ : state) {
    SendMessage(app.messageList, WM_SETREDRAW, FALSE, 0);
    SendMessage(app.messageList, LB_RESETCONTENT, 0, 0);
    for (LPARAM n = 1; n <= kBigUserMessages; ++n) SendMessage(app.messageList, LB_ADDSTRING, 0, n);
    SendMessage(app.messageList, WM_SETREDRAW, TRUE, 0);
  }
  const LRESULT rows = SendMessage(app.messageList, LB_GETCOUNT, 0, 0);
  if (rows != kBigUserMessages) state.SkipWithError("the list does not hold 100,000 rows");
  state.counters["rows"] = static_cast<double>(rows);
  LoadMessageList(app.mainWindow, true);
}
BENCHMARK(AppBigList_ListBoxFill)->Unit(benchmark::kMillisecond)->MinTime(3);

// The whole main window uncovered and painted again: frame, menu bar, toolbar, status bar
// and the list with its 40 rows, drawn from the message store's rows (read once, when they
// first came on screen) and the partners' names it keeps.
WNDPROC g_mainWindowProc = nullptr;
int g_rowsDrawn = 0;

LRESULT CountingRowsDrawn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) ++g_rowsDrawn;
  return CallWindowProc(g_mainWindowProc, hwnd, message, wParam, lParam);
}

void AppList_RepaintMainWindow(benchmark::State& state) {
  StartMainWindow();
  LoadMessageList(app.mainWindow, true);
  UpdateWindow(app.mainWindow);
  g_mainWindowProc = SetWindowProc(app.mainWindow, CountingRowsDrawn);
  g_rowsDrawn = 0;
  const long residentBefore = StatusField(getpid(), "VmRSS");
  ResetCalls();
  for (auto _ : state) {
    RECT frame;
    GetWindowRect(app.mainWindow, &frame);
    InvalidateRect(HWND(), &frame, TRUE);  // as when a window over it goes away
    UpdateWindow(app.mainWindow);
  }
  SetWindowProc(app.mainWindow, g_mainWindowProc);
  const double iterations = static_cast<double>(state.iterations());
  const double rows = static_cast<double>(g_rowsDrawn) / iterations;
  if (rows < kVisibleRows || Calls().failed) state.SkipWithError("the rows were not all painted");
  state.counters["rows"] = rows;
  state.counters["calls"] = static_cast<double>(Calls().total) / iterations;
  // Memory a repaint leaves behind: what a program that keeps running pays per repaint.
  state.counters["kB_kept_per_repaint"] =
      static_cast<double>(StatusField(getpid(), "VmRSS") - residentBefore) / iterations;
}
BENCHMARK(AppList_RepaintMainWindow)->Unit(benchmark::kMicrosecond)->Iterations(200);

// ---- the real program ---------------------------------------------------------------------

struct Driven {
  pid_t pid = -1;
  FILE* to = nullptr;
  FILE* from = nullptr;

  bool Send(const std::string& command) {
    std::fprintf(to, "%s\n", command.c_str());
    std::fflush(to);
    char line[8192];
    while (std::fgets(line, sizeof line, from)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (text == "ok " + command) return true;
      if (text.rfind("error " + command, 0) == 0) return false;
      transcript += text + "\n";
    }
    return false;
  }
  std::string transcript;
};

// A program directory with the built program, its libraries and language files, and a
// copy of the data set.
std::string ProgramDirectoryWithData() {
  const std::string dir = NewTemporaryDirectory("appbench-program");
  const fs::path out = OutputDirectory();
  fs::copy_file(out / "TAVENL", dir + "TAVENL");  // it finds its directory through /proc/self/exe
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("lib", 0) == 0 || name.rfind("TAVENLL.", 0) == 0 || name == "TAVENL.HLP")
      fs::create_symlink(entry.path(), dir + name);
  }
  CopyDataFiles(DataDirectory(), dir);
  std::ofstream(dir + "TAVENL.INI") << "[Options]\nLanguage=ENG\n";
  return dir;
}

// TAVENL driven headless, logged in as BENCH with his 10,000 messages listed and painted;
// its peak resident memory (VmHWM) read while it waits for the next driver command; also
// the peak at the login dialog, and the peak of a refill and repaint alone (the mark reset
// through /proc/PID/clear_refs after the login). The
// argument is the screen height: 768 (the default, about 30 rows in the window's default
// size) or 1024 (about 40 rows).
void AppProgram_PeakMemory(benchmark::State& state) {
  const std::string dir = ProgramDirectoryWithData();
  signal(SIGPIPE, SIG_IGN);  // a program that ended early fails the run instead of ending it
  const std::string screen = "1024x" + std::to_string(state.range(0));
  long peak = -1, resident = -1, atLogin = -1, afterRefill = -1;
  for (auto _ : state) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Fatal("pipe failed");
    Driven program;
    const auto start = std::chrono::steady_clock::now();
    program.pid = fork();
    if (program.pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      setenv("TAVEN_DISPLAY", "headless", 1);
      setenv("TAVEN_DRIVE", "-", 1);
      setenv("TAVEN_SCREEN", screen.c_str(), 1);
      const std::string path = dir + "TAVENL";
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    program.to = fdopen(in[1], "w");
    program.from = fdopen(out[0], "r");
    // The login dialog, waiting for input.
    bool ok = program.Send("idle");
    atLogin = StatusField(program.pid, "VmHWM");
    ok = ok && program.Send(std::string("type ") + kBenchUser) && program.Send("key Tab") &&
         program.Send(std::string("type ") + kBenchPassword) && program.Send("key Enter") &&
         program.Send("idle") && program.Send("windows");
    ok = ok && program.transcript.find(" TAVENL ") != std::string::npos &&
         program.transcript.find(" LISTBOX " + std::to_string(IDC_MESSAGE_LIST) + " ") != std::string::npos;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = StatusField(program.pid, "VmHWM");
    resident = StatusField(program.pid, "VmRSS");
    // The peak of the list alone: the mark reset, then a refill (F5) and its repaint.
    std::ofstream(("/proc/" + std::to_string(program.pid) + "/clear_refs").c_str()) << "5\n";
    ok = ok && program.Send("key F5") && program.Send("idle");
    afterRefill = StatusField(program.pid, "VmHWM");
    program.Send("quit");
    std::fclose(program.to);
    std::fclose(program.from);
    int status = 0;
    waitpid(program.pid, &status, 0);
    state.SetIterationTime(seconds);
    if (!ok || peak < 0) {
      std::fprintf(stderr, "%s", program.transcript.c_str());
      state.SkipWithError("the program did not reach its main window with the list");
    }
  }
  state.counters["VmHWM_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["VmRSS_MiB"] = static_cast<double>(resident) / 1024.0;
  state.counters["VmHWM_login_dialog_MiB"] = static_cast<double>(atLogin) / 1024.0;
  state.counters["VmHWM_refill_only_MiB"] = static_cast<double>(afterRefill) / 1024.0;
}
BENCHMARK(AppProgram_PeakMemory)->Arg(768)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
