// Two processes of one program in one session: the later copy finds the first, restores it
// or brings it to the top, and ends; a socket left by a crashed copy does not stop a start;
// other sessions and directories do not meet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_run.h"
#include "single_instance.h"
#include "test_process.h"

namespace {

using namespace display_test;

constexpr unsigned long kWsMinimize = 0x20000000;

std::string DemoDirectory() {
  std::string path = INSTANCE_DEMO_PATH;
  return path.substr(0, path.rfind('/') + 1);
}

class InstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime_ = MakeTempDir();  // 0700, this test's own
    ASSERT_FALSE(runtime_.empty());
    session_ = "test-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { std::filesystem::remove_all(runtime_); }

  std::map<std::string, std::string> Env(const std::string& session) {
    return {{"TAVEN_DISPLAY", "headless"},
            {"TAVEN_DRIVE", "-"},
            {"TAVEN_SCREEN", "640x480"},
            {"TAVEN_SESSION", session},
            {"XDG_RUNTIME_DIR", runtime_}};
  }
  void Start(ChildProcess& p, const std::string& args, const std::string& session) {
    std::vector<std::string> argv{INSTANCE_DEMO_PATH};
    if (!args.empty()) argv.push_back(args);
    std::string error;
    ASSERT_TRUE(p.Start(argv, Env(session), error)) << error;
  }
  std::vector<std::string> Command(ChildProcess& p, const std::string& line) {
    p.Send(line);
    std::vector<std::string> lines = p.ReadUntilAck();
    EXPECT_FALSE(lines.empty()) << line;
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), "ok " + line);
    }
    return lines;
  }
  std::vector<WindowLine> Windows(ChildProcess& p) { return ParseWindows(Command(p, "windows")); }
  // A later copy: runs with an empty script and answers its exit code.
  int RunLater(const std::string& session) {
    ChildProcess later;
    Start(later, "", session);
    later.CloseInput();
    return later.Wait();
  }
  // A later copy of the session hands over: the minimised first copy is restored.
  void ExpectHandOver(ChildProcess& first) {
    EXPECT_EQ(RunLater(session_), 0);
    Command(first, "wait 10");
    const std::vector<WindowLine> windows = Windows(first);
    const WindowLine* main = FindClass(windows, "InstanceDemo");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->style & kWsMinimize, 0u);
  }
  void Quit(ChildProcess& first) {
    first.Send("quit");
    first.ReadUntilAck();
    EXPECT_EQ(first.Wait(), 10);
  }
  std::string SocketPath() {
    std::string path, error;
    EXPECT_TRUE(platform::display::InstanceSocketPath(DemoDirectory(), runtime_, session_, path, error))
        << error;
    return path;
  }

  std::string runtime_, session_;
};

TEST_F(InstanceTest, LaterCopyRestoresTheMinimisedFirstAndEnds) {
  ChildProcess first;
  Start(first, "minimized", session_);
  std::vector<WindowLine> windows = Windows(first);
  const WindowLine* main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(main->style & kWsMinimize, 0u);

  // The first copy listens on an owner-only socket in the runtime directory.
  struct stat st {};
  ASSERT_EQ(::stat(SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(RunLater(session_), 0);
  // The request is carried out at the first copy's next turn.
  Command(first, "wait 10");
  windows = Windows(first);
  main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->style & kWsMinimize, 0u);
  EXPECT_TRUE(main->visible);
  EXPECT_EQ(main->right - main->left, 300);
  EXPECT_EQ(windows.front().className, "InstanceDemo");

  first.Send("quit");
  first.ReadUntilAck();
  EXPECT_EQ(first.Wait(), 10);
  // Gone with its copy.
  EXPECT_NE(::stat(SocketPath().c_str(), &st), 0);
}

// One raw request on its own connection; the answer line, or "(closed)".
std::string RawRequest(const std::string& path, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return "(no connection)";
  }
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(fd);
  return line.empty() ? "(closed)" : line;
}

