// recutil as an office administrator uses it.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "recman_fault_vfs.h"
#include "recman_fixture.h"
#include "recman_text.h"

using namespace recman_test;

namespace {

// The code stays -1 when the tool could not be started or its shell did not exit normally, so a
// test that expects 0 or 1 fails then.
struct ToolRun {
  int code = -1;
  std::string out;  // stdout and stderr together
};

// Makes one shell word of any text. A single quote inside closes the quoted part, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the tool through the shell. The arguments are pasted in as they are, so a caller passes
// each path or connection string through Quote, and may also add shell syntax of its own.
ToolRun Recutil(const std::string& args) {
  // ctest says where the tools are; run by hand, they sit in out/ beside tests/.
  const char* out = std::getenv("TAVEN_OUT");
  // The tool path comes from the running test binary and not from the working directory, so the
  // tests can be started from anywhere.
  std::string tool = out ? std::string(out) + "/recutil"
                         : std::filesystem::canonical("/proc/self/exe").parent_path().string() +
                               "/../out/recutil";
  ToolRun r;
  // popen hands over standard output alone; the 2>&1 at the end brings error messages into the
  // same text.
  FILE* p = popen((Quote(tool) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  // The output is read to its end before pclose: a tool with more to say than the pipe holds would
  // otherwise block or be cut off.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // pclose returns a wait status, not an exit code, so it has to be taken apart first.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Counts line ends, so a message without its final newline counts as no line. The tests that want
// exactly one line rely on that.
int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

class RecutilOn : public ::testing::TestWithParam<Engine> {};

// The tool creates the file, the record calls fill it, and the tool then reads it back, so both
// must agree on the format.
TEST_P(RecutilOn, CreateStatDumpAndCheck) {
  TempDir dir;
  std::string keys = dir.File("status.keys");
  std::ofstream(keys) << kStoreKeys;
  std::string file = dir.File("STATUS.DBD");
  std::string server;
  // For the server engine, create also takes a connection string, quoted because it may hold
  // spaces, and a name on the server. With SQLite the extra text stays empty.
  if (GetParam() == Engine::Server) {
    ASSERT_TRUE(PgServer::Get().Ready()) << PgServer::Get().Error();
    server = " --server " + Quote(PgServer::Get().Conninfo()) + " " + ServerName("STATUS");
  }
  ToolRun r = Recutil("create " + Quote(file) + " " + Quote(keys) + server);
  ASSERT_EQ(r.code, 0) << r.out;

  Block b;
  ASSERT_EQ(b.Open(file), B_OK);
  // The order of insertion differs from the order of the owners, so the dumps below can tell key 2
  // (AMY, MAX, ZED) from key 4 (ZED first, as its number was handed out first).
  for (const char* owner : {"ZED", "AMY", "MAX"}) {
    Message m;
    m.owner = owner;
    m.subject = std::string("about ") + owner;
    std::vector<uint8_t> rec = Encode(m);
    ASSERT_EQ(b.Insert(rec, 4), B_OK);
  }
  b.Close();

  r = Recutil("stat " + Quote(file));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("records variable, 101 to 4196 bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("record count 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("segment 28 4 date descending"), std::string::npos) << r.out;

  r = Recutil("dump " + Quote(file) + " 2");
  ASSERT_EQ(r.code, 0) << r.out;
  // Positions in the text stand for the order of the records in the dump.
  size_t amy = r.out.find("about AMY"), max = r.out.find("about MAX"), zed = r.out.find("about ZED");
  ASSERT_NE(amy, std::string::npos) << r.out;
  EXPECT_LT(amy, max);
  EXPECT_LT(max, zed);
  EXPECT_NE(r.out.find("3 records in key 2 order"), std::string::npos);
  EXPECT_NE(r.out.find(" 4f 00 5a 45 44"), std::string::npos) << "hex of 'O', status 0, ZED";

  // Kept for comparison with a dump that names no key. The whole text must match, including the
  // closing line that names key 2.
  std::string byOwner = r.out;
  r = Recutil("dump " + Quote(file));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out, byOwner) << "without a key: the lowest key number";
  r = Recutil("dump " + Quote(file) + " 4");
  ASSERT_EQ(r.code, 0);
  EXPECT_LT(r.out.find("about ZED"), r.out.find("about AMY")) << "by message number";

  r = Recutil("check " + Quote(file));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(": ok"), std::string::npos);
}

TEST_P(RecutilOn, IndexAddsAndBuildsTheTextIndexOfAnOldFile) {
  TempDir dir;
  std::string file = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  Block b;
  // This block stays open while the tool adds the index, and the search below runs through it: a
  // position block opened before the index existed must be able to use it.
  ASSERT_EQ(b.Open(file), B_OK);
  Message m;
  m.owner = "AMY";
  for (int i = 0; i < 50; ++i) {
    m.subject = "report " + std::to_string(i);
    std::vector<uint8_t> rec = Encode(m);
    ASSERT_EQ(b.Insert(rec, 4), B_OK);
  }
  ToolRun r = Recutil("stat " + Quote(file));
  EXPECT_NE(r.out.find("text index: none"), std::string::npos) << r.out;
  std::string keys = dir.File("status.keys");
  // The same keys as the file has, plus two text lines; only these are new to it.
  std::ofstream(keys) << kStoreKeys << "text 36 64\ntext 100 4096\n";
  std::string wrong = dir.File("adr.keys");
  // Keys of another kind of file. They are tried first, and the good run after them must still
  // report the index as added, which shows that the refused run added nothing.
  std::ofstream(wrong) << kDirectoryKeys << "text 22 30\n";
  r = Recutil("index " + Quote(file) + " " + Quote(wrong));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("not the keys of"), std::string::npos) << r.out;
  r = Recutil("index " + Quote(file) + " " + Quote(keys));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("text index added"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("complete"), std::string::npos) << r.out;
  r = Recutil("stat " + Quote(file));
  EXPECT_NE(r.out.find("text 36 64\ntext 100 4096\ntext index: complete"), std::string::npos) << r.out;
  std::vector<uint8_t> owner = KeyBuffer("AMY");
  std::vector<std::string> found;
  // The search is narrowed to one value of key 2. All 50 records belong to AMY and have "report"
  // in the subject, so all 50 must come back, though they were inserted before the index existed.
  ASSERT_EQ(RecmanFindText(b.pos, "report", 2, owner.data(), kKeyBufferLength, 4, found), B_OK);
  EXPECT_EQ(found.size(), 50u);
  r = Recutil("index " + Quote(file) + " " + Quote(keys));  // again: nothing to do
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("added"), std::string::npos) << r.out;
  r = Recutil("check " + Quote(file));
  EXPECT_EQ(r.code, 0) << r.out;
}

