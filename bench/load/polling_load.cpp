// The polling load: N driven workstations (the real TAVENL, headless) on one program
// directory, TAVENL.INI "Cycle=0", each polling as fast as it can by advancing its virtual
// clock a second at a time (every poll walks its owner's 200 to 400 records), while the
// first five send one message to the next three users at every fifth poll. Prints, per
// engine and station count, the polls made, the sends that went through and the longest
// a send took (the Send key pressed until the program was idle again).
//
//   taven_polling_load [--seconds S] [--stations 25,40] [--engine files|server|both]
//
// TAVEN_OUT names the built program's folder (make polling-load sets it).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program_harness.h"
#include "recman_pg_server.h"
#include "store_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

constexpr int kSenders = 5;
constexpr int kRecipients = 3;
constexpr int kSendEvery = 5;  // polls

struct Options {
  int seconds = 20;
  std::vector<int> stations{25, 40};
  std::vector<bool> server{false, true};
};

struct Send {
  double seconds = 0;
  std::string failure;  // the message box's text; empty when the send went through
};

struct Station {
  std::string user;
  std::unique_ptr<DrivenProgram> program;
  long polls = 0;
  std::vector<Send> sends;
};

std::string UserId(int i) {
  return (i < 10 ? "W0" : "W") + std::to_string(i);
}

// The text of the static control of the message box that a failed send left open.
std::string BoxText(DrivenProgram& p) {
  for (const WindowLine& w : ParseWindows(p.Send("windows")))
    if (w.className == "STATIC" && w.text.find("RC =") != std::string::npos) return w.text;
  return "a window opened";
}

// Compose, pick the recipients, type, press Send (timed), then close whatever the send left
// open so that the next poll finds the main window alone.
Send SendOne(Station& s, const std::vector<std::string>& to, int number) {
  DrivenProgram& p = *s.program;
  p.Send("key F5");
  const std::vector<WindowLine> windows = ParseWindows(p.Send("windows"));
  const WindowLine* dialog = FindWindowLine(windows, "#32770", "TavenNote - Compose new message");
  Send result;
  if (!dialog) {
    result.failure = "no compose dialog";
    return result;
  }
  const WindowLine* list = FindChild(windows, dialog->handle, IDC_COMPOSE_RECIPIENTS);
  if (!list) {
    result.failure = "no recipient list";
    return result;
  }
  ToggleUserLines(p, list->handle, to);
  const std::string subject = "load " + s.user + " " + std::to_string(number);
  p.SendAll({"key Tab", "type " + subject, "key Tab", "type Text of " + subject});
  const auto start = Clock::now();
  const Lines lines = p.Send("key Alt+S");
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!LinesStartingWith(lines, "event window created").empty()) {
    result.failure = BoxText(p);
    for (int i = 0; i < 4 && FindWindowLine(ParseWindows(p.Send("windows")), "#32770"); ++i)
      p.Send("key Enter");
  }
  return result;
}

