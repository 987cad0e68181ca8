// The real program's toolbar and help requests: every toolbar button runs its menu's
// command, and F1, the Help menu and every Help button ask the help engine for the right
// topic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_harness.h"
#include "store_writer.h"

namespace {

using Lines = std::vector<std::string>;

// The toolbar's cells from its left edge.
struct Cell {
  const char* name;
  int x;
  const char* opens;  // the caption of the window the command opens, or an event line
};

// Each test gets a fresh directory and store, filled before the program starts. LogIn must run
// before ClickCell, because it reads where the toolbar stands.
class BarsTest : public testing::Test {
 protected:
  BarsTest() : dir_(false), store_(dir_.path()) {
    store_.AddUser("ANNA", "Adams", "Anna");
    // Gives ANNA one message at the start; RetrieveRefillsTheListAtOnce counts on exactly one.
    store_.SendPair("ADMIN", "ANNA", "hello");
  }

  // Returns void because the ASSERT macros leave a function with a plain return, so the toolbar's
  // place goes into members instead of a result.
  void LogIn(DrivenProgram& program) {
    ASSERT_TRUE(LogInNew(program, "ANNA"));
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    const WindowLine* toolbar = FindWindowLine(windows, "QZWGTB");
    ASSERT_NE(toolbar, nullptr);
    toolbarLeft_ = toolbar->left;
    toolbarTop_ = toolbar->top;
  }

  Lines ClickCell(DrivenProgram& program, int x) {
    // Clicks a little inside the cell, not on its edge: with the toolbar at 100, 50 and x 46 this
    // sends "click 158 63".
    return program.Send("click " + std::to_string(toolbarLeft_ + x + 12) + " " + std::to_string(toolbarTop_ + 13));
  }

  bool HasHelpRequest(const Lines& lines, const std::string& command, int context) {
    // The space after the number keeps topics apart: without it, a request for 50 would also match
    // 5.
    const std::string prefix = "event help " + command + " " + std::to_string(context) + " ";
    // The line must end in the help file's name with at least one more character before it: for
    // "event help context 5 " (21 characters) it needs 32 or more.
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 10 &&
          line.compare(line.size() - 10, 10, "TAVENL.HLP") == 0)
        return true;
    return false;
  }

  // Must stay declared before store_, whose constructor takes this directory's path.
  ProgramDirectory dir_;
  StoreWriter store_;
  int toolbarLeft_ = 0;
  int toolbarTop_ = 0;
};

// WithParamInterface adds only GetParam; the fixture itself comes from BarsTest, which the plain
// TEST_F tests share.
class ToolbarButtons : public BarsTest, public testing::WithParamInterface<Cell> {};

TEST_P(ToolbarButtons, RunTheirCommands) {
  const Cell& c = GetParam();
  DrivenProgram program(dir_);
  LogIn(program);
  const Lines lines = ClickCell(program, c.x);
  const std::string opens = c.opens;
  // An event is looked for in the click's own reply, a dialog in a window list asked for
  // afterwards.
  if (opens.rfind("event ", 0) == 0) {
    EXPECT_FALSE(LinesStartingWith(lines, opens).empty()) << opens;
  } else {
    EXPECT_NE(FindWindowLine(ParseWindows(program.Send("windows")), "#32770", opens), nullptr) << opens;
  }
}

// The cell at 23 is left out: its effect is a longer list, not a caption or an event, so it has
// its own test below.
INSTANTIATE_TEST_SUITE_P(
    Cells, ToolbarButtons,
    testing::Values(Cell{"view", 46, "TavenNote - View message"},
                    Cell{"compose", 69, "TavenNote - Compose new message"},
                    Cell{"phonebook", 107, "TavenNote - Phonebook"},
                    Cell{"addressBook", 145, "TavenNote - Addressbook"},
                    Cell{"delete", 183, "TavenNote - Delete message"},
                    Cell{"help", 221, "event help context 0 "}),
    [](const testing::TestParamInfo<Cell>& info) { return std::string(info.param.name); });

TEST_F(BarsTest, RetrieveRefillsTheListAtOnce) {
  DrivenProgram program(dir_);
  LogIn(program);
  const MainWindows w = FindMainWindows(program);
  // Written after the login has filled the list, so the count reaches 2 only if the click reads
  // the store again.
  store_.SendPair("ADMIN", "ANNA", "second");
  ClickCell(program, 23);
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).count, 2);
}

TEST_F(BarsTest, HelpFromTheMenuAndF1) {
  DrivenProgram program(dir_);
  LogIn(program);
  const Lines f1 = program.Send("key F1");
  EXPECT_TRUE(HasHelpRequest(f1, "context", 0));
  EXPECT_FALSE(LinesStartingWith(f1, "event help shows 0 ").empty()) << "the viewer shows the contents";
  // The viewer is in front now; a click on the main window's caption brings it back.
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* main = FindWindowLine(windows, "TAVENL");
  ASSERT_NE(main, nullptr);
  const std::string caption = "click " + std::to_string(main->left + 40) + " " + std::to_string(main->top + 10);
  // Alt+H opens the Help menu and the letter picks the item.
  EXPECT_TRUE(HasHelpRequest(program.SendAll({caption, "key Alt+H", "type o"}), "helponhelp", 0));
  EXPECT_TRUE(HasHelpRequest(program.SendAll({caption, "key Alt+H", "type i"}), "index", 0));
  program.Send("quit");
  EXPECT_EQ(program.Finish(), 0);
}

struct HelpButtonCase {
  const char* name;
  // The user editor needs two keys, as it is opened from the address book.
  Lines open;  // keys from the main window to the dialog
  int context;
};

class HelpButtons : public BarsTest, public testing::WithParamInterface<HelpButtonCase> {};

TEST_P(HelpButtons, AskForTheirTopic) {
  const HelpButtonCase& c = GetParam();
  DrivenProgram program(dir_);
  LogIn(program);
  program.SendAll(c.open);
  // Only this key's reply is checked, so nothing logged while the dialog opened can pass for the
  // request.
  const Lines lines = program.Send("key Alt+H");
  EXPECT_TRUE(HasHelpRequest(lines, "context", c.context));
  EXPECT_FALSE(LinesStartingWith(lines, "event help shows " + std::to_string(c.context) + " ").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, HelpButtons,
    testing::Values(HelpButtonCase{"view", {"key F6"}, 5}, HelpButtonCase{"compose", {"key F5"}, 10},
                    HelpButtonCase{"phonebook", {"key F9"}, 15},
                    HelpButtonCase{"addressBook", {"key F2"}, 20},
                    HelpButtonCase{"userEditor", {"key F2", "key Alt+V"}, 25},
                    HelpButtonCase{"find", {"key Ctrl+F"}, 35}),
    [](const testing::TestParamInfo<HelpButtonCase>& info) { return std::string(info.param.name); });

}  // namespace
