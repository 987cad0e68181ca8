// The real program in a real window: TAVENL in the SDL display on an X server of the test's
// own (Xvfb). The login is typed on the X keyboard (XTEST); the OS window, read back from the
// X server, must show exactly what a driven headless run shows after the same login on the
// same records. Alt+F4 on the X keyboard ends the program. On the desktop: new mail from
// another workstation raises the OS window and reaches a stand-in notification service on a
// session bus of the test's own; the OS title names the user and the new count; edit fields
// share the X clipboard with other clients. Under a window manager (openbox), as users run
// it: new mail leaves the keyboard with another program, dialogs are dialogs to the desktop,
// the selections, the main window's place across restarts, the main window uncovered and
// sized while a call waits for another workstation, and a long session's soak.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_harness.h"
#include "recman_tools.h"
#include "../../platform/recman/tests/commit_byte_held.h"
#include "store_writer.h"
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

// The answer of the running copy whose single-instance socket is in `runtime` to one
// request, or empty.
std::string AskRunningCopy(const std::string& runtime, const std::string& request) {
  std::string path;
  for (const auto& entry : fs::directory_iterator(runtime))
    if (entry.is_socket()) path = entry.path().string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return "";
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::string line;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, (request + "\n").data(), request.size() + 1, MSG_NOSIGNAL) > 0) {
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  }
  if (fd >= 0) ::close(fd);
  return line;
}

