// The program's steps on the server engine over a link of about 2.5 ms round trip (a
// delaying forwarder of our own in front of the test server's TCP port) and on the
// loopback: statements sent (each libpq call one round trip, counted as it is made) and
// the time each step takes, for lists of 1,000 and 10,000 rows. Prints a table.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "../../platform/recman/tests/recman_pg_server.h"
#include "commands.h"
#include "delaying_forwarder.h"
#include "in_process_program.h"
#include "main_window.h"
#include "program_harness.h"
#include "program_state.h"
#include "statement_count.h"
#include "store_writer.h"
#include "view_message.h"
#include "windows.h"

namespace {

struct Figure {
  long statements;
  double ms;
};

// The first pump runs before either reading is taken, so messages left from the previous step
// don't count towards this one. UpdateWindow has a pending repaint done at once, inside the
// measured time. The window is looked up only after the step has run, since the login step is the
// one that creates it.
Figure Measure(const std::function<void()>& step) {
  PumpMessages();
  const long before = StatementsSent();
  const auto start = std::chrono::steady_clock::now();
  step();
  PumpMessages();
  UpdateWindow(app.mainWindow);
  PumpMessages();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return {StatementsSent() - before, took.count()};
}

// One office on the server, reached through `conninfo`, ANNA with `rows` incoming copies.
bool RunOffice(const std::string& conninfo, int rows, const char* link) {
  static int made = 0;
  ProgramDirectory dir(false);
  {
    // This writer's scope ends before WriteInMemory works on the same directory.
    StoreWriter store(dir.path());
    for (const char* user : {"ANNA", "BEN", "CARL", "DORA", "EMIL"}) store.AddUser(user, user, "X");
  }
  // The rows are written to the local directory and moved to the server before the first
  // measurement, so filling the office is in no figure.
  StoreWriter::WriteInMemory(dir.path(), [rows](StoreWriter& store) {
    store.AddIncoming("BEN", "ANNA", "many", rows);
    store.SendPair("ANNA", "CARL", "mine", "", 100000);
  });
  std::string error;
  // The process id and the counter keep the prefixes of separate runs apart: process 4711 uses
  // lb4711_1_ for its first office and lb4711_2_ for its second.
  if (!MoveRecordFilesToServer(dir, conninfo, "lb" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_",
                               error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  QuietDisplay display;
  if (!StartProgramInProcess(display, dir.path(), "ANNA", std::string(TAVEN_OUT_DIR) + "/TAVENLL.ENG")) {
    std::fprintf(stderr, "the program does not start in this process\n");
    StopProgramInProcess();
    return false;
  }
  app.pollCycle = 0;
  const auto poll = [] { PollForMessages(app.mainWindow, WM_TIMER, kPollTimerId, 0); };
  const auto print = [&](const char* step, Figure f) {
    std::printf("%-9s %6d  %-40s %5ld statements %9.1f ms\n", link, rows, step, f.statements, f.ms);
  };

  // This step has to come first, as the later ones work on the main window.
  print("login to the full list (main window)", Measure([] { CreateMainWindow(app.programInstance, SW_SHOWNORMAL); }));
  print("poll finding nothing", Measure(poll));
  // Its writes run between the calls of Measure, so neither their statements nor their time enter
  // a figure.
  StoreWriter other(dir.path());
  const PairNumbers fresh = other.SendPair("BEN", "ANNA", "fresh");
  print("poll finding one new", Measure(poll));
  // Neither sender nor recipient is ANNA, so the refill meets a store that has changed without a
  // new message for her.
  other.SendPair("CARL", "BEN", "elsewhere");
  print("refill after a write elsewhere", Measure([] { SendMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0); }));
  print("view marking both copies read", Measure([&] { FillMessageView(app.mainWindow, fresh.incoming); }));
  const auto content = NewMessageBuffer();
  SetMessageSubject(*content, "to three");
  // One figure covers the send to all three recipients and the refill after it.
  print("send to three with the refill", Measure([&] {
          app.messages.Send({"BEN", "CARL", "DORA"}, *content);
          SendMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0);
        }));
  StopProgramInProcess();
  return true;
}

}  // namespace

int main() {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  if (!server.Ready()) {
    std::fprintf(stderr, "no test server: %s\n", server.Error().c_str());
    return 1;
  }
  const std::string tcp = server.TcpConninfo();
  const size_t at = tcp.find("port=");
  // Skips the five characters of "port=", and atoi stops at the first character that is not a
  // digit.
  const int port = std::atoi(tcp.c_str() + at + 5);
  // 1250 microseconds each way make the 2.5 ms round trip. The forwarder lives until main returns,
  // so both delayed runs share it.
  DelayingForwarder link(port, std::chrono::microseconds(1250));
  if (link.port() == 0) {
    std::fprintf(stderr, "the forwarder could not listen\n");
    return 1;
  }
  std::string delayed = tcp;
  // Only the port setting changes: "port=5433 user=x" becomes "port=40001 user=x". When the port
  // comes last, find returns npos and the oversized count is cut at the string's end.
  delayed.replace(at, tcp.find(' ', at) - at, "port=" + std::to_string(link.port()));
  std::printf("%-9s %6s  %-40s %s\n", "link", "rows", "step", "figures");
  // Both links get the same row count in turn, so their lines compare directly. The first run that
  // fails ends the program.
  for (int rows : {1000, 10000}) {
    if (!RunOffice(tcp, rows, "loopback")) return 1;
    if (!RunOffice(delayed, rows, "2.5ms")) return 1;
  }
  return 0;
}