// Copies from the engine under test to the other one and on to a third file, then compares the
// dumps as whole texts.
TEST_P(RecutilOn, CopyToTheOtherEngineAndBack) {
  TempDir dir;
  std::string source = CreateOrDie(dir, "SOURCE.DBD", kDirectoryKeys, GetParam());
  Block b;
  ASSERT_EQ(b.Open(source), B_OK);
  for (const char* id : {"ADMIN", "ZED", "AMY"}) {
    std::vector<uint8_t> rec = UserRecord(id, std::string("Name of ") + id);
    ASSERT_EQ(b.Insert(rec, 0), B_OK);
  }
  b.Close();
  Engine other = GetParam() == Engine::Sqlite ? Engine::Server : Engine::Sqlite;
  std::string middle = CreateOrDie(dir, "MIDDLE.DBD", kDirectoryKeys, other);
  ToolRun r = Recutil("copy " + Quote(source) + " " + Quote(middle));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("copied 3 records"), std::string::npos) << r.out;
  std::string back = dir.File("BACK.DBD");
  // BACK.DBD does not exist yet, while MIDDLE.DBD was there but empty: copy accepts both kinds of
  // destination.
  r = Recutil("copy " + Quote(middle) + " " + Quote(back));
  ASSERT_EQ(r.code, 0) << r.out;
  std::string dumped = Recutil("dump " + Quote(source) + " 1").out;
  EXPECT_EQ(Recutil("dump " + Quote(middle) + " 1").out, dumped);
  EXPECT_EQ(Recutil("dump " + Quote(back) + " 1").out, dumped);
  EXPECT_NE(dumped.find("3 records in key 1 order"), std::string::npos) << dumped;
  // MIDDLE.DBD now holds the 3 records, so a second copy into it must be refused instead of mixing
  // or doubling them.
  r = Recutil("copy " + Quote(source) + " " + Quote(middle));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("holds 3 records already"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Engines, RecutilOn, ::testing::Values(Engine::Sqlite, Engine::Server),
                         EngineName);