bool OneColour(const dt::Image& image) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) != image.At(0, 0)) return false;
  return true;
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

  // TAVENL of `directory` in the sdl display on this X server, in a session of its own,
  // with `env` added; its standard error goes to `errorLog`. The OS window once it shows the
  // login dialog, or 0.
  unsigned long StartInWindow(dt::ChildProcess& program, const ProgramDirectory& directory,
                              const std::map<std::string, std::string>& env,
                              const std::string& errorLog) {
    const std::string runtime = work_ + "/runtime";
    mkdir(runtime.c_str(), 0700);
    std::map<std::string, std::string> all{
        {"DISPLAY", x_.display()}, {"WAYLAND_DISPLAY", ""}, {"TAVEN_DISPLAY", "sdl-screen"},
        {"TAVEN_DRIVE", ""}, {"TAVEN_SCREEN", kScreen}, {"TAVEN_SCALE", "1"},
        {"TAVEN_SESSION", "xvfb-desktop"}, {"XDG_RUNTIME_DIR", runtime},
        {"DBUS_SESSION_BUS_ADDRESS", ""}, {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"}, {"XDG_STATE_HOME", work_ + "/state"},
        {"ASAN_OPTIONS", dt::AsanOptionsWithoutLeakCheck()}};
    for (const auto& [name, value] : env) all[name] = value;
    std::string error;
    EXPECT_TRUE(program.Start({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"",
                               directory.path() + "TAVENL", errorLog},
                              all, error))
        << error;
    // The screen's OS window, or on the desktop the login dialog's own.
    const bool screen = all["TAVEN_DISPLAY"] == "sdl-screen";
    unsigned long window = 0;
    if (!dt::Eventually([&] {
          // Under a window manager the login's X window lies in a frame of the manager's.
          window = screen ? x_.FindTopLevel(kScreenW, kScreenH) : x_.FindByTitle("Login TavenNote");
          if (!screen && window == 0) window = x_.FindClientByTitle("Login TavenNote");
          return window != 0;
        }))
      return 0;
    int rootX = 0, rootY = 0;
    x_.WindowOrigin(window, rootX, rootY);
    if (screen) x_.MovePointer(rootX + kRestX, rootY + kRestY);
    if (!Drawn(window)) return 0;
    x_.Focus(window);
    return window;
  }

  // Whether `window` comes to show more than one colour: the program has drawn into it,
  // so it has its controls and takes keys. A window just mapped shows its background alone.
  bool Drawn(unsigned long window) {
    int width = kScreenW, height = kScreenH;
    x_.Size(window, width, height);
    return dt::Eventually([&] {
      dt::Image image;
      int uneven = 0;
      if (!x_.Capture(window, width, height, 1, image, uneven)) return false;
      for (int y = 0; y < height; y += 4)
        for (int px = 0; px < width; px += 4)
          if (image.At(px, y) != image.At(0, 0)) return true;
      return false;
    });
  }

  void LogInOnKeyboard() {
    TypeOnKeyboard(kUser);
    ASSERT_TRUE(x_.Key(XK_Tab));
    ASSERT_TRUE(x_.Key(XK_Tab));
    TypeOnKeyboard(kPassword);
    ASSERT_TRUE(x_.Key(XK_Tab));
    TypeOnKeyboard(kPassword);
    ASSERT_TRUE(x_.Key(XK_Return));
  }

  std::string work_;
  dt::XvfbServer x_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The OS title of BAKER's main window with `count` new messages.
std::string TitleWithNew(int count) {
  std::string title = "TavenNote \u2013 " + kUser;
  if (count > 0) title += " (" + std::to_string(count) + " new)";
  return title;
}

int NewIncoming(const StoreWriter& store, const std::string& user) {
  int count = 0;
  for (const MessageRecord& m : store.MessagesOf(user))
    if (m.copyType == kCopyIncoming && m.status == StatusNew) ++count;
  return count;
}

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
                             {"TAVEN_DISPLAY", "sdl-screen"}, {"TAVEN_DRIVE", ""},
                             {"TAVEN_SCREEN", kScreen}, {"TAVEN_SCALE", "1"},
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
  LogInOnKeyboard();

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

// A session bus of the test's own (dbus-daemon), and on it the stand-in notification
// service; empty address when dbus-daemon is not installed.
struct SessionBus {
  dt::ChildProcess daemon;
  dt::ChildProcess service;
  std::string address;
  bool Start(const std::string& work, std::string& error) {
    const std::string program = dt::FindInPath("dbus-daemon");
    if (program.empty()) return true;
    // Its complaints about resource limits a test cannot raise are of no interest here.
    if (!daemon.Start({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", program, "--session",
                       "--nofork", "--nopidfile", "--address=unix:path=" + work + "/bus",
                       "--print-address=1"},
                      {}, error))
      return false;
    const auto line = daemon.ReadLine(10000);
    if (!line) {
      error = "dbus-daemon told no address";
      return false;
    }
    address = *line;
    if (!service.Start({NOTIFICATION_STANDIN}, {{"DBUS_SESSION_BUS_ADDRESS", address}}, error))
      return false;
    const auto ready = service.ReadLine(10000);
    if (ready != std::optional<std::string>("ready")) {
      error = "the stand-in notification service did not start";
      return false;
    }
    return true;
  }
};

// New mail while another client's window covers TavenNote and has the keyboard: with a
// notification service on the session bus, and with none (the bus address names nothing).
struct AlertCase {
  const char* name;
  bool service;
  const char* notify;   // the INI's Notify value, or empty for none
  const char* display;  // sdl-screen, or sdl: the main window an OS window of its own
  const char* sender;   // the demo user who sends the message
  const char* named;    // the notification's summary: the sender's name in UTF-8
};

class ProgramXvfbAlert : public ProgramXvfb, public testing::WithParamInterface<AlertCase> {};

TEST_P(ProgramXvfbAlert, NewMailRaisesTheWindowNamesItAndTheProgramGoesOn) {
  const AlertCase& c = GetParam();
  SessionBus bus;
  std::string error;
  ASSERT_TRUE(bus.Start(work_, error)) << error;
  if (c.service && bus.address.empty()) GTEST_SKIP() << "dbus-daemon is not installed";

  ProgramDirectory directory;
  std::string ini = "[Options]\nLanguage=ENG\nCycle=0\n";  // a poll every second
  if (*c.notify) ini += std::string("Notify=") + c.notify + "\n";
  directory.WriteIni(ini);
  StoreWriter store(directory.path());
  const int before = NewIncoming(store, kUser);
  const std::string busAddress =
      c.service ? bus.address : "unix:path=" + work_ + "/no-bus-here";

  const std::string errors = work_ + "/stderr.txt";
  dt::ChildProcess program;
  unsigned long window = StartInWindow(
      program, directory, {{"DBUS_SESSION_BUS_ADDRESS", busAddress}, {"TAVEN_DISPLAY", c.display}},
      errors);
  ASSERT_NE(window, 0u) << "no OS window with the login dialog";
  LogInOnKeyboard();
  if (std::string(c.display) == "sdl") {
    ASSERT_TRUE(dt::Eventually([&] { return (window = x_.FindByTitle(TitleWithNew(before))) != 0; }))
        << "no OS window of the main window";
  }
  std::string title;
  if (!dt::Eventually([&] { return (title = x_.Title(window)) == TitleWithNew(before); })) {
    dt::Image shown;
    int uneven = 0;
    if (x_.Capture(window, kScreenW, kScreenH, 1, shown, uneven))
      dt::WritePngFile(work_ + "/after-login.png", shown);
    FAIL() << "OS title \"" << title << "\"; the screen is in " << work_ << "/after-login.png";
  }

  // Another program's window over TavenNote, with the keyboard; put there again until the
  // program, done with its login, raises nothing of its own any more.
  const unsigned long other = x_.CreateWindowAt(0, 0, kScreenW + 100, kScreenH + 100);
  ASSERT_TRUE(dt::Eventually([&] {
    x_.Raise(other);
    x_.Focus(other);
    dt::Pause(300);  // the program learns of the lost keyboard from an event of its own
    return !x_.IsAbove(window, other);
  }));
  ASSERT_FALSE(x_.WantsAttention(window));

  // Another workstation sends BAKER a message.
  const std::string subject = "Caf\xe9 & <cake> at noon";
  store.SendPair(c.sender, kUser, subject, "See you there.");

  EXPECT_TRUE(dt::Eventually([&] { return x_.IsAbove(window, other); }))
      << "the OS window was not raised";
  EXPECT_TRUE(dt::Eventually([&] { return x_.WantsAttention(window); }, 5000))
      << "raised without the keyboard, it asks for attention";
  EXPECT_TRUE(dt::Eventually([&] { return (title = x_.Title(window)) == TitleWithNew(before + 1); }))
      << "OS title \"" << title << "\"";
  if (std::string(c.notify) != "0" && c.service) {
    const auto note = bus.service.ReadLine(10000);
    ASSERT_TRUE(note.has_value()) << "no notification reached the service";
    // Summary the sender, body the subject in UTF-8, its markup characters escaped.
    EXPECT_EQ(*note, std::string("notify TavenNote\t") + c.named + "\tCaf\u00e9 &amp; &lt;cake&gt; at noon");
  } else if (c.service) {
    EXPECT_FALSE(bus.service.ReadLine(3000).has_value()) << "Notify=0 still notified";
  }

  // The user comes to the window: it asks no more.
  x_.Focus(window);
  EXPECT_TRUE(dt::Eventually([&] { return !x_.WantsAttention(window); }));
  // The program answers keys at once: Alt+F4 ends it.
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_EQ(program.Wait(10000), 0);
  // Nothing is printed about a missing service, nor anything else.
  EXPECT_EQ(ReadFile(errors), "");
}

INSTANTIATE_TEST_SUITE_P(Buses, ProgramXvfbAlert,
                         testing::Values(
                             AlertCase{"Service", true, "", "sdl-screen", "MUELLER", "M\u00fcller, Hans"},
                             AlertCase{"ServiceSwitchedOff", true, "0", "sdl-screen", "ROSSI", ""},
                             AlertCase{"NoService", false, "", "sdl-screen", "ROSSI", ""},
                             AlertCase{"ServiceOnTheDesktop", true, "", "sdl", "ROSSI", "Rossi, Giulia"}),
                         [](const testing::TestParamInfo<AlertCase>& info) {
                           return std::string(info.param.name);
                         });

// The login's user-id field (upper case) and the X clipboard of other clients: typed "AB",
// then a paste of each row's clipboard text, the field's whole text copied back out.
TEST_F(ProgramXvfb, EditFieldsCopyAndPasteThroughTheXClipboard) {
  ProgramDirectory directory;
  dt::ChildProcess program;
  const unsigned long window = StartInWindow(program, directory, {}, work_ + "/stderr.txt");
  ASSERT_NE(window, 0u) << "no OS window with the login dialog";
  struct Row {
    const char* clipboard;  // UTF-8, as another client offers it
    const char* field;      // the field's text copied out afterwards
    bool refused;           // a message box says so; Enter closes it
  };
  const Row rows[] = {
      {"m\u00fcller", "ABM\u00dcLLER", false},  // converted to 1252 and back, upper-cased
      {"x\u65e5y", "AB", true},                  // a character outside 1252: refused whole
      {"", "AB", false},                          // nothing to paste
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clipboard);
    ASSERT_TRUE(x_.Key(XK_End));
    ASSERT_TRUE(x_.Key(XK_Home, dt::XvfbServer::kShift));
    ASSERT_TRUE(x_.Key(XK_Delete));
    TypeOnKeyboard("ab");
    x_.OwnClipboard(row.clipboard);
    ASSERT_TRUE(x_.Key(XK_v, dt::XvfbServer::kCtrl));
    EXPECT_GE(x_.ServeClipboard(1500), 1) << "the program did not ask the clipboard's owner";
    if (row.refused) {
      ASSERT_TRUE(x_.Key(XK_Return));
    }
    ASSERT_TRUE(x_.Key(XK_End));
    ASSERT_TRUE(x_.Key(XK_Home, dt::XvfbServer::kShift));
    ASSERT_TRUE(x_.Key(XK_c, dt::XvfbServer::kCtrl));
    std::optional<std::string> copied;
    EXPECT_TRUE(dt::Eventually([&] {
      copied = x_.ReadClipboard();
      return copied == std::optional<std::string>(row.field);
    }, 5000)) << "the clipboard holds \"" << copied.value_or("(no owner)") << "\"";
  }
  x_.SendCloseRequest(window);
  EXPECT_EQ(program.Wait(10000), 0);
}