TEST_F(InstanceTest, FirstCopyRefusesMalformedRequestsAndKeepsServing) {
  ChildProcess first;
  Start(first, "minimized", session_);
  Windows(first);
  const std::string path = SocketPath();
  EXPECT_EQ(RawRequest(path, "hello\n").rfind("taven 0x", 0), 0u);
  EXPECT_EQ(RawRequest(path, "bogus\n"), "error");
  EXPECT_EQ(RawRequest(path, "find zz\n"), "error");          // not hex
  EXPECT_EQ(RawRequest(path, "find 4e6f6e65\n"), "none");     // "None": no such class
  EXPECT_EQ(RawRequest(path, "iconic 0x7777\n"), "gone");
  EXPECT_EQ(RawRequest(path, "iconic 7777\n"), "error");
  EXPECT_EQ(RawRequest(path, "show 0x7777 99\n"), "error");
  EXPECT_EQ(RawRequest(path, "show 0x7777 9x\n"), "error");
  EXPECT_EQ(RawRequest(path, "show 0x7777 9\n"), "gone");
  EXPECT_EQ(RawRequest(path, std::string(5000, 'a')), "(closed)");  // too long: no answer
  EXPECT_EQ(RawRequest(path, "\n"), "error");
  // The class name matches without regard to case, as the window system's does.
  const std::string found = RawRequest(path, "find 696e7374616e636564656d6f\n");  // "instancedemo"
  EXPECT_EQ(found.rfind("window 0x", 0), 0u) << found;
  EXPECT_EQ(RawRequest(path, "iconic " + found.substr(7) + "\n"), "yes");

  EXPECT_EQ(RunLater(session_), 0);
  Command(first, "wait 10");
  const std::vector<WindowLine> windows = Windows(first);
  const WindowLine* main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->style & kWsMinimize, 0u);
  first.Send("quit");
  first.ReadUntilAck();
  EXPECT_EQ(first.Wait(), 10);
}

TEST_F(InstanceTest, LaterCopyBringsAFirstCopyBehindAnotherWindowToTheTop) {
  ChildProcess first;
  Start(first, "behind", session_);
  std::vector<WindowLine> windows = Windows(first);
  ASSERT_FALSE(windows.empty());
  ASSERT_EQ(windows.front().className, "InstanceOther");

  EXPECT_EQ(RunLater(session_), 0);
  Command(first, "wait 10");
  windows = Windows(first);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.front().className, "InstanceDemo");
  const WindowLine* main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->style & kWsMinimize, 0u);
  first.Send("quit");
  first.ReadUntilAck();
  EXPECT_EQ(first.Wait(), 10);
}

TEST_F(InstanceTest, SocketOfACrashedCopyDoesNotBlockAStart) {
  // A socket nobody listens on, as a copy that died leaves it.
  const std::string path = SocketPath();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  ChildProcess first;
  Start(first, "minimized", session_);
  // It runs as the first copy (a later copy would have ended at once with exit code 3).
  const WindowLine* main = nullptr;
  std::vector<WindowLine> windows = Windows(first);
  main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);

  EXPECT_EQ(RunLater(session_), 0);
  Command(first, "wait 10");
  windows = Windows(first);
  main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->style & kWsMinimize, 0u);
  first.Send("quit");
  first.ReadUntilAck();
  EXPECT_EQ(first.Wait(), 10);
}

TEST_F(InstanceTest, OtherSessionsDoNotMeet) {
  ChildProcess first;
  Start(first, "minimized", session_);
  Windows(first);

  ChildProcess other;
  Start(other, "", session_ + "-other");
  const std::vector<WindowLine> theirs = Windows(other);
  const WindowLine* own = FindClass(theirs, "InstanceDemo");
  ASSERT_NE(own, nullptr);  // it is a first copy of its own session
  EXPECT_EQ(own->style & kWsMinimize, 0u);

  Command(first, "wait 10");
  const WindowLine* main = nullptr;
  std::vector<WindowLine> windows = Windows(first);
  main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);
  EXPECT_NE(main->style & kWsMinimize, 0u);  // nobody touched it

  for (ChildProcess* p : {&first, &other}) {
    p->Send("quit");
    p->ReadUntilAck();
    EXPECT_EQ(p->Wait(), 10);
  }
}

