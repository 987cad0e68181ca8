// What a screen reader sees and does: TAVENL in the sdl display on an X server of the test's
// own, with a session bus and the desktop's accessibility bus (at-spi2-core's bus launcher and
// registry) of its own. An AT-SPI client (access_client.py, libatspi) finds the application,
// walks its windows, acts through the tree alone (types, selects, presses) and follows the
// events. Without an accessibility bus the program runs as before and says nothing about it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_harness.h"
#include "store_writer.h"
#include "test_process.h"
#include "xvfb_server.h"

// Xlib's macros would break the test framework's headers: last.
#include <X11/keysym.h>

namespace {

namespace dt = display_test;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kUser = "BAKER";
const std::string kPassword = "Rye42";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Joined(const Lines& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

std::string FirstExisting(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (access(p.c_str(), X_OK) == 0) return p;
  return "";
}

// One object of a `tree` listing: depth, role, name and its states.
struct Object {
  int depth = 0;
  std::string role, name;
  std::set<std::string> states;
};

std::vector<Object> ParseTree(const Lines& lines) {
  std::vector<Object> objects;
  for (const std::string& line : lines) {
    const size_t quote = line.find('"');
    const size_t end = line.rfind('"');
    if (quote == std::string::npos || end == quote || !std::isdigit(static_cast<unsigned char>(line[0])))
      continue;
    Object o;
    o.depth = std::stoi(line.substr(0, line.find(' ')));
    const size_t roleAt = line.find(' ') + 1;
    o.role = line.substr(roleAt, quote - 1 - roleAt);
    o.name = line.substr(quote + 1, end - quote - 1);
    std::stringstream states(line.substr(end + 1));
    std::string state;
    while (std::getline(states, state, ','))
      if (!(state = state.substr(state.find_first_not_of(' ') == std::string::npos ? state.size()
                                                                                   : state.find_first_not_of(' '))).empty())
        o.states.insert(state);
    objects.push_back(o);
  }
  return objects;
}

// What must be in a tree: the object at that depth, with at least these states, and
// without those ("-focused"). An object below depth 0 is looked for in the window (depth 0)
// named last before it in the table.
struct Expected {
  int depth;
  const char* role;
  const char* name;
  std::vector<std::string> states;
};

void ExpectInTree(const std::vector<Object>& tree, const std::vector<Expected>& table, const std::string& listing) {
  auto from = tree.begin(), to = tree.end();
  for (const Expected& e : table) {
    auto it = std::find_if(e.depth == 0 ? tree.begin() : from, e.depth == 0 ? tree.end() : to,
                           [&](const Object& o) { return o.depth == e.depth && o.role == e.role && o.name == e.name; });
    if (e.depth == 0 && it != tree.end()) {
      from = it;
      to = std::find_if(it + 1, tree.end(), [](const Object& o) { return o.depth == 0; });
    }
    if (it == (e.depth == 0 ? tree.end() : to)) {
      ADD_FAILURE() << "no " << e.role << " \"" << e.name << "\" at depth " << e.depth << " in\n" << listing;
      continue;
    }
    for (const std::string& s : e.states) {
      if (s[0] == '-')
        EXPECT_EQ(it->states.count(s.substr(1)), 0u) << e.role << " \"" << e.name << "\" is " << s.substr(1);
      else
        EXPECT_EQ(it->states.count(s), 1u) << e.role << " \"" << e.name << "\" is not " << s;
    }
  }
}

// A desktop of the test's own: the session bus and on it at-spi2-core's launcher, which
// starts the accessibility bus and its registry. Stopped in the order that takes the
// registry down too.
struct AccessibilityDesktop {
  dt::ChildProcess sessionBus;
  dt::ChildProcess launcher;
  std::string address;
  bool Start(const std::string& work, const std::string& display, bool withLauncher, std::string& error) {
    const std::string daemon = dt::FindInPath("dbus-daemon");
    if (daemon.empty()) {
      error = "dbus-daemon is not installed";
      return false;
    }
    if (!sessionBus.Start({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", daemon, "--session", "--nofork",
                           "--nopidfile", "--address=unix:path=" + work + "/bus", "--print-address=1"},
                          {}, error))
      return false;
    const auto line = sessionBus.ReadLine(10000);
    if (!line) {
      error = "dbus-daemon told no address";
      return false;
    }
    address = *line;
    if (!withLauncher) return true;
    const std::string program =
        FirstExisting({"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"});
    if (program.empty()) {
      error = "at-spi2-core's at-spi-bus-launcher is not installed";
      return false;
    }
    return launcher.Start({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", program, "--launch-immediately"},
                          {{"DBUS_SESSION_BUS_ADDRESS", address}, {"DISPLAY", display},
                           {"XDG_RUNTIME_DIR", work + "/runtime"}},
                          error);
  }
  ~AccessibilityDesktop() {
    launcher.Stop();
    sessionBus.Stop();
  }
};

class ProgramAccess : public testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = dt::FindInPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    work_ = dt::MakeTempDir();
    ASSERT_FALSE(work_.empty());
    mkdir((work_ + "/runtime").c_str(), 0700);
    std::string error;
    ASSERT_TRUE(x_.Start(xvfb, work_ + "/xvfb.log", error)) << error;
  }
  void TearDown() override {
    if (!HasFailure() && !work_.empty()) fs::remove_all(work_);
  }

  std::map<std::string, std::string> Environment(const std::string& busAddress) const {
    return {{"DISPLAY", x_.display()},     {"WAYLAND_DISPLAY", ""},
            {"TAVEN_DISPLAY", "sdl"},      {"TAVEN_DRIVE", ""},
            {"TAVEN_SESSION", "access"},   {"XDG_RUNTIME_DIR", work_ + "/runtime"},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress}, {"AT_SPI_BUS_ADDRESS", ""},
            {"SDL_VIDEODRIVER", "x11"},    {"SDL_AUDIODRIVER", "dummy"},
            {"ASAN_OPTIONS", dt::AsanOptionsWithoutLeakCheck()}};
  }