// A second start in the same session hands over: the running copy's OS window comes up
// over another program's window, and the second copy ends.
TEST_F(ProgramXvfb, SecondStartRaisesTheRunningCopysWindow) {
  ProgramDirectory directory;
  dt::ChildProcess first;
  const unsigned long window = StartInWindow(first, directory, {}, work_ + "/first.txt");
  ASSERT_NE(window, 0u) << "no OS window with the login dialog";
  LogInOnKeyboard();
  ASSERT_TRUE(dt::Eventually([&] { return x_.Title(window).rfind(TitleWithNew(0), 0) == 0; }))
      << "no main window; OS title \"" << x_.Title(window) << "\"";
  const unsigned long other = x_.CreateWindowAt(0, 0, kScreenW + 100, kScreenH + 100);
  ASSERT_TRUE(dt::Eventually([&] {
    x_.Raise(other);
    x_.Focus(other);
    dt::Pause(300);
    return !x_.IsAbove(window, other);
  }));

  dt::ChildProcess second;
  std::string error;
  ASSERT_TRUE(second.Start({directory.path() + "TAVENL"},
                           {{"DISPLAY", x_.display()}, {"TAVEN_DISPLAY", "sdl-screen"},
                            {"TAVEN_DRIVE", ""}, {"TAVEN_SCREEN", kScreen},
                            {"TAVEN_SESSION", "xvfb-desktop"}, {"XDG_RUNTIME_DIR", work_ + "/runtime"},
                            {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                            {"ASAN_OPTIONS", dt::AsanOptionsWithoutLeakCheck()}},
                           error))
      << error;
  EXPECT_EQ(second.Wait(20000), 0);
  EXPECT_TRUE(dt::Eventually([&] { return x_.IsAbove(window, other); }))
      << "the running copy's OS window stayed under the other window";
  x_.Focus(window);
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_EQ(first.Wait(10000), 0);
}

// On the desktop view every top-level window is an OS window of its own, titled by it: the
// login, the main window, the compose dialog. A dialog's X window moved by another client
// (as a window manager would on a drag) moves the dialog; Escape in it closes it. A main
// window minimised from the X side is minimised in the program, and a second start
// restores it.
TEST_F(ProgramXvfb, EveryWindowIsAnXWindowOfItsOwn) {
  ProgramDirectory directory;
  StoreWriter store(directory.path());
  const int newCount = NewIncoming(store, kUser);
  const std::string runtime = work_ + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::map<std::string, std::string> env{
      {"DISPLAY", x_.display()}, {"WAYLAND_DISPLAY", ""}, {"TAVEN_DISPLAY", "sdl"},
      {"TAVEN_DRIVE", ""}, {"TAVEN_SCREEN", ""}, {"TAVEN_SCALE", "1"},
      {"TAVEN_SESSION", "xvfb-windows"}, {"XDG_RUNTIME_DIR", runtime},
      {"DBUS_SESSION_BUS_ADDRESS", ""}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
      {"XDG_STATE_HOME", work_ + "/state"}, {"ASAN_OPTIONS", dt::AsanOptionsWithoutLeakCheck()}};
  dt::ChildProcess program;
  std::string error;
  ASSERT_TRUE(program.Start({directory.path() + "TAVENL"}, env, error)) << error;

  unsigned long login = 0;
  ASSERT_TRUE(dt::Eventually([&] { return (login = x_.FindByTitle("Login TavenNote")) != 0; }))
      << "no X window titled \"Login TavenNote\"";
  EXPECT_EQ(x_.ViewableTopLevels().size(), 1u);
  ASSERT_TRUE(Drawn(login)) << "the login dialog was never drawn";
  x_.Focus(login);
  LogInOnKeyboard();
  unsigned long main = 0;
  ASSERT_TRUE(dt::Eventually([&] { return (main = x_.FindByTitle(TitleWithNew(newCount))) != 0; }))
      << "no X window titled \"" << TitleWithNew(newCount) << "\"";
  EXPECT_TRUE(dt::Eventually([&] { return x_.FindByTitle("Login TavenNote") == 0; }));
  x_.Focus(main);

  ASSERT_TRUE(x_.Key(XK_F5));
  unsigned long compose = 0;
  ASSERT_TRUE(dt::Eventually([&] {
    return (compose = x_.FindByTitle("TavenNote - Compose new message")) != 0;
  })) << "the compose dialog has no X window of its own";
  EXPECT_EQ(x_.ViewableTopLevels().size(), 2u);
  EXPECT_TRUE(x_.IsAbove(compose, main));

  // What the dialog's X window shows before and after another client moves it.
  int width = 0, height = 0;
  x_.Size(compose, width, height);
  dt::Image before, after, previous;
  int uneven = 0;
  // Drawn: more than one colour, the same in two captures in a row. A window just mapped
  // shows its background alone first, for longer on a busy machine.
  ASSERT_TRUE(dt::Eventually([&] {
    if (!x_.Capture(compose, width, height, 1, before, uneven)) return false;
    const bool settled = !OneColour(before) && Differing(before, previous) == 0;
    previous = before;
    return settled;
  })) << "the compose dialog was never drawn";
  int x = 0, y = 0;
  x_.WindowOrigin(compose, x, y);
  x_.Move(compose, x + 60, y + 40);
  int differing = 0;
  const bool follows = dt::Eventually([&] {
    int nx = 0, ny = 0;
    x_.WindowOrigin(compose, nx, ny);
    if (nx != x + 60 || ny != y + 40) return false;
    if (!x_.Capture(compose, width, height, 1, after, uneven)) return false;
    differing = Differing(before, after);
    return differing == 0;
  });
  if (!follows) {
    dt::WritePngFile(work_ + "/compose-before.png", before);
    dt::WritePngFile(work_ + "/compose-after.png", after);
  }
  EXPECT_TRUE(follows) << differing << " pixels of the moved dialog differ; see " << work_;

  x_.Focus(compose);
  ASSERT_TRUE(x_.Key(XK_Escape));
  EXPECT_TRUE(dt::Eventually([&] { return x_.FindByTitle("TavenNote - Compose new message") == 0; }))
      << "Escape left the dialog's X window";

  // Minimised from the X side; the program must have seen it before the second start, which
  // restores the window only when the program has it minimised (IsIconic), and otherwise
  // only raises it, leaving the OS window minimised.
  x_.MinimiseAsWindowManager(main);
  const std::string found = AskRunningCopy(runtime, "find 544156454e4c");  // TAVENL
  ASSERT_EQ(found.rfind("window 0x", 0), 0u) << found;
  EXPECT_TRUE(dt::Eventually([&] { return AskRunningCopy(runtime, "iconic " + found.substr(7)) == "yes"; }))
      << "the program did not see its window minimised";
  dt::ChildProcess second;
  ASSERT_TRUE(second.Start({directory.path() + "TAVENL"}, env, error)) << error;
  EXPECT_EQ(second.Wait(20000), 0);
  EXPECT_TRUE(dt::Eventually([&] { return x_.FindByTitle(TitleWithNew(newCount)) == main; }))
      << "the second start did not restore the minimised main window";

  // The main window's close button ends the program.
  x_.SendCloseRequest(main);
  EXPECT_EQ(program.Wait(10000), 0);
  EXPECT_TRUE(x_.ViewableTopLevels().empty());
}

}  // namespace

