// The message store under the main window, on both engines: another workstation sends,
// reads and deletes between polls (also while a poll walks in slices), and the list, its
// rows on screen, the title's count and the notification follow the store; painting the
// list reads the rows on screen once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/recman/tests/recman_pg_server.h"
#include "commands.h"
#include "in_process_program.h"
#include "main_window.h"
#include "message_list.h"
#include "new_mail.h"
#include "program_harness.h"
#include "program_state.h"
#include "record_fields.h"
#include "store_writer.h"
#include "windows.h"

namespace {

long gRecordCalls = 0;
std::string gTitle;
std::vector<std::string> gNotifications;  // "summary|body"

}  // namespace

// In front of the libraries' own, for the program's code in this process.
extern "C" int16_t BTRCALL(uint16_t operation, void* block, void* data, uint16_t* length, void* key,
                           uint8_t keyLength, int8_t keyNumber) {
  static auto real = reinterpret_cast<decltype(&BTRCALL)>(dlsym(RTLD_NEXT, "BTRCALL"));
  ++gRecordCalls;
  return real(operation, block, data, length, key, keyLength, keyNumber);
}

void SetDesktopTitle(HWND, LPCSTR title) { gTitle = title ? title : ""; }
void ShowDesktopNotification(LPCSTR summary, LPCSTR body) {
  gNotifications.push_back(std::string(summary) + "|" + body);
}

