// The driver against a recording host: what it injects, when it acknowledges, how `wait`
// steps the clock around timer deadlines, and how a run ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "windows.h"

namespace platform::display {
namespace {

// Turns what the driver injects into one text entry per action in `calls`, so a test compares
// kind, order and coordinates in one go. Now, Windows and the screen size only answer and leave no
// entry.
class RecordingHost : public DriverHost {
 public:
  std::vector<std::string> calls;
  // Deadlines given to Driver::Idle are readings of this clock, not intervals, so tests add to it:
  // 1000 ms from the start is 2000. Advance is what moves it.
  uint32_t clock = 1000;
  bool shotFails = false;

  void MouseMove(int x, int y) override { Record("move", x, y); }
  void MouseButton(int x, int y, int button, bool down) override {
    // Button 0 is recorded as L and any other value as R, so a left press at 10,20 becomes "downL
    // 10,20".
    Record(std::string(down ? "down" : "up") + (button ? "R" : "L"), x, y);
  }
  void Key(uint16_t vk, bool down) override {
    calls.push_back(std::string(down ? "keydown " : "keyup ") + std::to_string(vk));
  }
  // The byte is recorded in decimal: é is 0xE9 in Windows-1252 and gives "char 233".
  void Char(uint8_t ch) override { calls.push_back("char " + std::to_string(ch)); }
  uint32_t Now() override { return clock; }
  void Advance(uint32_t ms) override {
    clock += ms;
    calls.push_back("advance " + std::to_string(ms));
  }
  bool WriteShot(const std::string& path, std::string& error) override {
    calls.push_back("shot " + path);
    // The attempt is already in `calls` by now, so a failing shot shows up both there and in the
    // driver's error line.
    if (shotFails) error = "cannot write " + path;
    return !shotFails;
  }
  // There is no newline after the last window; the driver adds it before its "ok windows".
  std::string Windows() override { return "0x0001 Main 0 \"A\"\n0x0002 Child 5 \"\""; }
  void CloseTopLevelWindows() override { calls.push_back("close all"); }
  int ScreenWidth() override { return 640; }
  int ScreenHeight() override { return 480; }

 private:
  void Record(const std::string& what, int x, int y) {
    calls.push_back(what + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

// Members are built in the order declared, so script, out and host must stay above driver, whose
// constructor takes them by reference.
struct ScriptRun {
  std::istringstream script;
  std::ostringstream out;
  RecordingHost host;
  Driver driver;
  explicit ScriptRun(const std::string& text) : script(text), driver(script, out, host) {}
  // Empties the stream after reading it, so each check sees only what was printed since the
  // previous one.
  std::string TakeOutput() {
    std::string s = out.str();
    out.str("");
    return s;
  }
};

TEST(DriverTest, InputIsAcknowledgedOnlyAtTheNextIdlePoint) {
  // Each input command ends its Idle call. The next call prints the acknowledgement first and then
  // runs the next line.
  ScriptRun run("click 10 20\nkey Alt+F4\ntype hé\nquit\n");
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"move 10,20", "downL 10,20", "upL 10,20"}));
  EXPECT_EQ(run.TakeOutput(), "");  // the program has not handled the click yet

  run.host.calls.clear();
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok click 10 20\n");
  // The modifier encloses the key: Alt (18) goes down first and comes up last, around F4 (115).
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"keydown 18", "keydown 115", "keyup 115",
                                                      "keyup 18"}));
  run.host.calls.clear();
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok key Alt+F4\n");
  // The script holds é as two UTF-8 bytes, yet the program gets a single character, 233.
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"char 104", "char 233"}));
  run.host.calls.clear();
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok type hé\n");
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"close all"}));
  // Still running after every window was asked to close: quit is acknowledged, run ends.
  EXPECT_FALSE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok quit\n");
}

TEST(DriverTest, DoubleClickRightAndButtonHalves) {
  ScriptRun run("dblclick 3 4\nclick 5 6 right\ndown 7 8\nup 9 10 right\n");
  // One call per input command. The fourth command has run by the end but is not acknowledged,
  // which is why only `calls` is checked.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.host.calls,
            (std::vector<std::string>{"move 3,4", "downL 3,4", "upL 3,4", "downL 3,4", "upL 3,4",
                                      "move 5,6", "downR 5,6", "upR 5,6", "move 7,8", "downL 7,8",
                                      "move 9,10", "upR 9,10"}));
}