  void StartProgram(const ProgramDirectory& directory, const std::string& busAddress) {
    std::string error;
    ASSERT_TRUE(program_.Start({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>\"$2\"", directory.path() + "TAVENL",
                                work_ + "/stdout.txt", work_ + "/stderr.txt"},
                               Environment(busAddress), error))
        << error;
  }

  void StartClient(const std::string& busAddress) {
    std::string error;
    auto env = Environment(busAddress);
    env["PYTHONWARNINGS"] = "ignore";
    ASSERT_TRUE(client_.Start({"/usr/bin/python3", ACCESS_CLIENT}, env, error)) << error;
    Ask("app");
  }

  // One client command; its lines before the acknowledgement. A refused command fails.
  Lines Ask(const std::string& command) {
    client_.Send(command);
    Lines lines = client_.ReadUntilAck(30000);
    EXPECT_FALSE(lines.empty()) << command;
    if (lines.empty()) return lines;
    EXPECT_EQ(lines.back(), "ok " + command) << Joined(lines);
    lines.pop_back();
    return lines;
  }

  // Row `index` of the rows of `list` (ROLE|NAME after "rows "), or empty when there is none.
  std::string Row(const std::string& list, size_t index) {
    const Lines rows = Ask("rows " + list);
    if (index < rows.size()) return rows[index];
    ADD_FAILURE() << "no row " << index << " in\n" << Joined(rows);
    return "";
  }

  std::vector<Object> Tree(std::string& listing) {
    const Lines lines = Ask("tree");
    listing = Joined(lines);
    return ParseTree(lines);
  }

  // The events up to the one expected, in order.
  Lines Expect(const std::string& event, const std::string& role, const std::string& name) {
    return Ask("expect " + event + "|" + role + "|" + name);
  }

  void LogIn() {
    Ask("settext text|User-ID:|" + kUser);
    Ask("settext password text|New Password 1:|" + kPassword);
    Ask("settext password text|New Password 2:|" + kPassword);
    Ask("do push button|Ok|press");
  }

  int EndProgram() {
    Ask("do menu item|Exit|click");
    return program_.Wait(20000);
  }

  std::string work_;
  dt::XvfbServer x_;
  dt::ChildProcess program_;
  dt::ChildProcess client_;
};

std::string MainTitle(int newCount) {
  return "TavenNote \u2013 " + kUser + (newCount ? " (" + std::to_string(newCount) + " new)" : "");
}

int NewIncoming(const StoreWriter& store) {
  int count = 0;
  for (const MessageRecord& m : store.MessagesOf(kUser))
    if (m.copyType == kCopyIncoming && m.status == StatusNew) ++count;
  return count;
}

