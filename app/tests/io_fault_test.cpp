// A send killed at every record manager call it makes, and (SQLite) at every call it makes
// to the files, on both engines: afterwards the store holds the whole send or nothing of it.
//
// The disk fails under the program: the Nth read, write, sync or lock of the record files
// answers EIO or ENOSPC (a layer under SQLite), swept over every N through a send to three
// recipients, the view of a new message and a user deletion, run by the program's own code
// in this process. Every call answers a status and the program shows each failure; every
// call that answered 0 is in the files and nothing of a call that failed is; the files pass
// the record manager's check after each run.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../platform/user/display_link.h"
#include "compose.h"
#include "directory.h"
#include "in_process_program.h"
#include "message_list.h"
#include "program_harness.h"
#include "program_state.h"
#include "recman_fault_vfs.h"
#include "recman_pg_server.h"
#include "record_fields.h"
#include "recman_tools.h"
#include "language_ids.h"
#include "store_writer.h"
#include "user_deletion.h"
#include "view_message.h"
#include "windows.h"

namespace fs = std::filesystem;
using namespace recman_test;

namespace {

// Every call of the record manager while a run is recorded: what it was asked and answered.
struct Call {
  uint16_t operation = 0;
  const void* block = nullptr;
  int16_t status = 0;
  std::vector<uint8_t> data;  // the data buffer after the call, as long as its length
  std::string path;           // of an open
};
bool gRecording = false;
std::vector<Call> gCalls;
// A send killed at a record manager call: the process dies as call number gKillAt begins.
int gKillAt = 0;
int gCallsMade = 0;

}  // namespace

