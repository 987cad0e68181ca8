// WinHelp and its viewer in the window system, worked with injected keys and clicks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "help_viewer.h"
#include "user/display_link.h"
#include "windows.h"
#include "winhelp.h"

namespace platform::help {
namespace {

// Stands in for the screen and keeps the reported lines in the order they arrive, which is what
// the tests compare. Waiting returns at once, so nothing blocks when the queues are empty.
class RecordingDisplay : public DisplayBackend {
 public:
  std::vector<std::string> events;
  void WaitForEvents(std::optional<DWORD>) override {}
  void Present(const RECT&) override {}
  void Beep(UINT) override {}
  void Event(const std::string& line) override { events.push_back(line); }
};

// Dispatches until no message is left. PeekMessage returns false on an empty queue where
// GetMessage would wait. The bound of 100000 ends the loop even if handling messages keeps
// producing new ones, so such a test fails on its checks and does not hang.
void Pump() {
  MSG msg;
  for (int n = 0; n < 100000 && PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE); ++n) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Pumps after the release, so the state read next already shows the result. To hold a modifier, a
// test injects its press before this call and its release after it.
void Key(UINT vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
  Pump();
}

// Takes a point in the client area of w. Injected input is in screen coordinates, so the point is
// converted first, and the pointer is moved there before the button goes down.
void Click(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  InjectMouseMove(p.x, p.y);
  InjectMouseButton(p.x, p.y, 0, true);
  InjectMouseButton(p.x, p.y, 0, false);
  Pump();
}

std::string LongParagraph(int sentences) {
  std::string s;
  for (int i = 0; i < sentences; ++i) s += "This sentence makes the topic long enough to scroll.\n";
  return s;
}

class HelpViewerTest : public testing::Test {
 protected:
  // The window system must run before the owner window is created, and the help file must be on
  // disk before a test names it. A failed ASSERT here leaves the fixture unfinished and gtest
  // skips the test body.
  void SetUp() override {
    ASSERT_TRUE(InitWindowSystem(1024, 768));
    UseVirtualClock();
    SetDisplayBackend(&display_);
    // mkdtemp writes the directory's name over the X's, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/winhelp-viewer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/TEST.HLP";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // Tests rely on the links: topics 0, 10 and 40 have two, topic 30 has one at its very end.
    // Only topics 0, 10 and 20 have keywords.
    std::ofstream(file_) << "@title Test Help\n"
                            "@topic 0 Contents\n"
                            "@keywords start\n"
                            "Topics: [[10|Writing]] and [[20|Reading]].\n"
                            "@topic 10 Writing\n"
                            "@keywords write; compose\n"
                            "How to write. See also [[20|reading a message]] and [[0]].\n"
                            "@topic 20 Reading\n"
                            "@keywords read\n"
                            "Reading text.\n"
                            "@topic 30 Long\n" +
                                LongParagraph(80) + "\n\nThe end links to [[0|the start]].\n" +
                                "@topic 40 One long word\n[[0|Before]] " + std::string(1950, 'W') +
                                " [[0|after]]\n";
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "HelpTestOwner";
    wc.hbrBackground = HBRUSH(WORD(COLOR_WINDOW + 1));
    RegisterClass(&wc);
    owner_ = CreateWindow("HelpTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                          300, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(owner_);
    Pump();
    // Drops whatever setting up the owner window reported, so a test's record begins with its own
    // first request.
    display_.events.clear();
  }
  // Help is quit while its window can still be reached, then the window system goes. The display
  // is detached last, before display_ is destroyed with the fixture.
  void TearDown() override {
    WinHelp(owner_, nullptr, HELP_QUIT, 0);
    ShutdownWindowSystem();
    SetDisplayBackend(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // Returns a snapshot: one saved earlier keeps its old values, so tests call this again after
  // input. ASSERT cannot be used in a function that returns a value, so a missing viewer is
  // recorded as a failure and the test goes on.
  ViewerState State() {
    ViewerState s;
    EXPECT_TRUE(GetViewerState(s));
    return s;
  }
  // The space after the page name makes the match exact: looking for "1" does not find "help shows
  // 10 Writing".
  bool Shown(const std::string& page) {
    return std::find_if(display_.events.begin(), display_.events.end(), [&](const std::string& e) {
             return e.rfind("help shows " + page + " ", 0) == 0;
           }) != display_.events.end();
  }
  // Walks the top-level windows from front to back and counts by class name, so a second viewer
  // would be noticed even if GetViewerState reported just one.
  int Viewers() {
    int n = 0;
    for (HWND h = GetTopWindow(HWND()); h; h = GetWindow(h, GW_HWNDNEXT)) {
      char name[64];
      GetClassName(h, name, sizeof name);
      if (std::string(name) == kViewerClass) ++n;
    }
    return n;
  }
  std::vector<std::string> HelpEvents() {
    std::vector<std::string> out;
    for (const std::string& e : display_.events)
      if (e.rfind("help ", 0) == 0) out.push_back(e);
    return out;
  }
  // Asks for the frame anew, so the handle is right even after a viewer was closed and another
  // opened.
  HWND Button(WORD id) { return GetDlgItem(State().frame, id); }

  RecordingDisplay display_;
  std::string dir_, file_;
  HWND owner_;
};

TEST_F(HelpViewerTest, ContextShowsTheTopicAndReportsTheCall) {
  EXPECT_TRUE(WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 10));
  Pump();
  ViewerState s = State();
  EXPECT_EQ(s.page, "10");
  EXPECT_EQ(s.title, "Writing");
  // The links are the labelled one to topic 20 and the bare [[0]], which counts although it has no
  // text of its own.
  EXPECT_EQ(s.links, 2);
  EXPECT_FALSE(s.backEnabled);
  EXPECT_TRUE(s.contentsEnabled);
  char caption[64];
  GetWindowText(s.frame, caption, sizeof caption);
  EXPECT_STREQ(caption, "Test Help");
  // The order matters: the request is reported with its command, context number and file before
  // the page it leads to.
  EXPECT_EQ(HelpEvents(),
            (std::vector<std::string>{"help context 10 " + file_, "help shows 10 Writing"}));
  // Raised: the viewer is the active window, in front, with the keyboard in its pane.
  EXPECT_EQ(GetActiveWindow(), s.frame);
  EXPECT_EQ(GetTopWindow(HWND()), s.frame);
  EXPECT_EQ(GetFocus(), s.pane);
}

// The viewer opens over the window that asked, centred on it and kept on the screen; with
// no such window at the screen's top right.
struct PlaceCase {
  const char* name;
  int ownerLeft, ownerTop;  // the owner is 400 x 300; -1: no owner
  int centreX, centreY;     // where the viewer's centre is expected (520 x 460 on 1024 x 768)
};
class HelpViewerPlace : public HelpViewerTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(HelpViewerPlace, OpensOverItsOwner) {
  const PlaceCase& c = GetParam();
  HWND owner = HWND();
  if (c.ownerLeft >= 0) {
    MoveWindow(owner_, c.ownerLeft, c.ownerTop, 400, 300, TRUE);
    owner = owner_;
  }
  ASSERT_TRUE(WinHelp(owner, file_.c_str(), HELP_CONTEXT, 10));
  Pump();
  RECT r{};
  GetWindowRect(State().frame, &r);
  EXPECT_EQ(r.right - r.left, 520);
  EXPECT_EQ(r.bottom - r.top, 460);
  EXPECT_EQ((r.left + r.right) / 2, c.centreX);
  EXPECT_EQ((r.top + r.bottom) / 2, c.centreY);
}

INSTANTIATE_TEST_SUITE_P(Owners, HelpViewerPlace,
                         ::testing::Values(PlaceCase{"Centred", 200, 150, 400, 300},
                                           PlaceCase{"KeptOnTheScreen", 700, 500, 1024 - 260, 768 - 230},
                                           PlaceCase{"AtTheTopLeft", 0, 0, 260, 230},
                                           PlaceCase{"NoOwner", -1, -1, 1024 - 16 - 260, 40 + 230}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpViewerTest, TabAndEnterFollowLinksBackAndContentsReturn) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 10);
  Pump();
  Key(VK_TAB);
  // No link has the focus on a fresh page, so the first Tab lands on link 0 and not on link 1.
  EXPECT_EQ(State().focusedLink, 0);
  Key(VK_TAB);
  EXPECT_EQ(State().focusedLink, 1);
  // Shift stays down while Key pumps, so the Tab is handled as Shift+Tab and moves the focus from
  // link 1 back to link 0.
  InjectKey(VK_SHIFT, true);
  Key(VK_TAB);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(State().focusedLink, 0);
  Key(VK_RETURN);
  EXPECT_EQ(State().page, "20");
  EXPECT_TRUE(State().backEnabled);

  Click(Button(kBackButton), 5, 5);
  EXPECT_EQ(State().page, "10");
  // Topic 10 was the first page of the trail, so after one step back nothing is left behind it.
  EXPECT_FALSE(State().backEnabled);
  // After a button the keyboard is back in the pane.
  EXPECT_EQ(GetFocus(), State().pane);

  Click(Button(kContentsButton), 5, 5);
  EXPECT_EQ(State().page, "0");
  EXPECT_EQ(State().title, "Contents");
  // Contents was a step forward in the trail, not a reset of it: Backspace returns to the page it
  // was pressed on.
  Key(VK_BACK);
  EXPECT_EQ(State().page, "10");
}

TEST_F(HelpViewerTest, ClickingALinkFollowsIt) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 0);
  Pump();
  ViewerState s = State();
  ASSERT_EQ(s.linkRects.size(), 2u);
  // The second link of the contents page is "Reading". Link rectangles are in the pane's client
  // coordinates, which is what Click expects.
  const RECT r = s.linkRects[1];
  Click(s.pane, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(State().page, "20");
  // A click beside the text is no link.
  Click(State().pane, 5, 300);
  EXPECT_EQ(State().page, "20");
}

// What a screen reader reads of the page: its words, a line a paragraph, and where each
// link is in them; the follow message jumps as a click does, and a link past the end is none.
TEST_F(HelpViewerTest, PageTextNamesItsLinksAndTheFollowMessageJumps) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 10);
  Pump();
  ViewerState s = State();
  EXPECT_EQ(s.text, "Writing\nHow to write. See also reading a message and Contents.");
  ASSERT_EQ(s.linkSpans.size(), 2u);
  const auto link = [&](size_t i) {
    return s.text.substr(size_t(s.linkSpans[i].first), size_t(s.linkSpans[i].second - s.linkSpans[i].first));
  };
  EXPECT_EQ(link(0), "reading a message");
  EXPECT_EQ(link(1), "Contents");
  PostMessage(s.pane, kFollowLinkMessage, 2, 0);
  Pump();
  EXPECT_EQ(State().page, "10");
  PostMessage(s.pane, kFollowLinkMessage, 1, 0);
  Pump();
  EXPECT_EQ(State().page, "0");
  EXPECT_TRUE(State().backEnabled);
  EXPECT_EQ(State().text, "Contents\nTopics: Writing and Reading.");
}

