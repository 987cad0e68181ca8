// What only the server engine has: link files, a server that goes away and comes back,
// sessions that are lost, row locks, and copies between the two kinds of record file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "recman_fixture.h"
#include "recman_cause.h"
#include "recman_link.h"
#include "recman_wait.h"

using namespace recman_test;

namespace {

PgServer& Server() {
  PgServer& s = PgServer::Get();
  EXPECT_TRUE(s.Ready()) << "the PostgreSQL test server could not be started: " << s.Error();
  return s;
}

std::string SchemaOfLink(const std::string& path) {
  recman::Link link;
  std::string error;
  EXPECT_EQ(recman::ReadLink(path, link, error), B_OK) << error;
  return "\"" + recman::SchemaFor(link.name) + "\"";
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

uint32_t Add(Block& b, const std::string& owner, const std::string& subject = "") {
  Message m;
  m.owner = owner;
  m.subject = subject;
  std::vector<uint8_t> r = Encode(m);
  EXPECT_EQ(b.Insert(r, 4), B_OK);
  return GetLE32(r, 20);
}

// Every record in `key` order, as the bytes stored.
std::vector<std::vector<uint8_t>> Walk(const std::string& path, int key) {
  std::vector<std::vector<uint8_t>> out;
  Block b;
  EXPECT_EQ(b.Open(path), B_OK) << path;
  int16_t st = b.First(key);
  for (; st == B_OK; st = b.Next(key)) out.push_back(b.data);
  EXPECT_EQ(st, B_END_OF_FILE);
  b.Close();
  return out;
}

// `text` with each {placeholder} replaced by its value.
std::string Substituted(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [what, value] : values)
    for (size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), value);
  return text;
}

struct BadLink {
  const char* name;
  std::string text;  // {conninfo} stands for the test server's connection string
};

class BadLinks : public ::testing::TestWithParam<BadLink> {};

