// The test program in a driven headless run, driven line by line over a pipe: every
// command's acknowledgement, the `windows` listing, event lines and the pixels of shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "test_process.h"

namespace display_test {
namespace {

constexpr unsigned long kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsBorder = 0x00800000,
                        kWsOverlappedWindow = 0x00CF0000;

class DrivenRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // Shots of a failed run stay for a look.
    if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void Start(std::map<std::string, std::string> env = {}) {
    env.emplace("TAVEN_DISPLAY", "headless");
    env.emplace("TAVEN_DRIVE", "-");
    env.emplace("TAVEN_SCREEN", "640x480");
    std::string error;
    ASSERT_TRUE(program_.Start({DemoPath()}, env, error)) << error;
  }
  // Sends one command and answers every line up to its acknowledgement.
  std::vector<std::string> Command(const std::string& line) {
    program_.Send(line);
    std::vector<std::string> lines = program_.ReadUntilAck();
    EXPECT_FALSE(lines.empty()) << "no answer to: " << line;
    return lines;
  }
  void ExpectOk(const std::string& line) {
    std::vector<std::string> lines = Command(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ok " + line);
  }
  Image Shot(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    ExpectOk("shot " + path);
    Image image;
    std::string error;
    EXPECT_TRUE(ReadPng(path, image, error)) << error;
    return image;
  }

  std::string dir_;
  ChildProcess program_;
};

TEST_F(DrivenRun, ClicksTypesWaitsAndQuits) {
  Start();
  std::vector<std::string> first = Command("windows");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), "ok windows");
  // Creation came first, as event lines, before any acknowledgement.
  auto has = [&](const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has(first, "event window created ")) << first.front();

