// The real program in a real window: TAVENL in the SDL display on an X server of the test's
// own (Xvfb). The login is typed on the X keyboard (XTEST); the OS window, read back from the
// X server, must show exactly what a driven headless run shows after the same login on the
// same records. Alt+F4 on the X keyboard ends the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_harness.h"
#include "test_process.h"
#include "xvfb_server.h"

// Xlib's macros (None, Bool, True ...) would break the test framework's headers: last.
#include <X11/X.h>
#include <X11/keysym.h>

namespace {

namespace dt = display_test;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kScreenW = 800, kScreenH = 600;
const std::string kScreen = "800x600";
const std::string kUser = "BAKER";
const std::string kPassword = "Rye42";
// A spot of bare desktop, so that the pointer rests over no window in either run (over the
// toolbar it would put a button's help into the status bar).
constexpr int kRestX = 760, kRestY = 580;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Pixels of `a` and `b` that differ outside `skip` (an empty rectangle skips nothing).
int Differing(const dt::Image& a, const dt::Image& b, const Rect& skip = {}) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!skip.Contains(x, y) && a.At(x, y) != b.At(x, y)) ++count;
  return count;
}

// The headless side, one driver command at a time.
struct Headless {
  dt::ChildProcess process;
  Lines Send(const std::string& command) {
    process.Send(command);
    Lines lines = process.ReadUntilAck();
    EXPECT_FALSE(lines.empty()) << command;
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), "ok " + command);
    }
    return lines;
  }
};

class ProgramXvfb : public testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = dt::FindInPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    work_ = dt::MakeTempDir();
    ASSERT_FALSE(work_.empty());
    std::string error;
    ASSERT_TRUE(x_.Start(xvfb, work_ + "/xvfb.log", error)) << error;
  }
  void TearDown() override {
    if (!HasFailure() && !work_.empty()) fs::remove_all(work_);
  }

  // Types `text` on the X keyboard: capitals with Shift, as a person would.
  void TypeOnKeyboard(const std::string& text) {
    for (char c : text) {
      const bool upper = c >= 'A' && c <= 'Z';
      const unsigned long sym = upper ? static_cast<unsigned long>(c - 'A' + 'a')
                                      : static_cast<unsigned long>(static_cast<unsigned char>(c));
      ASSERT_TRUE(x_.Key(sym, upper ? unsigned(dt::XvfbServer::kShift) : 0u)) << c;
    }
  }

  std::string work_;
  dt::XvfbServer x_;
};