TEST_F(HelpViewerTest, IndexListsKeywordsThatLeadToTheirTopics) {
  EXPECT_TRUE(WinHelp(owner_, file_.c_str(), HELP_INDEX, 0));
  Pump();
  ViewerState s = State();
  EXPECT_EQ(s.page, "index");
  EXPECT_EQ(s.title, "Index");
  // "write; compose" counts as two entries, so three keyword lines give four links.
  ASSERT_EQ(s.links, 4);  // compose, read, start, write
  // The first keyword in order is "compose", which leads to topic 10.
  Key(VK_TAB);
  Key(VK_RETURN);
  EXPECT_EQ(State().page, "10");
  Click(Button(kIndexButton), 5, 5);
  EXPECT_EQ(State().page, "index");
}

TEST_F(HelpViewerTest, LongTopicsScrollByKeysWheelAndLinkFocus) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 30);
  Pump();
  ViewerState s = State();
  // The wheel check below needs position 3 to lie short of the end, or clamping could hide a wrong
  // step.
  ASSERT_GT(s.scrollMax, 3);
  EXPECT_EQ(s.scrollPos, 0);
  Key(VK_DOWN);
  EXPECT_EQ(State().scrollPos, 1);
  Key(VK_NEXT);
  EXPECT_GT(State().scrollPos, 2);
  Key(VK_END);
  EXPECT_EQ(State().scrollPos, s.scrollMax);
  Key(VK_HOME);
  EXPECT_EQ(State().scrollPos, 0);
  RECT pane{};
  GetWindowRect(s.pane, &pane);
  // The scroll bar's lower arrow, at the bottom of the bar on the pane's right edge.
  InjectMouseMove(pane.right - 5, pane.bottom - 5);
  // The pane's rectangle is already in screen coordinates, so the events are injected directly and
  // not through Click.
  InjectMouseButton(pane.right - 5, pane.bottom - 5, 0, true);
  InjectMouseButton(pane.right - 5, pane.bottom - 5, 0, false);
  Pump();
  EXPECT_EQ(State().scrollPos, 1);
  Key(VK_HOME);
  // One notch towards the user, -120, scrolls three lines: from 0 to 3.
  InjectMouseWheel(pane.left + 50, pane.top + 50, -120);
  Pump();
  EXPECT_EQ(State().scrollPos, 3);
  // Two notches up would be six lines from position 3, so the position stops at 0.
  InjectMouseWheel(pane.left + 50, pane.top + 50, 240);
  Pump();
  EXPECT_EQ(State().scrollPos, 0);
  // The only link sits at the end: Tab brings it into view.
  Key(VK_TAB);
  s = State();
  EXPECT_EQ(s.focusedLink, 0);
  EXPECT_GT(s.scrollPos, 0);
  RECT client{};
  GetClientRect(s.pane, &client);
  // Link rectangles move with the scrolling, so lying between 0 and the client's bottom means that
  // the link is wholly visible.
  EXPECT_GE(s.linkRects[0].top, 0);
  EXPECT_LE(s.linkRects[0].bottom, client.bottom);
}