TEST(Recutil, ServerCreateRefusesAPasswordInTheConnectionString) {
  TempDir dir;
  std::ofstream(dir.File("k")) << kDirectoryKeys;
  // The host is a socket directory that does not exist, so the expected message can only come from
  // looking at the string, not from a server's answer.
  ToolRun r = Recutil("create " + Quote(dir.File("ADR.DBD")) + " " + Quote(dir.File("k")) +
                      " --server 'host=/nonexistent password=secret' ADR");
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(Lines(r.out), 1) << r.out;
  EXPECT_NE(r.out.find("holds a password"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("secret"), std::string::npos) << "the password is not repeated: " << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("ADR.DBD")));
}

struct BadUse {
  const char* name;
  // The text goes to the shell unquoted, so a row may hold several arguments.
  std::string args;  // {dir} stands for the temporary directory
  const char* message;
};

class RecutilErrors : public ::testing::TestWithParam<BadUse> {};

// Every file that a row may name is made anew for each row, so the rows do not depend on each
// other.
TEST_P(RecutilErrors, OneLineAndNonZeroExit) {
  TempDir dir;
  std::ofstream(dir.File("good.keys")) << kDirectoryKeys;
  std::ofstream(dir.File("bad.keys")) << "record fixed 128\nkey 0 unique\nsegment 0 4 float\n";
  std::ofstream(dir.File("text.txt")) << "not a record file at all, just words";
  // A link has three lines: a header, a connection string and a name. With sslmode=require libpq
  // encrypts but does not insist on verifying the server. The .invalid host never resolves, so the
  // refusal must come before any connection.
  std::ofstream(dir.File("REMOTE.LNK")) << "TAVENNOTE-RECORD-LINK 1\n"
                                           "host=db.office.invalid dbname=taven user=taven sslmode=require\nSTATUS\n";
  std::ofstream(dir.File("SECRET.LNK")) << "TAVENNOTE-RECORD-LINK 1\nhost=/nonexistent sslpassword=s3cretvalue\nSTATUS\n";
  std::string error;
  ASSERT_EQ(RecmanCreateFile(dir.File("ADR.DBD"), kDirectoryKeys, error), B_OK) << error;
  std::string args = GetParam().args;
  // Replaces each {dir}, 5 characters long, until none is left. This ends because the directory's
  // own path does not contain {dir}.
  for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, dir.Path());
  ToolRun r = Recutil(args);
  EXPECT_NE(r.code, 0) << r.out;
  EXPECT_EQ(Lines(r.out), 1) << r.out;
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("s3cretvalue"), std::string::npos) << r.out;
}