TEST_F(InstanceTest, DrivenRunsWithoutASessionAreAlone) {
  std::map<std::string, std::string> env = Env("");
  ChildProcess first, second;
  std::string error;
  ASSERT_TRUE(first.Start({INSTANCE_DEMO_PATH, "minimized"}, env, error)) << error;
  Windows(first);
  ASSERT_TRUE(second.Start({INSTANCE_DEMO_PATH}, env, error)) << error;
  EXPECT_NE(FindClass(Windows(second), "InstanceDemo"), nullptr);
  for (ChildProcess* p : {&first, &second}) {
    p->Send("quit");
    p->ReadUntilAck();
    EXPECT_EQ(p->Wait(), 10);
  }
}

// On real time (an undriven display) the first copy serves requests without any input.
TEST_F(InstanceTest, RealTimeFirstCopyServesWithoutInput) {
  std::map<std::string, std::string> env = Env(session_);
  env["TAVEN_DRIVE"] = "";
  ChildProcess first;
  std::string error;
  ASSERT_TRUE(first.Start({INSTANCE_DEMO_PATH, "minimized"}, env, error)) << error;
  auto probe = [&]() {
    ChildProcess p;
    std::string e;
    EXPECT_TRUE(p.Start({INSTANCE_DEMO_PATH, "probe"}, env, e)) << e;
    return p.Wait();
  };
  // No probe before the first copy listens: a probe alone would listen itself for a moment.
  struct stat st {};
  for (int i = 0; i < 400 && ::stat(SocketPath().c_str(), &st) != 0; ++i) usleep(25 * 1000);
  ASSERT_EQ(::stat(SocketPath().c_str(), &st), 0);
  // Until the first copy has gone idle once, a probe finds no window yet (3).
  int seen = 0;
  for (int i = 0; i < 200 && (seen = probe()) != 20; ++i) usleep(50 * 1000);
  ASSERT_EQ(seen, 20);
  ChildProcess later;
  ASSERT_TRUE(later.Start({INSTANCE_DEMO_PATH}, env, error)) << error;
  EXPECT_EQ(later.Wait(), 0);
  for (int i = 0; i < 200 && (seen = probe()) != 21; ++i) usleep(50 * 1000);
  EXPECT_EQ(seen, 21);
  first.Stop();
}

// A connection that says nothing, held open by the test.
int IdleConnection(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

TEST_F(InstanceTest, IdleConnectionsDoNotKeepALaterCopyWaiting) {
  ChildProcess first;
  Start(first, "minimized", session_);
  Windows(first);
  std::vector<int> idle;
  for (int i = 0; i < 5; ++i) {
    idle.push_back(IdleConnection(SocketPath()));
    ASSERT_GE(idle.back(), 0);
  }
  ExpectHandOver(first);
  // Each idle client is let go after its time limit: its end reads as closed.
  for (int fd : idle) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1);
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 0);
    ::close(fd);
  }
  Quit(first);
}

TEST_F(InstanceTest, TheSocketOnlyShowsOrRaisesTheMainWindow) {
  ChildProcess first;
  Start(first, "behind", session_);
  Windows(first);
  const std::string path = SocketPath();
  const std::string found = RawRequest(path, "find 496e7374616e636544656d6f\n");  // InstanceDemo
  ASSERT_EQ(found.rfind("window 0x", 0), 0u) << found;
  const std::string handle = found.substr(7);
  struct Case {
    std::string request, answer;
  };
  for (const Case& c : {Case{"show " + handle + " 0", "error"},   // hide
                        Case{"show " + handle + " 6", "error"},   // minimise
                        Case{"show " + handle + " 2", "error"},   // show minimised
                        Case{"show " + handle + " 3", "error"},   // maximise
                        Case{"show " + handle + " 7", "error"},
                        // Titles are not told: a find by title is not a question it answers.
                        Case{"find 496e7374616e636544656d6f 496e7374616e63652064656d6f", "error"},
                        Case{"find 496e7374616e636544656d6f", found}}) {
    EXPECT_EQ(RawRequest(path, c.request + "\n"), c.answer) << c.request;
  }
  Command(first, "wait 10");
  const std::vector<WindowLine> windows = Windows(first);
  const WindowLine* main = FindClass(windows, "InstanceDemo");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->visible) << "nothing was hidden";
  Quit(first);
}