TEST_P(BadLinks, AreNotRecordFiles) {
  PgServer& server = Server();
  TempDir dir;
  // A good file on the server, so that only the link is at fault.
  std::string good = CreateOrDie(dir, "GOOD.DBD", kStoreKeys, Engine::Server);
  recman::Link link;
  std::string error;
  ASSERT_EQ(recman::ReadLink(good, link, error), B_OK) << error;
  std::string text = Substituted(GetParam().text, {{"{conninfo}", server.Conninfo()}, {"{name}", link.name}});
  std::string path = dir.File("BAD.DBD");
  std::ofstream(path) << text;
  Block b;
  EXPECT_EQ(b.Open(path), B_NOT_A_RECORD_FILE);
  EXPECT_EQ(b.First(4), B_FILE_NOT_OPEN);
  EXPECT_NE(RecordCount(path), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadLinks,
    ::testing::Values(
        BadLink{"OtherVersion", "TAVENNOTE-RECORD-LINK 2\n{conninfo}\n{name}\n"},
        BadLink{"MarkerNotFirst", "\nTAVENNOTE-RECORD-LINK 1\n{conninfo}\n{name}\n"},
        BadLink{"NoName", "TAVENNOTE-RECORD-LINK 1\n{conninfo}\n"},
        BadLink{"ExtraLine", "TAVENNOTE-RECORD-LINK 1\n{conninfo}\n{name}\nmore\n"},
        BadLink{"Password", "TAVENNOTE-RECORD-LINK 1\n{conninfo} password=secret\n{name}\n"},
        BadLink{"PasswordInUri", "TAVENNOTE-RECORD-LINK 1\npostgresql://recman:secret@localhost/postgres\n{name}\n"},
        BadLink{"BrokenConninfo", "TAVENNOTE-RECORD-LINK 1\nhost='unterminated\n{name}\n"},
        BadLink{"NameWithQuote", "TAVENNOTE-RECORD-LINK 1\n{conninfo}\nst\"atus\n"},
        BadLink{"NameWithSemicolon", "TAVENNOTE-RECORD-LINK 1\n{conninfo}\nstatus;drop\n"},
        BadLink{"ReservedName", "TAVENNOTE-RECORD-LINK 1\n{conninfo}\npg_catalog\n"},
        BadLink{"NameTooLong", "TAVENNOTE-RECORD-LINK 1\n{conninfo}\n" + std::string(41, 'a') + "\n"}),
    [](const ::testing::TestParamInfo<BadLink>& i) { return std::string(i.param.name); });

TEST(Links, CommentsAndBlankLinesAreAllowedAndTheNameIgnoresCase) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  recman::Link link;
  std::string error;
  ASSERT_EQ(recman::ReadLink(path, link, error), B_OK) << error;
  std::string upper = link.name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string other = dir.File("OTHER.DBD");
  std::ofstream(other) << "TAVENNOTE-RECORD-LINK 1\r\n# the office server\r\n\r\n"
                       << server.Conninfo() << "\r\n  " << upper << "  \r\n";
  Block a, b;
  ASSERT_EQ(a.Open(path), B_OK);
  ASSERT_EQ(b.Open(other), B_OK);
  uint32_t n = Add(a, "ALICE");
  ASSERT_EQ(b.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(GetText(b.data, 2, 9), "ALICE");
  a.Close();
  b.Close();
}

TEST(Links, CreationRefusesPasswordsExistingNamesAndPaths) {
  PgServer& server = Server();
  TempDir dir;
  std::string error;
  std::string path = dir.File("STATUS.DBD");
  std::string name = ServerName("refused");
  EXPECT_EQ(RecmanCreateServerFile(path, kStoreKeys, server.Conninfo() + " password=secret", name, error),
            B_CREATE_ERROR);
  EXPECT_NE(error.find("password"), std::string::npos) << error;
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(RecmanCreateServerFile(path, "record fixed 0\n", server.Conninfo(), name, error),
            B_BAD_KEY_DEFINITION);
  EXPECT_EQ(RecmanCreateServerFile(path, kStoreKeys, server.Conninfo(), "x\"; DROP SCHEMA public; --", error),
            B_CREATE_ERROR);
  EXPECT_FALSE(Exists(path));
  // None of the refusals left anything on the server: the name is still free.
  ASSERT_EQ(RecmanCreateServerFile(path, kStoreKeys, server.Conninfo(), name, error), B_OK) << error;
  EXPECT_EQ(Slurp(path), std::string(recman::kLinkMarker) + "\n" + server.Conninfo() + "\n" + name + "\n");
  EXPECT_EQ(RecmanCreateServerFile(dir.File("SECOND.DBD"), kStoreKeys, server.Conninfo(), name, error),
            B_FILE_EXISTS);
  EXPECT_FALSE(Exists(dir.File("SECOND.DBD")));
  std::string before = Slurp(path);
  EXPECT_EQ(RecmanCreateServerFile(path, kStoreKeys, server.Conninfo(), ServerName("again"), error),
            B_FILE_EXISTS);
  EXPECT_EQ(Slurp(path), before);
  std::string sqlite = CreateOrDie(dir, "LOCAL.DBD", kStoreKeys);
  EXPECT_EQ(RecmanCreateServerFile(sqlite, kStoreKeys, server.Conninfo(), ServerName("over"), error),
            B_FILE_EXISTS);
  EXPECT_EQ(RecordCount(sqlite), 0);
}

TEST(Links, OpenReportsMissingFilesUnreachableServersAndRefusedTls) {
  PgServer& server = Server();
  TempDir dir;
  auto link = [&](const std::string& file, const std::string& conninfo, const std::string& name) {
    std::ofstream(dir.File(file)) << recman::kLinkMarker << "\n" << conninfo << "\n" << name << "\n";
    return dir.File(file);
  };
  Block b;
  EXPECT_EQ(b.Open(link("NONAME.DBD", server.Conninfo(), "nosuchfile")), B_FILE_NOT_FOUND);
  EXPECT_EQ(b.Open(link("NOSERVER.DBD", "host=" + dir.Path() + " port=5432 dbname=postgres user=recman", "x")),
            B_IO_ERROR);
  // The test server speaks no TLS: a link that demands it is not served in the clear.
  std::string file = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  recman::Link good;
  std::string error;
  ASSERT_EQ(recman::ReadLink(file, good, error), B_OK);
  EXPECT_EQ(b.Open(link("TLS.DBD", server.TcpConninfo() + " sslmode=require", good.name)), B_IO_ERROR);
  EXPECT_EQ(b.Open(link("PLAIN.DBD", server.TcpConninfo() + " sslmode=disable", good.name)), B_OK);
  EXPECT_EQ(b.First(4), B_END_OF_FILE);
  // The link's own session options stay beside the engine's settings: this session reads
  // (the engine's search path and waits are there) and may not write (the link's option).
  ASSERT_EQ(b.Open(link("READONLY.DBD", server.Conninfo() + " options='-c default_transaction_read_only=on'",
                        good.name)),
            B_OK);
  EXPECT_EQ(b.First(4), B_END_OF_FILE);
  Message m;
  m.owner = "A";
  std::vector<uint8_t> r = Encode(m);
  EXPECT_EQ(b.Insert(r, 4), B_IO_ERROR);
  b.Close();
  EXPECT_EQ(RecordCount(file), 0);
}

struct TlsLink {
  const char* name;
  std::string conninfo;  // {socket}, {tcp}: the test server; {rest}: port, database, user; {port}
  int16_t open;          // what the open answers
  const char* why;       // what the link check says; empty for a link that is accepted
};

class LinksBySslmode : public ::testing::TestWithParam<TlsLink> {};

// A link to another host must verify the server's certificate; one that stays on this
// machine may talk in the clear. The test server speaks no TLS, so an accepted link that
// demands it fails on connecting (2), one refused by its text is no record file (30).
TEST_P(LinksBySslmode, RemoteHostsNeedAVerifiedServer) {
  PgServer& server = Server();
  TempDir dir;
  std::string file = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  recman::Link good;
  std::string error;
  ASSERT_EQ(recman::ReadLink(file, good, error), B_OK) << error;
  std::string tcp = server.TcpConninfo();
  std::string rest = tcp.substr(tcp.find(' ') + 1);
  std::string conninfo = Substituted(GetParam().conninfo, {{"{socket}", server.Conninfo()},
                                                          {"{tcp}", tcp},
                                                          {"{rest}", rest},
                                                          {"{port}", rest.substr(5, rest.find(' ') - 5)}});
  std::string path = dir.File("LINK.DBD");
  std::ofstream(path) << recman::kLinkMarker << "\n" << conninfo << "\n" << good.name << "\n";
  Block b;
  EXPECT_EQ(b.Open(path), GetParam().open) << conninfo;
  if (GetParam().open == B_OK) {
    EXPECT_EQ(b.First(4), B_END_OF_FILE);
    b.Close();
  }
  std::string why = RecmanLinkProblem(path);
  if (*GetParam().why) {
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  } else {
    EXPECT_EQ(why, "");
  }
  // A link is checked the same way when it is written.
  std::string made = dir.File("MADE.DBD");
  EXPECT_EQ(recman::WriteLink(made, recman::Link{conninfo, good.name}, error) == B_OK, !*GetParam().why)
      << error;
}

const char* kNeedsTls = "needs sslmode=verify-full or sslmode=verify-ca";

INSTANTIATE_TEST_SUITE_P(
    Table, LinksBySslmode,
    ::testing::Values(
        TlsLink{"SocketWithout", "{socket}", B_OK, ""},
        TlsLink{"SocketDisable", "{socket} sslmode=disable", B_OK, ""},
        TlsLink{"LoopbackWithout", "{tcp}", B_OK, ""},
        TlsLink{"LoopbackPrefer", "{tcp} sslmode=prefer", B_OK, ""},
        TlsLink{"LoopbackAllow", "{tcp} sslmode=allow", B_OK, ""},
        TlsLink{"LoopbackRequire", "{tcp} sslmode=require", B_IO_ERROR, ""},
        TlsLink{"LocalhostDisable", "host=localhost hostaddr=127.0.0.1 {rest} sslmode=disable", B_OK, ""},
        TlsLink{"OtherLoopbackAddress", "host=127.0.0.2 hostaddr=127.0.0.1 {rest}", B_OK, ""},
        TlsLink{"RemoteWithout", "host=db.office.invalid {rest}", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteDisable", "host=db.office.invalid {rest} sslmode=disable", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteAllow", "host=db.office.invalid {rest} sslmode=allow", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemotePrefer", "host=db.office.invalid {rest} sslmode=prefer", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteRequire", "host=db.office.invalid {rest} sslmode=require", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteAddressRequire", "host=192.0.2.7 {rest} sslmode=require", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteHostaddr", "{socket} hostaddr=192.0.2.7", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteSecondInList", "host=localhost,db.office.invalid {rest}", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteInUri", "postgresql://db.office.invalid/postgres?sslmode=require", B_NOT_A_RECORD_FILE, kNeedsTls},
        TlsLink{"RemoteVerifyFull", "host=db.office.invalid hostaddr=127.0.0.1 {rest} sslmode=verify-full", B_IO_ERROR, ""},
        TlsLink{"RemoteVerifyCa", "host=db.office.invalid hostaddr=127.0.0.1 {rest} sslmode=verify-ca", B_IO_ERROR, ""},
        TlsLink{"RemoteVerifyFullInUri",
                "postgresql://db.office.invalid:{port}/postgres?hostaddr=127.0.0.1&user=recman&sslmode=verify-full",
                B_IO_ERROR, ""},
        TlsLink{"RemoteTrustsACertificateOfTheLink",
                "host=db.office.invalid {rest} sslmode=verify-full sslrootcert=/srv/office/ca.crt",
                B_NOT_A_RECORD_FILE, "may not name 'sslrootcert'"},
        TlsLink{"SslPassword", "{socket} sslpassword=hunter2", B_NOT_A_RECORD_FILE, "holds a password ('sslpassword')"},
        TlsLink{"Password", "{tcp} password=hunter2", B_NOT_A_RECORD_FILE, "holds a password ('password')"}),
    [](const ::testing::TestParamInfo<TlsLink>& i) { return std::string(i.param.name); });

TEST(Links, AreNotWritableByOtherUsers) {
  PgServer& server = Server();
  TempDir dir;
  mode_t old = umask(0);
  std::string path = dir.File("STATUS.DBD");
  std::string error;
  int16_t st = RecmanCreateServerFile(path, kStoreKeys, server.Conninfo(), ServerName("mode"), error);
  umask(old);
  ASSERT_EQ(st, B_OK) << error;
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(ServerGoesAway, MidWalkGivesStatusesAndTheWalkStartsAgain) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  std::vector<uint32_t> numbers;
  for (int i = 0; i < 30; ++i) numbers.push_back(Add(b, "OWNER" + std::to_string(i % 3)));
  ASSERT_EQ(b.First(4), B_OK);
  for (int i = 1; i < 10; ++i) ASSERT_EQ(b.Next(4), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), numbers[9]);
  std::vector<uint8_t> current = b.data;

  std::string error;
  ASSERT_TRUE(server.Stop(error)) << error;
  std::vector<int16_t> whileDown;
  whileDown.push_back(b.Next(4));
  whileDown.push_back(b.First(2));
  whileDown.push_back(b.Equal(4, NumberKey(numbers[0])));
  Message m;
  m.owner = "DOWN";
  std::vector<uint8_t> r = Encode(m);
  whileDown.push_back(b.Insert(r, 4));
  whileDown.push_back(b.Update(current, 4));
  whileDown.push_back(b.Delete(4));
  Block other;
  whileDown.push_back(other.Open(path));
  for (int16_t st : whileDown) EXPECT_EQ(st, B_IO_ERROR);
  ASSERT_TRUE(server.Start(error)) << error;

  // The block kept its place: get next goes on after the tenth record.
  ASSERT_EQ(b.Next(4), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), numbers[10]);
  // And a walk from the start sees every record, none of the refused insert.
  std::vector<uint32_t> seen;
  for (int16_t st = b.First(4); st == B_OK; st = b.Next(4)) seen.push_back(GetLE32(b.data, 20));
  EXPECT_EQ(seen, numbers);
  EXPECT_EQ(Add(b, "AFTER"), numbers.back() + 1);
  ASSERT_EQ(other.Open(path), B_OK);
  EXPECT_EQ(other.First(2), B_OK);
  other.Close();
  b.Close();
  EXPECT_TRUE(Problems(path).empty());
}

