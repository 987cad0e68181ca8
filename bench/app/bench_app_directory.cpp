// The address book and the phonebook filled with 5,000 users, on the real dialogs from the
// language library, against a bare walk of the directory by the same key through BTRCALL
// and against the same rows as one prepared query on raw SQLite.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app_bench_setup.h"
#include "bench_store.h"
#include "directory.h"
#include "language_ids.h"
#include "phonebook.h"
#include "program_state.h"
#include "record_store.h"
#include "user_record.h"

using namespace appbench;

namespace {

enum : int { IDC_USERS = 101, IDC_PHONES = 100 };

BOOL QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

HWND Dialog(int id) {
  StartMainWindow();
  const HWND d = CreateDialog(app.languageLibrary, MAKEINTRESOURCE(id), app.mainWindow, QuietDialogProc);
  if (!d) Fatal("cannot create dialog " + std::to_string(id));
  return d;
}

void CheckFill(benchmark::State& state, HWND list) {
  const LRESULT lines = SendMessage(list, LB_GETCOUNT, 0, 0);
  if (lines != kUsers || Calls().failed) state.SkipWithError("the list does not hold every user");
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["calls"] = static_cast<double>(Calls().total) / static_cast<double>(state.iterations());
}

void AppDirectory_AddressBook(benchmark::State& state) {
  static const HWND dialog = [] {
    const HWND d = Dialog(IDD_ADDRESSBOOK);
    int tabStop = 500;
    SendDlgItemMessage(d, IDC_USERS, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    return d;
  }();
  ResetCalls();
  for (auto _ : state) FillAddressList(dialog, IDC_USERS);
  CheckFill(state, GetDlgItem(dialog, IDC_USERS));
}
BENCHMARK(AppDirectory_AddressBook)->Unit(benchmark::kMillisecond)->MinTime(2);

// Modes 110 to 113: name and business phone, name and private phone, by business phone,
// by private phone.
void AppDirectory_Phonebook(benchmark::State& state) {
  static const HWND dialog = Dialog(IDD_PHONEBOOK);
  const auto mode = static_cast<PhonebookMode>(state.range(0));
  ResetCalls();
  for (auto _ : state) FillPhonebook(dialog, IDC_PHONES, mode);
  CheckFill(state, GetDlgItem(dialog, IDC_PHONES));
}
BENCHMARK(AppDirectory_Phonebook)
    ->Arg(PhonebookNameBusiness)
    ->Arg(PhonebookNamePrivate)
    ->Arg(PhonebookBusiness)
    ->Arg(PhonebookPrivate)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// Every user by key 2 (last name), 3 or 4 (the phones), 128-byte buffer, nothing else.
void AppDirectory_BareWalk(benchmark::State& state) {
  StartMainWindow();
  const auto keyNumber = static_cast<int8_t>(state.range(0));
  uint8_t position[kPositionBlockSize] = {};
  char key[kKeyBufferLength] = {};
  std::snprintf(key, sizeof key, "%s", DirectoryPath(app.programDirectory).c_str());
  uint16_t length = 0;
  if (BTRCALL(B_OPEN, position, nullptr, &length, key, kKeyBufferLength, 1) != B_OK)
    state.SkipWithError("cannot open the directory");
  UserRecord user;
  int walked = 0;
  ResetCalls();
  for (auto _ : state) {
    walked = 0;
    length = kDirectoryRecordSize;
    int16_t status = BTRCALL(B_GET_FIRST, position, &user, &length, key, kKeyBufferLength, keyNumber);
    while (status == B_OK) {
      ++walked;
      benchmark::DoNotOptimize(user);
      length = kDirectoryRecordSize;
      status = BTRCALL(B_GET_NEXT, position, &user, &length, key, kKeyBufferLength, keyNumber);
    }
  }
  if (walked != kUsers || Calls().failed) state.SkipWithError("the walk missed users");
  state.counters["lines"] = walked;
  state.counters["calls"] = static_cast<double>(Calls().total) / static_cast<double>(state.iterations());
  BTRCALL(B_CLOSE, position, nullptr, &length, key, kKeyBufferLength, 0);
}
BENCHMARK(AppDirectory_BareWalk)
    ->Arg(kDirectoryKeyLastName)
    ->Arg(kDirectoryKeyBusinessPhone)
    ->Arg(kDirectoryKeyPrivatePhone)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The same users in the same key order as one prepared query on raw SQLite, on the same file.
void AppDirectory_RawWalk(benchmark::State& state) {
  StartMainWindow();
  bench_store::RawWalk walk(DirectoryPath(app.programDirectory), static_cast<int>(state.range(0)));
  long walked = 0;
  for (auto _ : state) walked = walk.Walk({}, {});
  if (walked != kUsers) state.SkipWithError("the walk missed users");
  state.counters["lines"] = static_cast<double>(walked);
}
BENCHMARK(AppDirectory_RawWalk)
    ->Arg(kDirectoryKeyLastName)
    ->Arg(kDirectoryKeyBusinessPhone)
    ->Arg(kDirectoryKeyPrivatePhone)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The ratios themselves: each fill and one raw query over the same users in their order,
// in turn (5 rounds, median ratio). Argument: 0 the address book, 110 to 113 the phonebook.
void AppRatio_DirectoryAgainstRawQuery(benchmark::State& state) {
  StartMainWindow();
  const int mode = static_cast<int>(state.range(0));
  static const HWND addressBook = Dialog(IDD_ADDRESSBOOK);
  static const HWND phonebook = Dialog(IDD_PHONEBOOK);
  const int key = mode == PhonebookBusiness ? kDirectoryKeyBusinessPhone
                  : mode == PhonebookPrivate ? kDirectoryKeyPrivatePhone
                                             : kDirectoryKeyLastName;
  bench_store::RawWalk walk(DirectoryPath(app.programDirectory), key);
  long raw = 0;
  for (auto _ : state) {
    const bench_store::SideBySide m = bench_store::MeasureSideBySide(
        5,
        [&] {
          if (mode == 0) FillAddressList(addressBook, IDC_USERS);
          else FillPhonebook(phonebook, IDC_PHONES, static_cast<PhonebookMode>(mode));
        },
        [&] { raw = walk.Walk({}, {}); });
    bench_store::ReportSideBySide(state, m, "program", "raw");
  }
  const LRESULT lines = mode == 0 ? SendDlgItemMessage(addressBook, IDC_USERS, LB_GETCOUNT, 0, 0)
                                  : SendDlgItemMessage(phonebook, IDC_PHONES, LB_GETCOUNT, 0, 0);
  if (lines != kUsers || raw != kUsers) state.SkipWithError("the fill and the query saw different users");
  state.SetLabel(mode == 0 ? "address book" : "phonebook " + std::to_string(mode));
}
BENCHMARK(AppRatio_DirectoryAgainstRawQuery)
    ->Arg(0)
    ->Arg(PhonebookNameBusiness)
    ->Arg(PhonebookNamePrivate)
    ->Arg(PhonebookBusiness)
    ->Arg(PhonebookPrivate)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