// A later copy's exit code and how long it took, in seconds.
struct Timed {
  int exitCode;
  double seconds;
};

// A first copy stopped (SIGSTOP) or hung: later copies, a crowd of them at once (more than
// the socket's queue holds), are told a copy runs (previous instance, no window: exit 3)
// within a bounded wait, and none of them starts as a second first copy.
TEST_F(InstanceTest, AStoppedFirstCopyKeepsLaterCopiesOutWithinABoundedWait) {
  ChildProcess first;
  Start(first, "minimized", session_);
  Windows(first);
  struct stat listening {};
  ASSERT_EQ(::stat(SocketPath().c_str(), &listening), 0);
  ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);

  constexpr int kLater = 12;
  std::vector<std::unique_ptr<ChildProcess>> later;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLater; ++i) {
    later.push_back(std::make_unique<ChildProcess>());
    Start(*later.back(), "", session_);
    later.back()->CloseInput();
  }
  std::vector<Timed> results;
  for (auto& p : later) {
    const int code = p->Wait(30000);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    results.push_back({code, taken.count()});
  }
  for (int i = 0; i < kLater; ++i) {
    EXPECT_EQ(results[i].exitCode, 3) << "copy " << i << ": told a copy runs, no window reached";
    // 2 s for the start lock, 2 s for the answer (or for a place in the full queue), margin.
    EXPECT_LT(results[i].seconds, 15.0) << "copy " << i;
  }
  struct stat after {};
  ASSERT_EQ(::stat(SocketPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, listening.st_ino) << "no later copy took the socket over";

  // Going on, the first copy still serves: a later copy hands over to it.
  ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
  ExpectHandOver(first);
  Quit(first);
}

// A copy stopped while it starts holds the start lock: a later start waits a bounded time,
// takes that copy for the running one and does not listen itself.
TEST_F(InstanceTest, AStartHeldByAStoppedCopyIsWaitedForABoundedTime) {
  const std::string lockPath = SocketPath() + ".lock";
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunLater(session_), 3);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 1.5) << "it waited for the other start first";
  EXPECT_LT(seconds, 10.0);
  struct stat st {};
  EXPECT_NE(::stat(SocketPath().c_str(), &st), 0) << "it did not listen";
  ::close(lock);
  // With the lock given back, a start is a first copy again.
  ChildProcess first;
  Start(first, "minimized", session_);
  EXPECT_NE(FindClass(Windows(first), "InstanceDemo"), nullptr);
  Quit(first);
}

