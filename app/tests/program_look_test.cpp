// What the user sees of the real program, read from its screenshots: texts that fit their
// room, captions drawn whole, and windows that paint again what a closed window covered.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "program_harness.h"
#include "resource_ids.h"
#include "store_writer.h"
#include "test_process.h"
#include "windows.h"

namespace {

namespace dt = display_test;
using Lines = std::vector<std::string>;

constexpr uint32_t kWhite = 0xFFFFFF;

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

Box BoxOf(const WindowLine& w) { return Box{w.left, w.top, w.right, w.bottom}; }

// The seconds before now of a local date and time, for StoreWriter::SendPair.
int SecondsAgo(int day, int month, int year, int hour, int minute, int second) {
  std::tm when{};
  when.tm_mday = day;
  when.tm_mon = month - 1;
  when.tm_year = year - 1900;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  when.tm_isdst = -1;
  return static_cast<int>(std::time(nullptr) - std::mktime(&when));
}

class LookTest : public testing::Test {
 protected:
  LookTest() : dir_(false), store_(dir_.path()) {}

  // A screenshot of the program as it is now.
  dt::Image Shot(DrivenProgram& program) {
    const std::string file = dir_.path() + "shot" + std::to_string(++shots_) + ".png";
    program.Send("shot " + file);
    dt::Image image;
    std::string error;
    EXPECT_TRUE(dt::ReadPng(file, image, error)) << error;
    return image;
  }
  std::vector<WindowLine> Windows(DrivenProgram& program) { return ParseWindows(program.Send("windows")); }
  // Gives the keyboard focus to a control of a dialog, as Tab would.
  void FocusControl(DrivenProgram& program, const WindowLine& dialog, int id) {
    const WindowLine* control = FindChild(Windows(program), dialog.handle, id);
    ASSERT_NE(control, nullptr) << id;
    program.Send("send " + dialog.handle + " " + std::to_string(WM_NEXTDLGCTL) + " " + control->handle + " 1");
  }

  ProgramDirectory dir_;
  StoreWriter store_;
  int shots_ = 0;
};

// ---- The list row's date --------------------------------------------------------------------

// A row draws its date-time text at x 80 and the partner's name at x 240; the date keeps
// its last pixel column free, and the name follows.
TEST_F(LookTest, TheListDateEndsBeforeTheName) {
  store_.AddUser("AB", "Abel", "Anna");
  store_.AddUser("BB", "Berger", "Bernd");  // the B's stem keeps off the column before it
  // The widest dates of the English months and digits, newest first.
  store_.SendPair("BB", "AB", "August", "", SecondsAgo(28, 8, 2026, 23, 58, 58));
  store_.SendPair("BB", "AB", "December", "", SecondsAgo(24, 12, 2026, 23, 4, 5));
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const std::vector<WindowLine> windows = Windows(program);
  const WindowLine* list = FindWindowLine(windows, "LISTBOX");
  ASSERT_NE(list, nullptr);
  const dt::Image image = Shot(program);
  const int x0 = list->left + 1;  // inside the border
  for (int row = 0; row < 2; ++row) {
    const int top = list->top + 1 + row * 16;
    const uint32_t background = image.At(x0 + 76, top + 8);
    auto inkIn = [&](int from, int to) {
      int columns = 0;
      for (int x = x0 + from; x < x0 + to; ++x)
        // The cell's top line holds no glyph (it is leading) but, in row 0, the frame's
        // 3-D shadow.
        for (int y = top + 1; y < top + 16; ++y)
          if (image.At(x, y) != background) {
            ++columns;
            break;
          }
      return columns;
    };
    EXPECT_GT(inkIn(80, 239), 100) << "row " << row << ": the date is drawn";
    EXPECT_EQ(inkIn(239, 240), 0) << "row " << row << ": the date runs to the name";
    EXPECT_GT(inkIn(240, 260), 5) << "row " << row << ": the name is drawn";
  }
}

// ---- The message box's caption ---------------------------------------------------------------

// The caption band of a box: whether any of its text touches the band's ends (a cut caption
// runs into both), and how wide the drawn text is.
struct CaptionSeen {
  int first = -1, last = -1;
  bool touchesEnds = false;
};

CaptionSeen SeeCaption(const dt::Image& image, const Box& window, const Box& client) {
  const uint32_t band = 0x000080, ink = kWhite;  // active caption, caption text
  CaptionSeen seen;
  for (int y = window.top; y < client.top; ++y) {
    const bool leftBand = image.At(client.left, y) == band, rightBand = image.At(client.right - 1, y) == band;
    if (!leftBand && !rightBand) continue;  // a frame line
    if (!leftBand || !rightBand) seen.touchesEnds = true;
    for (int x = client.left; x < client.right; ++x) {
      if (image.At(x, y) != ink) continue;
      if (seen.first < 0 || x < seen.first) seen.first = x;
      seen.last = std::max(seen.last, x);
    }
  }
  return seen;
}

TEST_F(LookTest, TheDeleteQuestionShowsItsWholeCaption) {
  store_.AddUser("AB", "Abel", "Anna");
  store_.SendPair("AB", "AB", "to myself");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  program.Send("key Delete");
  const std::vector<WindowLine> windows = Windows(program);
  const WindowLine* box = FindWindowLine(windows, "#32770", "TavenNote - Delete message");
  ASSERT_NE(box, nullptr);
  // The client area: inside the 4-pixel modal frame, below the 20-pixel caption whose top
  // line is the frame's inner line; the caption band is as wide as the client area.
  const Box outer = BoxOf(*box);
  const Box client{outer.left + 4, outer.top + 4 + 19, outer.right - 4, outer.bottom - 4};
  const CaptionSeen seen = SeeCaption(Shot(program), outer, client);
  ASSERT_GE(seen.first, 0) << "no caption text";
  EXPECT_FALSE(seen.touchesEnds);
  // "TavenNote - Delete message" in the system font is more than 180 pixels wide.
  EXPECT_GT(seen.last - seen.first, 180);
  program.Send("key Alt+N");
}

// ---- German throughout ------------------------------------------------------------------

// An office that chose German with tavenadm, on a German desktop: the program's texts, the
// platform's buttons and the help are German.
TEST_F(LookTest, AGermanOfficeIsGermanThroughout) {
  dir_.RemoveFile("STATUS.DBD");
  dir_.RemoveFile("ADR.DBD");
  EXPECT_NE(dir_.Admin("init --language DEU").find("language DEU"), std::string::npos);
  store_.SendPair("ADMIN", "ADMIN", "an mich");
  DrivenProgram program(dir_, "", "de_DE.UTF-8");
  ASSERT_TRUE(LogInNew(program, "ADMIN"));
  program.Send("key F1");
  std::vector<WindowLine> windows = Windows(program);
  const WindowLine* viewer = FindWindowLine(windows, "TavenHelpViewer");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->text, "TavenNote-Hilfe");
  std::vector<std::string> buttons;
  for (const WindowLine& w : windows)
    if (w.parent == viewer->handle && w.className == "BUTTON") buttons.push_back(w.text);
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Inhalt", "In&dex", "&Zur\u00fcck"}));
  program.Send("send " + viewer->handle + " " + std::to_string(WM_CLOSE) + " 0 0");
  program.Send("key Delete");
  windows = Windows(program);
  const WindowLine* box = FindWindowLine(windows, "#32770", "TavenNote - Nachricht l\u00f6schen");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(FindChild(windows, box->handle, IDYES)->text, "&Ja");
  EXPECT_EQ(FindChild(windows, box->handle, IDNO)->text, "&Nein");
  program.Send("key Alt+N");
  EXPECT_EQ(FindWindowLine(Windows(program), "#32770", "TavenNote - Nachricht l\u00f6schen"), nullptr);
}

