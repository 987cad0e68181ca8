// The program directory seen through two FUSE mounts, as two hosts would see one directory of
// a file server through sshfs: locks taken through one mount never reach the other, so the
// program and tavenadm refuse the record files there, and nothing in the directory changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/recman/tests/recman_pg_server.h"
#include "program_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned long kFuseMagic = 0x65735546;

// Every file of the directory, byte for byte (a link by its target).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      files[name] = bytes.str();
    }
  }
  return files;
}

std::string RunCommand(const std::string& command, int& exitCode) {
  std::string text;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pipe ? pclose(pipe) : -1;
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

std::string Tavenadm() { return std::string("'") + std::getenv("TAVEN_OUT") + "/tavenadm' "; }

// A passthrough FUSE mount of `source` at a folder of its own, while it lives.
class FuseMount {
 public:
  FuseMount(const std::string& source, const std::string& point) : point_(point) {
    fs::create_directories(point);
    pid_ = fork();
    if (pid_ == 0) {
      execl(FUSE_PASSTHROUGH, FUSE_PASSTHROUGH, source.c_str(), point.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !mounted(); ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~FuseMount() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);  // the file system unmounts itself and ends
      for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (mounted()) umount2(point_.c_str(), MNT_DETACH);
  }
  bool mounted() const {
    struct statfs info {};
    return statfs(point_.c_str(), &info) == 0 &&
           static_cast<unsigned long>(info.f_type) == kFuseMagic;
  }
  std::string path() const { return point_ + "/"; }

 private:
  std::string point_;
  pid_t pid_ = -1;
};

class ProgramOnFuse : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "FUSE mounts cannot be made here: /dev/fuse is not usable";
    char pattern[] = "/tmp/taven_fuse_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mounts_ = pattern;
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    std::error_code ignored;
    if (!mounts_.empty()) fs::remove_all(mounts_, ignored);
  }
  // Two mounts of the directory; skips the test when the machine cannot mount.
  void Mount(const std::string& source) {
    first_ = std::make_unique<FuseMount>(source, mounts_ + "/host-a");
    second_ = std::make_unique<FuseMount>(source, mounts_ + "/host-b");
    if (!first_->mounted() || !second_->mounted())
      GTEST_SKIP() << "FUSE mounts cannot be made here (" << FUSE_PASSTHROUGH
                   << " could not mount)";
  }

  std::string mounts_;
  std::unique_ptr<FuseMount> first_, second_;
};

struct LanguageCase {
  const char* name;
  const char* ini;
  std::vector<std::string> saying;  // what the box must say
};

class ProgramOnFuseSays : public ProgramOnFuse, public testing::WithParamInterface<LanguageCase> {};

