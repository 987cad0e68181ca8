// Sending one message to 1, 10 and 50 recipients through SendComposedMessage on the real
// compose dialog: the time per pair, and the record manager calls per pair and per send.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app_bench_setup.h"
#include "compose.h"
#include "directory.h"
#include "language_ids.h"
#include "program_state.h"
#include "message_record.h"
#include "record_fields.h"
#include "record_store.h"

namespace fs = std::filesystem;
using namespace appbench;

namespace {

enum : int { IDC_SUBJECT = 100, IDC_TEXT = 101, IDC_RECIPIENTS = 102 };

BOOL QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The compose dialog from the language library, its list filled as the program fills it.
HWND ComposeDialog() {
  static HWND dialog = [] {
    StartMainWindow();
    const HWND d = CreateDialog(app.languageLibrary, MAKEINTRESOURCE(IDD_COMPOSE), app.mainWindow, QuietDialogProc);
    if (!d) Fatal("cannot create the compose dialog");
    int tabStop = 500;
    SendDlgItemMessage(d, IDC_RECIPIENTS, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    FillAddressList(d, IDC_RECIPIENTS);
    SetDlgItemText(d, IDC_SUBJECT, "Figures for the weekly review");
    std::string text;
    for (int i = 0; i < 8; ++i) text += "Please bring the figures for the next review.\r\n";
    SetDlgItemText(d, IDC_TEXT, text.c_str());
    return d;
  }();
  return dialog;
}

// A store of its own for the sends (a copy of the data set's), so the other benchmarks
// keep their 100,000 records.
const std::string& SendDirectory() {
  static const std::string dir = [] {
    const std::string d = NewTemporaryDirectory("appbench-send");
    fs::copy_file(StorePath(DataDirectory()), StorePath(d));
    // Written out now, so that the first timed commit does not flush the whole copy.
    const int fd = open(StorePath(d).c_str(), O_RDONLY);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
    return d;
  }();
  return dir;
}

void AppSend_Message(benchmark::State& state) {
  const int recipients = static_cast<int>(state.range(0));
  const HWND dialog = ComposeDialog();
  const HWND list = GetDlgItem(dialog, IDC_RECIPIENTS);
  char saved[kProgramDirectorySize];
  std::snprintf(saved, sizeof saved, "%s", app.programDirectory);
  std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", SendDirectory().c_str());

  ResetCalls();
  double seconds = 0;
  for (auto _ : state) {
    // Recipients spread over the list, selected as a user would select them.
    const LRESULT lines = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < recipients; ++i)
      SendMessage(list, LB_SETSEL, TRUE, static_cast<LPARAM>(1 + i * (lines - 1) / recipients));
    const auto start = std::chrono::steady_clock::now();
    SendComposedMessage(dialog);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    // The list refill it asks of the main window is not part of the send.
    MSG msg;
    while (PeekMessage(&msg, app.mainWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
  }
  std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", saved);

  const CallCounts& c = Calls();
  const double sends = static_cast<double>(state.iterations());
  const double pairs = sends * recipients;
  const double opens = static_cast<double>(c.byOperation[B_OPEN]);
  const double closes = static_cast<double>(c.byOperation[B_CLOSE]);
  const double inserts = static_cast<double>(c.byOperation[B_INSERT]);
  if (c.failed) state.SkipWithError(("a write failed with status " + std::to_string(c.lastFailure)).c_str());
  else if (inserts != 2 * pairs) state.SkipWithError("not every recipient got his pair");
  state.counters["us_per_pair"] = seconds * 1e6 / pairs;
  state.counters["calls_per_pair"] = (static_cast<double>(c.total) - opens - closes) / pairs;
  state.counters["opens_per_send"] = opens / sends;
  state.counters["closes_per_send"] = closes / sends;
}
BENCHMARK(AppSend_Message)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The floor: the same open, four calls per pair (two inserts, the read of the first copy
// and its update with the partner's number) and close, straight through BTRCALL with the
// records prepared beforehand.
void AppSend_BarePairs(benchmark::State& state) {
  const int recipients = static_cast<int>(state.range(0));
  StartMainWindow();
  char path[kKeyBufferLength] = {};
  std::snprintf(path, sizeof path, "%s", StorePath(SendDirectory()).c_str());
  static MessageRecord outgoing, incoming, read;
  outgoing = EmptyMessage();
  outgoing.copyType = kCopyOutgoing;
  SetFieldText(outgoing.ownerId, kBenchUser);
  CurrentRecordDateTime(outgoing.sentDate, outgoing.sentTime);
  SetMessageSubject(outgoing, "Figures for the weekly review");
  std::string text;
  for (int i = 0; i < 8; ++i) text += "Please bring the figures for the next review.\r\n";
  SetMessageText(outgoing, text);
  ResetCalls();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    uint8_t position[kPositionBlockSize] = {};
    char key[kKeyBufferLength];
    std::memcpy(key, path, sizeof key);
    uint16_t length = 0;
    BTRCALL(B_OPEN, position, nullptr, &length, key, kKeyBufferLength, 1);
    for (int i = 0; i < recipients; ++i) {
      char recipient[16];
      std::snprintf(recipient, sizeof recipient, "U%04d", 2 + i * (kUsers - 2) / recipients);
      SetFieldText(outgoing.partnerId, recipient);
      outgoing.messageNumber = 0;
      outgoing.partnerNumber = 0;
      std::memset(key, 0, sizeof key);
      length = MessageStoredLength(outgoing);
      BTRCALL(B_INSERT, position, &outgoing, &length, key, kKeyBufferLength, kStoreKeyNumber);
      uint32_t first;
      std::memcpy(&first, key, 4);
      incoming = outgoing;
      SetFieldText(incoming.ownerId, outgoing.partnerId);
      SetFieldText(incoming.partnerId, kBenchUser);
      incoming.copyType = kCopyIncoming;
      incoming.status = StatusNew;
      incoming.messageNumber = 0;
      incoming.partnerNumber = first;
      std::memset(key, 0, sizeof key);
      length = MessageStoredLength(incoming);
      BTRCALL(B_INSERT, position, &incoming, &length, key, kKeyBufferLength, kStoreKeyNumber);
      uint32_t second;
      std::memcpy(&second, key, 4);
      std::memset(key, 0, sizeof key);
      std::memcpy(key, &first, 4);
      length = kStoreBufferSize;
      BTRCALL(B_GET_EQUAL, position, &read, &length, key, kKeyBufferLength, kStoreKeyNumber);
      read.partnerNumber = second;
      BTRCALL(B_UPDATE, position, &read, &length, key, kKeyBufferLength, kStoreKeyNumber);
    }
    BTRCALL(B_CLOSE, position, nullptr, &length, key, kKeyBufferLength, 0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const CallCounts& c = Calls();
  const double pairs = static_cast<double>(state.iterations()) * recipients;
  if (c.failed) state.SkipWithError(("a write failed with status " + std::to_string(c.lastFailure)).c_str());
  state.counters["us_per_pair"] = seconds * 1e6 / pairs;
  state.counters["calls_per_pair"] =
      (static_cast<double>(c.total) - static_cast<double>(c.byOperation[B_OPEN] + c.byOperation[B_CLOSE])) / pairs;
}
BENCHMARK(AppSend_BarePairs)->Arg(1)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
