// Round trips on the server engine: the statements the program's own steps send to the
// server, counted in this process as libpq is called (each call is one round trip), for
// the main window's start, refills, polls, a view and a send. Counts, not times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../../platform/recman/tests/recman_pg_server.h"
#include "commands.h"
#include "in_process_program.h"
#include "main_window.h"
#include "message_list.h"
#include "new_mail.h"
#include "program_harness.h"
#include "program_state.h"
#include "statement_count.h"
#include "store_writer.h"
#include "view_message.h"
#include "windows.h"

namespace {

// Limits per list size, the same at 1,000 and 10,000 but for the refill: the main window
// with its full list (the login's own reads not counted) 20, a poll that finds nothing 2, a
// poll that finds one new message 10, a refill 10 at 1,000 and 30 at 10,000, a view that
// marks the copy and the sender's copy read 6, a send to three with the refill after it 20.
struct Size {
  const char* name;
  int rows;          // ANNA's incoming copies
  long startLimit;   // the main window with its full list
  long pollLimit;    // a poll that finds one new message
  long refillLimit;  // a refill after another workstation wrote
  long sendLimit;    // a send to three with the refill after it
};

class RoundTrips : public testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    recman_test::PgServer& server = recman_test::PgServer::Get();
    ASSERT_TRUE(server.Ready()) << server.Error();
    dir_ = std::make_unique<ProgramDirectory>(false);
    {
      StoreWriter store(dir_->path());
      for (const char* user : {"ANNA", "BEN", "CARL", "DORA", "EMIL"}) store.AddUser(user, user, "X");
    }
    StoreWriter::WriteInMemory(dir_->path(), [](StoreWriter& store) {
      store.AddIncoming("BEN", "ANNA", "many", GetParam().rows);
      store.SendPair("ANNA", "CARL", "mine", "", 100000);
    });
    static int made = 0;
    std::string error;
    ASSERT_TRUE(MoveRecordFilesToServer(*dir_, server.Conninfo(),
                                        "rt" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_", error))
        << error;

    ASSERT_TRUE(StartProgramInProcess(display_, dir_->path(), "ANNA",
                                      std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG"));
    app.pollCycle = 0;  // every tick polls
  }

  void TearDown() override { StopProgramInProcess(); }

  void Pump() { PumpMessages(); }

  // The statements `step` sends, the window painted after it.
  template <typename Step>
  long Counted(Step step) {
    Pump();
    const long before = StatementsSent();
    step();
    Pump();
    UpdateWindow(app.mainWindow);
    Pump();
    return StatementsSent() - before;
  }

  void Poll() { PollForMessages(app.mainWindow, WM_TIMER, kPollTimerId, 0); }

  std::unique_ptr<ProgramDirectory> dir_;
  QuietDisplay display_;
};

TEST_P(RoundTrips, OfTheMainWindowsStepsStayWithinTheirLimits) {
  const int rows = GetParam().rows;
  const long start = Counted([] { ASSERT_EQ(CreateMainWindow(app.programInstance, SW_SHOWNORMAL), 1); });
  ASSERT_EQ(SendMessage(app.messageList, LB_GETCOUNT, 0, 0), rows + 1);
  EXPECT_LE(start, GetParam().startLimit) << "the main window with its full list, from nothing open";
  EXPECT_GT(start, 2) << "the statements are counted: the start opens two server files and walks them";

  EXPECT_LE(Counted([this] { Poll(); }), 2) << "a poll that finds nothing new";
  EXPECT_LE(Counted([this] { Poll(); }), 2) << "and the next one";

  // Type-ahead looks at every row for a name nobody has: the rows and names in memory.
  const LRESULT before = SendMessage(app.messageList, LB_GETCURSEL, 0, 0);
  EXPECT_EQ(Counted([] { SendMessage(app.messageList, WM_CHAR, 'x', 0); }), 0) << "a letter typed into the list";
  app.typeAhead = TypeAhead{};  // as after a pause: "c" alone
  // The row found is far down: the rows it brings on screen read their records, in one walk.
  EXPECT_LE(Counted([] { SendMessage(app.messageList, WM_CHAR, 'c', 0); }), 2) << "a letter that finds a row";
  EXPECT_NE(SendMessage(app.messageList, LB_GETCURSEL, 0, 0), before) << "the letter found CARL's row";

  StoreWriter other(dir_->path());
  const PairNumbers fresh = other.SendPair("BEN", "ANNA", "fresh");
  const long poll = Counted([this] { Poll(); });
  EXPECT_LE(poll, GetParam().pollLimit) << "a poll that finds one new message";
  EXPECT_EQ(SendMessage(app.messageList, LB_GETCOUNT, 0, 0), rows + 2);
  EXPECT_EQ(FindNewMail().newestNumber, fresh.incoming);

  other.SendPair("CARL", "BEN", "not for ANNA");
  const long refill = Counted([] { SendMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0); });
  EXPECT_LE(refill, GetParam().refillLimit) << "a refill after another workstation wrote";

  const long view = Counted([&] { FillMessageView(app.mainWindow, fresh.incoming); });
  EXPECT_LE(view, 6) << "opening a view that marks the copy and the sender's copy read";
  MessageRecord read;
  ASSERT_TRUE(other.ReadMessage(fresh.outgoing, read));
  EXPECT_EQ(read.status, StatusRead);
  EXPECT_LE(Counted([&] { FillMessageView(app.mainWindow, fresh.incoming); }), 2)
      << "opening it again: the copy and the sender's copy read already";

  const auto content = NewMessageBuffer();
  SetMessageSubject(*content, "to three");
  const long send = Counted([&] {
    ASSERT_TRUE(app.messages.Send({"BEN", "CARL", "DORA"}, *content).ok());
    SendMessage(app.mainWindow, WM_COMMAND, CmdRetrieve, 0);
  });
  std::printf("[ statements ] %d rows: start %ld, poll finding one %ld, refill %ld, view %ld, send to three with "
              "the refill %ld\n",
              rows, start, poll, refill, view, send);
  EXPECT_LE(send, GetParam().sendLimit) << "a send to three with what follows";
  EXPECT_EQ(other.MessagesOf("DORA").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrips,
                         testing::Values(Size{"thousand", 1000, 20, 10, 10, 20},
                                         Size{"tenThousand", 10000, 20, 10, 30, 20}),
                         [](const testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

}  // namespace