TEST(DriverTest, CommandsWithoutInputAreAcknowledgedAtOnce) {
  // The comment and the blank line give no answer. The commands after them inject nothing, so they
  // are all answered within one call, which ends at `move`, the first real input.
  ScriptRun run("# setup\n\nidle\nwindows\nshot a.png\nbogus\nmove 1 1\n");
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(),
            "ok idle\n"
            "0x0001 Main 0 \"A\"\n0x0002 Child 5 \"\"\n"
            "ok windows\n"
            "ok shot a.png\n"
            "error bogus: unknown command\n");
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"shot a.png", "move 1,1"}));
}

TEST(DriverTest, ErrorsAreReportedAndTheScriptGoesOn) {
  // Valid x values are 0 to 639, so 640 is the first one outside. A refused command injects
  // nothing and needs no idle point, so five errors come out of one call before `move 2 2` ends
  // it.
  ScriptRun run("shot x.png\nclick 640 10\nmove -1 0\ntype 中\nkey Hyper\nmove 2 2\n");
  run.host.shotFails = true;
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(),
            "error shot x.png: cannot write x.png\n"
            "error click 640 10: outside the screen\n"
            "error move -1 0: outside the screen\n"
            "error type 中: character U+4E2D is not in Windows-1252\n"
            "error key Hyper: unknown key 'Hyper'\n");
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"shot x.png", "move 2,2"}));
}

TEST(DriverTest, WaitStopsAtEveryTimerDeadline) {
  ScriptRun run("wait 2500\nidle\n");
  const uint32_t start = run.host.clock;
  // Idle with a timer due every 1000 ms: each call moves to the next deadline only.
  ASSERT_TRUE(run.driver.Idle(start + 1000));
  EXPECT_EQ(run.host.clock, start);  // the wait starts at the next idle point
  ASSERT_TRUE(run.driver.Idle(start + 1000));
  EXPECT_EQ(run.host.clock, start + 1000);
  ASSERT_TRUE(run.driver.Idle(start + 2000));
  EXPECT_EQ(run.host.clock, start + 2000);
  // The next timer is due at 3000 but the wait ends at 2500, so this step is 500 ms where the
  // earlier ones were 1000.
  ASSERT_TRUE(run.driver.Idle(start + 3000));
  EXPECT_EQ(run.host.clock, start + 2500);  // never past the end of the wait
  EXPECT_EQ(run.TakeOutput(), "");
  // The last step also needs an idle point before its acknowledgement, so that the program can
  // handle a timer that came due. `idle` is then answered in the same call.
  ASSERT_TRUE(run.driver.Idle(start + 3000));
  EXPECT_EQ(run.TakeOutput(), "ok wait 2500\nok idle\n");
  EXPECT_EQ(run.host.clock, start + 2500);
}

TEST(DriverTest, WaitWithoutTimersIsOneStep) {
  ScriptRun run("wait 61000\n");
  // The three calls begin the wait, advance the clock by the whole 61000 ms, and acknowledge it.
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"advance 61000"}));
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok wait 61000\n");
}

TEST(DriverTest, WaitZeroAndAWaitCutShortByTheProgramEnding) {
  ScriptRun run("wait 0\nwait 5000\n");
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  // Acknowledges `wait 0` without an Advance call, then begins `wait 5000`; that is why the next
  // call already moves the clock.
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok wait 0\n");
  ASSERT_TRUE(run.driver.Idle(run.host.clock + 100));
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"advance 100"}));
  // Only 100 of the 5000 ms have passed, but Finish still acknowledges the pending command, so a
  // reader waiting for its "ok" gets one.
  run.driver.Finish();  // the timer made the program end
  EXPECT_EQ(run.TakeOutput(), "ok wait 5000\n");
}

TEST(DriverTest, EndOfScriptActsAsQuit) {
  // The last line has no newline and must still run.
  ScriptRun run("move 1 1");
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok move 1 1\n");
  EXPECT_EQ(run.host.calls.back(), "close all");
  // The program ends on its own now.
  run.driver.Finish();
  // The script never said `quit`, but the output ends as if it had.
  EXPECT_EQ(run.TakeOutput(), "ok quit\n");
}

