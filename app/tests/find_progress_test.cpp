// Find in a store made before the text index, in this process: the status bar tells how far
// the index is built while the window keeps answering, then the message is found; Escape
// stops the build and says so; a disk failing under the build is shown with its status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "find_message.h"
#include "in_process_program.h"
#include "main_window.h"
#include "program_harness.h"
#include "program_state.h"
#include "qzwgstat.h"
#include "recman_fault_vfs.h"
#include "record_store.h"
#include "store_writer.h"
#include "windows.h"

namespace {

class FindProgress : public testing::Test {
 protected:
  void SetUp() override {
    recman_test::InstallFaultVfs();
    dir_ = std::make_unique<ProgramDirectory>(false);
    // STATUS.DBD as tavenadm made it before the index: the definition without its text lines.
    std::istringstream in(StoreKeyDefinitions());
    std::string keys;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("text ", 0) != 0) keys += line + "\n";
    std::ofstream(dir_->path() + "old.keys") << keys;
    dir_->RemoveFile("STATUS.DBD");
    const std::string command = std::string("'") + std::getenv("TAVEN_OUT") + "/recutil' create '" + dir_->path() +
                                "STATUS.DBD' '" + dir_->path() + "old.keys' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    StoreWriter store(dir_->path());
    store.AddUser("ANNA", "Adams", "Anna");
    store.AddUser("BEN", "Brown", "Ben");
    needle_ = store.SendPair("BEN", "ANNA", "Needle", "in the haystack", 1000).incoming;
    store.AddIncoming("BEN", "ANNA", "Hay", 30);

    ASSERT_TRUE(StartProgramInProcess(display_, dir_->path(), "ANNA",
                                      std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG"));
    ASSERT_EQ(CreateMainWindow(app.programInstance, SW_SHOWNORMAL), 1);
    PumpMessages();
  }
  void TearDown() override { StopProgramInProcess(); }

  std::string StatusText() {
    char text[256] = "";
    QZSTATUSGETTEXT(app.statusBarWindow, 1, text, sizeof text);
    return text;
  }

  DWORD Selected() {
    const LRESULT row = SendMessage(app.messageList, LB_GETCURSEL, 0, 0);
    return row < 0 ? 0 : static_cast<DWORD>(SendMessage(app.messageList, LB_GETITEMDATA, WPARAM(row), 0));
  }

  AnsweringDisplay display_;
  std::unique_ptr<ProgramDirectory> dir_;
  uint32_t needle_ = 0;
};

TEST_F(FindProgress, TheStatusBarCountsTheBuildThenTheMessageIsFound) {
  app.find.typed = "haystack";
  FindNextMessage();
  ASSERT_TRUE(app.find.preparing);
  EXPECT_EQ(StatusText(), "Preparing the search: 0 percent done (Escape stops)");
  EXPECT_NE(Selected(), needle_);
  std::vector<std::string> seen;
  for (int tick = 0; tick < 500 && app.find.preparing; ++tick) {
    platform::AdvanceClock(10);
    PumpMessages();
    seen.push_back(StatusText());
  }
  EXPECT_FALSE(app.find.preparing);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), " ") << "the line is cleared when it is done";
  for (size_t i = 0; i + 1 < seen.size(); ++i)
    EXPECT_EQ(seen[i].rfind("Preparing the search: ", 0), 0u) << seen[i];
  EXPECT_EQ(Selected(), needle_);
  EXPECT_EQ(GetFocus(), app.messageList);
}

TEST_F(FindProgress, EscapeInTheListStopsTheBuild) {
  app.find.typed = "haystack";
  FindNextMessage();
  ASSERT_TRUE(app.find.preparing);
  SetFocus(app.messageList);
  SendMessage(app.messageList, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(app.find.preparing);
  EXPECT_EQ(StatusText(), "Preparing the search stopped. Find goes on with it next time.");
  platform::AdvanceClock(1000);
  PumpMessages();
  EXPECT_NE(Selected(), needle_) << "nothing found after the stop";
}

// The disk fails the first write, the one that adds the index: the box names the failure
// with its status, nothing is being built, and the next Find goes on as if it had not been.
TEST_F(FindProgress, AFailedWriteIsShownWithItsStatusAndTheNextFindWorks) {
  app.find.typed = "haystack";
  display_.boxes.clear();
  recman_test::ArmFault(recman_test::FaultCall::Write, 1, recman_test::FaultEffect::Eio);
  FindNextMessage();
  const bool fired = recman_test::FaultFired();
  recman_test::DisarmFault();
  ASSERT_TRUE(fired);
  ASSERT_EQ(display_.boxes.size(), 1u);
  EXPECT_EQ(display_.boxes[0].rfind("Search error in status-database. RC = ", 0), 0u) << display_.boxes[0];
  EXPECT_EQ(display_.boxes[0].find("RC = 0"), std::string::npos) << display_.boxes[0];
  EXPECT_FALSE(app.find.preparing);
  EXPECT_NE(Selected(), needle_);

  FindNextMessage();
  for (int tick = 0; tick < 500 && app.find.preparing; ++tick) {
    platform::AdvanceClock(10);
    PumpMessages();
  }
  EXPECT_EQ(Selected(), needle_);
  EXPECT_EQ(display_.boxes.size(), 1u) << "no other box";
}

}  // namespace
