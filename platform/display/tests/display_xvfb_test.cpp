// The test program in the SDL display on an X server of its own (Xvfb): real X input goes
// in (pointer and keys through the XTEST extension), the OS window's pixels come back
// through XGetImage and must equal the headless run of the same input, scaled by
// TAVEN_SCALE. The window's close button ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_run.h"
#include "test_process.h"
#include "xvfb_server.h"

// Xlib's macros (None, Bool, True ...) would break the test framework's headers: last.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace display_test {
namespace {

constexpr int kScreenW = 640, kScreenH = 480, kScale = 2;

class XvfbRun : public testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = FindInPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    std::string error;
    ASSERT_TRUE(x_.Start(xvfb, dir_ + "/xvfb.log", error)) << error;
    display_ = x_.display();
  }
  void TearDown() override {
    if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
  }

  Window FindProgramWindow() { return x_.FindTopLevel(kScreenW * kScale, kScreenH * kScale); }
  bool Capture(Window window, Image& image, int& unevenBlocks) {
    return x_.Capture(window, kScreenW, kScreenH, kScale, image, unevenBlocks);
  }
  void Click(int rootX, int rootY, unsigned int button, int times = 1) {
    x_.Click(rootX, rootY, button, times);
  }
  void Key(KeySym sym, bool shift = false) {
    ASSERT_TRUE(x_.Key(sym, shift ? XvfbServer::kShift : 0u)) << sym;
  }
  std::vector<unsigned int> MapKeys(const std::vector<KeySym>& symbols) {
    return x_.MapKeys(std::vector<unsigned long>(symbols.begin(), symbols.end()));
  }
  void Press(unsigned int code) { x_.Press(code); }

  std::string dir_, display_;
  XvfbServer x_;
};

TEST_F(XvfbRun, SdlWindowShowsWhatTheHeadlessRunShows) {
  // The reference: the same input in a driven headless run.
  ChildProcess headless;
  std::string error;
  ASSERT_TRUE(headless.Start({DemoPath()},
                             {{"TAVEN_DISPLAY", "headless"}, {"TAVEN_DRIVE", "-"},
                              {"TAVEN_SCREEN", "640x480"}},
                             error))
      << error;
  headless.Send("windows");
  std::vector<WindowLine> windows = ParseWindows(headless.ReadUntilAck());
  const WindowLine* pad = FindClass(windows, "DemoPad");
  ASSERT_NE(pad, nullptr);
  const int clickX = pad->left + 60, clickY = pad->top + 70;
  const int rightX = pad->left + 120, rightY = pad->top + 70;
  const int doubleX = pad->left + 180, doubleY = pad->top + 70;
  const std::string reference = dir_ + "/headless.png";
  for (const std::string& line :
       {"click " + std::to_string(clickX) + " " + std::to_string(clickY), std::string("type Hix"),
        std::string("key Backspace"), std::string("type é€"),
        "click " + std::to_string(rightX) + " " + std::to_string(rightY) + " right",
        "dblclick " + std::to_string(doubleX) + " " + std::to_string(doubleY),
        std::string("key F5"), std::string("wait 1000"), "shot " + reference,
        std::string("quit")}) {
    headless.Send(line);
    std::vector<std::string> answer = headless.ReadUntilAck();
    ASSERT_FALSE(answer.empty());
    ASSERT_EQ(answer.back(), "ok " + line);
  }
  ASSERT_EQ(headless.Wait(), 0);
  Image expected;
  ASSERT_TRUE(ReadPng(reference, expected, error)) << error;

  // The same program in the SDL display.
  ChildProcess program;
  ASSERT_TRUE(program.Start({DemoPath()},
                            {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""},
                             {"TAVEN_DISPLAY", "sdl-screen"}, {"TAVEN_DRIVE", ""},
                             {"TAVEN_SCREEN", "640x480"}, {"TAVEN_SCALE", std::to_string(kScale)},
                             {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                             {"ASAN_OPTIONS", AsanOptionsWithoutLeakCheck()}},
                            error))
      << error;
  Window window = 0;
  ASSERT_TRUE(Eventually([&] { return (window = FindProgramWindow()) != 0; }))
      << "no SDL window appeared";
  int rootX = 0, rootY = 0;
  x_.WindowOrigin(window, rootX, rootY);
  auto toRoot = [&](int sx, int sy, int& rx, int& ry) {
    rx = rootX + sx * kScale + kScale / 2;
    ry = rootY + sy * kScale + kScale / 2;
  };

  // Wait until the program has painted (the pad's white inside shows), then give input.
  Image actual;
  int uneven = 0;
  ASSERT_TRUE(Eventually([&] {
    return Capture(window, actual, uneven) && actual.At(clickX, clickY) == 0xFFFFFF;
  })) << "the program never painted";
  x_.Focus(window);

  int rx = 0, ry = 0;
  toRoot(clickX, clickY, rx, ry);
  Click(rx, ry, Button1);
  Key(XK_h, true);
  Key(XK_i);
  Key(XK_x);
  Key(XK_BackSpace);
  // Text beyond ASCII: é and € are in Windows-1252 and arrive; 中 is not and must not
  // arrive at all (the headless run typed only "é€").
  const std::vector<unsigned int> extra = MapKeys({XK_eacute, 0x1004E2D, XK_EuroSign});
  ASSERT_EQ(extra.size(), 3u);
  Press(extra[0]);
  Press(extra[1]);
  Press(extra[2]);
  toRoot(rightX, rightY, rx, ry);
  Click(rx, ry, Button3);
  toRoot(doubleX, doubleY, rx, ry);
  Click(rx, ry, Button1, 2);
  Key(XK_F5);

  int differing = 0;
  const bool same = Eventually([&] {
    if (!Capture(window, actual, uneven)) return false;
    differing = 0;
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x)
        if (actual.At(x, y) != expected.At(x, y)) ++differing;
    return differing == 0 && uneven == 0;
  });
  if (!same) WritePngFile(dir_ + "/sdl.png", actual);
  EXPECT_TRUE(same) << differing << " pixels differ and " << uneven
                    << " pixels break a scaled block; compare " << reference << " with " << dir_
                    << "/sdl.png";

  // The OS window's close button: WM_CLOSE to the active window, which ends the program.
  x_.SendCloseRequest(window);
  EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
}  // namespace display_test
