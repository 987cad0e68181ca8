// The viewer in a driven headless run of a small program: the help engine's event lines,
// a topic by context number, a link by Tab and Enter, the Back and Contents buttons by
// mouse, the screen, and HELP_QUIT closing the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_run.h"
#include "test_process.h"

namespace {

using namespace display_test;

// Runs the demo program as a child process without a real display and steers it by text commands,
// checking what it reports. The fixture starts a fresh program for each test; Command sends one
// line and collects the output up to the acknowledgement, in which the viewer's Emit lines appear
// with "event " in front. The test is one long session whose steps build on each other: each key
// or click acts on the page and focus the previous step left.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class HelpDrivenRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    std::string error;
    ASSERT_TRUE(program_.Start({WINHELP_DEMO_PATH, PROGRAM_HELP_FILE},
                               {{"TAVEN_DISPLAY", "headless"},
                                {"TAVEN_DRIVE", "-"},
                                {"TAVEN_SCREEN", "1024x768"}},
                               error))
        << error;
  }
  void TearDown() override {
    // After a failure the directory stays, so the screenshot can be looked at.
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> Command(const std::string& line) {
    program_.Send(line);
    std::vector<std::string> lines = program_.ReadUntilAck();
    // EXPECT rather than ASSERT, since an ASSERT can only be used in a function that returns void.
    // That is also why back() is guarded by a second test for empty.
    EXPECT_FALSE(lines.empty()) << line;
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), "ok " + line);
    }
    return lines;
  }
  std::vector<WindowLine> Windows() { return ParseWindows(Command("windows")); }
  void ClickOn(const WindowLine& w) {
    Command("click " + std::to_string((w.left + w.right) / 2) + " " +
            std::to_string((w.top + w.bottom) / 2));
  }
  // The result points into `windows`, so it is valid only until that vector is assigned again. The
  // text must match with its ampersand, as in "&Back".
  const WindowLine* Button(const std::vector<WindowLine>& windows, const std::string& text) {
    for (const WindowLine& w : windows)
      if (w.className == "BUTTON" && w.text == text) return &w;
    return nullptr;
  }

  std::string dir_;
  ChildProcess program_;
};

TEST_F(HelpDrivenRun, OpensATopicFollowsLinksAndQuits) {
  Command("idle");
  const std::string file = PROGRAM_HELP_FILE;
  std::vector<std::string> lines = Command("key F1");
  EXPECT_TRUE(Has(lines, "event help context 10 " + file));
  EXPECT_TRUE(Has(lines, "event help shows 10 Composing and sending a message"));

  std::vector<WindowLine> windows = Windows();
  const WindowLine* viewer = FindClass(windows, "TavenHelpViewer");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->text, "TavenNote Help");
  EXPECT_TRUE(viewer->visible);
  // In front of the program's window.
  EXPECT_EQ(windows.front().className, "TavenHelpViewer");

  // The topic's first link leads to the address book.
  Command("key Tab");
  lines = Command("key Enter");
  EXPECT_TRUE(Has(lines, "event help shows 20 The address book"));

  // Listed again because following the link has just enabled Back; the earlier list still shows
  // the old state.
  windows = Windows();
  const WindowLine* back = Button(windows, "&Back");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->enabled);
  program_.Send("click " + std::to_string((back->left + back->right) / 2) + " " +
                std::to_string((back->top + back->bottom) / 2));
  lines = program_.ReadUntilAck();
  EXPECT_TRUE(Has(lines, "event help shows 10 Composing and sending a message"));

  const WindowLine* contents = Button(windows, "&Contents");
  ASSERT_NE(contents, nullptr);
  program_.Send("click " + std::to_string((contents->left + contents->right) / 2) + " " +
                std::to_string((contents->top + contents->bottom) / 2));
  lines = program_.ReadUntilAck();
  EXPECT_TRUE(Has(lines, "event help shows 0 TavenNote Help"));

  // The links are drawn in green inside the topic pane.
  const WindowLine* pane = FindClass(windows, "TavenHelpTopic");
  ASSERT_NE(pane, nullptr);
  const std::string shot = dir_ + "/help.png";
  Command("shot " + shot);
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(shot, image, error)) << error;
  int green = 0, dark = 0;
  for (int y = pane->top; y < pane->bottom; ++y)
    for (int x = pane->left; x < pane->right; ++x) {
      const uint32_t c = image.At(x, y);
      // Exactly the viewer's link colour, RGB(0, 128, 0). Only pixels of the pure colour count,
      // and the threshold leaves room for changes in wording and font.
      if (c == 0x008000) ++green;
      if (c == 0x000000) ++dark;
    }
  EXPECT_GT(green, 200);
  EXPECT_GT(dark, 200);

  // Back in the program's window (a corner the viewer over it leaves free), F4 quits help.
  const WindowLine* main = FindClass(windows, "HelpDemoMain");
  ASSERT_NE(main, nullptr);
  Command("click " + std::to_string(main->left + 20) + " " + std::to_string(main->bottom - 20));
  lines = Command("key F4");
  // HELP_QUIT carries no data and no file, hence "0 -".
  EXPECT_TRUE(Has(lines, "event help quit 0 -"));
  EXPECT_TRUE(Has(lines, "event help closed"));
  EXPECT_EQ(FindClass(Windows(), "TavenHelpViewer"), nullptr);

  // Asked for after the quit, so this also shows that a new viewer can be opened once the first is
  // gone.
  lines = Command("key F3");
  EXPECT_TRUE(Has(lines, "event help shows helponhelp Using Help"));
  program_.Send("quit");
  lines = program_.ReadUntilAck();
  // The program itself calls HELP_QUIT on its way out.
  EXPECT_TRUE(Has(lines, "event help quit 0 -"));
  EXPECT_EQ(program_.Wait(), 0);
}

}  // namespace