// ---- Repainting what a closed window covered ---------------------------------------------

// Pixels that differ between two screenshots; the first few as "x,y" for the message.
int Differing(const dt::Image& a, const dt::Image& b, std::string& where) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int count = 0;
  Box box;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y)) {
        if (++count <= 5) where += std::to_string(x) + "," + std::to_string(y) + " ";
        box.left = count == 1 ? x : std::min(box.left, x);
        box.top = count == 1 ? y : std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  if (count) where += "within " + std::to_string(box.left) + "," + std::to_string(box.top) + "," + std::to_string(box.right) + "," + std::to_string(box.bottom);
  return count;
}

// Closing a window over another shows again, pixel for pixel, what was there before it
// opened: `open` opens the window over `dialog` (whose control `focus` has the focus, as it
// will again afterwards), `close` closes it.
struct Uncover {
  const char* name;
  const char* user;
  const char* openDialog;  // the key that opens the dialog under test
  const char* caption;
  const char* focusKey;    // moves the focus to the control that opens the window, or
  int focus;               // null: the control given the focus as Tab would
  const char* open;
  const char* close;
};

class UncoverTest : public LookTest, public testing::WithParamInterface<Uncover> {};

TEST_P(UncoverTest, TheScreenIsAsBefore) {
  const Uncover& c = GetParam();
  store_.AddUser("AB", "Abel", "Anna");
  store_.SendPair("AB", "AB", "to myself", "a short text");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, c.user));
  program.Send(c.openDialog);
  const std::vector<WindowLine> windows = Windows(program);
  const WindowLine* dialog = FindWindowLine(windows, "#32770", c.caption);
  ASSERT_NE(dialog, nullptr) << c.caption;
  if (c.focusKey) program.Send(c.focusKey);
  else FocusControl(program, *dialog, c.focus);
  const dt::Image before = Shot(program);
  const size_t windowsBefore = Windows(program).size();
  program.Send(c.open);
  EXPECT_GT(Windows(program).size(), windowsBefore) << "nothing opened";
  program.Send(c.close);
  EXPECT_EQ(Windows(program).size(), windowsBefore);
  const dt::Image after = Shot(program);
  std::string where;
  EXPECT_EQ(Differing(before, after, where), 0) << where;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UncoverTest,
    testing::Values(
        // Help opens over the toolbar and the compose window's buttons.
        Uncover{"HelpOverCompose", "AB", "key F5", "TavenNote - Compose new message", "key Shift+Tab",
                IDC_HELP_BUTTON, "key Space", "key Alt+F4"},
        // The user editor opens over the address book's buttons.
        Uncover{"EditorOverAddressBook", "ADMIN", "key F2", "TavenNote - Addressbook", nullptr,
                IDC_ADDRESSBOOK_NEW, "key Space", "key Escape"}),
    [](const testing::TestParamInfo<Uncover>& info) { return std::string(info.param.name); });

}  // namespace