  std::vector<WindowLine> windows = ParseWindows(first);
  const WindowLine* main = FindClass(windows, "DemoMain");
  const WindowLine* pad = FindClass(windows, "DemoPad");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(main->text, "Display test");
  EXPECT_EQ(main->parent, "0x0000");
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->enabled);
  EXPECT_EQ(main->style & kWsOverlappedWindow, kWsOverlappedWindow);
  EXPECT_EQ(main->left, 20);
  EXPECT_EQ(main->top, 20);
  EXPECT_EQ(main->right, 620);
  EXPECT_EQ(main->bottom, 440);
  EXPECT_EQ(pad->parent, main->handle);
  EXPECT_EQ(pad->id, 7);
  EXPECT_EQ(pad->text, "");
  EXPECT_EQ(pad->style & (kWsChild | kWsVisible | kWsBorder), kWsChild | kWsVisible | kWsBorder);
  EXPECT_EQ(pad->right - pad->left, 270);
  EXPECT_EQ(pad->bottom - pad->top, 120);
  EXPECT_TRUE(has(first, "event window created " + main->handle + " DemoMain"));
  EXPECT_TRUE(has(first, "event window created " + pad->handle + " DemoPad"));

  // The main window's client origin on the screen, from the pad's fixed place in it.
  const int cx = pad->left - kPadClientX, cy = pad->top - kPadClientY;
  const Image before = Shot("before.png");
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(before.height, 480);

  const int clickX = pad->left + 60, clickY = pad->top + 70;
  const int rightX = pad->left + 120, rightY = pad->top + 70;
  const int doubleX = pad->left + 180, doubleY = pad->top + 70;
  ExpectOk("click " + std::to_string(clickX) + " " + std::to_string(clickY));
  ExpectOk("type Hié!x");
  ExpectOk("key Backspace");
  std::vector<std::string> refused = Command("type 中");
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.back(), "error type 中: character U+4E2D is not in Windows-1252");
  std::vector<std::string> right = Command("click " + std::to_string(rightX) + " " +
                                           std::to_string(rightY) + " right");
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(right[0], "event beep 48");  // MB_ICONEXCLAMATION
  EXPECT_EQ(right[1], "ok click " + std::to_string(rightX) + " " + std::to_string(rightY) + " right");
  ExpectOk("dblclick " + std::to_string(doubleX) + " " + std::to_string(doubleY));
  ExpectOk("key F5");

  // Nothing moves the virtual clock but `wait`: no tick yet.
  const Image typed = Shot("typed.png");
  const uint32_t background = before.At(cx + 16, cy + 246);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(typed.At(cx + 16 + i * 14, cy + 246), background) << i;

  ExpectOk("wait 1000");
  ExpectOk("idle");
  const Image after = Shot("after.png");

  // Painting of the main window.
  EXPECT_EQ(before.At(cx + 50, cy + 10), 0xFF0000u);   // red line
  EXPECT_EQ(before.At(cx + 10, cy + 20), 0x000000u);   // rectangle border, black pen
  EXPECT_EQ(before.At(cx + 35, cy + 40), 0xC0C0C0u);   // its light grey interior
  EXPECT_EQ(before.At(cx + 95, cy + 40), 0x00A000u);   // null-pen rectangle
  EXPECT_EQ(before.At(cx + 150, cy + 40), 0xFFFF00u);  // FillRect
  EXPECT_EQ(before.At(cx + 190, cy + 30), 0x000000u);  // PatBlt BLACKNESS
  EXPECT_EQ(before.At(cx + 190, cy + 50), 0xFFFFFFu);  // PatBlt WHITENESS
  EXPECT_EQ(before.At(cx + 35, cy + 80), 0x00FFFFu);   // ExtTextOut ETO_OPAQUE without text
  EXPECT_EQ(before.At(cx + 420, cy + 260), 0x00C800u);  // mode box, green
  EXPECT_EQ(before.At(cx + 261, cy + 171), 0x00FF00u);  // colour -> 1 bit -> colour: frame
  EXPECT_EQ(before.At(cx + 268, cy + 178), 0x000000u);  // and inside
  EXPECT_EQ(before.At(cx + 300, cy + 200), 0xFF00FFu);  // SetWindowOrg
  EXPECT_EQ(before.At(cx + 319, cy + 219), 0xFF00FFu);
  EXPECT_EQ(before.At(cx + 320, cy + 219), 0xFFFFFFu);

  // The pad: markers where the mouse went down, in the colour of the button.
  EXPECT_EQ(before.At(clickX, clickY), 0xFFFFFFu);
  EXPECT_EQ(after.At(clickX, clickY), 0xFF0000u);
  EXPECT_EQ(after.At(clickX + 2, clickY - 2), 0xFF0000u);
  EXPECT_EQ(after.At(clickX + 3, clickY), 0xFFFFFFu);
  EXPECT_EQ(after.At(rightX, rightY), 0x0000FFu);
  EXPECT_EQ(after.At(doubleX, doubleY), 0x00AA00u);   // the double click over the first press
  // F5 reached the focused pad, which turned the mode box blue.
  EXPECT_EQ(after.At(cx + 420, cy + 260), 0x0000FFu);
  // Four ticks of the 250 ms timer in the waited second, then it stopped.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after.At(cx + 16 + i * 14, cy + 246), 0xDC0000u) << i;
  EXPECT_EQ(after.At(cx + 16 + 4 * 14, cy + 246), background);

  // The typed text is painted at the top left of the pad.
  auto darkPixels = [&](const Image& img) {
    int n = 0;
    for (int y = pad->top + 2; y < pad->top + 24; ++y)
      for (int x = pad->left + 2; x < pad->left + 60; ++x)
        if ((img.At(x, y) & 0xFF) < 0x80) ++n;
    return n;
  };
  EXPECT_EQ(darkPixels(before), 0);
  EXPECT_GT(darkPixels(after), 10);

  // The window text follows the typing, shown in UTF-8.
  std::vector<WindowLine> later = ParseWindows(Command("windows"));
  const WindowLine* padLater = FindClass(later, "DemoPad");
  ASSERT_NE(padLater, nullptr);
  EXPECT_EQ(padLater->text, "Hié!");

  std::vector<std::string> quit = Command("quit");
  ASSERT_FALSE(quit.empty());
  EXPECT_EQ(quit.back(), "ok quit");
  EXPECT_TRUE(has(quit, "event window destroyed " + main->handle));
  EXPECT_TRUE(has(quit, "event window destroyed " + pad->handle));
  EXPECT_EQ(program_.Wait(), 0);
}