TEST(ServerGoesAway, ASessionEndedByTheServerIsReplacedByTheNextCall) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t n = Add(b, "A");
  std::string error;
  ASSERT_TRUE(server.Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                          " WHERE application_name = 'TavenNote'",
                          error))
      << error;
  // Once the ended session's process is gone, its last words have reached this one.
  for (int i = 0; i < 500; ++i) {
    PgSession watcher(server.Conninfo());
    if (watcher.Exec("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE application_name = 'TavenNote')"
                     " THEN RAISE 'still there'; END IF; END $$",
                     error))
      break;
    usleep(10000);
  }
  ASSERT_EQ(b.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(GetText(b.data, 2, 9), "A");
  b.Close();
}

TEST(ServerLocks, LocksHeldBeyondTheWaitGive85AndReadsGoOn) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  RecmanSetLockWait(300);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  RecmanSetLockWait(10000);
  uint32_t n = Add(b, "A");
  ASSERT_EQ(b.Equal(4, NumberKey(n)), B_OK);
  std::vector<uint8_t> changed = b.data;
  changed[1] = 1;
  std::string schema = SchemaOfLink(path), error;

  // Another session holds the record, as a workstation in the middle of its update would.
  PgSession holder(server.Conninfo());
  ASSERT_TRUE(holder.Exec("BEGIN; SELECT 1 FROM " + schema + ".records FOR UPDATE", error)) << error;
  EXPECT_EQ(b.Update(changed, 4), B_LOCKED);
  EXPECT_EQ(b.Delete(4), B_LOCKED);
  Block reader;
  ASSERT_EQ(reader.Open(path), B_OK);
  ASSERT_EQ(reader.Equal(4, NumberKey(n)), B_OK);  // readers are not held up
  EXPECT_EQ(reader.data[1], 0);
  ASSERT_TRUE(holder.Exec("ROLLBACK", error)) << error;
  // The refused update left the block's record current: it goes through now.
  EXPECT_EQ(b.Update(changed, 4), B_OK);

  // The counter held: no number can be handed out, and nothing is written.
  ASSERT_TRUE(holder.Exec("BEGIN; SELECT 1 FROM " + schema + ".recman_autoinc FOR UPDATE", error)) << error;
  Message m;
  m.owner = "B";
  std::vector<uint8_t> r = Encode(m);
  EXPECT_EQ(b.Insert(r, 4), B_LOCKED);
  ASSERT_TRUE(holder.Exec("ROLLBACK", error)) << error;
  EXPECT_EQ(RecordCount(path), 1);
  EXPECT_EQ(Add(b, "B"), n + 1);
  reader.Close();
  b.Close();
}

