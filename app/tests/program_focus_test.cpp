// Where the keyboard goes while mail arrives: two driven workstations on one program
// directory, one sending while the other has a dialog or a box open and polls every
// second; deletes after a refill; a store that stays broken under many polls; and Help as
// a program of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_harness.h"
#include "record_fields.h"
#include "store_writer.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<unsigned> Numbers(const std::vector<MessageRecord>& records) {
  std::vector<unsigned> numbers;
  for (const MessageRecord& r : records) numbers.push_back(r.messageNumber);
  return numbers;
}

int Dialogs(DrivenProgram& program, const std::string& caption = "") {
  int n = 0;
  for (const WindowLine& w : ParseWindows(program.Send("windows")))
    if (w.className == "#32770" && (caption.empty() || w.text == caption)) ++n;
  return n;
}

// Polls every second. ADMIN and ANNA each have two older messages from BEN.
class FocusTest : public testing::Test {
 protected:
  FocusTest() : dir_(false), store_(dir_.path()) {
    dir_.WriteIni("[Options]\nLanguage=ENG\nCycle=0\n");
    store_.AddUser("ANNA", "Adams", "Anna");
    store_.AddUser("BEN", "Brown", "Ben");
    for (const char* user : {"ADMIN", "ANNA"}) {
      store_.SendPair("BEN", user, "older", "", 300);
      store_.SendPair("BEN", user, "old", "", 200);
    }
  }

  // BEN's workstation sends `receiver` a message; the receiver's next poll finds it.
  // Answers the new incoming copy's number, 0 when sending failed.
  unsigned SendAndPoll(DrivenProgram& receiver, const std::string& user, Lines& pollLines) {
    DrivenProgram sender(dir_);
    if (!LogInNew(sender, "BEN")) return 0;
    const std::vector<unsigned> before = Numbers(store_.MessagesOf(user));
    if (!SendFromProgram(sender, user, "news")) return 0;
    const std::vector<unsigned> after = Numbers(store_.MessagesOf(user));
    if (after.size() != before.size() + 1) return 0;
    pollLines = receiver.Send("wait 1000");
    return after.back();
  }

  bool IsNew(unsigned number) {
    MessageRecord record;
    return store_.ReadMessage(number, record) && record.status == StatusNew;
  }

  ProgramDirectory dir_;
  StoreWriter store_;
};

struct DialogCase {
  const char* name;
  const char* user;
  Lines open;           // from the main window to the dialog or box open during the poll
  const char* caption;  // of that dialog or box
  Lines afterPoll;      // keys and text for the dialog once the poll has refilled
  const char* typedInto;  // the caption of the dialog whose control `control` holds `typed`
  int control;
  const char* typed;
  Lines close;  // keys that close every dialog again
  bool deletesChosen;
};

class DialogUnderPoll : public FocusTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(DialogUnderPoll, KeepsTheKeyboardAndReadsOrDeletesNothingUnchosen) {
  const DialogCase& c = GetParam();
  DrivenProgram receiver(dir_);
  ASSERT_TRUE(LogInNew(receiver, c.user));
  const MainWindows w = FindMainWindows(receiver);
  const ListState start = ParseList(receiver.Send("list " + w.list));
  ASSERT_EQ(start.current, 0);
  const unsigned chosen = start.items[0].data;
  receiver.SendAll(c.open);
  ASSERT_EQ(Dialogs(receiver, c.caption), 1) << c.caption;
  const std::vector<unsigned> before = Numbers(store_.MessagesOf(c.user));

  Lines poll;
  const unsigned news = SendAndPoll(receiver, c.user, poll);
  ASSERT_NE(news, 0u);
  EXPECT_EQ(LinesStartingWith(poll, "event beep 48").size(), 1u) << "the poll found the message";
  const std::vector<unsigned> rows = ListRows(receiver, w.list);
  EXPECT_NE(std::find(rows.begin(), rows.end(), news), rows.end()) << "and listed it";

  const Lines typed = receiver.SendAll(c.afterPoll);
  if (c.control != 0) {
    const std::vector<WindowLine> windows = ParseWindows(receiver.Send("windows"));
    const WindowLine* dialog = FindWindowLine(windows, "#32770", c.typedInto);
    ASSERT_NE(dialog, nullptr);
    const WindowLine* control = FindChild(windows, dialog->handle, c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text, c.typed) << "the typed text reached the dialog";
  }
  const Lines closing = receiver.SendAll(c.close);
  EXPECT_EQ(Dialogs(receiver), 0) << "Escape or Enter acted on the dialogs";
  EXPECT_TRUE(LinesStartingWith(poll, "event window created").empty());
  EXPECT_TRUE(LinesStartingWith(typed, "event window created").empty()) << "no other window opened";
  EXPECT_TRUE(LinesStartingWith(closing, "event window created").empty());