TEST_F(DrivenRun, WaitRunsEveryTimerOnTheWay) {
  Start();
  auto seconds = [&] {
    const std::vector<WindowLine> windows = ParseWindows(Command("windows"));
    const WindowLine* count = FindClass(windows, "DemoCount");
    EXPECT_NE(count, nullptr);
    if (count) {
      EXPECT_FALSE(count->visible);
    }
    return count ? count->text : std::string("?");
  };
  EXPECT_EQ(seconds(), "0");
  // One long wait: the 1000 ms timer fires at every second on the way, not once.
  ExpectOk("wait 61000");
  EXPECT_EQ(seconds(), "61");
  ExpectOk("wait 999");
  EXPECT_EQ(seconds(), "61");
  ExpectOk("wait 1");
  EXPECT_EQ(seconds(), "62");
  ExpectOk("quit");
  EXPECT_EQ(program_.Wait(), 0);
}

TEST_F(DrivenRun, ScriptFromAFileEndsAsQuit) {
  const std::string script = dir_ + "/script.txt";
  std::ofstream(script) << "# a whole run from a file\n"
                           "wait 250\n"
                           "bogus 1\n"
                           "shot " << dir_ << "/file.png\n";
  Start({{"TAVEN_DRIVE", script}});
  std::vector<std::string> acks;
  while (auto line = program_.ReadLine()) {
    if (line->rfind("event ", 0) != 0) acks.push_back(*line);
  }
  EXPECT_EQ(acks, (std::vector<std::string>{"ok wait 250", "error bogus 1: unknown command",
                                            "ok shot " + dir_ + "/file.png", "ok quit"}));
  EXPECT_EQ(program_.Wait(), 0);
  Image image;
  std::string error;
  ASSERT_TRUE(ReadPng(dir_ + "/file.png", image, error)) << error;
  EXPECT_EQ(image.width, 640);
}

TEST_F(DrivenRun, EndOfInputQuits) {
  Start();
  ExpectOk("idle");
  program_.CloseInput();
  std::vector<std::string> rest = program_.ReadUntilAck();
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), "ok quit");
  EXPECT_EQ(program_.Wait(), 0);
}

TEST_F(DrivenRun, AScriptThatCannotBeReadIsOneLineAndExitOne) {
  Start({{"TAVEN_DRIVE", dir_ + "/missing.txt"}});
  EXPECT_EQ(program_.ReadLine(), std::nullopt);  // nothing on standard output
  EXPECT_EQ(program_.Wait(), 1);
}

TEST(NoDisplay, SaysSoAndExitsOne) {
  // Without any display the program must not start; the line goes to standard error.
  for (std::map<std::string, std::string> env :
       {std::map<std::string, std::string>{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                           {"TAVEN_DISPLAY", ""}, {"TAVEN_DRIVE", ""}},
        std::map<std::string, std::string>{{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", ""},
                                           {"TAVEN_DISPLAY", "sdl"}, {"TAVEN_DRIVE", ""},
                                           {"SDL_VIDEODRIVER", "x11"},
                                           {"ASAN_OPTIONS", AsanOptionsWithoutLeakCheck()}}}) {
    const std::string dir = MakeTempDir();
    const std::string errFile = dir + "/stderr.txt";
    std::string command = "exec 2>" + errFile + "; exec " + DemoPath();
    ChildProcess program;
    std::string error;
    ASSERT_TRUE(program.Start({"/bin/sh", "-c", command}, env, error)) << error;
    EXPECT_EQ(program.Wait(), 1);
    std::ifstream in(errFile);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "no display: set TAVEN_DISPLAY=headless or start an X or Wayland session\n");
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace display_test