TEST_F(HelpViewerTest, TextWrapsToTheWindowWidth) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 30);
  Pump();
  ViewerState wide = State();
  RECT r{};
  GetWindowRect(wide.frame, &r);
  // Only the width changes. The extra scroll range therefore comes from lines that wrap more
  // often, not from a lower window.
  MoveWindow(wide.frame, r.left, r.top, 300, r.bottom - r.top, TRUE);
  Pump();
  ViewerState narrow = State();
  EXPECT_GT(narrow.scrollMax, wide.scrollMax);
  RECT client{};
  GetClientRect(narrow.pane, &client);
  Key(VK_END);
  narrow = State();
  ASSERT_EQ(narrow.linkRects.size(), 1u);
  EXPECT_LE(narrow.linkRects[0].right, client.right);
}

// A word wider than the pane is cut into pieces that each fill a line: the text after it
// comes below, inside the pane, after as many lines as the word needs.
TEST_F(HelpViewerTest, AWordWiderThanThePaneIsCutIntoLines) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 40);
  Pump();
  ViewerState s = State();
  ASSERT_EQ(s.page, "40");
  RECT client{};
  GetClientRect(s.pane, &client);
  HDC dc = GetDC(s.pane);
  // The width is the low word of the result, so it is right only below 65536 pixels: 1950 letters
  // may average up to 33 pixels.
  const int wordWidth = LOWORD(GetTextExtent(dc, std::string(1950, 'W').c_str(), 1950));
  ReleaseDC(s.pane, dc);
  ASSERT_EQ(s.linkRects.size(), 2u);
  const RECT before = s.linkRects[0], after = s.linkRects[1];
  const int lineHeight = before.bottom - before.top;
  ASSERT_GT(lineHeight, 0);
  // About as many lines as the word is panes wide: no piece overflows and none is cut short
  // (measured here in the system font, which is near the pane's).
  const int lines = (after.top - before.top) / lineHeight;
  const int panes = wordWidth / (client.right - client.left);
  // The bounds are wide because the fonts differ: a word measured as 30 panes wide may take from
  // 15 to 62 lines.
  EXPECT_GE(lines, panes / 2) << lines;
  EXPECT_LE(lines, 2 * panes + 2) << lines;
  // A floor that does not depend on the measurement: the word must have been cut many times.
  EXPECT_GE(lines, 10);
  EXPECT_LE(after.right, client.right);
  // The first link opens the topic, so its left edge marks where lines begin. The text after the
  // word must not start left of it.
  EXPECT_GE(after.left, before.left);
}