namespace {

// The program on a desktop with a window manager (openbox), as users run it: every window
// an X window of its own (the sdl display), managed, framed and focused by the window manager.
class ProgramOnDesktop : public ProgramXvfb {
 protected:
  void SetUp() override {
    ProgramXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string openbox = dt::FindInPath("openbox");
    if (openbox.empty()) GTEST_SKIP() << "openbox is not installed";
    std::string error;
    ASSERT_TRUE(x_.StartWindowManager(openbox, work_ + "/openbox.log", error)) << error;
  }

  // TAVENL in the sdl display, logged in as BAKER (the first time: choosing his password;
  // later with it); the main window's X window, or 0.
  unsigned long StartLoggedIn(dt::ChildProcess& program, const ProgramDirectory& directory,
                              const std::map<std::string, std::string>& env = {},
                              bool firstLogin = true) {
    std::map<std::string, std::string> all{{"TAVEN_DISPLAY", "sdl"}};
    for (const auto& [name, value] : env) all[name] = value;
    if (StartInWindow(program, directory, all, work_ + "/stderr.txt") == 0) return 0;
    const unsigned long login = x_.FindClientByTitle("Login TavenNote");
    x_.Activate(login);
    if (!dt::Eventually([&] { return x_.KeyboardOwner() == login; })) return 0;
    if (firstLogin) {
      LogInOnKeyboard();
    } else {
      TypeOnKeyboard(kUser);
      x_.Key(XK_Tab);
      TypeOnKeyboard(kPassword);
      x_.Key(XK_Return);
    }
    unsigned long main = 0;
    dt::Eventually([&] {
      for (long w : x_.Items(x_.Root(), "_NET_CLIENT_LIST"))
        if (x_.Title(w).rfind(TitleWithNew(0), 0) == 0) main = static_cast<unsigned long>(w);
      return main != 0 && x_.KeyboardOwner() == main;
    });
    return main;
  }