TEST(DriverTest, LinesAfterQuitAreNotRun) {
  ScriptRun run("quit\nclick 1 1\n");
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_FALSE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "ok quit\n");
  EXPECT_EQ(run.host.calls, (std::vector<std::string>{"close all"}));
}

TEST(DriverTest, EventsArePrintedAsTheyCome) {
  ScriptRun run("click 1 1\n");
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  // Events raised between two idle points are printed before the acknowledgement, so whoever reads
  // up to the "ok" line also gets what the command caused.
  run.driver.Event("beep 0");
  run.driver.Event("window created 0x0003 Dialog");
  ASSERT_TRUE(run.driver.Idle(std::nullopt));
  EXPECT_EQ(run.TakeOutput(), "event beep 0\nevent window created 0x0003 Dialog\nok click 1 1\n");
}

// A host with windows of the classes whose messages carry addresses, that records sends.
class SendingHost : public RecordingHost {
 public:
  // The class decides what a number means: 0x401 is LB_ADDSTRING for window 4 and something else
  // for window 5.
  std::string Windows() override {
    return "0x0001 TAVENL 0 \"Main\"\n0x0003 Edit 100 \"\"\n0x0004 ListBox 5013 \"\"\n"
           "0x0005 QZWGTB 120 \"\"\n";
  }
  bool Send(uint16_t handle, uint16_t message, uint16_t wParam, int32_t lParam, int32_t& result) override {
    calls.push_back("send " + std::to_string(handle) + " " + std::to_string(message) + " " +
                    std::to_string(wParam) + " " + std::to_string(lParam));
    // A fixed value, so that "result 7" in the output shows the driver passing on the host's
    // answer.
    result = 7;
    return true;
  }
};

struct SendCase {
  const char* line;
  // True when the line must reach the host's Send, false when the driver must refuse it.
  bool sent;
};

// Messages that carry an address are refused with a clear error and never reach the
// window; numbers alike for other windows' messages pass.
TEST(DriverTest, SendRefusesMessagesThatCarryAnAddress) {
  // Numbers may be decimal or hexadecimal: 1025 is 0x401. It passes for window 5 and is refused
  // for window 4, so a check by number alone would fail one of the two cases.
  const SendCase cases[] = {
      {"send 0x0001 13 100 0x41414141", false},  // WM_GETTEXT
      {"send 0x0003 12 0 0x41414141", false},    // WM_SETTEXT
      {"send 0x0003 0x414 0 0x41414141", false}, // EM_GETLINE
      {"send 0x0004 0x401 0 0x41414141", false}, // LB_ADDSTRING
      {"send 0x0004 0x40A 0 0x41414141", false}, // LB_GETTEXT
      {"send 0x0005 1047 0 0x41414141", false},  // QZTB_GETBUTTON
      {"send 0x0001 274 61472 0", true},         // WM_SYSCOMMAND
      {"send 0x0003 0x400 0 0", true},           // EM_GETSEL
      {"send 0x0005 1025 101 1", true},          // QZTB_SETENABLED, which shares LB_ADDSTRING's number
      {"send 0x0004 0x409 0 0", true},           // LB_GETCURSEL
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::istringstream script(std::string(c.line) + "\n");
    std::ostringstream out;
    // A new host for each case, so calls[0] can only come from this line.
    SendingHost host;
    Driver driver(script, out, host);
    ASSERT_TRUE(driver.Idle(std::nullopt));
    // rfind with position 0 tests for a prefix. A refused line may leave `calls` empty, hence the
    // check before indexing.
    const bool reached = !host.calls.empty() && host.calls[0].rfind("send ", 0) == 0;
    EXPECT_EQ(reached, c.sent);
    if (c.sent) {
      EXPECT_EQ(out.str(), "result 7\nok " + std::string(c.line) + "\n");
    } else {
      // The error repeats the whole command before its reason. Only the beginning and the key
      // phrase are compared, which leaves the wording between them free.
      EXPECT_EQ(out.str().rfind("error " + std::string(c.line) + ": message ", 0), 0u) << out.str();
      EXPECT_NE(out.str().find("carries an address"), std::string::npos) << out.str();
    }
  }
}

}  // namespace
}  // namespace platform::display