TEST(Engines, ABlockReopenedOnTheOtherEngineLetsGoOfItsFile) {
  TempDir dir;
  std::string local = CreateOrDie(dir, "LOCAL.DBD", kStoreKeys);
  std::string linked = CreateOrDie(dir, "LINKED.DBD", kStoreKeys, Engine::Server);
  Block b;
  ASSERT_EQ(b.Open(local), B_OK);
  uint32_t l = Add(b, "LOCAL");
  uint8_t stale[kPositionBlockSize];
  std::memcpy(stale, b.pos, sizeof stale);
  ASSERT_EQ(b.Open(linked), B_OK);
  Add(b, "SERVER");
  Add(b, "SERVER");
  ASSERT_EQ(b.First(2), B_OK);
  EXPECT_EQ(GetText(b.data, 2, 9), "SERVER");
  // The SQLite file the block held is closed: a copy of the old block names nothing.
  std::vector<uint8_t> data(4196), key(255);
  uint16_t length = 4196;
  EXPECT_EQ(BTRCALL(B_GET_FIRST, stale, data.data(), &length, key.data(), 255, 4), B_FILE_NOT_OPEN);
  std::memcpy(stale, b.pos, sizeof stale);
  ASSERT_EQ(b.Open(local), B_OK);
  ASSERT_EQ(b.First(4), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), l);
  EXPECT_EQ(b.Next(4), B_END_OF_FILE);
  EXPECT_EQ(BTRCALL(B_GET_FIRST, stale, data.data(), &length, key.data(), 255, 4), B_FILE_NOT_OPEN);
  EXPECT_EQ(b.Close(), B_OK);
}

class Inheritance : public ::testing::TestWithParam<Engine> {};

TEST_P(Inheritance, AForkedChildCannotUseItsParentsBlockAndLeavesItWorking) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t first = Add(b, "PARENT");
  pid_t child = fork();
  if (child == 0) {
    int code = 0;
    if (b.First(4) != B_FILE_NOT_OPEN) code = 1;
    else if (b.Close() != B_FILE_NOT_OPEN) code = 2;
    else {
      Block own;
      Message m;
      m.owner = "CHILD";
      std::vector<uint8_t> r = Encode(m);
      if (own.Open(path) != B_OK || own.Insert(r, 4) != B_OK || own.Close() != B_OK) code = 3;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The parent's block and its session are untouched.
  ASSERT_EQ(b.First(4), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), first);
  ASSERT_EQ(b.Next(4), B_OK);
  EXPECT_EQ(GetText(b.data, 2, 9), "CHILD");
  EXPECT_EQ(Add(b, "PARENT"), first + 2);
  b.Close();
}