// Stands in front of the record manager's own BTRCALL for the program's code in this test.
extern "C" int16_t BTRCALL(uint16_t operation, void* positionBlock, void* dataBuffer,
                           uint16_t* dataLength, void* keyBuffer, uint8_t keyLength, int8_t keyNumber) {
  static auto real = reinterpret_cast<decltype(&BTRCALL)>(dlsym(RTLD_NEXT, "BTRCALL"));
  if (gKillAt > 0 && ++gCallsMade == gKillAt) kill(getpid(), SIGKILL);
  int16_t status = real(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
  if (gRecording) {
    Call c;
    c.operation = operation;
    c.block = positionBlock;
    c.status = status;
    if (dataBuffer && dataLength) {
      const uint8_t* p = static_cast<const uint8_t*>(dataBuffer);
      c.data.assign(p, p + *dataLength);
    }
    if (operation == B_OPEN && keyBuffer)
      c.path.assign(static_cast<const char*>(keyBuffer), strnlen(static_cast<const char*>(keyBuffer), keyLength));
    gCalls.push_back(std::move(c));
  }
  return status;
}

namespace {

// A file's records by their unique number: the message number, the user's record number.
using Records = std::map<uint32_t, std::vector<uint8_t>>;

bool IsStore(const std::string& path) { return path.size() >= 10 && path.substr(path.size() - 10) == "STATUS.DBD"; }

uint32_t NumberOf(bool store, const std::vector<uint8_t>& record) {
  size_t at = store ? 20 : 0;
  if (record.size() < at + 4) return 0;
  return uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
         uint32_t(record[at + 3]) << 24;
}

std::vector<std::string> Problems(const std::string& path) {
  std::vector<std::string> problems;
  std::string error;
  int16_t status = RecmanCheckFile(path, problems, error);
  if (status != B_OK) problems.push_back("check failed with status " + std::to_string(status) + ": " + error);
  return problems;
}

// What the file holds, read with faults and recording off.
Records Read(const std::string& path) {
  bool store = IsStore(path);
  Records out;
  PositionBlock position;
  EXPECT_EQ(RecordOpen(position, path), B_OK) << path;
  KeyBuffer key;
  std::vector<uint8_t> data(kStoreBufferSize);
  uint16_t length = kStoreBufferSize;
  int8_t keyNumber = store ? int8_t(kStoreKeyNumber) : int8_t(kDirectoryKeyRecordNumber);
  int16_t status = RecordCall(B_GET_FIRST, position, data.data(), length, key, keyNumber);
  while (status == B_OK) {
    std::vector<uint8_t> record(data.begin(), data.begin() + length);
    out[NumberOf(store, record)] = record;
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, position, data.data(), length, key, keyNumber);
  }
  EXPECT_EQ(status, B_END_OF_FILE) << path;
  RecordClose(position);
  return out;
}

// The files as the calls that answered 0 leave them, from what they held before.
std::map<std::string, Records> Replay(std::map<std::string, Records> files, const std::vector<Call>& calls,
                                      const std::map<const void*, std::string>& openBefore) {
  std::map<const void*, std::string> fileOf = openBefore;
  std::map<const void*, uint32_t> lastRead;
  std::map<const void*, Records> beforeTransaction;  // a transaction's work counts at its end
  for (const Call& c : calls) {
    if (c.operation == B_OPEN) {
      if (c.status == B_OK) fileOf[c.block] = c.path;
      continue;
    }
    auto file = fileOf.find(c.block);
    if (file == fileOf.end()) continue;
    bool store = IsStore(file->second);
    Records& records = files[file->second];
    auto open = beforeTransaction.find(c.block);
    if (c.operation == B_BEGIN_TRANSACTION && c.status == B_OK) beforeTransaction[c.block] = records;
    if (open != beforeTransaction.end() &&
        (c.operation == B_END_TRANSACTION || c.operation == B_ABORT_TRANSACTION || c.operation == B_CLOSE)) {
      if (c.operation != B_END_TRANSACTION || c.status != B_OK) records = open->second;
      beforeTransaction.erase(open);
    }
    bool read = c.operation == B_GET_EQUAL || c.operation == B_GET_NEXT || c.operation == B_GET_GE ||
                c.operation == B_GET_FIRST;
    if (read && (c.status == B_OK || c.status == B_BUFFER_TOO_SHORT)) lastRead[c.block] = NumberOf(store, c.data);
    if (c.status != B_OK) continue;
    if (c.operation == B_INSERT) records[NumberOf(store, c.data)] = c.data;
    if (c.operation == B_UPDATE) records[lastRead[c.block]] = c.data;
    if (c.operation == B_DELETE) records.erase(lastRead[c.block]);
  }
  return files;
}

BOOL PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

enum class Operation { Send, View, DeleteUser };

struct FaultCase {
  const char* name;
  Operation operation;
  FaultCall call;
  FaultEffect effect;
};

class DiskFaults : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    InstallFaultVfs();
    dir_ = std::make_unique<ProgramDirectory>(false);
    StoreWriter store(dir_->path());
    store.AddUser("ANNA", "Adams", "Anna");
    store.AddUser("BERT", "Brown", "Bert");
    carl_ = store.AddUser("CARL", "Clark", "Carl");
    store.AddUser("DORA", "Dunn", "Dora");
    store.SendPair("ANNA", "CARL", "first to Carl", "", 60);
    store.SendPair("CARL", "BERT", "from Carl", "some text", 50);
    viewed_ = store.SendPair("ANNA", "BERT", "to be read", "read me", 40).incoming;
    store.SendPair("DORA", "CARL", "second to Carl", "", 30);
    for (const char* name : {"ADR.DBD", "STATUS.DBD"}) pristine_[name] = Bytes(dir_->path() + name);

    ASSERT_TRUE(platform::InitWindowSystem(1024, 768));
    platform::UseVirtualClock();
    platform::SetDisplayBackend(&display_);
    std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", dir_->path().c_str());
    app.languageLibrary = LoadLibrary((std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG").c_str());
    ASSERT_GE(WORD(app.languageLibrary), 32);
  }

  void TearDown() override {
    DisarmFault();
    FreeLibrary(app.languageLibrary);
    platform::ShutdownWindowSystem();
    platform::SetDisplayBackend(nullptr);
  }

  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  void Restore() {
    for (const auto& [name, bytes] : pristine_) {
      fs::remove(dir_->path() + name + "-journal");
      std::ofstream(dir_->path() + name, std::ios::binary | std::ios::trunc) << bytes;
    }
  }

  void Pump() {
    MSG msg;
    for (int n = 0; n < 5000 && PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE); ++n) DispatchMessage(&msg);
  }

  // The operation as the program runs it, the fault armed once the files it works on are
  // prepared the way the program has them at that moment.
  void Run(int nth) {
    const FaultCase& c = GetParam();
    HWND dialog = HWND();
    if (c.operation == Operation::Send) {
      std::strcpy(app.currentUserId, "ANNA");
      dialog = CreateDialog(app.languageLibrary, MAKEINTRESOURCE(IDD_COMPOSE), HWND(), PlainDialogProc);
      FillAddressList(dialog, 102);
      const HWND list = GetDlgItem(dialog, 102);
      const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        char line[128] = "";
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line));
        std::string id = std::strchr(line, '\t') ? std::strchr(line, '\t') + 1 : "";
        SendMessage(list, LB_SETSEL, id == "BERT" || id == "CARL" || id == "DORA", LPARAM(i));
      }
      EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 3);
      SetDlgItemText(dialog, 100, "to three");
      SetDlgItemText(dialog, 101, "a text for all three of them");
    } else if (c.operation == Operation::View) {
      std::strcpy(app.currentUserId, "BERT");
      dialog = CreateDialog(app.languageLibrary, MAKEINTRESOURCE(IDD_VIEW), HWND(), PlainDialogProc);
    } else {
      std::strcpy(app.currentUserId, "ADMIN");
    }
    // The directory is open as the address book and the name look-ups left it.
    EXPECT_EQ(app.EnsureDirectoryOpen(), B_OK);
    gCalls.clear();
    gRecording = true;
    ArmFault(c.call, nth, c.effect);
    if (c.operation == Operation::Send) SendComposedMessage(dialog);
    else if (c.operation == Operation::View) FillMessageView(dialog, viewed_);
    else DeleteUser(HWND(), carl_);
    DisarmFault();
    gRecording = false;
    if (dialog) DestroyWindow(dialog);
    Pump();
    app.CloseDirectory();
    app.CloseStore();
  }

  std::unique_ptr<ProgramDirectory> dir_;
  std::map<std::string, std::string> pristine_;
  AnsweringDisplay display_;
  uint32_t carl_ = 0;
  uint32_t viewed_ = 0;
};