// The demo's Windows-1252 texts in UTF-8, as the bus carries them (its letters are Latin-1's).
std::string Utf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

size_t IndexOf(const Lines& events, const std::string& start) {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].rfind(start, 0) == 0) return i;
  return events.size();
}

TEST_F(ProgramAccess, LoginMainWindowAndComposeThroughTheTreeAlone) {
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory;
  StoreWriter store(directory.path());
  const int before = NewIncoming(store);
  const size_t messages = store.MessagesOf(kUser).size();
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);

  std::string listing;
  ExpectInTree(Tree(listing),
               {{0, "dialog", "Login TavenNote", {"active", "showing", "visible", "enabled"}},
                {1, "label", "User-ID:", {"showing"}},
                {1, "text", "User-ID:", {"focused", "focusable", "editable", "single line", "enabled"}},
                {1, "password text", "Password:", {"focusable", "editable", "-focused"}},
                {1, "password text", "New Password 1:", {"editable"}},
                {1, "push button", "Ok", {"is default", "enabled", "focusable"}},
                {1, "push button", "Cancel", {"enabled", "-is default"}}},
               listing);

  // A field is labelled by the label before it, and the label is the label for it.
  const struct {
    const char* object;
    Lines relations;
  } kRelations[] = {
      {"text|User-ID:", {"relation labelled by label \"User-ID:\""}},
      {"label|User-ID:", {"relation label for text \"User-ID:\""}},
      {"password text|New Password 1:", {"relation labelled by label \"New Password 1:\""}},
      {"label|New Password 2:", {"relation label for password text \"New Password 2:\""}},
      {"push button|Ok", {}},
  };
  for (const auto& r : kRelations) EXPECT_EQ(Ask(std::string("relations ") + r.object), r.relations) << r.object;

  // Typed through the tree: the text is there, a password only as its mask.
  Ask("settext text|User-ID:|" + kUser);
  EXPECT_EQ(Ask("text text|User-ID:"), Lines{"text \"" + kUser + "\" caret 0"});
  Ask("settext password text|New Password 1:|" + kPassword);
  EXPECT_EQ(Ask("text password text|New Password 1:"), Lines{"text \"*****\" caret 0"});
  Ask("settext password text|New Password 2:|" + kPassword);
  Lines events = Expect("object:text-changed:insert", "password text", "New Password 2:");
  EXPECT_NE(IndexOf(events, "event object:text-changed:insert \"BAKER\" text \"User-ID:\""), events.size())
      << Joined(events);
  for (const std::string& e : events) EXPECT_EQ(e.find(kPassword), std::string::npos) << e;

  Ask("do push button|Ok|press");
  events = Expect("window:activate", "frame", MainTitle(before));
  EXPECT_NE(IndexOf(events, "event window:create frame"), events.size()) << Joined(events);
  // The keyboard is on the list's first row, and the screen reader is told so.
  Expect("object:state-changed:focused", "list item", "*");

  ExpectInTree(Tree(listing),
               {{0, "frame", MainTitle(before).c_str(), {"active", "showing"}},
                {1, "menu bar", "", {"showing"}},
                {2, "menu", "File", {"enabled"}},
                {2, "menu", "Message", {"enabled"}},
                {2, "menu", "Display", {"enabled"}},
                {3, "menu item", "Compose...", {"enabled"}},
                {3, "check menu item", "all messages", {"checked"}},
                {3, "menu item", "all new messages", {"-checked"}},
                {1, "tool bar", "", {"showing"}},
                {2, "push button", "Look for incoming messages", {"enabled"}},
                {2, "push button", "Compose message", {"enabled"}},
                {2, "push button", "View message", {"enabled"}},
                {2, "push button", "Display phonebook", {"enabled"}},
                {2, "push button", "Delete message", {"enabled"}},
                {2, "push button", "Help for TavenNote", {"enabled"}},
                {1, "status bar", "", {"showing"}},
                {1, "list", "all messages", {"focused", "focusable"}}},
               listing);

  // Every row says in words what its icons and columns show; the first is selected.
  Lines rows = Ask("rows list|all messages");
  ASSERT_EQ(rows.size(), messages) << Joined(rows);
  EXPECT_NE(rows[0].find(" selected"), std::string::npos) << rows[0];
  for (const MessageRecord& m : store.MessagesOf(kUser)) {
    const std::string state = m.status == StatusSent ? "sent, unread, " : m.status == StatusRead ? "read, " : "new, ";
    UserRecord partner{};
    ASSERT_TRUE(store.ReadUser(m.partnerId, partner));
    const std::string tail = ", " + Utf8(ComposeDisplayName(partner)) + ", " + Utf8(m.subject) + "\"";
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const std::string& r) {
                              return r.find("\"" + state) != std::string::npos && r.find(tail) != std::string::npos;
                            }),
              1)
        << state << tail << " in\n" << Joined(rows);
  }

  // Selecting a row: the list's selection changes, then the focus moves to the row.
  Ask("select list|all messages|2");
  const std::string second = rows[2].substr(rows[2].find('"') + 1, rows[2].rfind('"') - rows[2].find('"') - 1);
  events = Expect("object:state-changed:focused", "list item", second);
  const size_t selection = IndexOf(events, "event object:selection-changed list");
  EXPECT_LT(selection, IndexOf(events, "event object:state-changed:focused list item \"" + second));
  EXPECT_NE(Row("list|all messages", 2).find(" selected"), std::string::npos);

  // Compose through its toolbar button: a modal dialog with labelled fields.
  Ask("do push button|Compose message|press");
  Expect("window:activate", "dialog", "TavenNote - Compose new message");
  ExpectInTree(Tree(listing),
               {{0, "frame", MainTitle(before).c_str(), {"-active", "-enabled"}},
                {0, "dialog", "TavenNote - Compose new message", {"active", "modal"}},
                {1, "list", "Receipient:", {"focused"}},
                {1, "text", "Subject:", {"editable", "single line"}},
                {1, "text", "", {"editable", "multi line"}},
                {1, "push button", "Send", {"-enabled", "is default"}},
                {1, "push button", "Cancel", {"enabled"}}},
               listing);
  // A disabled button refuses its action.
  client_.Send("do push button|Send|press");
  EXPECT_EQ(client_.ReadUntilAck(30000), Lines{"error do push button|Send|press: the action was refused"});
  rows = Ask("rows list|Receipient:");
  const auto rossi = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.find("Rossi") != std::string::npos; });
  ASSERT_NE(rossi, rows.end()) << Joined(rows);
  Ask("select list|Receipient:|" + std::to_string(rossi - rows.begin()));
  Ask("settext text|Subject:|Lunch at noon");
  Ask("insert text||See you at the caf\u00e9.");
  EXPECT_EQ(Ask("text text|"), Lines{"text \"See you at the caf\u00e9.\" caret 20"});
  Expect("object:state-changed:enabled", "push button", "Send");
  Ask("do push button|Send|press");
  Expect("window:activate", "frame", MainTitle(before));

  // Sent: ROSSI has it, and BAKER's list shows it as sent and unread.
  ASSERT_TRUE(dt::Eventually([&] {
    for (const MessageRecord& m : store.MessagesOf("ROSSI"))
      if (std::string(m.subject) == "Lunch at noon" && std::string(m.partnerId) == kUser) return true;
    return false;
  })) << "the message did not reach ROSSI";
  rows = Ask("rows list|all messages");
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::string& r) {
                            return r.find("\"sent, unread, ") != std::string::npos &&
                                   r.find(", Lunch at noon\"") != std::string::npos;
                          }),
            1)
      << Joined(rows);

  EXPECT_EQ(EndProgram(), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
  EXPECT_EQ(ReadFile(work_ + "/stdout.txt"), "");
}