TEST_F(HelpViewerTest, OneViewerRaisedOnTheNextRequest) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 10);
  Pump();
  HWND frame = State().frame;
  // The viewer is both minimized and inactive before the second request, so that request has to
  // undo both.
  ShowWindow(frame, SW_MINIMIZE);
  SetActiveWindow(owner_);
  Pump();
  ASSERT_TRUE(IsIconic(frame));
  EXPECT_TRUE(WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 20));
  Pump();
  EXPECT_EQ(Viewers(), 1);
  EXPECT_EQ(State().frame, frame);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(State().page, "20");
  // The earlier request's topic is one Back away.
  Click(Button(kBackButton), 5, 5);
  EXPECT_EQ(State().page, "10");
}

TEST_F(HelpViewerTest, QuitClosesTheViewerAndNeedsNoFile) {
  EXPECT_TRUE(WinHelp(owner_, nullptr, HELP_QUIT, 0));  // no viewer yet: nothing to do
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 0);
  Pump();
  HWND frame = State().frame;
  display_.events.clear();
  EXPECT_TRUE(WinHelp(owner_, nullptr, HELP_QUIT, 0));
  Pump();
  EXPECT_FALSE(IsWindow(frame));
  ViewerState s;
  EXPECT_FALSE(GetViewerState(s));
  // The dash stands for the null file name. The quit request is reported first, then the closing
  // it causes.
  EXPECT_EQ(HelpEvents(), (std::vector<std::string>{"help quit 0 -", "help closed"}));
  // The next request opens a new viewer.
  EXPECT_TRUE(WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 20));
  Pump();
  EXPECT_EQ(State().page, "20");
  EXPECT_EQ(Viewers(), 1);
}