TEST_P(DiskFaults, EveryFailureIsShownAndTheFilesHoldExactlyWhatWasAcknowledged) {
  const std::string adr = dir_->path() + "ADR.DBD", status = dir_->path() + "STATUS.DBD";
  const std::map<std::string, Records> before = {{adr, Read(adr)}, {status, Read(status)}};
  int faults = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(std::string(FaultCallName(GetParam().call)) + " " + std::to_string(nth) + " fails with " +
                 FaultEffectName(GetParam().effect));
    display_.boxes.clear();
    display_.waits = 0;
    // The directory's block was opened before the calls were recorded.
    std::map<const void*, std::string> openBefore = {{&app.directoryPosition, adr}};
    Run(nth);
    bool fired = FaultFired();
    faults += fired;
    EXPECT_LE(display_.waits, 100) << "a dialog that did not end";

    // Each failure was put in front of the user with its status.
    for (const Call& c : gCalls) {
      if (c.status == B_OK || c.status == B_KEY_NOT_FOUND || c.status == B_END_OF_FILE ||
          c.status == B_BUFFER_TOO_SHORT)
        continue;
      std::string rc = "RC = " + std::to_string(c.status);
      bool shown = false;
      for (const std::string& box : display_.boxes) shown = shown || box.find(rc) != std::string::npos;
      EXPECT_TRUE(shown) << "operation " << c.operation << " answered " << c.status << " unseen";
    }
    if (!fired) {
      EXPECT_LE(display_.boxes.size(), 1u) << "only the question, without a fault";
    }

    std::map<std::string, Records> expected = Replay(before, gCalls, openBefore);
    for (const std::string& path : {adr, status}) {
      EXPECT_EQ(Problems(path), std::vector<std::string>{}) << path;
      EXPECT_TRUE(Read(path) == expected[path]) << path << ": not what the acknowledged calls wrote";
    }
    Restore();
    if (!fired) break;
    ASSERT_LT(nth, 2000) << "the sweep does not end";
  }
  EXPECT_GT(faults, 0) << "no call of this kind was ever reached";
}