// New mail from another workstation: the screen reader is told (an announcement naming the
// sender and the subject), and the main window's name says the new count.
TEST_F(ProgramAccess, NewMailIsAnnouncedAndTheWindowNameCountsIt) {
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory;
  directory.WriteIni("[Options]\nLanguage=ENG\nCycle=0\n");  // a poll every second
  StoreWriter store(directory.path());
  const int before = NewIncoming(store);
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);
  LogIn();
  Expect("window:activate", "frame", MainTitle(before));
  Expect("object:state-changed:focused", "list item", "*");

  store.SendPair("ROSSI", kUser, "Caf\xe9 at noon", "See you there.");
  UserRecord rossi{};
  ASSERT_TRUE(store.ReadUser("ROSSI", rossi));
  const Lines events = Expect("object:announcement", "frame", MainTitle(before + 1));
  const std::string said = "event object:announcement \"" + Utf8(ComposeDisplayName(rossi)) + ": Caf\u00e9 at noon\"";
  EXPECT_NE(IndexOf(events, said), events.size()) << said << " in\n" << Joined(events);
  Expect("object:property-change:accessible-name", "frame", MainTitle(before + 1));
  EXPECT_NE(Row("list|all messages", 0).find("\"new, "), std::string::npos);
  EXPECT_EQ(EndProgram(), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}