  // Waits for a managed window with `title` to have the keyboard; its X window, or 0.
  unsigned long FocusedClient(const std::string& title) {
    unsigned long found = 0;
    dt::Eventually([&] {
      found = x_.FindClientByTitle(title);
      return found != 0 && x_.KeyboardOwner() == found;
    }, 10000);
    return found != 0 && x_.KeyboardOwner() == found ? found : 0;
  }
  bool HasKeyboardSoon(unsigned long window) {
    return dt::Eventually([&] { return x_.KeyboardOwner() == window; }, 10000);
  }
};

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// New mail while the user types in another program: the main window comes up or asks for
// attention, but the keyboard stays where it was, and an Enter typed there opens nothing.
TEST_F(ProgramOnDesktop, NewMailLeavesTheKeyboardWithAnotherProgram) {
  ProgramDirectory directory;
  directory.WriteIni("[Options]\nLanguage=ENG\nCycle=0\n");
  StoreWriter store(directory.path());
  const int before = NewIncoming(store, kUser);
  dt::ChildProcess program;
  // SDL's own choice of sound, as users start it: the beep of new mail says nothing on
  // standard error where there is no sound device.
  const unsigned long main = StartLoggedIn(program, directory, {{"SDL_AUDIODRIVER", ""}});
  ASSERT_NE(main, 0u) << "no main window with the keyboard";

  const unsigned long other = x_.CreateWindowAt(40, 40, 600, 400);
  x_.Activate(other);
  ASSERT_TRUE(dt::Eventually([&] { return x_.KeyboardOwner() == other; }));
  dt::Pause(1500);  // a poll or more with nothing new
  ASSERT_EQ(x_.KeyboardOwner(), other);

  store.SendPair("ROSSI", kUser, "Lunch", "At noon.");
  ASSERT_TRUE(dt::Eventually([&] { return x_.Title(main) == TitleWithNew(before + 1); }))
      << "the poll did not see the new message; OS title \"" << x_.Title(main) << "\"";
  EXPECT_TRUE(dt::Eventually([&] { return x_.WantsAttention(main); }, 5000))
      << "the main window does not ask for attention";
  dt::Pause(1000);
  EXPECT_EQ(x_.KeyboardOwner(), other) << "the alert took the keyboard";
  // Keys typed now are the other program's: nothing is opened or marked read here.
  ASSERT_TRUE(x_.Key(XK_Return));
  dt::Pause(1000);
  EXPECT_EQ(NewIncoming(store, kUser), before + 1) << "a key for another program opened a message";
  EXPECT_EQ(x_.FindClientByTitle("TavenNote - View message"), 0u);

  // The user comes back: the hint goes, the keys are the program's again.
  x_.Activate(main);
  EXPECT_TRUE(dt::Eventually([&] { return !x_.WantsAttention(main); }));
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_EQ(program.Wait(10000), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}


// What `xdotool search --name PATTERN` finds on this server (each window id in decimal), or
// nullopt when xdotool is not installed.
std::optional<std::vector<unsigned long>> XdotoolSearch(const std::string& display,
                                                        const std::string& pattern) {
  if (dt::FindInPath("xdotool").empty()) return std::nullopt;
  const std::string command = "DISPLAY=" + display + " xdotool search --name '" + pattern + "' 2>/dev/null";
  std::vector<unsigned long> found;
  if (FILE* out = popen(command.c_str(), "r")) {
    unsigned long id = 0;
    while (std::fscanf(out, "%lu", &id) == 1) found.push_back(id);
    pclose(out);
  }
  return found;
}

struct DialogCase {
  const char* title;
  unsigned long key;  // pressed in the main window (with Alt for a menu, then `item`)
  unsigned long item;
  unsigned long answer;  // 0: closed by its close button; else the key that answers it
};

// Each dialog and message box, opened from the keyboard and closed by its close button: an
// X window transient for the main window, typed as a dialog, out of the task bar, with no
// sizing, minimising or maximising, named so that other clients read it; afterwards the
// keyboard is back in the main window. Then Help, closed by Alt+F4, leaves F5 working.
TEST_F(ProgramOnDesktop, DialogsAreDialogsAndTheKeyboardComesBack) {
  ProgramDirectory directory;
  dt::ChildProcess program;
  const unsigned long main = StartLoggedIn(program, directory);
  ASSERT_NE(main, 0u) << "no main window with the keyboard";

  // The main window: a normal window, named in COMPOUND_TEXT (its title has an en dash).
  EXPECT_EQ(x_.AtomNames(main, "_NET_WM_WINDOW_TYPE"),
            std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  EXPECT_EQ(x_.PropertyType(main, "WM_NAME"), "COMPOUND_TEXT");
  EXPECT_EQ(x_.PropertyType(main, "_NET_WM_NAME"), "UTF8_STRING");
  EXPECT_TRUE(Has(x_.AtomNames(main, "_NET_WM_ALLOWED_ACTIONS"), "_NET_WM_ACTION_MINIMIZE"));
  EXPECT_TRUE(x_.Items(main, "WM_TRANSIENT_FOR").empty());
  // Its icon in the usual sizes, each scaled by whole pixels from the 32 x 32 picture: in the
  // 64 one every 2 x 2 block is one colour, and the 32 one is the picture itself.
  const std::vector<long> icons = x_.Items(main, "_NET_WM_ICON");
  std::map<long, std::vector<long>> bySize;
  for (size_t at = 0; at + 2 <= icons.size();) {
    const long w = icons[at], h = icons[at + 1];
    if (w <= 0 || h != w || at + 2 + size_t(w * h) > icons.size()) break;
    bySize[w].assign(icons.begin() + long(at) + 2, icons.begin() + long(at) + 2 + w * h);
    at += 2 + size_t(w * h);
  }
  std::vector<long> sizes;
  for (const auto& [size, pixels] : bySize) sizes.push_back(size);
  EXPECT_EQ(sizes, (std::vector<long>{16, 24, 32, 48, 64, 128, 256}));
  if (bySize.count(64) && bySize.count(32)) {
    int uneven = 0, unlike = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uneven += bySize[64][size_t(y * 64 + x)] != bySize[64][size_t((y & ~1) * 64 + (x & ~1))];
        unlike += bySize[64][size_t(y * 64 + x)] != bySize[32][size_t((y / 2) * 32 + x / 2)];
      }
    EXPECT_EQ(uneven, 0);
    EXPECT_EQ(unlike, 0);
  }
  if (auto found = XdotoolSearch(x_.display(), "BAKER")) {
    EXPECT_EQ(*found, std::vector<unsigned long>{main});
  }

  const DialogCase cases[] = {
      {"TavenNote - Compose new message", XK_F5, 0, 0},
      {"TavenNote - View message", XK_F6, 0, 0},
      // Yes and No only: like its platform's, the box takes no close, so No answers it.
      {"TavenNote - Delete message", XK_F7, 0, XK_n},
      {"TavenNote - Phonebook", XK_F9, 0, 0},
      {"TavenNote - About TavenNote", XK_h, XK_a, 0},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(x_.Key(c.key, c.item ? unsigned(dt::XvfbServer::kAlt) : 0u));
    if (c.item) {
      ASSERT_TRUE(x_.Key(c.item));
    }
    const unsigned long dialog = FocusedClient(c.title);
    ASSERT_NE(dialog, 0u) << "no dialog window with the keyboard";
    EXPECT_EQ(x_.Items(dialog, "WM_TRANSIENT_FOR"), std::vector<long>{long(main)});
    EXPECT_EQ(x_.AtomNames(dialog, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    EXPECT_TRUE(Has(x_.AtomNames(dialog, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
    const std::vector<std::string> actions = x_.AtomNames(dialog, "_NET_WM_ALLOWED_ACTIONS");
    if (!c.answer) {
      EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_CLOSE"));
    }
    EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_MOVE"));
    for (const char* no : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                           "_NET_WM_ACTION_MAXIMIZE_VERT"})
      EXPECT_FALSE(Has(actions, no)) << no;
    // The Motif hints offer moving and closing only (a box that takes no close: moving), and
    // no minimise or maximise button.
    const std::vector<long> motif = x_.Items(dialog, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[1], c.answer ? 4 : 4 | 32) << "functions";
    EXPECT_EQ(motif[2] & (32 | 64), 0) << "decorations";
    EXPECT_EQ(x_.PropertyType(dialog, "WM_NAME"), "STRING");
    if (auto found = XdotoolSearch(x_.display(), std::string("^") + c.title + "$")) {
      EXPECT_EQ(*found, std::vector<unsigned long>{dialog});
    }
    if (c.answer) ASSERT_TRUE(x_.Key(c.answer));
    else x_.SendCloseRequest(dialog);
    EXPECT_TRUE(dt::Eventually([&] { return x_.FindClientByTitle(c.title) == 0; }))
        << "the dialog stayed";
    EXPECT_TRUE(HasKeyboardSoon(main)) << "the keyboard did not come back to the main window";
  }

  // Help, closed by Alt+F4: the main window has the keyboard again and its accelerators work.
  ASSERT_TRUE(x_.Key(XK_F1));
  const unsigned long help = FocusedClient("TavenNote Help");
  ASSERT_NE(help, 0u) << "no help window with the keyboard";
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_TRUE(dt::Eventually([&] { return x_.FindClientByTitle("TavenNote Help") == 0; }));
  ASSERT_TRUE(HasKeyboardSoon(main)) << "the keyboard did not come back to the main window";
  ASSERT_TRUE(x_.Key(XK_F5));
  const unsigned long compose = FocusedClient("TavenNote - Compose new message");
  EXPECT_NE(compose, 0u) << "F5 after Help did not open Compose";
  if (compose) {
    ASSERT_TRUE(x_.Key(XK_Escape));
  }
  ASSERT_TRUE(HasKeyboardSoon(main));
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_EQ(program.Wait(10000), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}


// A long session's worth of what the desktop does to the program: clipboard requests from
// clients that quit before the answer (whose answer then goes to a window that is gone),
// dialogs opened and closed by their close buttons, menus and message boxes. The program
// lives through all of it, says nothing, and still serves the clipboard.
TEST_F(ProgramOnDesktop, SurvivesALongSessionOfClipboardDialogsAndMenus) {
  ProgramDirectory directory;
  dt::ChildProcess program;
  const unsigned long main = StartLoggedIn(program, directory);
  ASSERT_NE(main, 0u) << "no main window with the keyboard";

  // Something of the program's on the clipboard: a subject typed in Compose and copied.
  ASSERT_TRUE(x_.Key(XK_F5));
  const unsigned long compose = FocusedClient("TavenNote - Compose new message");
  ASSERT_NE(compose, 0u);
  ASSERT_TRUE(x_.Key(XK_Tab));
  TypeOnKeyboard("soak");
  ASSERT_TRUE(x_.Key(XK_Home, dt::XvfbServer::kShift));
  ASSERT_TRUE(x_.Key(XK_c, dt::XvfbServer::kCtrl));
  ASSERT_TRUE(dt::Eventually([&] { return x_.ReadClipboard() == std::optional<std::string>("soak"); }, 5000))
      << "the program does not own the clipboard";
  x_.SendCloseRequest(compose);
  ASSERT_TRUE(HasKeyboardSoon(main));

  struct Opening {
    const char* title;
    unsigned long key, answer;  // answer 0: its close button
  };
  const Opening dialogs[] = {{"TavenNote - Compose new message", XK_F5, 0},
                             {"TavenNote - Phonebook", XK_F9, 0},
                             {"TavenNote - Delete message", XK_F7, XK_n},
                             {"TavenNote - View message", XK_F6, 0}};
  constexpr int kRounds = 3000;
  const char* targets[] = {"UTF8_STRING", "TARGETS", "STRING", "NO_SUCH_TARGET"};
  for (int round = 0; round < kRounds; ++round) {
    x_.AskAndVanish("CLIPBOARD", targets[round % 4]);
    if (round % 4 == 3) dt::Pause(1);
    if (round % 100 == 50) {  // the File menu, opened and left
      ASSERT_TRUE(x_.Key(XK_f, dt::XvfbServer::kAlt));
      dt::Pause(30);
      ASSERT_TRUE(x_.Key(XK_Escape));
      ASSERT_TRUE(x_.Key(XK_Escape));
    }
    if (round % 100 != 99) continue;
    const Opening& d = dialogs[(round / 100) % 4];
    SCOPED_TRACE(std::to_string(round) + " " + d.title);
    ASSERT_TRUE(x_.Key(d.key));
    const unsigned long dialog = FocusedClient(d.title);
    ASSERT_NE(dialog, 0u) << "no dialog with the keyboard";
    x_.AskAndVanish("CLIPBOARD", "NO_SUCH_TARGET");
    if (d.answer) ASSERT_TRUE(x_.Key(d.answer));
    else x_.SendCloseRequest(dialog);
    ASSERT_TRUE(dt::Eventually([&] { return x_.FindClientByTitle(d.title) == 0; }));
    ASSERT_TRUE(HasKeyboardSoon(main));
  }
  EXPECT_EQ(x_.ReadClipboard(), std::optional<std::string>("soak"));
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_EQ(program.Wait(10000), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}


// The login's user-id field (white, the first such area from the top of the dialog's X window)
// and the PRIMARY selection of X desktops, both ways: text selected in the field is offered
// there; a middle click pastes another client's, and one the field cannot store is refused
// with a message box that names the character.
TEST_F(ProgramOnDesktop, SelectedTextIsThePrimarySelectionAndTheMiddleButtonPastesIt) {
  ProgramDirectory directory;
  dt::ChildProcess program;
  const unsigned long login = StartInWindow(program, directory, {{"TAVEN_DISPLAY", "sdl"}},
                                            work_ + "/stderr.txt");
  ASSERT_NE(login, 0u);
  x_.Activate(login);
  ASSERT_TRUE(HasKeyboardSoon(login));
  int width = 0, height = 0, x = 0, y = 0, fieldX = -1, fieldY = -1;
  x_.Size(login, width, height);
  x_.WindowOrigin(login, x, y);
  dt::Image image;
  int uneven = 0;
  ASSERT_TRUE(x_.Capture(login, width, height, 1, image, uneven));
  for (int py = 0; py < height && fieldY < 0; ++py)
    for (int px = 0; px < width; ++px)
      if (image.At(px, py) == 0xFFFFFF) {
        fieldX = px, fieldY = py;
        break;
      }
  ASSERT_GE(fieldY, 0) << "no white field in the login dialog";
  const int clickX = x + fieldX + 40, clickY = y + fieldY + 6;

  TypeOnKeyboard("rossi");
  ASSERT_TRUE(x_.Key(XK_Home, dt::XvfbServer::kShift));
  EXPECT_TRUE(dt::Eventually([&] { return x_.ReadClipboard("PRIMARY") == std::optional<std::string>("ROSSI"); }, 5000))
      << "the selected text is not offered as PRIMARY";

  struct Row {
    const char* primary;  // UTF-8, as another client offers it
    const char* field;    // the field's text afterwards
    bool refused;
  };
  const Row rows[] = {{"m\u00fcller", "M\u00dcLLER", false}, {"x\u65e5y", "", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.primary);
    ASSERT_TRUE(x_.Key(XK_End));
    ASSERT_TRUE(x_.Key(XK_Home, dt::XvfbServer::kShift));
    ASSERT_TRUE(x_.Key(XK_Delete));
    x_.OwnClipboard(row.primary, "PRIMARY");
    x_.Click(clickX, clickY, 2);
    EXPECT_GE(x_.ServeClipboard(1500), 1) << "the middle click did not ask PRIMARY's owner";
    if (row.refused) {
      const unsigned long box = FocusedClient("Paste");
      ASSERT_NE(box, 0u) << "no message box about the refused paste";
      EXPECT_EQ(x_.Items(box, "WM_TRANSIENT_FOR"), std::vector<long>{long(login)});
      ASSERT_TRUE(x_.Key(XK_Return));
      ASSERT_TRUE(HasKeyboardSoon(login));
    }
    ASSERT_TRUE(x_.Key(XK_End));
    ASSERT_TRUE(x_.Key(XK_Home, dt::XvfbServer::kShift));
    ASSERT_TRUE(x_.Key(XK_c, dt::XvfbServer::kCtrl));
    std::optional<std::string> copied;
    if (*row.field) {
      EXPECT_TRUE(dt::Eventually([&] { return (copied = x_.ReadClipboard()) == std::optional<std::string>(row.field); }, 5000))
          << "the field holds \"" << copied.value_or("(no owner)") << "\"";
    } else {
      EXPECT_NE(x_.ReadClipboard(), std::optional<std::string>("X")) << "part of a refused paste went in";
    }
  }
  x_.SendCloseRequest(login);
  EXPECT_EQ(program.Wait(10000), 0);
}


// Another workstation commits for long (it holds the commit byte of STATUS.DBD), so the poll
// that reads the new mail waits inside the record manager. Meanwhile the status bar says so; a window of another
// program laid over the main window and taken away again leaves the main window showing its
// drawing, not that window's white; made larger, it shows what it had; F5 typed during the
// wait opens Compose only after it, and the window takes its new size then.
TEST_F(ProgramOnDesktop, AWindowUncoveredDuringAWaitIsDrawnAndKeysWaitForTheirTurn) {
  ProgramDirectory directory;
  directory.WriteIni("[Options]\nLanguage=ENG\nCycle=0\n");
  dt::ChildProcess program;
  const unsigned long main = StartLoggedIn(program, directory);
  ASSERT_NE(main, 0u) << "no main window with the keyboard";
  int width = 0, height = 0, x = 0, y = 0;
  x_.Size(main, width, height);
  x_.WindowOrigin(main, x, y);
  // The window as it shows now, the same in two captures in a row.
  auto settled = [&](dt::Image& image, const std::function<bool(const dt::Image&)>& wanted) {
    dt::Image previous;
    int uneven = 0;
    return dt::Eventually([&] {
      if (!x_.Capture(main, width, height, 1, image, uneven)) return false;
      const bool same = Differing(image, previous) == 0;
      previous = image;
      return same && wanted(image);
    }, 5000);
  };
  dt::Image idle, waiting, uncovered;
  ASSERT_TRUE(settled(idle, [](const dt::Image& i) { return !OneColour(i); }));

  CommitByteHeld holder(directory.path() + "STATUS.DBD");
  ASSERT_TRUE(holder.held());
  const auto held = std::chrono::steady_clock::now();
  // New mail makes the next poll (within a second) read the store, and so wait; the status
  // bar is drawn with the waiting text. This writer does not wait for the byte it holds.
  RecmanSetLockWait(0);
  StoreWriter(directory.path()).SendPair("ROSSI", kUser, "Lunch", "At noon.");
  RecmanSetLockWait(10000);
  const bool told = settled(waiting, [&](const dt::Image& i) { return Differing(i, idle) > 0; });
  const unsigned long cover = x_.CoverAt(x, y, width, height);
  dt::Pause(300);
  x_.Destroy(cover);
  int differing = 0;
  const bool drawn = told && dt::Eventually([&] {
    int uneven = 0;
    if (!x_.Capture(main, width, height, 1, uncovered, uneven)) return false;
    differing = Differing(uncovered, waiting);
    return differing == 0;
  }, 3000);
  // Made larger meanwhile: the part it had shows the same, the new part the border grey
  // until the program, after the wait, sizes its window to it.
  const int wider = width + 60, taller = height + 40;
  auto newPartOneColour = [&](const dt::Image& i) {
    for (int py = 0; py < taller; ++py)
      for (int px = width; px < wider; ++px)
        if (i.At(px, py) != i.At(width, 0)) return false;
    return true;
  };
  x_.Resize(main, wider, taller);
  dt::Image larger, oldPart;
  int differingAfterResize = -1;
  const bool sizedInWait = dt::Eventually([&] {
    int w = 0, h = 0, uneven = 0;
    x_.Size(main, w, h);
    if (w != wider || h != taller) return false;
    if (!x_.Capture(main, width, height, 1, oldPart, uneven) ||
        !x_.Capture(main, wider, taller, 1, larger, uneven))
      return false;
    differingAfterResize = Differing(oldPart, waiting);
    return differingAfterResize == 0 && newPartOneColour(larger);
  }, 3000);
  ASSERT_TRUE(x_.Key(XK_F5));
  dt::Pause(500);
  const bool composeDuringWait = x_.FindClientByTitle("TavenNote - Compose new message") != 0;
  const double heldFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - held).count();
  holder.Release();

  EXPECT_TRUE(told) << "the status bar did not change while the poll waited";
  if (!drawn) {
    dt::WritePngFile(work_ + "/waiting.png", waiting);
    dt::WritePngFile(work_ + "/uncovered.png", uncovered);
  }
  EXPECT_TRUE(drawn) << differing << " pixels of the uncovered window differ; see " << work_;
  EXPECT_TRUE(sizedInWait) << differingAfterResize << " pixels of the part the window had differ";
  EXPECT_FALSE(composeDuringWait) << "a key ran inside the wait";
  EXPECT_LT(heldFor, 8.0) << "the wait was over (10 s lock wait) before the checks were done";
  EXPECT_NE(FocusedClient("TavenNote - Compose new message"), 0u)
      << "F5 typed during the wait did not open Compose after it";
  ASSERT_TRUE(x_.Key(XK_Escape));
  ASSERT_TRUE(HasKeyboardSoon(main));
  EXPECT_TRUE(dt::Eventually([&] {
    int uneven = 0;
    return x_.Capture(main, wider, taller, 1, larger, uneven) && !newPartOneColour(larger);
  }, 5000)) << "the window did not follow its new size after the wait";
  ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
  EXPECT_EQ(program.Wait(10000), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}

// The main window where the user left it: moved and sized on the desktop, it comes back at
// that place and size in the next run (kept under XDG_STATE_HOME); a place that no longer
// fits the screen is not taken.
TEST_F(ProgramOnDesktop, TheMainWindowKeepsItsPlaceAndSizeAcrossARestart) {
  ProgramDirectory directory;
  struct Seen {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [&](unsigned long w) {
    Seen s;
    x_.WindowOrigin(w, s.x, s.y);
    x_.Size(w, s.width, s.height);
    return s;
  };
  Seen left;
  {
    dt::ChildProcess program;
    const unsigned long main = StartLoggedIn(program, directory);
    ASSERT_NE(main, 0u) << "no main window with the keyboard";
    const Seen first = seen(main);
    // The user drags and sizes it (the window manager asked, as on a drag).
    x_.Move(main, first.x + 37, first.y + 23);
    x_.Resize(main, first.width - 41, first.height - 29);
    ASSERT_TRUE(dt::Eventually([&] {
      left = seen(main);
      return left.width == first.width - 41 && left.height == first.height - 29 && left.x != first.x;
    })) << "the window manager did not move and size the window";
    dt::Pause(500);  // the program hears of it
    left = seen(main);
    ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
    ASSERT_EQ(program.Wait(10000), 0);
  }
  const std::string places = work_ + "/state/tavennote/window-places";
  EXPECT_NE(ReadFile(places).find(kUser + " "), std::string::npos) << ReadFile(places);
  {
    dt::ChildProcess program;
    const unsigned long main = StartLoggedIn(program, directory, {}, false);
    ASSERT_NE(main, 0u);
    Seen again;
    EXPECT_TRUE(dt::Eventually([&] { return (again = seen(main)) == left; }, 5000))
        << "at " << again.x << "," << again.y << " " << again.width << "x" << again.height
        << ", left at " << left.x << "," << left.y << " " << left.width << "x" << left.height;
    ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
    ASSERT_EQ(program.Wait(10000), 0);
  }
  // A screen that has become smaller: the kept place lies off it and is not taken.
  std::ofstream(places) << kUser << " 5000 4000 " << left.width << " " << left.height << "\n";
  {
    dt::ChildProcess program;
    const unsigned long main = StartLoggedIn(program, directory, {}, false);
    ASSERT_NE(main, 0u);
    const Seen shown = seen(main);
    EXPECT_LT(shown.x + shown.width, 1280);
    EXPECT_LT(shown.y + shown.height, 1024);
    ASSERT_TRUE(x_.Key(XK_F4, dt::XvfbServer::kAlt));
    ASSERT_EQ(program.Wait(10000), 0);
  }
}


// On a screen that reports no size of its own (Xvfb's), the desktop's settings give the
// scale: the login's X window twice as large with Xft.dpi 192, or with GDK_SCALE 2.
TEST_F(ProgramXvfb, TheScaleFollowsTheDesktopsSettingsWhereTheScreenHasNoSize) {
  ProgramDirectory directory;
  struct Run {
    const char* resources;
    const char* gdkScale;
    int factor;
  };
  int baseWidth = 0, baseHeight = 0;
  for (const Run& run : {Run{"", "", 1}, Run{"Xft.dpi:\t192\nXft.antialias:\t1\n", "", 2},
                         Run{"", "2", 2}}) {
    SCOPED_TRACE(std::string(run.resources) + " GDK_SCALE=" + run.gdkScale);
    x_.SetResources(run.resources);
    dt::ChildProcess program;
    const unsigned long login =
        StartInWindow(program, directory,
                      {{"TAVEN_DISPLAY", "sdl"}, {"TAVEN_SCALE", ""}, {"GDK_SCALE", run.gdkScale},
                       {"QT_SCALE_FACTOR", ""}},
                      work_ + "/stderr.txt");
    ASSERT_NE(login, 0u);
    int width = 0, height = 0;
    x_.Size(login, width, height);
    if (run.factor == 1) {
      baseWidth = width, baseHeight = height;
    } else {
      EXPECT_EQ(width, baseWidth * run.factor);
      EXPECT_EQ(height, baseHeight * run.factor);
    }
    x_.SendCloseRequest(login);
    EXPECT_EQ(program.Wait(10000), 0);
  }
}

}  // namespace