constexpr FaultCase kCases[] = {
    {"SendReadEio", Operation::Send, FaultCall::Read, FaultEffect::Eio},
    {"SendWriteEio", Operation::Send, FaultCall::Write, FaultEffect::Eio},
    {"SendWriteEnospc", Operation::Send, FaultCall::Write, FaultEffect::Enospc},
    {"SendSyncEio", Operation::Send, FaultCall::Sync, FaultEffect::Eio},
    {"SendLockEio", Operation::Send, FaultCall::Lock, FaultEffect::Eio},
    {"ViewReadEio", Operation::View, FaultCall::Read, FaultEffect::Eio},
    {"ViewWriteEio", Operation::View, FaultCall::Write, FaultEffect::Eio},
    {"ViewWriteEnospc", Operation::View, FaultCall::Write, FaultEffect::Enospc},
    {"ViewSyncEio", Operation::View, FaultCall::Sync, FaultEffect::Eio},
    {"ViewLockEio", Operation::View, FaultCall::Lock, FaultEffect::Eio},
    {"DeleteUserReadEio", Operation::DeleteUser, FaultCall::Read, FaultEffect::Eio},
    {"DeleteUserWriteEio", Operation::DeleteUser, FaultCall::Write, FaultEffect::Eio},
    {"DeleteUserWriteEnospc", Operation::DeleteUser, FaultCall::Write, FaultEffect::Enospc},
    {"DeleteUserSyncEio", Operation::DeleteUser, FaultCall::Sync, FaultEffect::Eio},
    {"DeleteUserLockEio", Operation::DeleteUser, FaultCall::Lock, FaultEffect::Eio},
};