// The office setting for network locks does not let a file system without them pass.
TEST_P(ProgramOnFuseSays, TwoWorkstationsAreRefusedBeforeTheLoginAndNothingIsWritten) {
  ProgramDirectory dir;
  dir.WriteIni(GetParam().ini);
  const auto before = Snapshot(dir.path());
  Mount(dir.path());
  if (IsSkipped()) return;

  // Both started at once, each from its own mount.
  DrivenProgram a(first_->path()), b(second_->path());
  for (DrivenProgram* program : {&a, &b}) {
    const std::vector<WindowLine> windows = ParseWindows(program->Send("windows"));
    EXPECT_EQ(FindWindowLine(windows, "#32770", "Login TavenNote"), nullptr) << "no login";
    const std::string text = TextOfBox(windows, "TavenMail Light");
    for (const std::string& part : GetParam().saying)
      EXPECT_NE(text.find(part), std::string::npos) << text;
    program->Send("key Enter");
    EXPECT_EQ(program->Finish(), 0);
  }
  EXPECT_EQ(Snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ProgramOnFuseSays,
    testing::Values(LanguageCase{"English",
                                 "[Options]\nLanguage=ENG\nNetworkLocks=1\n",
                                 {"cannot carry locks between workstations (fuse.passthrough)",
                                  "server engine", "\"Offices across a network\""}},
                    LanguageCase{"German",
                                 "[Options]\nLanguage=DEU\n",
                                 {"keine Sperren", "(fuse.passthrough)", "Server-Datenbank",
                                  "\"Offices across a network\""}}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// A language library of an older make, without the texts: the box speaks English.
TEST_F(ProgramOnFuse, ALibraryWithoutTheTextsGivesTheEnglishOne) {
  ProgramDirectory dir(true, "");
  // The German script without the two texts, compiled beside copies of what it includes.
  const std::string lang = mounts_ + "/lang/";
  fs::create_directories(lang + "deu");
  fs::copy(LANG_SOURCE_DIR "/images", lang + "images");
  fs::copy_file(LANG_SOURCE_DIR "/resource_ids.h", lang + "resource_ids.h");
  std::ifstream in(LANG_SOURCE_DIR "/deu/tavenll_deu.rc");
  std::ofstream out(lang + "deu/old.rc");
  for (std::string line; std::getline(in, line);)
    if (line.find("IDS_FILE_SYSTEM_") == std::string::npos) out << line << "\n";
  out.close();
  int exitCode = 0;
  const std::string made =
      RunCommand(std::string("'") + std::getenv("TAVEN_OUT") + "/taven_rc' '" + lang +
                     "deu/old.rc' -I '" + lang + "' -o '" + dir.path() + "TAVENLL.OLD'",
                 exitCode);
  ASSERT_EQ(exitCode, 0) << made;
  dir.WriteIni("[Options]\nLanguage=OLD\n");
  Mount(dir.path());
  if (IsSkipped()) return;
  DrivenProgram program(first_->path());
  const std::string text = TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light");
  EXPECT_NE(text.find("cannot carry locks between workstations (fuse.passthrough)"),
            std::string::npos)
      << text;
  program.Send("key Enter");
  EXPECT_EQ(program.Finish(), 0);
}

// Record files on the server engine (link files in the directory) are fine on any file
// system: both workstations on their mounts log in and one's message reaches the other.
TEST_F(ProgramOnFuse, LinkFilesToTheServerEngineAreFineOnTwoMounts) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  ProgramDirectory dir;
  std::string error;
  ASSERT_TRUE(
      MoveRecordFilesToServer(dir, server.Conninfo(), "FS" + std::to_string(getpid()), error))
      << error;
  Mount(dir.path());
  if (IsSkipped()) return;
  DrivenProgram a(first_->path()), b(second_->path());
  ASSERT_TRUE(LogInNew(a, "BAKER"));
  ASSERT_TRUE(LogInNew(b, "ROSSI"));
  ASSERT_TRUE(SendFromProgram(a, "ROSSI", "Across hosts"));
  EXPECT_EQ(TextOfBox(ParseWindows(a.Send("windows")), "TavenMail Light"), "") << "no error";
  int exitCode = 0;
  const std::string check = RunCommand(Tavenadm() + "check '" + first_->path() + "'", exitCode);
  EXPECT_EQ(exitCode, 0) << check;
  EXPECT_NE(dir.Admin("messages", "ROSSI").find("Across hosts"), std::string::npos);
}

TEST_F(ProgramOnFuse, TavenadmRefusesToInitAndCheckFindsAnError) {
  ProgramDirectory dir;
  const auto before = Snapshot(dir.path());
  Mount(dir.path());
  if (IsSkipped()) return;
  int exitCode = 0;
  const std::string check = RunCommand(Tavenadm() + "check '" + first_->path() + "'", exitCode);
  EXPECT_EQ(exitCode, 2) << check;
  EXPECT_NE(check.find("error: "), std::string::npos) << check;
  EXPECT_NE(check.find("fuse.passthrough"), std::string::npos) << check;
  EXPECT_NE(check.find("server engine"), std::string::npos) << check;

  const std::string init = RunCommand(Tavenadm() + "init '" + second_->path() + "new'", exitCode);
  EXPECT_EQ(exitCode, 1) << init;
  EXPECT_NE(init.find("fuse.passthrough"), std::string::npos) << init;
  EXPECT_NE(init.find("nothing was changed"), std::string::npos) << init;
  EXPECT_EQ(Snapshot(dir.path()), before);  // not even the folder it was asked for
}

}  // namespace

namespace {

// A record file or the office value that is not a regular file is refused at once, by the
// program and by every tool, never waited on.
enum class Kind { Fifo, Folder, LinkToFifo };

struct SpecialFileCase {
  const char* name;
  const char* file;
  Kind kind;
  const char* box;    // what the program says, at the login or as its list is filled ({dir}: the directory)
  const char* check;  // what tavenadm check says
};

class NotARegularFile : public testing::TestWithParam<SpecialFileCase> {};

void MakeSpecial(const std::string& path, Kind kind) {
  fs::remove(path);
  switch (kind) {
    case Kind::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      break;
    case Kind::Folder:
      fs::create_directory(path);
      break;
    case Kind::LinkToFifo:
      ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0666), 0);
      fs::create_symlink(path + ".fifo", path);
      break;
  }
}