INSTANTIATE_TEST_SUITE_P(Engines, Inheritance, ::testing::Values(Engine::Sqlite, Engine::Server),
                         EngineName);

// A store with what a copy must keep: duplicates in insertion order, long and short
// records, a counter above the highest number left (the newest record was deleted).
std::string FillStore(const TempDir& dir, const std::string& name, Engine engine) {
  std::string path = CreateOrDie(dir, name, kStoreKeys, engine);
  Block b;
  EXPECT_EQ(b.Open(path), B_OK);
  for (int i = 0; i < 40; ++i) {
    Message m;
    m.owner = i % 3 ? "SAME" : "OTHER" + std::to_string(i % 5);
    m.day = static_cast<uint8_t>(1 + i % 4);
    m.subject = "message " + std::to_string(i);
    m.text = std::string(static_cast<size_t>(i * 97 % 4000), static_cast<char>('a' + i % 26));
    std::vector<uint8_t> r = Encode(m);
    EXPECT_EQ(b.Insert(r, 4), B_OK);
  }
  EXPECT_EQ(b.Equal(4, NumberKey(40)), B_OK);
  EXPECT_EQ(b.Delete(4), B_OK);
  EXPECT_EQ(b.Equal(4, NumberKey(7)), B_OK);
  EXPECT_EQ(b.Delete(4), B_OK);
  b.Close();
  return path;
}

class Copies : public ::testing::TestWithParam<Engine> {};

TEST_P(Copies, KeepRecordsOrderAndCountersBothWays) {
  TempDir dir;
  Engine from = GetParam(), to = from == Engine::Sqlite ? Engine::Server : Engine::Sqlite;
  std::string source = FillStore(dir, "SOURCE.DBD", from);
  std::string destination = CreateOrDie(dir, "DEST.DBD", kStoreKeys, to);
  long long copied = 0;
  std::string error;
  ASSERT_EQ(RecmanCopyFile(source, destination, copied, error), B_OK) << error;
  EXPECT_EQ(copied, 38);
  for (int key : {2, 4, 9}) EXPECT_EQ(Walk(destination, key), Walk(source, key)) << "key " << key;
  EXPECT_TRUE(Problems(destination).empty());
  // A new path becomes an SQLite file with the same keys; and the way back.
  std::string back = dir.File("BACK.DBD");
  ASSERT_EQ(RecmanCopyFile(destination, back, copied, error), B_OK) << error;
  EXPECT_EQ(copied, 38);
  for (int key : {2, 4, 9}) EXPECT_EQ(Walk(back, key), Walk(source, key)) << "key " << key;
  // Numbers handed out before the copy stay used: the next is 41 everywhere.
  for (const std::string& p : {destination, back}) {
    Block b;
    ASSERT_EQ(b.Open(p), B_OK);
    EXPECT_EQ(Add(b, "NEW"), 41u) << p;
    b.Close();
  }
}

TEST_P(Copies, GoOnlyIntoAnEmptyFileWithTheSameKeys) {
  TempDir dir;
  Engine to = GetParam();
  std::string source = FillStore(dir, "SOURCE.DBD", Engine::Sqlite);
  std::string full = FillStore(dir, "FULL.DBD", to);
  std::string otherKeys = CreateOrDie(dir, "ADR.DBD", kDirectoryKeys, to);
  long long copied = 0;
  std::string error;
  EXPECT_EQ(RecmanCopyFile(source, full, copied, error), B_FILE_EXISTS);
  EXPECT_NE(error.find("holds 38 records already"), std::string::npos) << error;
  EXPECT_EQ(RecordCount(full), 38);
  EXPECT_EQ(RecmanCopyFile(source, otherKeys, copied, error), B_BAD_KEY_DEFINITION);
  EXPECT_NE(error.find("keys differ"), std::string::npos) << error;
  EXPECT_EQ(RecordCount(otherKeys), 0);
  EXPECT_EQ(RecmanCopyFile(dir.File("NONE.DBD"), dir.File("NEW.DBD"), copied, error), B_FILE_NOT_FOUND);
  EXPECT_FALSE(Exists(dir.File("NEW.DBD")));
}

INSTANTIATE_TEST_SUITE_P(Engines, Copies, ::testing::Values(Engine::Sqlite, Engine::Server), EngineName);

TEST(ServerCheck, FindsKeysThatDoNotMatchTheirRecordsAndALowCounter) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  for (int i = 0; i < 3; ++i) Add(b, "A");
  b.Close();
  ASSERT_TRUE(Problems(path).empty());
  std::string schema = SchemaOfLink(path), error;
  ASSERT_TRUE(server.Exec("UPDATE " + schema + ".records SET k2 = '\\x4200'::bytea WHERE id = 2;"
                          "UPDATE " + schema + ".recman_autoinc SET last = 1;"
                          "UPDATE " + schema + ".records SET data = '\\x00'::bytea WHERE id = 3;",
                          error))
      << error;
  std::vector<std::string> problems = Problems(path);
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_NE(all.find("record id 2: key 2 column 4200 does not match"), std::string::npos) << all;
  EXPECT_NE(all.find("record id 3: length 1 outside 101..4196"), std::string::npos) << all;
  EXPECT_NE(all.find("below the highest number in use 2"), std::string::npos) << all;
}