// A listener of another user at the socket's name is not taken for a first copy.
TEST_F(InstanceTest, ALaterCopyChecksWhoListens) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string path = SocketPath();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t stranger = ::fork();
  if (stranger == 0) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Bound as root in the test's private folder, listening as nobody: the credentials a
    // client sees are those of the listen.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::setgid(65534) != 0 ||
        ::setuid(65534) != 0 || ::listen(fd, 8) != 0)
      _exit(1);
    (void)!::write(ready[1], "r", 1);
    for (;;) {
      int client = ::accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      (void)!::write(client, "taven 0x0001\n", 13);
      ::close(client);
    }
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ChildProcess first;
  Start(first, "minimized", session_);
  // It did not hand over to the stranger (that would end it at once): it runs on its own.
  EXPECT_NE(FindClass(Windows(first), "InstanceDemo"), nullptr);
  Quit(first);
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A process of another user that reaches the socket is told nothing by the first copy.
TEST_F(InstanceTest, TheFirstCopyAnswersNoProcessOfAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
  ChildProcess first;
  Start(first, "minimized", session_);
  Windows(first);
  const std::string path = SocketPath();
  ASSERT_EQ(RawRequest(path, "hello\n").rfind("taven 0x", 0), 0u);
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t stranger = ::fork();
  if (stranger == 0) {
    // Nobody to the socket's peer, root to the file system: the private folder lets it in,
    // so only the first copy's own check can keep it out.
    if (::setegid(65534) != 0 || ::seteuid(65534) != 0) _exit(1);
    ::setfsgid(0);
    ::setfsuid(0);
    if (::setfsuid(uid_t(-1)) != 0) _exit(1);
    const std::string reply = RawRequest(path, "hello\n");
    (void)!::write(answer[1], reply.data(), reply.size());
    _exit(0);
  }
  ::close(answer[1]);
  std::string reply;
  char c;
  while (::read(answer[0], &c, 1) == 1) reply.push_back(c);
  ::close(answer[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not ask as nobody";
  EXPECT_EQ(reply, "(closed)") << "the first copy answered another user's process";
  // It goes on serving its own user.
  EXPECT_EQ(RawRequest(path, "hello\n").rfind("taven 0x", 0), 0u);
  Quit(first);
}

TEST(InstanceSocketPath, AFolderThatIsNotPrivateIsPassedOver) {
  const std::string root = MakeTempDir();
  ASSERT_FALSE(root.empty());
  const std::string base = root + "/taven-" + std::to_string(::getuid());
  // Taken: one open to others, one open to its group, one a link to a private folder
  // elsewhere, one another user's.
  ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((base + "-1").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((base + "-1").c_str(), 0770), 0);
  const std::string elsewhere = MakeTempDir();
  ASSERT_EQ(::symlink(elsewhere.c_str(), (base + "-2").c_str()), 0);
  ASSERT_EQ(::mkdir((base + "-3").c_str(), 0700), 0);
  const bool asRoot = ::getuid() == 0;
  if (asRoot) {
    ASSERT_EQ(::chown((base + "-3").c_str(), 65534, 65534), 0);
  }
  const std::string chosen = asRoot ? base + "-4/" : base + "-3/";
  std::string first, again, error;
  ASSERT_TRUE(platform::display::InstanceSocketPath("/opt/taven/", "", "", first, error, root)) << error;
  EXPECT_EQ(first.rfind(chosen, 0), 0u) << first;
  // Every copy chooses the same, so they still meet.
  ASSERT_TRUE(platform::display::InstanceSocketPath("/opt/taven/", "", "", again, error, root));
  EXPECT_EQ(again, first);
  struct stat st {};
  ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A runtime directory open to others is passed over the same way.
  const std::string runtime = MakeTempDir();
  ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
  std::string path;
  ASSERT_TRUE(platform::display::InstanceSocketPath("/opt/taven/", runtime, "", path, error, root));
  EXPECT_EQ(path, first);
  for (const std::string& dir : {root, elsewhere, runtime}) std::filesystem::remove_all(dir);
}

TEST_F(InstanceTest, CopiesMeetWhenTheRuntimeDirectoryIsOpenToOthers) {
  ASSERT_EQ(::chmod(runtime_.c_str(), 0755), 0);
  ChildProcess first;
  Start(first, "minimized", session_);
  Windows(first);
  ExpectHandOver(first);
  Quit(first);
}

TEST(InstanceSocketPath, NamedByDirectoryAndSessionInAPrivatePlace) {
  const std::string runtime = MakeTempDir();
  ASSERT_FALSE(runtime.empty());
  std::string a, b, c, d, error;
  ASSERT_TRUE(platform::display::InstanceSocketPath("/opt/taven/", runtime, "", a, error)) << error;
  ASSERT_TRUE(platform::display::InstanceSocketPath("/opt/taven/", runtime, "", b, error));
  ASSERT_TRUE(platform::display::InstanceSocketPath("/srv/taven/", runtime, "", c, error));
  ASSERT_TRUE(platform::display::InstanceSocketPath("/opt/taven/", runtime, "s2", d, error));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
  EXPECT_EQ(a.rfind(runtime + "/taven-", 0), 0u) << a;

  // No usable runtime directory: a private one under /tmp.
  const std::string fallback = "/tmp/taven-" + std::to_string(::getuid()) + "/";
  for (const std::string& bad : {std::string(), std::string("relative/dir"), runtime + "/missing"}) {
    std::string path;
    ASSERT_TRUE(platform::display::InstanceSocketPath("/opt/taven/", bad, "", path, error)) << error;
    EXPECT_EQ(path.rfind(fallback, 0), 0u) << path;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(runtime);
}

}  // namespace