// Ends a program that still runs after the bound, so a hang fails the test instead of
// keeping it.
class Watchdog {
 public:
  Watchdog(pid_t pid, int seconds)
      : thread_([this, pid, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
            fired_ = true;
            kill(pid, SIGKILL);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

TEST_P(NotARegularFile, TheProgramAndTheToolsAnswerAtOnce) {
  const SpecialFileCase& c = GetParam();
  ProgramDirectory dir;
  MakeSpecial(dir.path() + c.file, c.kind);
  {
    DrivenProgram program(dir);
    Watchdog watchdog(program.pid(), 20);
    TypeLogin(program, "BAKER", "", "PW", "PW");
    const std::string text = TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light");
    std::string box = c.box;  // {dir}: the program directory
    if (const size_t at = box.find("{dir}"); at != std::string::npos) box.replace(at, 5, dir.path());
    EXPECT_EQ(text, box);
    EXPECT_FALSE(watchdog.fired()) << "the program hung";
  }
  int exitCode = 0;
  const std::string check =
      RunCommand("timeout 20 " + Tavenadm() + "check '" + dir.path() + "'", exitCode);
  // 2: an error in a record file; 1: a warning for the office value, which repair makes again
  EXPECT_EQ(exitCode, std::string(c.file) == "TAVENL.SLT" ? 1 : 2) << check;  // 124: it hung
  EXPECT_NE(check.find(c.check), std::string::npos) << check;
  if (std::string(c.file) != "TAVENL.SLT") {
    const std::string recutil = RunCommand(std::string("timeout 20 '") + std::getenv("TAVEN_OUT") +
                                               "/recutil' check '" + dir.path() + c.file + "'",
                                           exitCode);
    EXPECT_EQ(exitCode, 1) << recutil;
    EXPECT_NE(recutil.find("not a regular file"), std::string::npos) << recutil;
  }
}

// Under the box's text, the cause: the office value is not a file.
constexpr char kOfficeValueBox[] =
    "Write error in address-database. RC = 30\nThe office value {dir}TAVENL.SLT is not a file.";
constexpr char kDirectoryBox[] = "Open error address-database. RC = 30";
constexpr char kStoreBox[] = "Open error status-database. RC = 30";

INSTANTIATE_TEST_SUITE_P(
    Files, NotARegularFile,
    testing::Values(SpecialFileCase{"OfficeValueFifo", "TAVENL.SLT", Kind::Fifo, kOfficeValueBox,
                                    "TAVENL.SLT is not a regular file"},
                    SpecialFileCase{"OfficeValueFolder", "TAVENL.SLT", Kind::Folder,
                                    kOfficeValueBox, "TAVENL.SLT is not a regular file"},
                    SpecialFileCase{"OfficeValueLinkToFifo", "TAVENL.SLT", Kind::LinkToFifo,
                                    kOfficeValueBox, "TAVENL.SLT is not a regular file"},
                    SpecialFileCase{"DirectoryFifo", "ADR.DBD", Kind::Fifo, kDirectoryBox,
                                    "ADR.DBD: not a record file"},
                    SpecialFileCase{"DirectoryLinkToFifo", "ADR.DBD", Kind::LinkToFifo,
                                    kDirectoryBox, "ADR.DBD: not a record file"},
                    SpecialFileCase{"StoreFifo", "STATUS.DBD", Kind::Fifo, kStoreBox,
                                    "STATUS.DBD: not a record file"},
                    SpecialFileCase{"StoreFolder", "STATUS.DBD", Kind::Folder, kStoreBox,
                                    "STATUS.DBD: not a record file"}),
    [](const testing::TestParamInfo<SpecialFileCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