// In German the tree speaks German: the labels, the menus, the rows' states.
TEST_F(ProgramAccess, GermanNamesComeFromTheLanguageLibrary) {
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory(true, "DEU");
  StoreWriter store(directory.path());
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);
  std::string listing;
  ExpectInTree(Tree(listing),
               {{0, "dialog", "Anmeldung TavenNote", {"active"}},
                {1, "text", "Benutzer-ID:", {"focused"}},
                {1, "password text", "Neues Kennwort 1:", {"editable"}}},
               listing);
  Ask("settext text|Benutzer-ID:|" + kUser);
  Ask("settext password text|Neues Kennwort 1:|" + kPassword);
  Ask("settext password text|Neues Kennwort 2:|" + kPassword);
  Ask("do push button|OK|press");
  Expect("object:state-changed:focused", "list item", "*");
  const Lines rows = Ask("rows list|Alle Nachrichten");
  ASSERT_EQ(rows.size(), store.MessagesOf(kUser).size());
  for (const char* state : {"\"neu, ", "\"gelesen, ", "\"gesendet, ungelesen, "})
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(state) != std::string::npos; }))
        << state << " in\n" << Joined(rows);
  // The list is named by what it shows, and its name follows the Display menu.
  Ask("do menu item|Alle neuen Nachrichten|click");
  Expect("object:property-change:accessible-name", "list", "Alle neuen Nachrichten");
  const Lines newRows = Ask("rows list|Alle neuen Nachrichten");
  EXPECT_FALSE(newRows.empty());
  for (const std::string& r : newRows) EXPECT_NE(r.find("\"neu, "), std::string::npos) << r;
  Ask("do menu item|Beenden|click");
  EXPECT_EQ(program_.Wait(20000), 0);
}

// A menu opened from the keyboard: the screen reader follows the highlighted item, and the
// focus comes back to the list when the menu closes.
TEST_F(ProgramAccess, MenusOpenedFromTheKeyboardMoveTheFocus) {
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory;
  StoreWriter store(directory.path());
  const int before = NewIncoming(store);
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);
  LogIn();
  Expect("object:state-changed:focused", "list item", "*");
  unsigned long window = 0;
  ASSERT_TRUE(dt::Eventually([&] { return (window = x_.FindByTitle(MainTitle(before))) != 0; }));
  x_.Focus(window);
  dt::Pause(300);  // the program learns of the keyboard from an event of its own

  ASSERT_TRUE(x_.Key(XK_f, dt::XvfbServer::kAlt));
  Expect("object:state-changed:focused", "menu item", "Retrieve incoming messages");
  std::string listing;
  ExpectInTree(Tree(listing), {{0, "frame", MainTitle(before).c_str(), {}},
                               {3, "menu item", "Retrieve incoming messages", {"focused", "selected"}},
                               {3, "menu item", "Exit", {"-focused"}}},
               listing);
  // The status bar shows the item's help, and reads it out as its text.
  EXPECT_EQ(Ask("text status bar|Look for incoming messages"), Lines{"text \"Look for incoming messages\" caret 0"});
  ASSERT_TRUE(x_.Key(XK_Down));
  Lines events = Expect("object:state-changed:focused", "menu item", "Exit");
  EXPECT_NE(IndexOf(events, "event object:state-changed:focused menu item \"Retrieve incoming messages\" 0"),
            events.size())
      << Joined(events);
  ASSERT_TRUE(x_.Key(XK_Right));
  Expect("object:state-changed:focused", "menu item", "Compose...");
  // Escape closes the menu, leaving its title highlighted; a second one leaves the bar.
  ASSERT_TRUE(x_.Key(XK_Escape));
  Expect("object:state-changed:focused", "menu", "Message");
  x_.Focus(window);  // the popup's OS window took the keyboard; with no window manager
  dt::Pause(300);     // to hand it back, the test does
  ASSERT_TRUE(x_.Key(XK_Escape));
  Expect("object:state-changed:focused", "list item", "*");
  EXPECT_EQ(EndProgram(), 0);
}

