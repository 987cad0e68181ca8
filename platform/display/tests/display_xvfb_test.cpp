// The test program in the SDL display on an X server of its own (Xvfb): real X input goes
// in (pointer and keys through the XTEST extension), the OS window's pixels come back
// through XGetImage and must equal the headless run of the same input, scaled by
// TAVEN_SCALE. The window's close button ends the program.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_run.h"
#include "test_process.h"

// Xlib's macros (None, Bool, True ...) would break the test framework's headers: last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace display_test {
namespace {

constexpr int kScreenW = 640, kScreenH = 480, kScale = 2;

void Pause(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Polls `done` until it holds; the limit only keeps a broken run from hanging.
bool Eventually(const std::function<bool()>& done, int limitMs = 30000) {
  for (int waited = 0; waited < limitMs; waited += 50) {
    if (done()) return true;
    Pause(50);
  }
  return done();
}

// The XTEST calls, loaded at run time (only the run-time library is installed).
struct XTest {
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned int, int, unsigned long);
  using Key = int (*)(Display*, unsigned int, int, unsigned long);
  void* library = nullptr;
  Motion motion = nullptr;
  Button button = nullptr;
  Key key = nullptr;
  bool Load() {
    library = dlopen("libXtst.so.6", RTLD_NOW);
    if (!library) return false;
    motion = reinterpret_cast<Motion>(dlsym(library, "XTestFakeMotionEvent"));
    button = reinterpret_cast<Button>(dlsym(library, "XTestFakeButtonEvent"));
    key = reinterpret_cast<Key>(dlsym(library, "XTestFakeKeyEvent"));
    return motion && button && key;
  }
};

class XvfbRun : public testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = FindInPath("Xvfb");
    if (xvfb_.empty()) GTEST_SKIP() << "Xvfb is not installed";
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    std::string error;
    // -displayfd: the server picks a free display number and tells it on standard output.
    ASSERT_TRUE(server_.Start({"/bin/sh", "-c",
                               "exec \"$0\" -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp "
                               "2>\"$1\"",
                               xvfb_, dir_ + "/xvfb.log"},
                              {}, error))
        << error;
    auto number = server_.ReadLine();
    ASSERT_TRUE(number.has_value()) << "Xvfb did not start; see " << dir_ << "/xvfb.log";
    display_ = ":" + *number;
    x_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(x_, nullptr) << display_;
    ASSERT_TRUE(xtest_.Load()) << "XTEST calls not found";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    server_.Stop();
    if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The program's OS window: the one viewable top-level window of the screen's size.
  Window FindProgramWindow() {
    Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable &&
          a.width == kScreenW * kScale && a.height == kScreenH * kScale) {
        found = children[i];
      }
    }
    if (children) XFree(children);
    return found;
  }

  // The OS window's pixels scaled back down, checking that every block is one colour.
  bool Capture(Window window, Image& image, int& unevenBlocks) {
    XImage* x = XGetImage(x_, window, 0, 0, kScreenW * kScale, kScreenH * kScale, AllPlanes, ZPixmap);
    if (!x) return false;
    image.width = kScreenW;
    image.height = kScreenH;
    image.rgb.assign(static_cast<size_t>(kScreenW) * kScreenH * 3, 0);
    unevenBlocks = 0;
    for (int y = 0; y < kScreenH; ++y) {
      for (int px = 0; px < kScreenW; ++px) {
        const unsigned long p = XGetPixel(x, px * kScale, y * kScale);
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx)
            if (XGetPixel(x, px * kScale + dx, y * kScale + dy) != p) ++unevenBlocks;
        uint8_t* out = &image.rgb[(static_cast<size_t>(y) * kScreenW + px) * 3];
        out[0] = static_cast<uint8_t>((p & x->red_mask) >> 16);
        out[1] = static_cast<uint8_t>((p & x->green_mask) >> 8);
        out[2] = static_cast<uint8_t>(p & x->blue_mask);
      }
    }
    XDestroyImage(x);
    return true;
  }

  void Click(int rootX, int rootY, unsigned int button, int times = 1) {
    xtest_.motion(x_, -1, rootX, rootY, 0);
    for (int i = 0; i < times; ++i) {
      xtest_.button(x_, button, True, 0);
      xtest_.button(x_, button, False, 0);
    }
    XSync(x_, False);
  }
  void Key(KeySym sym, bool shift = false) {
    const unsigned int shiftCode = XKeysymToKeycode(x_, XK_Shift_L);
    const unsigned int code = XKeysymToKeycode(x_, sym);
    ASSERT_NE(code, 0u) << sym;
    if (shift) xtest_.key(x_, shiftCode, True, 0);
    xtest_.key(x_, code, True, 0);
    xtest_.key(x_, code, False, 0);
    if (shift) xtest_.key(x_, shiftCode, False, 0);
    XSync(x_, False);
  }

  // Puts each of `symbols` on a key of its own (keys with no symbol yet), as a keyboard
  // layout that has them would, and answers the key codes.
  std::vector<unsigned int> MapKeys(const std::vector<KeySym>& symbols) {
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(x_, &first, &last);
    KeySym* map = XGetKeyboardMapping(x_, static_cast<KeyCode>(first), last - first + 1, &perKey);
    std::vector<unsigned int> codes;
    for (int code = first; code <= last && codes.size() < symbols.size(); ++code) {
      bool unused = true;
      for (int i = 0; i < perKey; ++i) unused = unused && map[(code - first) * perKey + i] == NoSymbol;
      if (!unused) continue;
      KeySym symbol = symbols[codes.size()];
      XChangeKeyboardMapping(x_, code, 1, &symbol, 1);
      codes.push_back(static_cast<unsigned int>(code));
    }
    XFree(map);
    XSync(x_, False);
    return codes;
  }
  void Press(unsigned int code) {
    xtest_.key(x_, code, True, 0);
    xtest_.key(x_, code, False, 0);
    XSync(x_, False);
  }

  std::string xvfb_, dir_, display_;
  ChildProcess server_;
  Display* x_ = nullptr;
  XTest xtest_;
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
                             {"TAVEN_DISPLAY", "sdl"}, {"TAVEN_DRIVE", ""},
                             {"TAVEN_SCREEN", "640x480"}, {"TAVEN_SCALE", std::to_string(kScale)},
                             {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                             {"ASAN_OPTIONS", AsanOptionsWithoutLeakCheck()}},
                            error))
      << error;
  Window window = 0;
  ASSERT_TRUE(Eventually([&] { return (window = FindProgramWindow()) != 0; }))
      << "no SDL window appeared";
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &rootX, &rootY, &child);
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
  XSetInputFocus(x_, window, RevertToPointerRoot, CurrentTime);
  XSync(x_, False);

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
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, window, False, NoEventMask, &close);
  XSync(x_, False);
  EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
}  // namespace display_test