// The names become parts of test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RecutilErrors,
    ::testing::Values(
        BadUse{"NoArguments", "", "usage:"},
        BadUse{"UnknownCommand", "frobnicate x", "usage:"},
        BadUse{"CreateMissingKeyFile", "create {dir}/N.DBD {dir}/none.keys", "cannot read key definition file"},
        BadUse{"CreateBadKeys", "create {dir}/N.DBD {dir}/bad.keys", "unknown segment type 'float'"},
        BadUse{"CreateExisting", "create {dir}/ADR.DBD {dir}/good.keys", "exists already"},
        BadUse{"StatMissing", "stat {dir}/NONE.DBD", "file not found"},
        BadUse{"StatText", "stat {dir}/text.txt", "not a record file"},
        BadUse{"DumpBadKey", "dump {dir}/ADR.DBD x", "bad key number"},
        BadUse{"DumpUnknownKey", "dump {dir}/ADR.DBD 7", "no key 7"},
        BadUse{"CheckText", "check {dir}/text.txt", "not a record file"},
        BadUse{"StatRemoteLinkWithoutVerifiedTls", "stat {dir}/REMOTE.LNK", "needs sslmode=verify-full or sslmode=verify-ca"},
        BadUse{"DumpRemoteLinkWithoutVerifiedTls", "dump {dir}/REMOTE.LNK", "needs sslmode=verify-full or sslmode=verify-ca"},
        BadUse{"CheckRemoteLinkWithoutVerifiedTls", "check {dir}/REMOTE.LNK", "needs sslmode=verify-full or sslmode=verify-ca"},
        BadUse{"StatLinkWithASecret", "stat {dir}/SECRET.LNK", "holds a password ('sslpassword')"},
        BadUse{"CopyFromLinkWithASecret", "copy {dir}/SECRET.LNK {dir}/NEW.DBD", "holds a password ('sslpassword')"}),
    [](const ::testing::TestParamInfo<BadUse>& i) { return std::string(i.param.name); });

// Asked for, help and the version go to standard output with exit 0; standard error stays
// empty (it is dropped here, so what is read is standard output alone).
TEST(Recutil, HelpAndVersionAnswerOnStandardOutput) {
  const struct {
    const char* args;
    const char* starts;
  } rows[] = {{"--help", "usage: recutil create"}, {"-h", "usage: recutil create"},
              {"--version", "recutil (TavenNote) "}};
  for (const auto& row : rows) {
    // Recutil adds 2>&1 at the end, and the # turns that into a shell comment. The exit $? before
    // it passes the tool's own code on.
    ToolRun r = Recutil(std::string(row.args) + " 2>/dev/null; exit $? #");
    EXPECT_EQ(r.code, 0) << row.args;
    // rfind from position 0 can match at the start alone, so this asks whether the text begins
    // with the words.
    EXPECT_EQ(r.out.rfind(row.starts, 0), 0u) << row.args << ": " << r.out;
    EXPECT_EQ(Lines(r.out), 1) << row.args << ": " << r.out;
  }
}

TEST(Recutil, CheckReportsAMismatchedKey) {
  TempDir dir;
  std::string file = CreateOrDie(dir, "ADR.DBD", kDirectoryKeys);
  Block b;
  ASSERT_EQ(b.Open(file), B_OK);
  std::vector<uint8_t> rec = UserRecord("ADMIN", "Administrator");
  ASSERT_EQ(b.Insert(rec, 0), B_OK);
  b.Close();
  // A clean result first, so that the failure further down can come from nothing but the changed
  // column.
  ToolRun r = Recutil("check " + Quote(file));
  ASSERT_EQ(r.code, 0) << r.out;
  // Change the record behind the key's back.
  {
    // Sets the stored key column to the bytes 58 00 and leaves the record as it was, so the two
    // disagree. There is one record, so no WHERE is needed. The sqlite3 command must be installed.
    std::string sql = "sqlite3 " + Quote(file) + " \"UPDATE records SET k1 = x'5800'\"";
    ASSERT_EQ(std::system(sql.c_str()), 0);
  }
  r = Recutil("check " + Quote(file));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("key 1 column 5800 does not match"), std::string::npos) << r.out;
}