TEST(ServerCheck, FindsANegativeChangeCounterAndAMissingCounter) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Add(b, "A");
  b.Close();
  ASSERT_TRUE(Problems(path).empty());
  std::string schema = SchemaOfLink(path), error;
  ASSERT_TRUE(server.Exec("UPDATE " + schema + ".records SET changes = -1;"
                          "DELETE FROM " + schema + ".recman_autoinc;",
                          error))
      << error;
  EXPECT_EQ(Problems(path), (std::vector<std::string>{"record id 1: negative change counter",
                                                      "auto-increment counter at offset 20 missing"}));
}

}  // namespace

// A restart ends every session, and says so to each: once the server is back the next
// call makes a new session and works, a walk and a read by key alike, without opening
// anything again.
TEST(ServerGoesAway, ARestartCostsNoCallOnceTheServerIsBack) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  std::vector<uint32_t> numbers;
  for (int i = 0; i < 40; ++i) numbers.push_back(Add(b, "OWNER" + std::to_string(i % 3)));
  Block walker;
  ASSERT_EQ(walker.Open(path), B_OK);
  auto walk = [&] {
    int n = 0;
    int16_t st = walker.First(9);
    for (; st == B_OK; st = walker.Next(9)) ++n;
    return st == B_END_OF_FILE ? n : -st;
  };
  ASSERT_EQ(walk(), 40);
  std::string error;
  ASSERT_TRUE(server.Stop(error)) << error;
  ASSERT_TRUE(server.Start(error)) << error;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(walk(), 40);
    EXPECT_EQ(b.Equal(4, NumberKey(numbers[static_cast<size_t>(i)])), B_OK);
  }
  EXPECT_EQ(Add(b, "AFTER"), numbers.back() + 1);
}

// Each test here sets a short lock wait for the files it opens, and puts it back.
class ShortLockWait : public ::testing::Test {
 protected:
  static constexpr int kLockWaitMs = 1000;
  ShortLockWait() { RecmanSetLockWait(kLockWaitMs); }
  ~ShortLockWait() override { RecmanSetLockWait(10000); }

  // A link to the file at `path` through `conninfo`.
  std::string LinkThrough(const TempDir& dir, const std::string& path, const std::string& conninfo) {
    recman::Link link;
    std::string error;
    EXPECT_EQ(recman::ReadLink(path, link, error), B_OK) << error;
    std::string file = dir.File("PROXIED.DBD");
    std::ofstream(file) << recman::kLinkMarker << "\n" << conninfo << "\n" << link.name << "\n";
    return file;
  }
};

using LinkDropped = ShortLockWait;

// A link that stops passing bytes, without a word to either end, is given up within the
// lock wait and a margin (a call answers 2), not TCP's minutes; once it passes again the
// next call makes a new session.
TEST_F(LinkDropped, SilentlyIsNoticedWithinTheNetworkWaitAndTheNextCallGoesOn) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  LinkProxy proxy(server.Port());
  Block b;
  ASSERT_EQ(b.Open(LinkThrough(dir, path, proxy.Conninfo())), B_OK);
  uint32_t n = Add(b, "A");
  proxy.Set(LinkProxy::Mode::Silent);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(b.Equal(4, NumberKey(n)), B_IO_ERROR);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The network wait is the lock wait and 4 s.
  EXPECT_GE(waited, 4.5);
  EXPECT_LT(waited, 9.0);
  proxy.Set(LinkProxy::Mode::Pass);
  ASSERT_EQ(b.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(GetText(b.data, 2, 9), "A");
  EXPECT_EQ(Add(b, "B"), n + 1);
  b.Close();
  EXPECT_EQ(RecordCount(path), 2);
}