// Help read through the tree: the viewer's page is a read-only document whose text is the
// topic's words, its links are link objects that jump, and a jump says the new page.
TEST_F(ProgramAccess, HelpPageIsADocumentWithLinks) {
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory;
  StoreWriter store(directory.path());
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);
  LogIn();
  Expect("object:state-changed:focused", "list item", "*");

  Ask("do push button|Help for TavenNote|press");
  Expect("window:create", "frame", "TavenNote Help");
  std::string listing;
  ExpectInTree(Tree(listing),
               {{0, "frame", "TavenNote Help", {"showing"}},
                {1, "push button", "Contents", {"enabled", "focusable"}},
                {1, "push button", "Index", {"enabled"}},
                {1, "push button", "Back", {"-enabled"}},
                {1, "document frame", "TavenNote Help", {"read only", "multi line", "focusable", "-editable"}},
                {2, "link", "The main window and its list of messages", {"focusable", "enabled"}},
                {2, "link", "The address book", {"focusable"}}},
               listing);
  // The title, then a line a paragraph, bullets as the page draws them; the caret on top.
  Lines page = Ask("text document frame|TavenNote Help");
  ASSERT_GE(page.size(), 4u) << Joined(page);
  EXPECT_EQ(page[0], "text \"TavenNote Help");
  EXPECT_EQ(page[1].rfind("TavenNote sends short messages between the people of your office. ", 0), 0u) << page[1];
  EXPECT_NE(std::find(page.begin(), page.end(), "\u2022 The address book"), page.end()) << Joined(page);
  EXPECT_NE(page.back().find("\" caret 0"), std::string::npos) << page.back();
  // The same links as hypertext: each one's offsets hold its words, and lead back to it.
  const Lines links = Ask("links document frame|TavenNote Help");
  EXPECT_EQ(links.size(), 11u) << Joined(links);  // every topic of the contents, Find too
  for (size_t i = 0; i < links.size(); ++i) {
    const std::string& l = links[i];
    const std::string words = l.substr(l.find('"'), l.find('"', l.find('"') + 1) - l.find('"') + 1);
    EXPECT_EQ(l, "link " + std::to_string(i) + " " + words + " at " + std::to_string(i) + " link " + words);
  }
  EXPECT_EQ(links.empty() ? "" : links[0],
            "link 0 \"The main window and its list of messages\" at 0 link \"The main window and its list of messages\"");

  // Tab frames a link in the pane: the reader's focus is on it.
  unsigned long viewer = 0;
  ASSERT_TRUE(dt::Eventually([&] { return (viewer = x_.FindByTitle("TavenNote Help")) != 0; }));
  x_.Focus(viewer);
  dt::Pause(300);
  ASSERT_TRUE(x_.Key(XK_Tab));
  Expect("object:state-changed:focused", "link", "The main window and its list of messages");
  ExpectInTree(Tree(listing),
               {{0, "frame", "TavenNote Help", {}},
                {2, "link", "The main window and its list of messages", {"focused"}},
                {2, "link", "The address book", {"-focused"}}},
               listing);

  Ask("do link|The address book|jump");
  Lines events = Expect("document:load-complete", "document frame", "The address book");
  EXPECT_LT(IndexOf(events, "event object:property-change:accessible-name document frame \"The address book\""),
            IndexOf(events, "event document:load-complete"))
      << Joined(events);
  EXPECT_NE(IndexOf(events, "event object:text-changed:insert"), events.size()) << Joined(events);
  page = Ask("text document frame|The address book");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], "text \"The address book");
  ExpectInTree(Tree(listing), {{0, "frame", "TavenNote Help", {}}, {1, "push button", "Back", {"enabled"}}}, listing);
  Ask("do push button|Back|press");
  Expect("document:load-complete", "document frame", "TavenNote Help");
  EXPECT_EQ(EndProgram(), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}