// Every record of `path` in key 1 order, as stored.
std::vector<std::vector<uint8_t>> Records(const std::string& path) {
  // A file that cannot be opened gives an empty list, the same as a file without records, so
  // callers check the file itself as well.
  std::vector<std::vector<uint8_t>> out;
  Block b;
  if (b.Open(path) != B_OK) return out;
  for (int16_t st = b.First(1, 128); st == B_OK; st = b.Next(1, 128)) out.push_back(b.data);
  b.Close();
  return out;
}

struct KillCase {
  const char* name;
  // With -1 the loop that fills the source inserts nothing, and the expected list is empty, which
  // is also right for a newly created file.
  int sourceRecords;  // -1: recutil create, else recutil copy of a file with this many
  bool callsAfterTheRename;  // the copy still closes its source then; a create is done
};

class KillPoints : public ::testing::TestWithParam<KillCase> {};

// The tool killed at every call it makes to its files: the destination is absent, or whole
// and sound, never empty or half filled.
TEST_P(KillPoints, LeaveTheDestinationAbsentOrWhole) {
  // Installed in the parent before any file is opened; each forked child inherits it. Only the
  // child arms it, so the parent's own calls are never hit.
  InstallFaultVfs();
  TempDir dir;
  std::string source = CreateOrDie(dir, "SOURCE.DBD", kDirectoryKeys);
  Block b;
  ASSERT_EQ(b.Open(source), B_OK);
  for (int i = 0; i < GetParam().sourceRecords; ++i) {
    std::vector<uint8_t> rec = UserRecord("U" + std::to_string(i), "Name " + std::to_string(i));
    ASSERT_EQ(b.Insert(rec, 0), B_OK);
  }
  b.Close();
  std::vector<std::vector<uint8_t>> expected = Records(source);
  std::string destination = dir.File("DEST.DBD");
  bool copy = GetParam().sourceRecords >= 0;
  int absent = 0, whole = 0;
  // Run n is killed at its n-th call. If a full run made 200 calls, runs 1 to 200 would be killed
  // and run 201 would finish, which ends the loop.
  for (int n = 1;; ++n) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ArmFault(FaultCall::Any, n, FaultEffect::Kill);
      long long copied = 0;
      std::string error;
      int16_t st = copy ? RecmanCopyFile(source, destination, copied, error)
                        : RecmanCreateFile(destination, kDirectoryKeys, error);
      // _exit leaves without running the exit handlers or flushing the buffers that the child
      // inherited from the test program.
      _exit(st == B_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // Either the planned kill or a full success. An error code or another signal stops the test,
    // as it would say nothing about the kill point.
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "kill point " << n;
    if (std::filesystem::exists(destination)) {
      EXPECT_EQ(Problems(destination), std::vector<std::string>{}) << "kill point " << n;
      EXPECT_EQ(Records(destination), expected) << "kill point " << n;
      // Adds 1 for a killed run alone; the last run, which finishes, also leaves a whole file but
      // must not count.
      whole += killed;
    } else {
      EXPECT_TRUE(killed) << "a run that was not killed made nothing";
      absent += killed;
    }
    // Removes the destination and whatever a killed run left beside it, so that the next run
    // starts from the same state and makes the same calls.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.path().filename() != "SOURCE.DBD") std::filesystem::remove(e.path());
    if (!killed) break;
    // Keeps the loop from running forever should no run ever finish.
    ASSERT_LT(n, 5000) << "the tool never got to its end";
  }
  EXPECT_EQ(Problems(source), std::vector<std::string>{});
  // Killed before the rename many times, and after it where the tool still works then.
  EXPECT_GT(absent, 10);
  // For a copy, at least one kill must land after the destination has appeared. For a create none
  // may, since the rename is its last call to the files.
  EXPECT_EQ(whole > 0, GetParam().callsAfterTheRename) << whole;
}

INSTANTIATE_TEST_SUITE_P(Table, KillPoints,
                         ::testing::Values(KillCase{"Create", -1, false}, KillCase{"CopyIntoANewFile", 40, true}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

}  // namespace