namespace {

// Answers every message box with its first button and keeps its text.
class AnsweringDisplay : public platform::DisplayBackend {
 public:
  void WaitForEvents(std::optional<DWORD>) override {
    HWND box = GetActiveWindow();
    if (!box || ++waits > 100) return;
    char text[512] = "";
    GetWindowText(GetDlgItem(box, 0xFFFF), text, sizeof text);
    boxes.push_back(text);
    PostMessage(box, WM_COMMAND, IDOK, 0);
  }
  void Present(const RECT&) override {}
  void Beep(UINT) override {}
  std::vector<std::string> boxes;
  int waits = 0;
};

enum class Engine { Sqlite, Server };

class StoreUnderTheList : public testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<ProgramDirectory>(false);
    {
      StoreWriter store(dir_->path());
      store.AddUser("ANNA", "Adams", "Anna");
      store.AddUser("BEN", "Brown", "Ben");
      sent_ = store.SendPair("ANNA", "BEN", "to Ben", "", 300);
      unread_ = store.AddIncoming("BEN", "ANNA", "old", 40);  // more than the list shows
    }
    if (GetParam() == Engine::Server) {
      recman_test::PgServer& server = recman_test::PgServer::Get();
      ASSERT_TRUE(server.Ready()) << server.Error();
      static int made = 0;
      std::string error;
      ASSERT_TRUE(MoveRecordFilesToServer(*dir_, server.Conninfo(),
                                          "ms" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_", error))
          << error;
    }
    other_ = std::make_unique<StoreWriter>(dir_->path());

    ASSERT_TRUE(StartProgramInProcess(display_, dir_->path(), "ANNA",
                                      std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG"));
    app.pollCycle = 0;
    app.userGone = false;
    gNotifications.clear();
    ASSERT_EQ(CreateMainWindow(app.programInstance, SW_SHOWNORMAL), 1);
    Pump();
  }

  void TearDown() override { StopProgramInProcess(); }

  void Pump() { PumpMessages(); }

  void Poll() {
    PollForMessages(app.mainWindow, WM_TIMER, kPollTimerId, 0);
    Pump();
  }

  std::vector<uint32_t> ListRows() {
    std::vector<uint32_t> rows;
    const auto count = SendMessage(app.messageList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      rows.push_back(static_cast<uint32_t>(SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(i), 0)));
    return rows;
  }

  // The store's rows as another workstation reads the file: ANNA's copies, newest first.
  std::vector<uint32_t> StoredRows() {
    std::vector<uint32_t> rows;
    for (const MessageRow& row : app.messages.rows()) rows.push_back(row.number);
    return rows;
  }

  std::string Title(uint32_t newCount) { return MainDesktopTitle("TavenNote", "ANNA", newCount); }

  // The whole list painted again: how many record manager calls it makes.
  long CallsToPaintTheList() {
    Pump();
    const long before = gRecordCalls;
    InvalidateRect(app.messageList, nullptr, TRUE);
    UpdateWindow(app.messageList);
    Pump();
    return gRecordCalls - before;
  }

  std::unique_ptr<ProgramDirectory> dir_;
  std::unique_ptr<StoreWriter> other_;
  AnsweringDisplay display_;
  PairNumbers sent_;
  std::vector<uint32_t> unread_;
};

TEST_P(StoreUnderTheList, FollowsAnotherWorkstationBetweenPolls) {
  ASSERT_EQ(ListRows().size(), 41u);
  EXPECT_EQ(ListRows(), StoredRows());
  EXPECT_EQ(ListRows().back(), sent_.outgoing);
  EXPECT_EQ(gTitle, Title(40));
  EXPECT_EQ(CallsToPaintTheList(), 0) << "rows are painted from the store";
  EXPECT_TRUE(display_.boxes.empty());

  // Mail arrives: the list refills, the title counts it, the notification names it.
  const PairNumbers fresh = other_->SendPair("BEN", "ANNA", "fresh");
  Poll();
  EXPECT_EQ(ListRows().size(), 42u);
  EXPECT_EQ(ListRows().front(), fresh.incoming);
  EXPECT_EQ(gTitle, Title(41));
  ASSERT_EQ(gNotifications.size(), 1u);
  EXPECT_EQ(gNotifications.back(), "Brown, Ben|fresh");

  // Read at another workstation of ANNA's, and BEN reads her message to him: no refill, the
  // selection and the scroll stay, the rows show it, the count drops by one.
  SendMessage(app.messageList, LB_SETCURSEL, 5, 0);
  SendMessage(app.messageList, LB_SETTOPINDEX, 3, 0);
  other_->SetStatus(unread_[3], StatusRead);
  other_->SetStatus(sent_.outgoing, StatusRead);
  Pump();
  UpdateWindow(app.messageList);
  PollForMessages(app.mainWindow, WM_TIMER, kPollTimerId, 0);
  // unread_[3] is row 4 (after "fresh"), the second row on screen: it is to be painted
  // again; the outgoing copy is the last row, far below the screen.
  RECT row{}, update{};
  SendMessage(app.messageList, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&row));
  ASSERT_TRUE(GetUpdateRect(app.messageList, &update, FALSE)) << "the changed row on screen is not repainted";
  EXPECT_LE(update.top, row.top);
  EXPECT_GE(update.bottom, row.bottom);
  Pump();
  EXPECT_EQ(ListRows().size(), 42u);
  EXPECT_EQ(SendMessage(app.messageList, LB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(SendMessage(app.messageList, LB_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(app.messages.Row(unread_[3])->status, StatusRead);
  EXPECT_EQ(app.messages.Row(sent_.outgoing)->status, StatusRead);
  EXPECT_EQ(gTitle, Title(40));
  EXPECT_EQ(gNotifications.size(), 1u) << "nothing new to tell";

  // Deleted elsewhere: the row stays blank until the next refill, the count follows.
  other_->DeleteMessage(unread_[2]);
  Poll();
  EXPECT_EQ(ListRows().size(), 42u);
  EXPECT_EQ(app.messages.Row(unread_[2]), nullptr);
  EXPECT_EQ(gTitle, Title(39));
  SendMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0);
  Pump();
  EXPECT_EQ(ListRows(), StoredRows());
  EXPECT_EQ(ListRows().size(), 41u);

  // A poll that finds nothing committed reads nothing but the stamps.
  const long before = gRecordCalls;
  Poll();
  EXPECT_LE(gRecordCalls - before, 2);
}

// Each row carries what its record holds (the partner kept once in the store), and the
// details a painted row shows are its record's: copies side by side with one subject,
// others between them with their own.
TEST_P(StoreUnderTheList, RowsHoldTheirRecordsPartnerAndSubject) {
  other_->AddUser("CARL", "Clark", "Carl");
  other_->SendPair("CARL", "ANNA", "same", "", 10);
  other_->SendPair("BEN", "ANNA", "same", "", 10);
  other_->SendPair("ANNA", "CARL", "same", "", 10);
  other_->SendPair("CARL", "ANNA", "", "", 5);
  other_->SendPair("ANNA", "BEN", std::string(63, 'x'), "", 1);
  Poll();
  const auto expectRowsAsStored = [&] {
    for (const MessageRow& row : app.messages.rows()) {
      MessageRecord record{};
      ASSERT_TRUE(other_->ReadMessage(row.number, record)) << row.number;
      EXPECT_STREQ(app.messages.PartnerId(row), FieldText(record.partnerId).c_str()) << row.number;
      EXPECT_EQ(row.copyType, record.copyType);
      EXPECT_EQ(row.status, record.status);
      EXPECT_EQ(row.sentAt, PackSentAt(record.sentDate, record.sentTime));
      EXPECT_EQ(app.messages.Row(row.number), &row);
      const RowDetails* details = app.messages.Details(row.number);
      ASSERT_NE(details, nullptr) << row.number;
      EXPECT_STREQ(details->subject, FieldText(record.subject).c_str()) << row.number;
      EXPECT_STREQ(details->partnerId, FieldText(record.partnerId).c_str()) << row.number;
      EXPECT_EQ(std::memcmp(&details->sentDate, &record.sentDate, 4), 0);
      EXPECT_EQ(std::memcmp(&details->sentTime, &record.sentTime, 4), 0);
    }
  };
  ASSERT_EQ(app.messages.rows().size(), 46u);
  EXPECT_TRUE(app.messages.WalksKeyOnly()) << "a file with key 10 is walked from the index alone";
  expectRowsAsStored();
  EXPECT_EQ(app.messages.Row(0), nullptr);

  // Deleted here, from the middle of the rows: the others are still found by number.
  const uint32_t middle = app.messages.rows()[2].number;
  ASSERT_TRUE(app.messages.Delete(middle).ok());
  EXPECT_EQ(app.messages.Row(middle), nullptr);
  ASSERT_EQ(app.messages.rows().size(), 45u);
  expectRowsAsStored();
}

// The rows on screen read their records when first painted, in one walk, also far down
// the list after scrolling; painted again, they read nothing.
TEST_P(StoreUnderTheList, RowsPaintTheirRecordsAfterScrolling) {
  other_->AddIncoming("BEN", "ANNA", "further down", 200);
  SendMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0);
  Pump();
  ASSERT_EQ(ListRows().size(), 241u);
  for (const LRESULT top : {LRESULT{120}, LRESULT{230}, LRESULT{3}}) {
    SendMessage(app.messageList, LB_SETTOPINDEX, ListRowWParam(top), ListRowLParam(top));
    const long calls = CallsToPaintTheList();
    const auto height = SendMessage(app.messageList, LB_GETITEMHEIGHT, 0, 0);
    RECT client;
    GetClientRect(app.messageList, &client);
    const LRESULT shown = client.bottom / height + 1;
    EXPECT_LE(calls, shown + 2) << "one walk from row " << top;
    const std::vector<uint32_t> rows = ListRows();
    for (LRESULT row = top; row < top + shown && row < static_cast<LRESULT>(rows.size()); ++row) {
      const RowDetails* painted = app.messages.KeptDetails(rows[static_cast<size_t>(row)]);
      ASSERT_NE(painted, nullptr) << "row " << row << " painted without its record";
      MessageRecord record{};
      ASSERT_TRUE(other_->ReadMessage(rows[static_cast<size_t>(row)], record));
      EXPECT_STREQ(painted->subject, FieldText(record.subject).c_str()) << "row " << row;
    }
    EXPECT_EQ(CallsToPaintTheList(), 0) << "painted again from what was read";
  }
}

// A poll whose walk takes longer than a slice goes on between the window's messages: the
// window answers meanwhile, and when the walk ends the list and the title are right,
// also when this workstation deletes a message in the middle of it.
TEST_P(StoreUnderTheList, APollInSlicesLetsTheWindowAnswer) {
  other_->AddIncoming("BEN", "ANNA", "bulk", 400);
  SendMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0);
  Pump();
  ASSERT_EQ(ListRows().size(), 441u);
  app.pollSliceMs = 0;  // every slice one batch of entries
  const PairNumbers fresh = other_->SendPair("BEN", "ANNA", "sliced");
  other_->SetStatus(unread_[0], StatusRead);

  SendMessage(app.messageList, LB_SETCURSEL, 2, 0);
  PollForMessages(app.mainWindow, WM_TIMER, kPollTimerId, 0);
  ASSERT_TRUE(app.messages.Walking()) << "the first slice did not end the walk";
  EXPECT_EQ(ListRows().size(), 441u) << "the rows change only when the walk has ended";
  int slices = 1;
  bool answered = false, deleted = false;
  while (app.messages.Walking() && slices < 100) {
    if (!answered) {
      // The window takes a key between two slices.
      PostMessage(app.messageList, WM_KEYDOWN, VK_DOWN, 0);
      Pump();
      answered = SendMessage(app.messageList, LB_GETCURSEL, 0, 0) == 3;
    } else if (!deleted && slices == 3) {
      // Deleted here meanwhile, as the Delete command does: the walk starts again and
      // still ends right.
      ASSERT_TRUE(app.messages.Delete(unread_[5]).ok());
      SendMessage(app.messageList, LB_DELETESTRING, ListRowWParam(FindMessageRow(unread_[5])), 0);
      deleted = true;
    }
    platform::AdvanceClock(1);
    Pump();
    ++slices;
  }
  EXPECT_TRUE(answered) << "the window did not answer during the poll";
  EXPECT_TRUE(deleted);
  EXPECT_GT(slices, 4);
  ASSERT_FALSE(app.messages.Walking());
  std::vector<uint32_t> expected;
  for (const MessageRecord& m : other_->MessagesOf("ANNA")) expected.push_back(m.messageNumber);
  EXPECT_EQ(StoredRows().size(), expected.size());
  EXPECT_EQ(ListRows(), StoredRows()) << "the list refilled from the new rows";
  EXPECT_EQ(ListRows().front(), fresh.incoming);
  EXPECT_EQ(app.messages.Row(unread_[5]), nullptr);
  EXPECT_EQ(app.messages.Row(unread_[0])->status, StatusRead);
  EXPECT_EQ(gTitle, Title(440 + 1 - 2));
  ASSERT_EQ(gNotifications.size(), 1u);
  EXPECT_EQ(gNotifications.back(), "Brown, Ben|sliced");
}

// Under "outgoing" new mail is not listed, yet the notification tells it and the title
// counts it; the list neither refills nor moves.
TEST_P(StoreUnderTheList, NewMailIsToldWhateverTheFilter) {
  SendMessage(app.mainWindow, WM_COMMAND, CMD_FILTER_OUTGOING, 0);
  Pump();
  ASSERT_EQ(ListRows(), std::vector<uint32_t>{sent_.outgoing});
  const PairNumbers fresh = other_->SendPair("BEN", "ANNA", "hidden by the filter");
  Poll();
  EXPECT_EQ(ListRows(), std::vector<uint32_t>{sent_.outgoing});
  EXPECT_EQ(gTitle, Title(41));
  ASSERT_EQ(gNotifications.size(), 1u);
  EXPECT_EQ(gNotifications.back(), "Brown, Ben|hidden by the filter");
  EXPECT_EQ(app.announcedNumber, fresh.incoming);
  Poll();
  EXPECT_EQ(gNotifications.size(), 1u) << "told once";
}

// Deleted while logged in: told at the next poll, and the session ends.
TEST_P(StoreUnderTheList, ADeletedUserIsToldAndTheSessionEnds) {
  other_->DeleteUser("ANNA");
  Poll();
  EXPECT_TRUE(app.userGone);
  ASSERT_EQ(display_.boxes.size(), 1u);
  EXPECT_EQ(display_.boxes[0], "Your user-id is no longer in the address database. TavenNote ends now.");
  EXPECT_FALSE(IsWindow(app.mainWindow)) << "the main window closed";
}

// A row's date and time as one number: in the order of time, and back exact, for every
// second of the years it covers; what it cannot hold is kSentAtUnknown (such a row's record
// is then read by number).
struct SentAtCase {
  const char* name;
  RecordDate date;
  RecordTime time;
  bool packs;
};

TEST(PackSentAt, KeepsTheOrderOfTimeAndComesBackExact) {
  const SentAtCase cases[] = {
      {"first second", MakeRecordDate(1, 1, 1970), MakeRecordTime(0, 0, 0), true},
      {"a day in 1994", MakeRecordDate(5, 3, 1994), MakeRecordTime(14, 7, 9), true},
      {"the 31st of a short month", MakeRecordDate(31, 2, 2027), MakeRecordTime(23, 59, 59), true},
      {"last second", MakeRecordDate(31, 12, 2102), MakeRecordTime(23, 59, 59), true},
      {"before 1970", MakeRecordDate(31, 12, 1969), MakeRecordTime(23, 59, 59), false},
      {"after 2102", MakeRecordDate(1, 1, 2103), MakeRecordTime(0, 0, 0), false},
      {"month 13", MakeRecordDate(1, 13, 2000), MakeRecordTime(0, 0, 0), false},
      {"day 0", MakeRecordDate(0, 1, 2000), MakeRecordTime(0, 0, 0), false},
      {"hour 24", MakeRecordDate(1, 1, 2000), MakeRecordTime(24, 0, 0), false},
      {"hundredths", MakeRecordDate(1, 1, 2000), RecordTime{5, 0, 0, 12}, false},
  };
  uint32_t previous = 0;
  bool first = true;
  for (const SentAtCase& c : cases) {
    const uint32_t packed = PackSentAt(c.date, c.time);
    EXPECT_EQ(packed != kSentAtUnknown, c.packs) << c.name;
    RecordDate date{};
    RecordTime time{};
    EXPECT_EQ(UnpackSentAt(packed, date, time), c.packs) << c.name;
    if (!c.packs) continue;
    EXPECT_EQ(std::memcmp(&date, &c.date, sizeof date), 0) << c.name;
    EXPECT_EQ(std::memcmp(&time, &c.time, sizeof time), 0) << c.name;
    if (!first) {
      EXPECT_GT(packed, previous) << c.name << " sorts after the case before";
    }
    previous = packed;
    first = false;
  }
}

// A store made before key 10 lists the same rows from its records, also in a poll's
// slices, and gains the key through tavenadm upgrade while the program runs: the program
// walks key 10 once it opens the file again.
TEST(StoreBeforeKey10, ListsFromItsRecordsAndGainsTheKeyThroughTheTool) {
  ProgramDirectory dir(false);
  MakeStoreBeforeKey10(dir.path());
  StoreWriter other(dir.path());
  other.AddUser("ANNA", "Adams", "Anna");
  other.AddUser("BEN", "Brown", "Ben");
  other.SendPair("ANNA", "BEN", "to Ben", "", 50);
  other.AddIncoming("BEN", "ANNA", "old", 150);
  QuietDisplay display;
  ASSERT_TRUE(StartProgramInProcess(display, dir.path(), "ANNA", std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG"));
  app.pollCycle = 0;
  ASSERT_EQ(CreateMainWindow(app.programInstance, SW_SHOWNORMAL), 1);
  PumpMessages();
  const auto listed = [] {
    std::vector<uint32_t> rows;
    for (LRESULT i = 0; i < SendMessage(app.messageList, LB_GETCOUNT, 0, 0); ++i)
      rows.push_back(static_cast<uint32_t>(SendMessage(app.messageList, LB_GETITEMDATA, ListRowWParam(i), 0)));
    return rows;
  };
  const auto expectListAsStored = [&](bool keyOnly) {
    EXPECT_EQ(app.messages.WalksKeyOnly(), keyOnly);
    std::vector<MessageRecord> stored = other.MessagesOf("ANNA");
    ASSERT_EQ(listed().size(), stored.size());
    for (const uint32_t number : listed()) {
      const MessageRow* row = app.messages.Row(number);
      MessageRecord record{};
      ASSERT_TRUE(row && other.ReadMessage(number, record)) << number;
      EXPECT_EQ(row->status, record.status);
      EXPECT_STREQ(app.messages.PartnerId(*row), FieldText(record.partnerId).c_str());
      const RowDetails* details = app.messages.Details(number);
      ASSERT_NE(details, nullptr);
      EXPECT_STREQ(details->subject, FieldText(record.subject).c_str());
    }
  };
  expectListAsStored(false);

  other.SendPair("BEN", "ANNA", "while old");
  app.pollSliceMs = 0;
  PollForMessages(app.mainWindow, WM_TIMER, kPollTimerId, 0);
  EXPECT_TRUE(app.messages.Walking());
  for (int slice = 0; slice < 100 && app.messages.Walking(); ++slice) {
    platform::AdvanceClock(1);
    PumpMessages();
  }
  EXPECT_FALSE(app.messages.Walking());
  expectListAsStored(false);

  EXPECT_NE(dir.Admin("upgrade").find("added key 10"), std::string::npos);
  other.SendPair("BEN", "ANNA", "after the upgrade");
  PollForMessages(app.mainWindow, WM_TIMER, kPollTimerId, 0);
  for (int slice = 0; slice < 100 && app.messages.Walking(); ++slice) {
    platform::AdvanceClock(1);
    PumpMessages();
  }
  expectListAsStored(false);  // the file as this workstation opened it

  app.CloseStore();
  LoadMessageList(app.mainWindow, true);
  PumpMessages();
  expectListAsStored(true);
  StopProgramInProcess();
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreUnderTheList, testing::Values(Engine::Sqlite, Engine::Server),
                         [](const testing::TestParamInfo<Engine>& i) {
                           return std::string(i.param == Engine::Sqlite ? "Sqlite" : "Server");
                         });

}  // namespace
