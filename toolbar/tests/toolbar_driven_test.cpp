// The toolbar demo in a driven headless run: the toolbar's place in the window listing,
// and its looks and press feedback in screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "demo_run.h"
#include "test_process.h"

using namespace display_test;

namespace {

// Usual button colours as the screen holds them (0xRRGGBB).
constexpr uint32_t kFace = 0xC0C0C0, kShadow = 0x808080, kHighlight = 0xFFFFFF, kFrame = 0x000000;

class DrivenDemo : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    std::string error;
    ASSERT_TRUE(demo_.Start({TOOLBAR_DEMO_PATH},
                            {{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCREEN", "400x220"},
                             {"TAVEN_DRIVE", "-"}},
                            error))
        << error;
  }
  void TearDown() override {
    demo_.CloseInput();
    demo_.Wait();
    for (const std::string& f : shots_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::vector<std::string> Do(const std::string& command) {
    demo_.Send(command);
    std::vector<std::string> lines = demo_.ReadUntilAck();
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
      EXPECT_EQ("ok " + command, lines.back());
    }
    return lines;
  }
  Image Shot(const std::string& name) {
    std::string path = dir_ + "/" + name;
    shots_.push_back(path);
    Do("shot " + path);
    Image image;
    std::string error;
    EXPECT_TRUE(ReadPng(path, image, error)) << error;
    return image;
  }
  std::string dir_;
  std::vector<std::string> shots_;
  ChildProcess demo_;
};

TEST_F(DrivenDemo, ToolbarLooksAndPress) {
  Do("idle");
  std::vector<WindowLine> windows = ParseWindows(Do("windows"));
  const WindowLine* bar = FindClass(windows, "QZWGTB");
  const WindowLine* main = FindClass(windows, "ToolbarDemo");
  ASSERT_TRUE(bar);
  ASSERT_TRUE(main);
  EXPECT_EQ(120, bar->id);
  EXPECT_EQ(27, bar->bottom - bar->top);
  EXPECT_EQ(main->handle, bar->parent);
  const int L = bar->left, T = bar->top;

  Image looks = Shot("looks.png");
  ASSERT_GT(looks.width, L + 250);
  EXPECT_EQ(kHighlight, looks.At(L + 5, T));       // edge lines
  EXPECT_EQ(kShadow, looks.At(L + 5, T + 26));
  EXPECT_EQ(kFace, looks.At(L + 23, T + 2));       // button 100, up: corner
  EXPECT_EQ(kFrame, looks.At(L + 24, T + 2));      // outline
  EXPECT_EQ(kHighlight, looks.At(L + 24, T + 7));  // highlight on the left
  EXPECT_EQ(kShadow, looks.At(L + 23 + 21, T + 7));  // two-pixel shadow on the right
  EXPECT_EQ(kShadow, looks.At(L + 23 + 22, T + 7));
  EXPECT_EQ(kFrame, looks.At(L + 23 + 5, T + 2 + 5));  // image's black frame at (x+3, y+3)+2
  EXPECT_EQ(kShadow, looks.At(L + 47, T + 7));     // button 101, pressed: shadow on the left
  EXPECT_EQ(kFrame, looks.At(L + 46 + 6, T + 2 + 6));  // image one pixel further in
  // Button 102, checked: the face around its image dithered by client x + y.
  EXPECT_EQ(kHighlight, looks.At(L + 71, T + 4));
  EXPECT_EQ(kFace, looks.At(L + 72, T + 4));
  // Button 103 (x = 107), disabled: shadow silhouette and highlight copy.
  EXPECT_EQ(kShadow, looks.At(L + 107 + 5, T + 2 + 5));
  EXPECT_EQ(kHighlight, looks.At(L + 107 + 3 + 14, T + 2 + 3 + 13));

  // Press on button 100, off, and back: pushed in, popped up, pushed in again.
  const int x = L + 30, y = T + 10;
  Do("move " + std::to_string(x) + " " + std::to_string(y));
  Do("down " + std::to_string(x) + " " + std::to_string(y));
  EXPECT_EQ(kShadow, Shot("down.png").At(L + 24, T + 7));
  Do("move " + std::to_string(x) + " " + std::to_string(y + 40));
  EXPECT_EQ(kHighlight, Shot("off.png").At(L + 24, T + 7));
  Do("move " + std::to_string(x) + " " + std::to_string(y));
  EXPECT_EQ(kShadow, Shot("back.png").At(L + 24, T + 7));
  Do("up " + std::to_string(x) + " " + std::to_string(y));
  EXPECT_EQ(kHighlight, Shot("up.png").At(L + 24, T + 7));
  Do("quit");
  EXPECT_EQ(0, demo_.Wait());
}

}  // namespace