  EXPECT_TRUE(IsNew(news)) << "the new message is unread";
  std::vector<unsigned> expected = before;
  if (c.deletesChosen) expected.erase(std::find(expected.begin(), expected.end(), chosen));
  expected.push_back(news);
  EXPECT_EQ(Numbers(store_.MessagesOf(c.user)), expected) << "nothing deleted unchosen";
}

const char kCompose[] = "TavenNote - Compose new message";

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogUnderPoll,
    testing::Values(
        DialogCase{"compose", "ANNA", {"key F5", "key Tab", "type Be"}, kCompose, {"type fore"},
                   kCompose, IDC_COMPOSE_SUBJECT, "Before", {"key Escape"}, false},
        DialogCase{"phonebook", "ANNA", {"key F9"}, "TavenNote - Phonebook", {}, "", 0, "",
                   {"key Escape"}, false},
        DialogCase{"addressBook", "ANNA", {"key F2"}, "TavenNote - Addressbook", {}, "", 0, "",
                   {"key Escape"}, false},
        DialogCase{"about", "ANNA", {"key Alt+H", "type a"}, "TavenNote - About TavenNote", {}, "",
                   0, "", {"key Enter"}, false},
        DialogCase{"view", "ANNA", {"key F6"}, "TavenNote - View message", {}, "", 0, "",
                   {"key Escape"}, false},
        DialogCase{"find", "ANNA", {"key Ctrl+F", "type mee"}, "TavenNote - Find message", {"type ting"},
                   "TavenNote - Find message", IDC_FIND_WHAT, "meeting", {"key Escape"}, false},
        DialogCase{"areYouSure", "ANNA", {"key Delete"}, "TavenNote - Delete message", {}, "", 0,
                   "", {"key Enter"}, true},
        // The user editor's box for a missing user-id, two dialogs deep.
        DialogCase{"userIdBox", "ADMIN", {"key F2", "key Alt+N", "key Tab", "type Zed", "key Enter"},
                   "TavenMail Light", {"key Enter", "type NEWID"}, "TavenNote - New user",
                   IDC_EDITOR_USER_ID, "NEWID", {"key Escape", "key Escape"}, false}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST_F(FocusTest, TheViewDialogsDeleteAfterARefillDeletesTheMessageShown) {
  DrivenProgram receiver(dir_);
  ASSERT_TRUE(LogInNew(receiver, "ANNA"));
  const MainWindows w = FindMainWindows(receiver);
  receiver.Send("key Down");
  const unsigned viewed = ParseList(receiver.Send("list " + w.list)).items[1].data;
  receiver.Send("key F6");
  Lines poll;
  const unsigned news = SendAndPoll(receiver, "ANNA", poll);
  ASSERT_NE(news, 0u);
  receiver.SendAll({"key Alt+D", "key Enter"});  // Delete, then Yes

  MessageRecord record;
  EXPECT_FALSE(store_.ReadMessage(viewed, record)) << "the viewed message is gone";
  EXPECT_TRUE(IsNew(news)) << "the new one is kept, unread";
  EXPECT_EQ(store_.MessagesOf("ANNA").size(), 2u);
  const std::vector<unsigned> rows = ListRows(receiver, w.list);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.front(), news) << "the new message is listed";
  EXPECT_EQ(std::find(rows.begin(), rows.end(), viewed), rows.end());
}

TEST_F(FocusTest, ADeletedMessageNoLongerListedLeavesEveryListedRow) {
  DrivenProgram receiver(dir_);
  ASSERT_TRUE(LogInNew(receiver, "ANNA"));
  const MainWindows w = FindMainWindows(receiver);
  receiver.SendAll({"key Alt+D", "type n"});  // all new messages
  const unsigned viewed = ParseList(receiver.Send("list " + w.list)).items[0].data;
  receiver.Send("key F6");  // read now: the next refill under this filter leaves it out
  store_.SendPair("BEN", "ANNA", "one more");  // two new ones for one read: the count grows
  Lines poll;
  const unsigned news = SendAndPoll(receiver, "ANNA", poll);
  ASSERT_NE(news, 0u);
  ASSERT_EQ(LinesStartingWith(poll, "event beep 48").size(), 1u) << "the poll refilled";
  receiver.SendAll({"key Alt+D", "key Enter"});

  MessageRecord record;
  EXPECT_FALSE(store_.ReadMessage(viewed, record));
  std::vector<unsigned> unread;
  for (const MessageRecord& r : store_.MessagesOf("ANNA"))
    if (r.status == StatusNew) unread.push_back(r.messageNumber);
  std::vector<unsigned> rows = ListRows(receiver, w.list);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, unread) << "the list shows every new message, the one just arrived among them";
}