TEST_F(ProgramXvfb, LoggedInMainWindowMatchesTheHeadlessScreen) {
  // Two program directories with the same records: the demo data carries the dates of the
  // moment tavenadm wrote it, so the second directory gets byte copies of the first one's
  // record files rather than a demo of its own. Each run then logs in for the first time.
  ProgramDirectory real;
  ProgramDirectory reference(false);
  for (const char* file : {"ADR.DBD", "STATUS.DBD"})
    fs::copy_file(real.path() + file, reference.path() + file, fs::copy_options::overwrite_existing);

  // The reference: the login in a driven headless run, its screen before and after.
  std::string error;
  Headless headless;
  ASSERT_TRUE(headless.process.Start({reference.path() + "TAVENL"},
                                     {{"TAVEN_DISPLAY", "headless"}, {"TAVEN_DRIVE", "-"},
                                      {"TAVEN_SCREEN", kScreen}, {"TAVEN_SCALE", ""},
                                      {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                                     error))
      << error;
  const std::string loginShot = work_ + "/headless-login.png";
  const std::string mainShot = work_ + "/headless-main.png";
  const std::vector<WindowLine> loginWindows = ParseWindows(headless.Send("windows"));
  const WindowLine* login = FindWindowLine(loginWindows, "#32770", "Login TavenNote");
  ASSERT_NE(login, nullptr);
  const WindowLine* userField = FindChild(loginWindows, login->handle, IDC_LOGIN_USER_ID);
  ASSERT_NE(userField, nullptr);
  // The caret blinks in the user-id field on real time; the headless clock stands still.
  const Rect caretField{userField->left, userField->top, userField->right, userField->bottom};
  headless.Send("move " + std::to_string(kRestX) + " " + std::to_string(kRestY));
  headless.Send("shot " + loginShot);
  for (const std::string& command :
       {"type " + kUser, std::string("key Tab"), std::string("key Tab"), "type " + kPassword,
        std::string("key Tab"), "type " + kPassword, std::string("key Enter")})
    headless.Send(command);
  const std::vector<WindowLine> mainWindows = ParseWindows(headless.Send("windows"));
  const WindowLine* main = FindWindowLine(mainWindows, "TAVENL", "TavenNote");
  ASSERT_NE(main, nullptr) << "the headless login did not open the main window";
  for (const char* part : {"QZWGTB", "QZWGSTAT", "LISTBOX"}) {
    const WindowLine* child = FindWindowLine(mainWindows, part);
    ASSERT_NE(child, nullptr) << part;
    EXPECT_TRUE(child->visible) << part;
    EXPECT_EQ(child->parent, main->handle) << part;
  }
  const WindowLine* list = FindChild(mainWindows, main->handle, IDC_MESSAGE_LIST);
  ASSERT_NE(list, nullptr);
  const ListState rows = ParseList(headless.Send("list " + list->handle));
  EXPECT_GT(rows.count, 0) << "the demo user's list is empty, so the comparison would show little";
  headless.Send("shot " + mainShot);
  headless.Send("quit");
  ASSERT_EQ(headless.process.Wait(), 0);
  dt::Image expectedLogin, expectedMain;
  ASSERT_TRUE(dt::ReadPng(loginShot, expectedLogin, error)) << error;
  ASSERT_TRUE(dt::ReadPng(mainShot, expectedMain, error)) << error;

  // The same program in a real window. Its own runtime directory and session, so that no
  // other copy running for this user counts as a previous instance.
  const std::string runtime = work_ + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  dt::ChildProcess program;
  ASSERT_TRUE(program.Start({real.path() + "TAVENL"},
                            {{"DISPLAY", x_.display()}, {"WAYLAND_DISPLAY", ""},
                             {"TAVEN_DISPLAY", "sdl"}, {"TAVEN_DRIVE", ""},
                             {"TAVEN_SCREEN", kScreen}, {"TAVEN_SCALE", ""},
                             {"TAVEN_SESSION", "xvfb-test"}, {"XDG_RUNTIME_DIR", runtime},
                             {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                             {"ASAN_OPTIONS", dt::AsanOptionsWithoutLeakCheck()}},
                            error))
      << error;
  unsigned long window = 0;
  ASSERT_TRUE(dt::Eventually([&] { return (window = x_.FindTopLevel(kScreenW, kScreenH)) != 0; }))
      << "no OS window of the screen's size appeared";
  int rootX = 0, rootY = 0;
  x_.WindowOrigin(window, rootX, rootY);
  x_.MovePointer(rootX + kRestX, rootY + kRestY);

  // The login dialog must be up before the keys go in.
  dt::Image actual;
  int uneven = 0, differing = 0;
  const bool loginShown = dt::Eventually([&] {
    if (!x_.Capture(window, kScreenW, kScreenH, 1, actual, uneven)) return false;
    differing = Differing(actual, expectedLogin, caretField);
    return differing == 0;
  });
  if (!loginShown) dt::WritePngFile(work_ + "/sdl-login.png", actual);
  ASSERT_TRUE(loginShown) << differing << " pixels of the login screen differ; compare " << loginShot
                          << " with " << work_ << "/sdl-login.png";

  x_.Focus(window);
  TypeOnKeyboard(kUser);
  ASSERT_TRUE(x_.Key(XK_Tab));
  ASSERT_TRUE(x_.Key(XK_Tab));
  TypeOnKeyboard(kPassword);
  ASSERT_TRUE(x_.Key(XK_Tab));
  TypeOnKeyboard(kPassword);
  ASSERT_TRUE(x_.Key(XK_Return));

  // Nothing on the main window depends on the time of day (its rows show the records'
  // dates), so every pixel must match.
  const bool same = dt::Eventually([&] {
    if (!x_.Capture(window, kScreenW, kScreenH, 1, actual, uneven)) return false;
    differing = Differing(actual, expectedMain);
    return differing == 0;
  });
  if (!same) dt::WritePngFile(work_ + "/sdl-main.png", actual);
  EXPECT_TRUE(same) << differing << " pixels differ; compare " << mainShot << " with " << work_
                    << "/sdl-main.png";

  // Alt+F4 on the X keyboard closes the main window, which ends the program.
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(x_.FindTopLevel(kScreenW, kScreenH), 0u) << "the OS window is still there";

  // The login typed on the X keyboard gave the user his password.
  const std::string users = real.Admin("users");
  const size_t at = users.find(" " + kUser + " ");
  ASSERT_NE(at, std::string::npos) << users;
  const size_t start = users.find_first_not_of(' ', at + kUser.size() + 2);
  EXPECT_EQ(users.substr(start, users.find(' ', start) - start), "set") << users;
}

}  // namespace