void Drive(Station& s, int index, int stations, Clock::time_point end) {
  std::vector<std::string> to;
  for (int k = 1; k <= kRecipients; ++k) to.push_back(UserId((index + k) % stations));
  while (Clock::now() < end && s.program->running()) {
    s.program->Send("wait 1000");
    ++s.polls;
    if (index < kSenders && s.polls % kSendEvery == 0)
      s.sends.push_back(SendOne(s, to, static_cast<int>(s.sends.size())));
  }
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

bool Run(const Options& options, int stations, bool server) {
  const char* engine = server ? "server" : "files";
  ProgramDirectory dir(false);
  {
    StoreWriter writer(dir.path());
    for (int i = 0; i < stations; ++i) writer.AddUser(UserId(i), "Worker" + std::to_string(i));
  }
  StoreWriter::WriteInMemory(dir.path(), [&](StoreWriter& w) {
    for (int i = 0; i < stations; ++i)
      w.AddIncoming(UserId((i + 1) % stations), UserId(i), "old", 200 + (i * 53) % 201);
  });
  dir.WriteIni("[Options]\nLanguage=ENG\nCycle=0\n");
  if (server) {
    recman_test::PgServer::SetDurable(true);
    recman_test::PgServer& pg = recman_test::PgServer::Get();
    std::string error;
    if (!pg.Ready()) {
      std::fprintf(stderr, "polling load: no PostgreSQL server: %s\n", pg.Error().c_str());
      return false;
    }
    const std::string prefix = "PL" + std::to_string(getpid()) + "_" + std::to_string(stations);
    if (!MoveRecordFilesToServer(dir, pg.Conninfo(), prefix, error)) {
      std::fprintf(stderr, "polling load: %s\n", error.c_str());
      return false;
    }
  }

  std::vector<Station> all(static_cast<size_t>(stations));
  for (int i = 0; i < stations; ++i) {
    Station& s = all[static_cast<size_t>(i)];
    s.user = UserId(i);
    s.program = std::make_unique<DrivenProgram>(dir);
    if (!LogInNew(*s.program, s.user)) {
      std::fprintf(stderr, "polling load: %s could not log in\n", s.user.c_str());
      return false;
    }
  }

  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(options.seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < stations; ++i)
    threads.emplace_back(Drive, std::ref(all[static_cast<size_t>(i)]), i, stations, end);
  for (std::thread& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  long polls = 0;
  int ok = 0, total = 0;
  std::vector<double> waits;
  std::map<std::string, int> failures;
  for (const Station& s : all) {
    polls += s.polls;
    for (const Send& send : s.sends) {
      ++total;
      waits.push_back(send.seconds);
      if (send.failure.empty()) ++ok;
      else ++failures[send.failure];
    }
  }
  const double worst = waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end());
  std::printf("%s, %d workstations, %.1f s: %ld polls (%.0f/s); sends ok %d/%d; send wait median %.3f s, "
              "worst %.3f s; goal (every send through, the worst within 1 s): %s\n",
              engine, stations, elapsed, polls, static_cast<double>(polls) / elapsed, ok, total,
              Percentile(waits, 0.5), worst, ok == total && total > 0 && worst <= 1.0 ? "met" : "missed");
  for (const auto& [text, count] : failures) std::printf("  %d x \"%s\"\n", count, text.c_str());
  std::fflush(stdout);
  return true;
}

std::vector<int> Numbers(const std::string& list) {
  std::vector<int> out;
  size_t at = 0;
  while (at < list.size()) {
    const size_t comma = list.find(',', at);
    out.push_back(std::atoi(list.substr(at, comma - at).c_str()));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const char* usage = "usage: %s [--seconds S] [--stations 25,40] [--engine files|server|both]\n";
  if (argc % 2 == 0) {  // an option without its value
    std::fprintf(stderr, usage, argv[0]);
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--seconds") options.seconds = std::max(1, std::atoi(value.c_str()));
    else if (name == "--stations") options.stations = Numbers(value);
    else if (name == "--engine" && value == "files") options.server = {false};
    else if (name == "--engine" && value == "server") options.server = {true};
    else if (name == "--engine" && value == "both") options.server = {false, true};
    else {
      std::fprintf(stderr, usage, argv[0]);
      return 2;
    }
  }
  if (options.stations.empty()) {
    std::fprintf(stderr, usage, argv[0]);
    return 2;
  }
  if (!std::getenv("TAVEN_OUT")) {
    std::fprintf(stderr, "TAVEN_OUT must name the built program's folder\n");
    return 2;
  }
  bool ran = true;
  for (const bool server : options.server)
    for (const int stations : options.stations)
      if (stations > kSenders + kRecipients - 1) {
        ran = Run(options, stations, server) && ran;
      } else {
        // A load that was asked for and could not run is a failure, not a quiet pass.
        std::fprintf(stderr, "polling load: %d workstations are too few for %d senders\n", stations, kSenders);
        ran = false;
      }
  return ran ? 0 : 1;
}