TEST_F(FocusTest, TheListDeleteAfterARefillRemovesTheChosenRow) {
  store_.SendPair("BEN", "ANNA", "oldest", "", 400);
  DrivenProgram receiver(dir_);
  ASSERT_TRUE(LogInNew(receiver, "ANNA"));
  const MainWindows w = FindMainWindows(receiver);
  receiver.SendAll({"key Down", "key Down"});
  const unsigned chosen = ParseList(receiver.Send("list " + w.list)).items[2].data;
  receiver.Send("key Delete");
  Lines poll;
  const unsigned news = SendAndPoll(receiver, "ANNA", poll);
  ASSERT_NE(news, 0u);
  receiver.Send("key Enter");  // Yes

  MessageRecord record;
  EXPECT_FALSE(store_.ReadMessage(chosen, record));
  const ListState list = ParseList(receiver.Send("list " + w.list));
  std::vector<unsigned> rows;
  for (const ListItem& item : list.items) rows.push_back(item.data);
  std::vector<unsigned> stored = Numbers(store_.MessagesOf("ANNA"));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, stored) << "every row has its record, the new message among them";
  EXPECT_EQ(list.current, 2) << "the row before the deleted one (row 3 after the refill)";
  // The counts agree, so polls leave the list as it is.
  EXPECT_TRUE(LinesStartingWith(receiver.Send("wait 3000"), "event beep").empty());
}

TEST_F(FocusTest, ADamagedStoreShowsOneBoxUnderSixtyPolls) {
  const std::string store = dir_.path() + "STATUS.DBD";
  const std::string saved = dir_.path() + "STATUS.SAV";
  ASSERT_EQ(std::rename(store.c_str(), saved.c_str()), 0);
  auto writeJunk = [](const std::string& path, const char* mode) {
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return false;
    const std::string junk(4096, 'x');
    std::fwrite(junk.data(), 1, junk.size(), f);
    return std::fclose(f) == 0;
  };
  ASSERT_TRUE(writeJunk(store, "wb"));
  DrivenProgram receiver(dir_);
  TypeLogin(receiver, "ANNA", "", "PW", "PW");
  // The list's own fill at the start reports the failure; the user closes that box.
  ASSERT_EQ(Dialogs(receiver, "TavenMail Light"), 1);
  receiver.Send("key Enter");
  ASSERT_EQ(Dialogs(receiver), 0);

  // Boxes never close by themselves: every box shown would still be open.
  receiver.Send("wait 60000");
  EXPECT_EQ(Dialogs(receiver, "TavenMail Light"), 1) << "one box while the failure lasts";
  receiver.Send("key Enter");
  receiver.Send("wait 60000");
  EXPECT_EQ(Dialogs(receiver), 0) << "the same status again: no box";

  // The user's own command still tells. "all sent messages" leaves ANNA no rows to paint.
  receiver.SendAll({"key Alt+D", "type s"});
  EXPECT_EQ(Dialogs(receiver, "TavenMail Light"), 1);
  receiver.Send("key Enter");

  // Repaired, a poll succeeds; broken again, the next poll tells again.
  ASSERT_EQ(std::rename(saved.c_str(), store.c_str()), 0);
  receiver.Send("wait 1000");
  EXPECT_EQ(Dialogs(receiver), 0);
  ASSERT_TRUE(writeJunk(store, "r+b"));
  receiver.Send("wait 1000");
  EXPECT_EQ(Dialogs(receiver, "TavenMail Light"), 1) << "a success in between: told again";
}

TEST_F(FocusTest, HelpKeepsItsKeysAndAltF4ClosesOnlyHelp) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  ASSERT_FALSE(LinesStartingWith(program.Send("key F1"), "event help shows").empty());
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* toolbar = FindWindowLine(windows, "QZWGTB");
  ASSERT_NE(toolbar, nullptr);
  // The pointer passing over the toolbar shows its text but leaves Help in front.
  program.Send("move " + std::to_string(toolbar->left + 58) + " " + std::to_string(toolbar->top + 13));
  const Lines f5 = program.Send("key F5");
  EXPECT_TRUE(LinesStartingWith(f5, "event window created").empty()) << "F5 in Help opens nothing";
  EXPECT_EQ(Dialogs(program), 0);

  const Lines altF4 = program.Send("key Alt+F4");
  EXPECT_TRUE(HasLine(altF4, "event help closed"));
  EXPECT_TRUE(program.running());
  EXPECT_FALSE(FindMainWindows(program).main.empty()) << "the program stays";
  program.Send("key F5");
  EXPECT_EQ(Dialogs(program, "TavenNote - Compose new message"), 1) << "the keys are the main window's again";
  program.Send("key Escape");

  // Ending the program still closes Help.
  program.Send("key F1");
  const std::vector<WindowLine> now = ParseWindows(program.Send("windows"));
  const WindowLine* main = FindWindowLine(now, "TAVENL");
  ASSERT_NE(main, nullptr);
  const Lines end = program.SendAll({"click " + std::to_string(main->left + 40) + " " +
                                         std::to_string(main->top + 10),
                                     "key Alt+F4"});
  EXPECT_FALSE(LinesStartingWith(end, "event help quit").empty());
  EXPECT_TRUE(HasLine(end, "event help closed"));
  EXPECT_EQ(program.Finish(), 0);
}

}  // namespace