// In one user action a link found dead costs one network wait: the action's later calls
// answer 2 at once instead of waiting to connect again; the next action tries again. The
// actions are marked in a child (marks last for the process).
TEST_F(LinkDropped, CostsOneNetworkWaitPerAction) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  LinkProxy proxy(server.Port());
  std::string proxied = LinkThrough(dir, path, proxy.Conninfo());
  int ready[2], go[2], report[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  if (child == 0) {
    Block b;
    char c = 'r';
    if (b.Open(proxied) != B_OK || b.First(4) != B_END_OF_FILE || write(ready[1], &c, 1) != 1 ||
        read(go[0], &c, 1) != 1)
      _exit(1);
    long long ms[3];
    int16_t st[3];
    for (int i = 0; i < 3; ++i) {
      auto start = std::chrono::steady_clock::now();
      if (i == 0) RecmanStartAction();
      st[i] = b.First(4);
      ms[i] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
    bool ok = write(report[1], st, sizeof st) == static_cast<ssize_t>(sizeof st) &&
              write(report[1], ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
    _exit(ok ? 0 : 2);
  }
  // The child's ends closed here: a child that dies gives end of file, not a wait for ever.
  for (int fd : {ready[1], go[0], report[1]}) close(fd);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  proxy.Set(LinkProxy::Mode::Silent);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  int16_t st[3] = {};
  long long ms[3] = {};
  EXPECT_EQ(read(report[0], st, sizeof st), static_cast<ssize_t>(sizeof st));
  EXPECT_EQ(read(report[0], ms, sizeof ms), static_cast<ssize_t>(sizeof ms));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {ready[0], go[1], report[0]}) close(fd);
  for (int16_t s : st) EXPECT_EQ(s, B_IO_ERROR);
  EXPECT_GE(ms[0], 4500) << "the first call waited the network wait";
  EXPECT_LT(ms[0], 9000);
  EXPECT_LT(ms[1], 500) << "the second did not wait to connect";
  EXPECT_LT(ms[2], 500);
}

using StoppedInCommit = ShortLockWait;

// A child left behind by a failed assertion (stopped, or waiting on a pipe) would hold the
// test's output open and keep ctest waiting: it is killed when the test ends.
class KillUnlessReaped {
 public:
  explicit KillUnlessReaped(pid_t child) : child_(child) {}
  ~KillUnlessReaped() {
    // 0: still there (running or stopped); the test's own waitpid leaves nothing to do.
    if (child_ <= 0 || waitpid(child_, nullptr, WNOHANG) != 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  KillUnlessReaped(const KillUnlessReaped&) = delete;
  KillUnlessReaped& operator=(const KillUnlessReaped&) = delete;

 private:
  pid_t child_;
};

// A workstation stopped (SIGSTOP) while its COMMIT is on the server, and kept stopped past
// the network wait: once it goes on (SIGCONT) its end answers 0, since the work is stored.
TEST_F(StoppedInCommit, TheEndAnswersWhatIsStored) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  LinkProxy proxy(server.Port());
  std::string proxied = LinkThrough(dir, path, proxy.Conninfo());
  int ready[2], go[2], answer[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(answer), 0);
  pid_t child = fork();
  if (child == 0) {
    Block b;
    Message m;
    m.owner = "STOPPED";
    std::vector<uint8_t> r = Encode(m), s = Encode(m);
    char c = 'r';
    if (b.Open(proxied) != B_OK || BTRCALL(B_BEGIN_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0) != B_OK ||
        b.Insert(r, 4) != B_OK || b.Insert(s, 4) != B_OK || write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
      _exit(1);
    int16_t st = BTRCALL(B_END_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0);
    _exit(write(answer[1], &st, sizeof st) == static_cast<ssize_t>(sizeof st) ? 0 : 2);
  }
  KillUnlessReaped guard(child);
  for (int fd : {ready[1], go[0], answer[1]}) close(fd);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  proxy.Set(LinkProxy::Mode::HoldAfterCommit);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  for (int i = 0; i < 500 && proxy.Cuts() == 0; ++i) usleep(10000);
  ASSERT_EQ(proxy.Cuts(), 1) << "the COMMIT reached the server";
  ASSERT_EQ(kill(child, SIGSTOP), 0);
  proxy.Release();
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));  // past the network wait of 5 s
  ASSERT_EQ(kill(child, SIGCONT), 0);
  int16_t st = -1;
  EXPECT_EQ(read(answer[0], &st, sizeof st), static_cast<ssize_t>(sizeof st));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the workstation ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(st, B_OK);
  EXPECT_EQ(RecordCount(path), 2);
  for (int fd : {ready[0], go[1], answer[0]}) close(fd);
}

struct CommitCut {
  const char* name;
  LinkProxy::Mode mode;
  bool transaction;  // the caller's (end, 20), or a write of one call
};

class CommitsCut : public ShortLockWait, public ::testing::WithParamInterface<CommitCut> {};

// The session is lost with a COMMIT on the way: before it reached the server nothing is
// stored and the answer is 2; after, the work is on the server and the answer is 0.
TEST_P(CommitsCut, AnswerWhatIsStored) {
  const CommitCut& c = GetParam();
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  LinkProxy proxy(server.Port());
  Block b;
  ASSERT_EQ(b.Open(LinkThrough(dir, path, proxy.Conninfo())), B_OK);
  bool stored = c.mode == LinkProxy::Mode::CutAfterCommit;
  Message m;
  m.owner = "CUT";
  std::vector<uint8_t> r = Encode(m);
  if (c.transaction) {
    ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
    ASSERT_EQ(b.Insert(r, 4), B_OK);
    r = Encode(m);
    ASSERT_EQ(b.Insert(r, 4), B_OK);
    proxy.Set(c.mode);
    EXPECT_EQ(BTRCALL(B_END_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), stored ? B_OK : B_IO_ERROR);
  } else {
    proxy.Set(c.mode);
    EXPECT_EQ(b.Insert(r, 4), stored ? B_OK : B_IO_ERROR);
  }
  EXPECT_EQ(proxy.Cuts(), 1) << "the cut came at the COMMIT";
  EXPECT_EQ(RecordCount(path), stored ? (c.transaction ? 2 : 1) : 0);
  // And the block goes on; numbers of a write not stored are not used up.
  EXPECT_EQ(Add(b, "NEXT"), stored ? (c.transaction ? 3u : 2u) : 1u);
  b.Close();
  EXPECT_TRUE(Problems(path).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Server, CommitsCut,
    ::testing::Values(CommitCut{"TransactionBeforeCommit", LinkProxy::Mode::CutBeforeCommit, true},
                      CommitCut{"TransactionAfterCommit", LinkProxy::Mode::CutAfterCommit, true},
                      CommitCut{"InsertBeforeCommit", LinkProxy::Mode::CutBeforeCommit, false},
                      CommitCut{"InsertAfterCommit", LinkProxy::Mode::CutAfterCommit, false}),
    [](const ::testing::TestParamInfo<CommitCut>& i) { return std::string(i.param.name); });

struct TlsCause {
  const char* name;
  const char* host;            // the link's host
  bool trustedAuthority;       // the workstation trusts the authority that signed the certificate
  int16_t open;
  RecmanCause cause;
  const char* detail;          // the cause's detail, when it has one to check
};

class TlsCauses : public ::testing::TestWithParam<TlsCause> {};

// A server whose certificate cannot be verified is not talked to, and the cause says why:
// an authority this workstation does not trust, or a certificate for another host.
TEST_P(TlsCauses, NameWhyTheServerWasNotVerified) {
  const TlsCause& c = GetParam();
  PgServer& tls = PgServer::WithTls();
  ASSERT_TRUE(tls.Ready()) << tls.Error();
  TempDir dir;
  std::string path = dir.File("TLS.DBD");
  std::string tcp = "port=" + std::to_string(tls.Port()) + " dbname=postgres user=recman";
  std::string error;
  // The workstation's own trusted authorities (what a link may not name).
  setenv("PGSSLROOTCERT", tls.CaFile().c_str(), 1);
  ASSERT_EQ(RecmanCreateServerFile(path, kStoreKeys, "host=localhost " + tcp + " sslmode=verify-full",
                                   ServerName("tls"), error),
            B_OK)
      << "with the test authority trusted: " << error;
  std::ifstream in(path);
  std::string marker, conninfo, name;
  std::getline(in, marker);
  std::getline(in, conninfo);
  std::getline(in, name);
  in.close();
  // Sessions are shared by connection string: each case's string is its own, so that it connects.
  static int cases = 0;
  std::ofstream(path) << marker << "\nhost=" << c.host << " " << tcp << " sslmode=verify-full connect_timeout="
                      << 20 + ++cases << "\n"
                      << name << "\n";
  setenv("PGSSLROOTCERT", (c.trustedAuthority ? tls.CaFile() : tls.OtherCaFile()).c_str(), 1);
  Block b;
  EXPECT_EQ(b.Open(path), c.open);
  RecmanCauseInfo why = RecmanLastCause();
  if (c.open == B_OK) {
    EXPECT_EQ(b.First(4), B_END_OF_FILE);
    b.Close();
  } else {
    EXPECT_EQ(why.cause, c.cause) << why.detail;
    EXPECT_EQ(why.status, c.open);
    if (*c.detail) {
      EXPECT_EQ(why.detail, c.detail);
    }
  }
  unsetenv("PGSSLROOTCERT");
}

INSTANTIATE_TEST_SUITE_P(
    Server, TlsCauses,
    ::testing::Values(TlsCause{"Verified", "localhost", true, B_OK, RecmanCause::Unknown, ""},
                      TlsCause{"OtherAuthority", "localhost", false, B_IO_ERROR, RecmanCause::CertificateUntrusted, ""},
                      TlsCause{"OtherHost", "127.0.0.1", true, B_IO_ERROR, RecmanCause::CertificateWrongHost, "127.0.0.1"}),
    [](const ::testing::TestParamInfo<TlsCause>& i) { return std::string(i.param.name); });

// A server that is away, and a file this user may not open: the cause is named, and the
// file is not reported missing (12).
TEST(Causes, AServerAwayAndAFileRefusedAreNamed) {
  PgServer& server = Server();
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  std::string error;
  ASSERT_TRUE(server.Stop(error)) << error;
  EXPECT_EQ(b.First(4), B_IO_ERROR);
  RecmanCauseInfo away = RecmanLastCause();
  EXPECT_EQ(b.First(4), B_IO_ERROR);
  RecmanCauseInfo still = RecmanLastCause();
  ASSERT_TRUE(server.Start(error)) << error;
  EXPECT_EQ(away.cause, RecmanCause::ServerGone);
  EXPECT_EQ(still.cause, RecmanCause::ServerGone) << "the server could not be reached";
  EXPECT_EQ(b.First(4), B_END_OF_FILE);
  EXPECT_EQ(RecmanLastCause().cause, RecmanCause::ServerGone) << "kept until another call fails";
  b.Close();

  // The refused user is another than the owner of the file (root passes every check).
  std::string file = CreateOrDie(dir, "ADR.DBD", kDirectoryKeys);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    Block refused;
    int16_t st = refused.Open(file);
    RecmanCauseInfo why = RecmanLastCause();
    if (st != B_PERMISSION_ERROR) _exit(11);
    if (why.cause != RecmanCause::PermissionDenied || why.detail != file || why.status != B_PERMISSION_ERROR) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11: not 94, 12: not the cause";
}

// The same across a restart of a server reached over TLS with a verified certificate.
TEST(ServerGoesAway, ARestartOverTlsCostsNoCallOnceTheServerIsBack) {
  PgServer& tls = PgServer::WithTls();
  ASSERT_TRUE(tls.Ready()) << tls.Error();
  TempDir dir;
  std::string path = dir.File("TLS.DBD");
  std::string error;
  setenv("PGSSLROOTCERT", tls.CaFile().c_str(), 1);
  ASSERT_EQ(RecmanCreateServerFile(path, kStoreKeys,
                                   "host=localhost port=" + std::to_string(tls.Port()) +
                                       " dbname=postgres user=recman sslmode=verify-full",
                                   ServerName("restart"), error),
            B_OK)
      << error;
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t n = Add(b, "A");
  ASSERT_TRUE(tls.Stop(error)) << error;
  ASSERT_TRUE(tls.Start(error)) << error;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(Add(b, "B"), n + 1);
  b.Close();
  unsetenv("PGSSLROOTCERT");
}
