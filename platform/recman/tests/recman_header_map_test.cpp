// A walk reads the header's change counter from a mapping of the file's first page. A file
// cut short behind the record manager's back must give a status, never a SIGBUS death, and
// the program's own SIGBUS handling must stay what it was for every fault that is not ours.
// Each case runs in a child process; the test looks at how it ended.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "recman_fixture.h"

using namespace recman_test;

namespace {

constexpr int kRecords = 40;
constexpr int kOwnHandlerCalled = 42;
constexpr int kNoError = 100;  // the walk answered nothing but 0 (and 9 at its end)

struct Ending {
  bool exited = false;
  int code = -1;    // the exit status
  int signal = 0;   // the signal that ended it
};

// Runs `body` in a child process, which writes a byte to `ready` when it wants `between`
// done (by the parent), then waits for `go`.
Ending InChild(const std::function<int(int ready, int go)>& body, const std::function<void()>& between) {
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(toParent[0]);
    close(toChild[1]);
    _exit(body(toParent[1], toChild[0]));
  }
  close(toParent[1]);
  close(toChild[0]);
  char byte;
  if (read(toParent[0], &byte, 1) == 1) {
    between();
    if (write(toChild[1], "g", 1) != 1) ADD_FAILURE() << "the child is gone";
  }
  close(toParent[0]);
  close(toChild[1]);
  int status = 0;
  Ending e;
  if (waitpid(pid, &status, 0) != pid) return e;
  e.exited = WIFEXITED(status);
  e.code = e.exited ? WEXITSTATUS(status) : -1;
  e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return e;
}

void Handshake(int ready, int go) {
  char byte = 'r';
  if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1) _exit(99);
}

std::string MakeStore(const TempDir& dir) {
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys);
  Block b;
  EXPECT_EQ(b.Open(path), B_OK);
  for (int i = 0; i < kRecords; ++i) {
    Message m;
    m.owner = "OWNER";
    m.day = static_cast<uint8_t>(1 + i % 28);
    std::vector<uint8_t> r = Encode(m);
    EXPECT_EQ(b.Insert(r, 4), B_OK);
  }
  EXPECT_EQ(b.Close(), B_OK);
  return path;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);  // as `cp` does: cut, then write
  out << bytes;
}

// What happens to the file while a walk holds rows read ahead.
struct Cut {
  const char* name;
  std::function<void(const std::string& path, const std::string& before)> cut;
  bool damaged;  // the walk then finds the file damaged; otherwise it goes on to its end
};

void PrintTo(const Cut& c, std::ostream* out) { *out << c.name; }

const Cut kCuts[] = {
    {"Truncated", [](const std::string& p, const std::string&) { ASSERT_EQ(truncate(p.c_str(), 0), 0); }, true},
    {"EmptyFileCopiedOver", [](const std::string& p, const std::string&) { Overwrite(p, ""); }, true},
    {"ShortFileCopiedOver", [](const std::string& p, const std::string&) { Overwrite(p, std::string(100, 'x')); },
     true},
    // Cut and put back whole: the walk reads again and goes on.
    {"TruncatedAndPutBack",
     [](const std::string& p, const std::string& before) {
       ASSERT_EQ(truncate(p.c_str(), 0), 0);
       Overwrite(p, before);
     },
     false},
};

// How the walk reads: keys alone or records, and whether a change stamp comes first.
struct Reader {
  const char* name;
  bool keyOnly;
  bool stampFirst;
};

void PrintTo(const Reader& r, std::ostream* out) { *out << r.name; }

const Reader kReaders[] = {{"KeyWalk", true, false}, {"RecordWalk", false, false}, {"StampThenKeyWalk", true, true}};

class FileCutShort : public ::testing::TestWithParam<std::tuple<Cut, Reader>> {};