TEST_F(HelpViewerTest, ClosedByTheUserItOpensAgainOnTheNextRequest) {
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 10);
  Pump();
  HWND frame = State().frame;
  // Alt is held around F4, so the window is closed by the keyboard and WinHelp is not told
  // beforehand.
  InjectKey(VK_MENU, true);
  Key(VK_F4);
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_FALSE(IsWindow(frame));
  ViewerState s;
  EXPECT_FALSE(GetViewerState(s));
  EXPECT_EQ(HelpEvents().back(), "help closed");
  EXPECT_TRUE(WinHelp(owner_, file_.c_str(), HELP_INDEX, 0));
  Pump();
  EXPECT_EQ(State().page, "index");
  EXPECT_FALSE(State().backEnabled);  // a new viewer starts a new trail
  EXPECT_EQ(Viewers(), 1);
}

// In a German locale the viewer's buttons and its own pages are German, and Alt with the
// German mnemonics works them.
TEST_F(HelpViewerTest, GermanLocaleGivesGermanButtonsAndPages) {
  const char* old = std::getenv("LC_ALL");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string kept = old ? old : "";
  // Set before the first request, so the viewer is created under the German locale.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  WinHelp(owner_, file_.c_str(), HELP_CONTEXT, 10);
  Pump();
  auto text = [](HWND w) {
    char buffer[64] = "";
    GetWindowText(w, buffer, sizeof buffer);
    return std::string(buffer);
  };
  EXPECT_EQ(text(Button(kContentsButton)), "&Inhalt");
  EXPECT_EQ(text(Button(kIndexButton)), "In&dex");
  // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
  // and the "c" of "ck" is one.
  EXPECT_EQ(text(Button(kBackButton)), "&Zur\xFC" "ck");
  InjectKey(VK_MENU, true);
  // The letter after the & is the mnemonic: D in "In&dex", Z in "&Zur\xFC" "ck".
  Key('D');
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_EQ(State().page, "index");
  InjectKey(VK_MENU, true);
  Key('Z');
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_EQ(State().page, "10");
  WinHelp(owner_, nullptr, HELP_HELPONHELP, 0);
  Pump();
  EXPECT_EQ(State().title, "Hilfe verwenden");
  // The environment belongs to the whole process, so later tests would run in German without this.
  // A variable that was unset is removed again, not left empty.
  if (old) setenv("LC_ALL", kept.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST_F(HelpViewerTest, HelpOnHelpIsBuiltIn) {
  EXPECT_TRUE(WinHelp(owner_, nullptr, HELP_HELPONHELP, 0));
  Pump();
  ViewerState s = State();
  EXPECT_EQ(s.page, "helponhelp");
  EXPECT_EQ(s.title, "Using Help");
  EXPECT_FALSE(s.contentsEnabled);  // no help file was named
  EXPECT_EQ(HelpEvents().at(0), "help helponhelp 0 -");
}

// One request that must fail and the line the viewer then shows. PATH in lineStart is replaced in
// the test, since the directory is known only at run time. The name becomes part of the test's
// name.
struct BadRequest {
  const char* name;
  std::string fileText;  // empty: no file at all
  DWORD context;
  std::string lineStart;
};

class HelpViewerBadFile : public HelpViewerTest, public testing::WithParamInterface<BadRequest> {};

TEST_P(HelpViewerBadFile, ShowsOneLineSayingWhy) {
  const std::string path = dir_ + "/BAD.HLP";
  if (!GetParam().fileText.empty()) std::ofstream(path) << GetParam().fileText;
  // The call returns false, yet a viewer opens and gives the reason as its title, on a page named
  // "none" without links.
  EXPECT_FALSE(WinHelp(owner_, path.c_str(), HELP_CONTEXT, GetParam().context));
  Pump();
  ViewerState s = State();
  EXPECT_EQ(s.page, "none");
  EXPECT_EQ(s.links, 0);
  std::string expected = GetParam().lineStart;
  const size_t at = expected.find("PATH");
  if (at != std::string::npos) expected.replace(at, 4, path);
  EXPECT_EQ(s.title, expected);
  EXPECT_TRUE(Shown("none"));
  // The Help on Help page still works from here.
  EXPECT_TRUE(WinHelp(owner_, nullptr, HELP_HELPONHELP, 0));
  Pump();
  EXPECT_EQ(State().page, "helponhelp");
}

// The binary case passes its length, 4, because the text contains a NUL: built from the pointer
// alone, the string would end after two bytes. The damaged case has its bad link on the second
// line, which the message must name.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpViewerBadFile,
    testing::Values(
        BadRequest{"Missing", "", 0,
                   "Cannot open the help file PATH: No such file or directory."},
        BadRequest{"Damaged", "@topic 0 A\nsee [[7|nothing]]\n", 0,
                   "The help file PATH is damaged (line 2: a link to context 7, which no topic has)."},
        BadRequest{"Binary", std::string("\x01\x02\0\x04", 4), 0,
                   "The help file PATH is damaged (not a text file)."},
        BadRequest{"UnknownContext", "@topic 0 A\nText.\n", 99,
                   "The help file PATH has no topic with the context number 99."}),
    [](const testing::TestParamInfo<BadRequest>& info) { return std::string(info.param.name); });

// Unlike a bad file, these requests open no viewer at all. They are still reported, and an unknown
// command appears as its number.
TEST_F(HelpViewerTest, UnknownCommandsAndMissingFilesAreRefused) {
  EXPECT_FALSE(WinHelp(owner_, file_.c_str(), 0x0009, 0));
  EXPECT_FALSE(WinHelp(owner_, nullptr, HELP_CONTEXT, 0));
  ViewerState s;
  EXPECT_FALSE(GetViewerState(s));
  EXPECT_EQ(HelpEvents(), (std::vector<std::string>{"help 9 0 " + file_, "help context 0 -"}));
}

}  // namespace
}  // namespace platform::help