INSTANTIATE_TEST_SUITE_P(Table, DiskFaults, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

enum class KillAt { RecordCall, FileCall };

struct KillCase {
  const char* name;
  bool server;
  KillAt at;
};

class KilledSend : public testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    InstallFaultVfs();
    dir_ = std::make_unique<ProgramDirectory>(false);
    {
      StoreWriter store(dir_->path());
      for (const char* user : {"ANNA", "BERT", "CARL", "DORA"}) store.AddUser(user, user, "X");
      store.SendPair("ANNA", "CARL", "before", "", 60);
    }
    if (GetParam().server) {
      PgServer& server = PgServer::Get();
      ASSERT_TRUE(server.Ready()) << server.Error();
      static int made = 0;
      std::string error;
      ASSERT_TRUE(MoveRecordFilesToServer(*dir_, server.Conninfo(),
                                          "ks" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_", error))
          << error;
    }
    ASSERT_TRUE(platform::InitWindowSystem(1024, 768));
    platform::UseVirtualClock();
    platform::SetDisplayBackend(&display_);
    std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", dir_->path().c_str());
    app.languageLibrary = LoadLibrary((std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG").c_str());
    ASSERT_GE(WORD(app.languageLibrary), 32);
  }

  void TearDown() override {
    FreeLibrary(app.languageLibrary);
    platform::ShutdownWindowSystem();
    platform::SetDisplayBackend(nullptr);
  }

  // The send to BERT, CARL and DORA in a child of its own, killed at call `nth` (0: never).
  // True when the child was killed, false when it ended by itself.
  bool SendKilledAt(int nth) {
    const pid_t child = fork();
    if (child == 0) {
      // Nothing of the parent's is open: every file is opened here, as at a workstation.
      std::strcpy(app.currentUserId, "ANNA");
      const HWND dialog = CreateDialog(app.languageLibrary, MAKEINTRESOURCE(IDD_COMPOSE), HWND(), PlainDialogProc);
      FillAddressList(dialog, 102);
      const HWND list = GetDlgItem(dialog, 102);
      const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        char line[128] = "";
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line));
        const std::string id = std::strchr(line, '\t') ? std::strchr(line, '\t') + 1 : "";
        SendMessage(list, LB_SETSEL, id == "BERT" || id == "CARL" || id == "DORA", LPARAM(i));
      }
      SetDlgItemText(dialog, 100, "to three");
      SetDlgItemText(dialog, 101, "all or nothing");
      if (GetParam().at == KillAt::RecordCall) {
        gCallsMade = 0;
        gKillAt = nth;
      } else if (nth > 0) {
        ArmFault(FaultCall::Any, nth, FaultEffect::Kill);
      }
      SendComposedMessage(dialog);
      _exit(display_.boxes.empty() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a send that was not killed failed";
    return false;
  }

  // The copies the sends left: none, or the three pairs whole and linked.
  void ExpectAllOrNothing(int nth, int& whole) {
    StoreWriter store(dir_->path());
    std::vector<MessageRecord> sent;
    for (const MessageRecord& r : store.MessagesOf("ANNA"))
      if (FieldText(r.subject) == "to three") sent.push_back(r);
    size_t incoming = 0;
    for (const char* user : {"BERT", "CARL", "DORA"})
      for (const MessageRecord& r : store.MessagesOf(user)) incoming += FieldText(r.subject) == "to three";
    if (sent.empty()) {
      EXPECT_EQ(incoming, 0u) << "killed at " << nth << ": incoming copies without the sender's";
      return;
    }
    ++whole;
    ASSERT_EQ(sent.size(), 3u) << "killed at " << nth << ": part of the send";
    EXPECT_EQ(incoming, 3u) << "killed at " << nth;
    for (const MessageRecord& out : sent) {
      MessageRecord in;
      ASSERT_TRUE(store.ReadMessage(out.partnerNumber, in)) << "killed at " << nth << ": a pair not linked";
      EXPECT_EQ(in.partnerNumber, out.messageNumber);
    }
    for (const MessageRecord& out : sent) store.DeleteMessage(out.messageNumber);
    for (const char* user : {"BERT", "CARL", "DORA"})
      for (const MessageRecord& r : store.MessagesOf(user))
        if (FieldText(r.subject) == "to three") store.DeleteMessage(r.messageNumber);
  }

  std::unique_ptr<ProgramDirectory> dir_;
  AnsweringDisplay display_;
};

TEST_P(KilledSend, LeavesTheWholeSendOrNothingOfIt) {
  int killed = 0, whole = 0;
  for (int nth = 1;; ++nth) {
    const bool wasKilled = SendKilledAt(nth);
    ExpectAllOrNothing(nth, whole);
    if (!GetParam().server) {
      std::vector<std::string> problems;
      std::string error;
      EXPECT_EQ(RecmanCheckFile(dir_->path() + "STATUS.DBD", problems, error), B_OK) << error;
      EXPECT_EQ(problems, std::vector<std::string>{}) << "killed at " << nth;
    }
    if (!wasKilled) {
      EXPECT_EQ(whole, 1) << "the send that ran to its end is stored, and only it";
      break;
    }
    ++killed;
    ASSERT_LT(nth, 5000) << "the sweep does not end";
  }
  EXPECT_GT(killed, 10) << "the send was killed at too few places";
}

constexpr KillCase kKillCases[] = {
    {"SqliteAtEveryRecordCall", false, KillAt::RecordCall},
    {"SqliteAtEveryFileCall", false, KillAt::FileCall},
    {"ServerAtEveryRecordCall", true, KillAt::RecordCall},
};

INSTANTIATE_TEST_SUITE_P(Engines, KilledSend, testing::ValuesIn(kKillCases),
                         [](const testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

}  // namespace