// The system menu (Alt+Space), a popup menu of its own: a menu object with its items while
// it is open, its highlighted item the focus, gone when it closes.
TEST_F(ProgramAccess, SystemMenuIsAMenuWhileOpen) {
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory;
  StoreWriter store(directory.path());
  const int before = NewIncoming(store);
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);
  LogIn();
  Expect("object:state-changed:focused", "list item", "*");
  unsigned long window = 0;
  ASSERT_TRUE(dt::Eventually([&] { return (window = x_.FindByTitle(MainTitle(before))) != 0; }));
  x_.Focus(window);
  dt::Pause(300);

  ASSERT_TRUE(x_.Key(XK_space, dt::XvfbServer::kAlt));
  Expect("window:create", "menu", "");
  ASSERT_TRUE(x_.Key(XK_Down));
  const Lines events = Expect("object:state-changed:focused", "menu item", "*");
  const std::string focused = events.back().substr(events.back().find('"') + 1,
                                                   events.back().rfind('"') - events.back().find('"') - 1);
  std::string listing;
  const std::vector<Object> tree = Tree(listing);
  ExpectInTree(tree,
               {{0, "menu", "", {"showing"}},
                {1, "menu item", focused.c_str(), {"focused", "selected"}},
                {1, "menu item", "Move", {}},
                {1, "menu item", "Close", {"enabled"}},
                {1, "separator", "", {}}},
               listing);
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                          [](const Object& o) { return o.role == "menu item" && o.states.count("focused"); }),
            1)
      << listing;
  ASSERT_TRUE(x_.Key(XK_Down));
  const Lines next = Expect("object:state-changed:focused", "menu item", "*");
  EXPECT_NE(IndexOf(next, "event object:state-changed:focused menu item \"" + focused + "\" 0"), next.size())
      << Joined(next);
  ASSERT_TRUE(x_.Key(XK_Escape));
  Expect("object:state-changed:focused", "list item", "*");
  ExpectInTree(Tree(listing), {{0, "frame", MainTitle(before).c_str(), {}}}, listing);
  EXPECT_EQ(listing.find(" menu \"\""), std::string::npos) << listing;
  EXPECT_EQ(EndProgram(), 0);
}

// Reading and deleting through the tree: a row activated opens it (and it is read then), the
// toolbar's Delete asks in a message box, which the reader sees as an alert.
TEST_F(ProgramAccess, ReadAndDeleteThroughTheTree) {
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory;
  StoreWriter store(directory.path());
  const int before = NewIncoming(store);
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);
  LogIn();
  Expect("object:state-changed:focused", "list item", "new, *");
  const Lines rows = Ask("rows list|all messages");
  ASSERT_FALSE(rows.empty());
  const std::string first = rows[0].substr(rows[0].find('"') + 1, rows[0].rfind('"') - rows[0].find('"') - 1);
  ASSERT_EQ(first.rfind("new, ", 0), 0u) << first;

  Ask("do list item|" + first + "|activate");
  Expect("window:activate", "dialog", "TavenNote - View message");
  Ask("do push button|Ok|press");
  // Read now: the row says so, and the window's name counts one new message less.
  const std::string read = "read, " + first.substr(5);
  Expect("object:property-change:accessible-name", "frame", MainTitle(before - 1));
  EXPECT_EQ(Row("list|all messages", 0), "row 0 \"" + read + "\" selected");

  Ask("do push button|Delete message|press");
  Expect("window:activate", "alert", "*");
  std::string listing;
  const std::vector<Object> tree = Tree(listing);
  const auto alert = std::find_if(tree.begin(), tree.end(), [](const Object& o) { return o.role == "alert"; });
  ASSERT_NE(alert, tree.end()) << listing;
  EXPECT_EQ(alert->states.count("modal"), 1u) << listing;
  ExpectInTree(tree, {{0, "alert", alert->name.c_str(), {"active"}}, {1, "push button", "Yes", {"enabled"}}}, listing);
  Ask("do push button|Yes|press");
  Expect("window:activate", "frame", MainTitle(before - 1));
  ASSERT_TRUE(dt::Eventually([&] { return Ask("rows list|all messages").size() == rows.size() - 1; }))
      << Joined(Ask("rows list|all messages"));
  for (const std::string& r : Ask("rows list|all messages")) EXPECT_EQ(r.find(read), std::string::npos) << r;
  EXPECT_EQ(EndProgram(), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}

// The other dialogs of the day, each opened through the tree, checked and closed through it.
struct DialogCase {
  const char* name;
  const char* open;  // a toolbar button
  const char* title;
  std::vector<Expected> tree;
  const char* ask;     // a client command whose answer is checked, or empty
  const char* answer;
  const char* close;  // a push button
};

