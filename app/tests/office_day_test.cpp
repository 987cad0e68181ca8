// An office day: five workstations (five driven programs) on one program directory. The
// administrator adds two users, everyone logs in and sets a password, they send each
// other 200 messages (some to several recipients), read, filter and delete some, and one
// user is deleted with his messages; every workstation polls every 61 virtual seconds.
// Afterwards the store must hold exactly what the actions imply, and every workstation
// must have beeped exactly when its list grew. The day runs once on record files in the
// program directory and once with both files moved to a PostgreSQL server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/recman/tests/recman_pg_server.h"
#include "program_harness.h"
#include "record_store.h"
#include "record_fields.h"
#include "store_writer.h"

namespace {

using Lines = std::vector<std::string>;

int RunTool(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Workstation {
  std::string user;
  std::unique_ptr<DrivenProgram> program;
  MainWindows windows;
  int beeps = 0;
  int expectedBeeps = 0;
};

// What the actions imply for one sent copy.
struct Expected {
  std::string owner;
  char copyType;
  uint8_t status;
};

enum class Engine { Files, Server };

class OfficeDay : public testing::TestWithParam<Engine> {
 protected:
  OfficeDay() : dir_(false), store_(dir_.path()) {}

  // With every workstation still away: both record files become links to tables on the
  // test server, with their records copied there, as an office moves to a server.
  void MoveToServer() {
    recman_test::PgServer& server = recman_test::PgServer::Get();
    ASSERT_TRUE(server.Ready()) << server.Error();
    std::string error;
    ASSERT_TRUE(MoveRecordFilesToServer(dir_, server.Conninfo(), "OD" + std::to_string(getpid()), error))
        << error;
  }

  Workstation& Start(const std::string& user) {
    stations_.push_back(Workstation{user, std::make_unique<DrivenProgram>(dir_), {}, 0, 0});
    Workstation& w = stations_.back();
    EXPECT_TRUE(LogInNew(*w.program, user, "PW" + user)) << user;
    w.windows = FindMainWindows(*w.program);
    return w;
  }

  int Rows(Workstation& w) { return ParseList(w.program->Send("list " + w.windows.list)).count; }

  // One poll on this workstation: it must beep exactly when the store holds more of the
  // user's records than the list shows.
  void Poll(Workstation& w) {
    const int rows = Rows(w);
    const int stored = static_cast<int>(store_.MessagesOf(w.user).size());
    const Lines lines = w.program->Send("wait 61000");
    const int beeps = static_cast<int>(LinesStartingWith(lines, "event beep").size());
    w.beeps += beeps;
    if (stored > rows) ++w.expectedBeeps;
    EXPECT_EQ(beeps, stored > rows ? 1 : 0) << w.user << " rows " << rows << " stored " << stored;
    if (stored > rows) {
      EXPECT_EQ(Rows(w), stored) << w.user << " refilled";
    }
  }

  void Compose(Workstation& w, const std::vector<std::string>& to, const std::string& subject) {
    DrivenProgram& p = *w.program;
    p.Send("key F5");
    const std::vector<WindowLine> windows = ParseWindows(p.Send("windows"));
    const WindowLine* dialog = FindWindowLine(windows, "#32770", "TavenNote - Compose new message");
    ASSERT_NE(dialog, nullptr);
    const WindowLine* list = FindChild(windows, dialog->handle, IDC_COMPOSE_RECIPIENTS);
    ASSERT_NE(list, nullptr);
    ToggleUserLines(p, list->handle, to);
    p.SendAll({"key Tab", "type " + subject, "key Tab", "type Text of " + subject, "key Alt+S"});
    sent_ += 1;
    pairs_ += static_cast<int>(to.size());
  }

  // Views the newest incoming copy that is still new; the model marks both copies read.
  void ReadNewest(Workstation& w) {
    const ListState list = ParseList(w.program->Send("list " + w.windows.list));
    for (const ListItem& item : list.items) {
      MessageRecord record;
      ASSERT_TRUE(store_.ReadMessage(item.data, record));
      if (record.copyType != kCopyIncoming || record.status != StatusNew) continue;
      Lines keys{"key Home"};
      for (int i = 0; i < item.index; ++i) keys.push_back("key Down");
      keys.insert(keys.end(), {"key F6", "key Escape"});
      w.program->SendAll(keys);
      read_.insert(record.messageNumber);
      read_.insert(record.partnerNumber);
      ++reads_;
      return;
    }
  }

  void DeleteFirst(Workstation& w) {
    const ListState list = ParseList(w.program->Send("list " + w.windows.list));
    if (list.items.empty()) return;
    DrivenProgram& p = *w.program;
    p.SendAll({"key Home", "key Delete"});
    const std::vector<WindowLine> windows = ParseWindows(p.Send("windows"));
    const WindowLine* box = FindWindowLine(windows, "#32770", "TavenNote - Delete message");
    ASSERT_NE(box, nullptr);
    p.Send("key Enter");  // Yes is the default button
    deleted_.insert(list.items[0].data);
    ++deletes_;
  }

  ProgramDirectory dir_;
  StoreWriter store_;
  std::vector<Workstation> stations_;
  std::set<unsigned> read_, deleted_;
  int sent_ = 0, pairs_ = 0, reads_ = 0, deletes_ = 0;
};

TEST_P(OfficeDay, FiveWorkstationsLoseNothing) {
  store_.AddUser("KAY", "Kramer", "Kay");
  store_.AddUser("LEO", "Lang", "Leo");
  if (GetParam() == Engine::Server) MoveToServer();
  if (HasFatalFailure()) return;
  stations_.reserve(5);

  // The administrator adds two users.
  Workstation& admin = Start("ADMIN");
  admin.program->SendAll({"key F2", "key Alt+N", "type Ida", "key Tab", "type Ivers", "key Tab",
                          "type IDA", "key Enter", "key Alt+N", "type Jon", "key Tab", "type Jones",
                          "key Tab", "type JON", "key Enter", "key Escape"});
  UserRecord user;
  ASSERT_TRUE(store_.ReadUser("IDA", user));
  ASSERT_TRUE(store_.ReadUser("JON", user));
  for (const char* id : {"IDA", "JON", "KAY", "LEO"}) Start(id);
  ASSERT_EQ(stations_.size(), 5u);
  for (Workstation& w : stations_) ASSERT_FALSE(w.windows.list.empty()) << w.user;

  const std::vector<std::string> users{"ADMIN", "IDA", "JON", "KAY", "LEO"};
  std::mt19937 random(20261222);
  for (int round = 0; sent_ < 200; ++round) {
    for (size_t s = 0; s < stations_.size() && sent_ < 200; ++s) {
      Workstation& w = stations_[s];
      std::vector<std::string> to;
      for (const std::string& u : users)
        if (u != w.user && random() % 4 == 0) to.push_back(u);
      if (to.empty()) to.push_back(users[(s + 1 + round) % users.size()]);
      Compose(w, to, "r" + std::to_string(round) + "s" + std::to_string(s));
      if (random() % 2 == 0) ReadNewest(w);
      if (random() % 7 == 0) DeleteFirst(w);
      if (random() % 11 == 0) {
        // A look at the new messages, then back to all.
        w.program->SendAll({"key Alt+D", "type n", "key Alt+D", "type a"});
      }
    }
    for (Workstation& w : stations_) Poll(w);
  }

  // The administrator deletes LEO, whose workstation has gone home.
  Workstation& leo = stations_[4];
  leo.program->Send("quit");
  EXPECT_EQ(leo.program->Finish(), 0);
  const std::vector<MessageRecord> leosOwn = store_.MessagesOf("LEO");
  admin.program->Send("key F2");
  {
    const std::vector<WindowLine> windows = ParseWindows(admin.program->Send("windows"));
    const WindowLine* book = FindWindowLine(windows, "#32770", "TavenNote - Addressbook");
    ASSERT_NE(book, nullptr);
    const WindowLine* list = FindChild(windows, book->handle, IDC_ADDRESSBOOK_USERS);
    const ListState lines = ParseList(admin.program->Send("list " + list->handle));
    int index = -1;
    for (const ListItem& item : lines.items)
      if (item.text.size() > 4 && item.text.compare(item.text.size() - 4, 4, "\tLEO") == 0) index = item.index;
    ASSERT_GE(index, 0);
    Lines keys{"key Shift+Tab", "key Home"};
    for (int i = 0; i < index; ++i) keys.push_back("key Down");
    keys.insert(keys.end(), {"key Alt+D", "key Enter", "key Escape"});
    admin.program->SendAll(keys);
  }
  for (size_t s = 0; s < 4; ++s) Poll(stations_[s]);
  for (size_t s = 0; s < 4; ++s) {
    stations_[s].program->Send("quit");
    EXPECT_EQ(stations_[s].program->Finish(), 0);
  }

  // The store holds exactly what the actions imply.
  ASSERT_FALSE(store_.ReadUser("LEO", user));
  std::set<unsigned> gone(deleted_);
  for (const MessageRecord& r : leosOwn) gone.insert(r.messageNumber);
  const std::vector<MessageRecord> all = store_.AllMessages();
  std::set<unsigned> numbers;
  int lonely = 0;
  for (const MessageRecord& r : all) {
    EXPECT_TRUE(numbers.insert(r.messageNumber).second) << "duplicate " << r.messageNumber;
    EXPECT_EQ(gone.count(r.messageNumber), 0u) << "deleted record " << r.messageNumber << " is back";
    EXPECT_NE(FieldText(r.ownerId), "LEO");
    const bool read = read_.count(r.messageNumber) > 0;
    if (r.copyType == kCopyOutgoing) EXPECT_EQ(r.status, read ? StatusRead : StatusSent) << r.messageNumber;
    else EXPECT_EQ(r.status, read ? StatusRead : StatusNew) << r.messageNumber;
    MessageRecord partner;
    if (store_.ReadMessage(r.partnerNumber, partner)) EXPECT_EQ(partner.partnerNumber, r.messageNumber);
    else {
      ++lonely;
      EXPECT_EQ(gone.count(r.partnerNumber), 1u) << "partner of " << r.messageNumber;
    }
  }
  EXPECT_EQ(all.size() + gone.size(), static_cast<size_t>(2 * pairs_)) << "no record lost";
  const std::string out = std::getenv("TAVEN_OUT");
  EXPECT_EQ(RunTool("'" + out + "/tavenadm' check '" + dir_.path() + "'"), 0);
  EXPECT_EQ(RunTool("'" + out + "/recutil' check '" + dir_.path() + "STATUS.DBD'"), 0);
  EXPECT_EQ(RunTool("'" + out + "/recutil' check '" + dir_.path() + "ADR.DBD'"), 0);

  int beeps = 0;
  for (const Workstation& w : stations_) {
    EXPECT_EQ(w.beeps, w.expectedBeeps) << w.user;
    beeps += w.beeps;
  }
  std::printf("office day (%s): %zu workstations, %d messages, %d pairs, %zu records kept, %d views, "
              "%d deletes, %zu records of the deleted user, %d lone copies, %d beeps\n",
              GetParam() == Engine::Server ? "server" : "files", stations_.size(), sent_, pairs_, all.size(), reads_, deletes_, leosOwn.size(), lonely, beeps);
}

INSTANTIATE_TEST_SUITE_P(Engines, OfficeDay, testing::Values(Engine::Files, Engine::Server),
                         [](const testing::TestParamInfo<Engine>& info) {
                           return std::string(info.param == Engine::Files ? "Files" : "Server");
                         });

}  // namespace

namespace {

// An office on a server that restarts under its running workstations: each poll meets
// the lost session once at most (one box), and the program is whole again by itself.
class ServerRestart : public OfficeDay {
 protected:
  // Polls `w` once; the text of the box it left (closed), empty when none.
  std::string PollForBox(Workstation& w) {
    w.program->Send("wait 61000");
    const std::string box = TextOfBox(ParseWindows(w.program->Send("windows")), "TavenMail Light");
    if (!box.empty()) w.program->Send("key Enter");
    return box;
  }
};

TEST_F(ServerRestart, OneBoxAtMostThenPollsAndSendsGoOn) {
  store_.AddUser("KAY", "Kramer", "Kay");
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  std::string error;
  ASSERT_TRUE(MoveRecordFilesToServer(dir_, server.TcpConninfo(), "RS" + std::to_string(getpid()), error)) << error;
  stations_.reserve(2);
  Workstation& kay = Start("KAY");
  Workstation& admin = Start("ADMIN");
  Compose(admin, {"KAY"}, "before");
  Poll(kay);
  ASSERT_TRUE(server.Stop(error)) << error;
  ASSERT_TRUE(server.Start(error)) << error;
  int boxes = 0;
  for (Workstation* w : {&kay, &admin})
    for (int i = 0; i < 3; ++i) {
      const std::string box = PollForBox(*w);
      if (!box.empty()) {
        ++boxes;
        EXPECT_EQ(i, 0) << w->user << ": a box after the first poll: " << box;
      }
    }
  EXPECT_LE(boxes, 2) << "one box at most for each workstation";
  Compose(admin, {"KAY"}, "after");
  EXPECT_EQ(TextOfBox(ParseWindows(admin.program->Send("windows")), "TavenMail Light"), "") << "the send went";
  Poll(kay);
  EXPECT_EQ(PollForBox(kay), "");
  int after = 0;
  for (const MessageRecord& r : store_.MessagesOf("KAY")) after += FieldText(r.subject) == "after";
  EXPECT_EQ(after, 1) << "stored once";
}

// With the server away, the polls show one box, which says that the server went away;
// once it is back the program is whole again by itself.
TEST_F(ServerRestart, AwayTheServerIsNamedInOneBox) {
  store_.AddUser("KAY", "Kramer", "Kay");
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  std::string error;
  ASSERT_TRUE(MoveRecordFilesToServer(dir_, server.TcpConninfo(), "RA" + std::to_string(getpid()), error)) << error;
  stations_.reserve(2);
  Workstation& kay = Start("KAY");
  Workstation& admin = Start("ADMIN");
  ASSERT_TRUE(server.Stop(error)) << error;
  std::vector<std::string> boxes;
  for (int i = 0; i < 3; ++i)
    if (std::string box = PollForBox(kay); !box.empty()) boxes.push_back(box);
  ASSERT_TRUE(server.Start(error)) << error;
  ASSERT_EQ(boxes.size(), 1u) << "one box for three polls";
  EXPECT_NE(boxes[0].find("RC = 2\nThe server cannot be reached or went away."), std::string::npos) << boxes[0];
  EXPECT_EQ(PollForBox(kay), "");
  Compose(admin, {"KAY"}, "back");
  Poll(kay);
  EXPECT_EQ(PollForBox(kay), "");
}

// The link to the server stops passing bytes without a word (a forwarding process of the
// test's own stands between the office and the server): a poll gives up within the network
// wait (14 s) with one box naming the server, and once the link passes again the program
// goes on by itself; a message sent then arrives once.
TEST_F(ServerRestart, ASilentlyDroppedLinkCostsOneBoxAndIsSurvived) {
  store_.AddUser("KAY", "Kramer", "Kay");
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  recman_test::LinkProxy proxy(server.Port());
  std::string error;
  ASSERT_TRUE(MoveRecordFilesToServer(dir_, proxy.Conninfo(), "RL" + std::to_string(getpid()), error)) << error;
  stations_.reserve(2);
  Workstation& kay = Start("KAY");
  Workstation& admin = Start("ADMIN");
  proxy.Set(recman_test::LinkProxy::Mode::Silent);
  const auto start = std::chrono::steady_clock::now();
  const std::string box = PollForBox(kay);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  proxy.Set(recman_test::LinkProxy::Mode::Pass);
  EXPECT_NE(box.find("\nThe server cannot be reached or went away."), std::string::npos) << box;
  EXPECT_LT(waited, 20.0) << "found within the network wait and a margin";
  EXPECT_EQ(PollForBox(kay), "");
  Compose(admin, {"KAY"}, "after");
  EXPECT_EQ(TextOfBox(ParseWindows(admin.program->Send("windows")), "TavenMail Light"), "");
  // The sender's change notice comes through the forwarder too: a poll hears of it once it
  // is there, so a few polls may pass first; the message is announced once.
  int beeps = 0;
  for (int i = 0; i < 5 && beeps == 0; ++i) {
    beeps += static_cast<int>(LinesStartingWith(kay.program->Send("wait 61000"), "event beep").size());
    if (beeps == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(Rows(kay), 1);
  int after = 0;
  for (const MessageRecord& r : store_.MessagesOf("KAY")) after += FieldText(r.subject) == "after";
  EXPECT_EQ(after, 1) << "stored once";
}

}  // namespace