// The child walks key 4, reading ahead, until the file is cut under it; then it goes on.
// It exits with the first status other than 0 and the end's 9, or kNoError when the walk
// met every record: never by a signal.
TEST_P(FileCutShort, TheWalkGetsAStatusNotASignal) {
  const auto& [cut, reader] = GetParam();
  TempDir dir;
  std::string path = MakeStore(dir);
  std::string before = Contents(path);
  Ending e = InChild(
      [&, reader = reader, cut = cut](int ready, int go) {
        Block b;
        if (b.Open(path) != B_OK) return 98;
        auto step = [&](bool first) {
          uint16_t op = first ? B_GET_FIRST : B_GET_NEXT;
          return reader.keyOnly ? b.GetKey(op, 4) : b.Get(op, 4);
        };
        if (step(true) != B_OK) return 97;
        for (int i = 0; i < 3; ++i)
          if (step(false) != B_OK) return 96;  // a batch is read ahead now
        uint64_t stamp = 0, later = 0;
        uint16_t n = sizeof stamp;
        BTRCALL(B_CHANGE_STAMP, b.pos, &stamp, &n, nullptr, 0, 0);
        Handshake(ready, go);
        if (reader.stampFirst) {
          n = sizeof later;
          int16_t st = BTRCALL(B_CHANGE_STAMP, b.pos, &later, &n, nullptr, 0, 0);
          if (st != B_OK) return static_cast<int>(st);
          if (cut.damaged && later == stamp) return 95;  // the cut went unseen
        }
        int rows = 4;
        for (int16_t st = step(false);; st = step(false)) {
          if (st == B_END_OF_FILE) return rows == kRecords ? kNoError : 94;
          if (st != B_OK) return static_cast<int>(st);
          ++rows;
        }
      },
      [&, cut = cut] { cut.cut(path, before); });
  ASSERT_TRUE(e.exited) << "the walk died of signal " << e.signal;
  if (cut.damaged) {
    EXPECT_TRUE(e.code == B_NOT_A_RECORD_FILE || e.code == B_IO_ERROR) << "exit " << e.code;
  } else {
    EXPECT_EQ(e.code, kNoError);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FileCutShort, ::testing::Combine(::testing::ValuesIn(kCuts), ::testing::ValuesIn(kReaders)),
                         [](const ::testing::TestParamInfo<std::tuple<Cut, Reader>>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

// The program's own handler: it ends the fault by jumping back to where it was armed; a
// call before that (a fault of the record manager's sent to it) ends the child at once.
sigjmp_buf gOwnJump;
volatile sig_atomic_t gOwnArmed = 0;
constexpr int kOwnHandlerTooEarly = 43;

void OwnHandler(int, siginfo_t*, void*) {
  if (!gOwnArmed) _exit(kOwnHandlerTooEarly);
  siglongjmp(gOwnJump, 1);
}

void SetOwnHandler() {
  struct sigaction a {};
  a.sa_sigaction = OwnHandler;
  a.sa_flags = SA_SIGINFO;
  sigemptyset(&a.sa_mask);
  sigaction(SIGBUS, &a, nullptr);
}

// A fault of the program's own: a load from a mapping of an empty file of its own.
int OwnFault(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  void* m = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) return 93;
  return *static_cast<volatile char*>(m) == 0 ? 91 : 92;  // never gets here
}

// A walk of a file cut short, handled by the record manager, then `after` in the same process.
int WalkCutShortThen(const std::string& path, int ready, int go, const std::function<int()>& after) {
  Block b;
  if (b.Open(path) != B_OK || b.FirstKey(4) != B_OK || b.NextKey(4) != B_OK || b.NextKey(4) != B_OK) return 98;
  Handshake(ready, go);
  int16_t st = b.NextKey(4);
  if (st != B_NOT_A_RECORD_FILE && st != B_IO_ERROR) return 90;
  return after();
}

struct Other {
  const char* name;
  bool ownHandlerFirst;  // before the record manager's first mapping; else after it
  bool sent;             // a SIGBUS sent (kill), not a fault
  bool ownHandler;       // else the default action
};

void PrintTo(const Other& o, std::ostream* out) { *out << o.name; }

class OtherBusErrors : public ::testing::TestWithParam<Other> {};

TEST_P(OtherBusErrors, GoWhereTheyWentBefore) {
  const Other& c = GetParam();
  TempDir dir;
  std::string path = MakeStore(dir);
  std::string second = dir.File("SECOND.DBD");
  std::string own = dir.File("own.bin");
  {
    std::string error;
    ASSERT_EQ(RecmanCreateFile(second, kStoreKeys, error), B_OK) << error;
  }
  Ending e = InChild(
      [&](int ready, int go) {
        if (c.ownHandler && c.ownHandlerFirst) SetOwnHandler();
        if (!c.ownHandler) signal(SIGBUS, SIG_DFL);  // a sanitizer's handler may be there
        Block first;
        if (first.Open(second) != B_OK) return 97;  // the record manager's handler is in now
        if (c.ownHandler && !c.ownHandlerFirst) {
          SetOwnHandler();  // in its place: the next file's mapping puts it back, chained
          Block again;
          if (again.Open(second) != B_OK) return 96;
        }
        return WalkCutShortThen(path, ready, go, [&] {
          gOwnArmed = 1;
          if (sigsetjmp(gOwnJump, 1)) return kOwnHandlerCalled;
          if (c.sent) {
            kill(getpid(), SIGBUS);
            return 89;  // its own handler or the default action has had it by now
          }
          return OwnFault(own);
        });
      },
      [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); });
  if (c.ownHandler) {
    EXPECT_TRUE(e.exited && e.code == kOwnHandlerCalled) << "exit " << e.code << ", signal " << e.signal;
  } else {
    EXPECT_FALSE(e.exited) << "exit " << e.code;
    EXPECT_EQ(e.signal, SIGBUS);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OtherBusErrors,
                         ::testing::Values(Other{"OwnHandlerBefore", true, false, true},
                                           Other{"OwnHandlerAfter", false, false, true},
                                           Other{"SentToOwnHandler", true, true, true},
                                           Other{"DefaultAction", true, false, false},
                                           Other{"SentDefaultAction", true, true, false}),
                         [](const ::testing::TestParamInfo<Other>& i) { return std::string(i.param.name); });

}  // namespace