class ProgramAccessDialog : public ProgramAccess, public testing::WithParamInterface<DialogCase> {};

TEST_P(ProgramAccessDialog, OpensShowsItsControlsAndClosesThroughTheTree) {
  const DialogCase& c = GetParam();
  AccessibilityDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(work_, x_.display(), true, error)) << error;
  ProgramDirectory directory;
  StoreWriter store(directory.path());
  const int before = NewIncoming(store);
  StartProgram(directory, desktop.address);
  StartClient(desktop.address);
  LogIn();
  Expect("window:activate", "frame", MainTitle(before));

  Ask(std::string("do push button|") + c.open + "|press");
  Expect("window:activate", "dialog", c.title);
  std::string listing;
  ExpectInTree(Tree(listing), c.tree, listing);
  if (*c.ask) {
    EXPECT_EQ(Ask(c.ask), Lines{c.answer});
  }
  Ask(std::string("do push button|") + c.close + "|press");
  Lines events = Expect("window:activate", "frame", "*");
  EXPECT_NE(IndexOf(events, "event object:children-changed:remove application"), events.size()) << Joined(events);
  EXPECT_EQ(EndProgram(), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ProgramAccessDialog,
    testing::Values(
        // The newest message, ROSSI's, is the selected row: View shows it, read-only.
        DialogCase{"View",
                   "View message",
                   "TavenNote - View message",
                   {{0, "dialog", "TavenNote - View message", {"active", "modal"}},
                    {1, "label", "Sender :", {}},
                    {1, "text", "Sender :", {"focused", "read only", "-editable"}},
                    {1, "text", "Subject:", {"read only", "single line"}},
                    {1, "text", "", {"read only", "multi line"}},
                    {1, "push button", "Ok", {"is default"}},
                    {1, "push button", "Delete", {"enabled"}}},
                   "text text|Subject:",
                   "text \"Thank you!\" caret 0",
                   "Ok"},
        DialogCase{"Phonebook",
                   "Display phonebook",
                   "TavenNote - Phonebook",
                   {{0, "dialog", "TavenNote - Phonebook", {"active", "modal"}},
                    {1, "list", "", {"focused"}},
                    {1, "panel", "Display", {}},
                    {1, "radio button", "sort by name and business-phone", {"checked", "checkable"}},
                    {1, "radio button", "sort by business-phone", {"-checked", "checkable"}},
                    {1, "push button", "OK", {"is default"}}},
                   "",
                   "",
                   "OK"},
        DialogCase{"AddressBook",
                   "address-management",
                   "TavenNote - Addressbook",
                   {{0, "dialog", "TavenNote - Addressbook", {"active", "modal"}},
                    {1, "push button", "View", {"focused"}},
                    {1, "list", "", {"focusable"}},
                    {1, "push button", "OK", {"is default"}}},
                   "",
                   "",
                   "OK"}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Without an accessibility bus (no session bus, or one without at-spi2-core) the program
// runs as ever and prints nothing about it.
class ProgramWithoutAccessBus : public ProgramAccess, public testing::WithParamInterface<bool> {};

TEST_P(ProgramWithoutAccessBus, RunsAndSaysNothing) {
  const bool sessionBus = GetParam();
  AccessibilityDesktop desktop;
  std::string error;
  if (sessionBus) {
    ASSERT_TRUE(desktop.Start(work_, x_.display(), false, error)) << error;
  }
  ProgramDirectory directory;
  StartProgram(directory, sessionBus ? desktop.address : "unix:path=" + work_ + "/no-bus-here");
  unsigned long login = 0;
  ASSERT_TRUE(dt::Eventually([&] { return (login = x_.FindByTitle("Login TavenNote")) != 0; }));
  x_.Focus(login);
  ASSERT_TRUE(dt::Eventually([&] { return !x_.Title(login).empty(); }));
  dt::Pause(500);  // the dialog takes the keyboard once it is shown
  ASSERT_TRUE(x_.Key('b'));
  ASSERT_TRUE(x_.Key(0xff1b));  // Escape: the login is cancelled, the program ends
  EXPECT_EQ(program_.Wait(20000), 0);
  EXPECT_EQ(ReadFile(work_ + "/stderr.txt"), "");
  EXPECT_EQ(ReadFile(work_ + "/stdout.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Buses, ProgramWithoutAccessBus, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "SessionBusOnly" : "NoBusAtAll");
                         });

}  // namespace
