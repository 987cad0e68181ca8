// The driver's script language, the key names, the 1252 conversion at the display edge,
// the display options and the command line, without a window system.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "cp1252.h"
#include "desktop_notifier.h"
#include "display_options.h"
#include "driver.h"
#include "driver_script.h"
#include "sdl_keymap.h"
#include "windows.h"

namespace platform::display {
namespace {

// ---------------------------------------------------------------------------------------
struct KeyCase {
  const char* name;
  // In the order the name lists them. The comparison is ordered, so "ctrl+shift+f5" must give
  // VK_CONTROL before VK_SHIFT.
  std::vector<uint16_t> modifiers;
  // The last part of the name, even when that part is itself a modifier.
  uint16_t key;
};

class KeyNameTest : public testing::TestWithParam<KeyCase> {};

// Asserts on the parse first, because the chord means nothing after a refusal; the parser's error
// text then explains the failure.
TEST_P(KeyNameTest, GivesModifiersAndKey) {
  const KeyCase& c = GetParam();
  KeyChord chord;
  std::string error;
  ASSERT_TRUE(ParseKeyName(c.name, chord, error)) << error;
  EXPECT_EQ(chord.modifiers, c.modifiers);
  EXPECT_EQ(chord.key, c.key);
}

// Names match in either case, and a letter gives its upper-case key code without adding Shift: "a"
// is 'A' with no modifiers. A modifier at the end counts as the key pressed, so "Shift+Alt" gives
// the modifiers {VK_SHIFT} and the key VK_MENU.
INSTANTIATE_TEST_SUITE_P(
    Names, KeyNameTest,
    testing::Values(
        KeyCase{"F1", {}, VK_F1}, KeyCase{"F5", {}, VK_F5}, KeyCase{"F12", {}, VK_F12},
        KeyCase{"f10", {}, VK_F10}, KeyCase{"Enter", {}, VK_RETURN},
        KeyCase{"Escape", {}, VK_ESCAPE}, KeyCase{"Tab", {}, VK_TAB},
        KeyCase{"Shift+Tab", {VK_SHIFT}, VK_TAB}, KeyCase{"Delete", {}, VK_DELETE},
        KeyCase{"Backspace", {}, VK_BACK}, KeyCase{"Up", {}, VK_UP},
        KeyCase{"Down", {}, VK_DOWN}, KeyCase{"Left", {}, VK_LEFT},
        KeyCase{"Right", {}, VK_RIGHT}, KeyCase{"Home", {}, VK_HOME},
        KeyCase{"End", {}, VK_END}, KeyCase{"PageUp", {}, VK_PRIOR},
        KeyCase{"PageDown", {}, VK_NEXT}, KeyCase{"Space", {}, VK_SPACE},
        KeyCase{"Alt+F4", {VK_MENU}, VK_F4}, KeyCase{"Alt+X", {VK_MENU}, 'X'},
        KeyCase{"Ctrl+X", {VK_CONTROL}, 'X'}, KeyCase{"ctrl+shift+f5", {VK_CONTROL, VK_SHIFT}, VK_F5},
        KeyCase{"a", {}, 'A'}, KeyCase{"Z", {}, 'Z'}, KeyCase{"7", {}, '7'},
        KeyCase{"Alt", {}, VK_MENU}, KeyCase{"Shift+Alt", {VK_SHIFT}, VK_MENU}));

class BadKeyNameTest : public testing::TestWithParam<const char*> {};

// The error has to quote the name as written, so that whoever wrote the script can find it.
TEST_P(BadKeyNameTest, IsRefusedWithItsName) {
  KeyChord chord;
  std::string error;
  EXPECT_FALSE(ParseKeyName(GetParam(), chord, error));
  EXPECT_NE(error.find(GetParam()), std::string::npos) << error;
}

// The refusals cover numbers just outside F1 to F24, an empty part beside a plus ("Alt+", "+A",
// "Ctrl++"), the same modifier twice, an ordinary key in a modifier's place ("F4+Alt"), two
// letters that name no key, and a letter beyond ASCII.
INSTANTIATE_TEST_SUITE_P(Names, BadKeyNameTest,
                         testing::Values("F0", "F25", "Enterr", "Alt+", "+A", "Alt+Alt+X",
                                         "ab", "F4+Alt", "Ctrl++", "é"));

// ---------------------------------------------------------------------------------------
TEST(ScriptLineTest, BlankAndCommentLinesAreNothing) {
  // Such lines parse successfully with the kind None instead of failing, so a script may hold
  // them. The lone "\r" is what an empty line of a file with CRLF endings leaves behind.
  for (const char* line : {"", "   ", "\r", "# a comment", "   # indented comment"}) {
    ScriptCommand c;
    std::string error;
    ASSERT_TRUE(ParseScriptLine(line, c, error)) << line;
    EXPECT_EQ(c.kind, CommandKind::None) << line;
  }
}

struct PointCase {
  const char* line;
  CommandKind kind;
  // The button is 0 for left and 1 for right.
  int x, y, button;
};

class PointCommandTest : public testing::TestWithParam<PointCase> {};

TEST_P(PointCommandTest, ParsesPositionAndButton) {
  const PointCase& p = GetParam();
  ScriptCommand c;
  std::string error;
  ASSERT_TRUE(ParseScriptLine(p.line, c, error)) << error;
  EXPECT_EQ(c.kind, p.kind);
  EXPECT_EQ(c.x, p.x);
  EXPECT_EQ(c.y, p.y);
  EXPECT_EQ(c.button, p.button);
}

// Without a button word the left one is meant. Blanks around the line and a trailing "\r" are
// dropped, and command and button words match in either case: "CLICK 1 2 Left" gives Click at 1, 2
// with button 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, PointCommandTest,
    testing::Values(PointCase{"move 10 20", CommandKind::Move, 10, 20, 0},
                    PointCase{"click 5 6", CommandKind::Click, 5, 6, 0},
                    PointCase{"click 5 6 right", CommandKind::Click, 5, 6, 1},
                    PointCase{"  dblclick 100 200\r", CommandKind::DoubleClick, 100, 200, 0},
                    PointCase{"down 0 0", CommandKind::Down, 0, 0, 0},
                    PointCase{"up 1023 767 right", CommandKind::Up, 1023, 767, 1},
                    PointCase{"CLICK 1 2 Left", CommandKind::Click, 1, 2, 0}));

// One command object is reused for all the lines, so a parse also has to replace what the line
// before left in the fields checked here.
TEST(ScriptLineTest, OtherCommands) {
  ScriptCommand c;
  std::string error;
  ASSERT_TRUE(ParseScriptLine("key Alt+F4", c, error));
  EXPECT_EQ(c.kind, CommandKind::Key);
  EXPECT_EQ(c.chord.key, VK_F4);
  ASSERT_EQ(c.chord.modifiers.size(), 1u);

  ASSERT_TRUE(ParseScriptLine("wait 61000", c, error));
  EXPECT_EQ(c.kind, CommandKind::Wait);
  EXPECT_EQ(c.ms, 61000u);
  // Zero is a valid wait, and it must overwrite the 61000 left by the line before.
  ASSERT_TRUE(ParseScriptLine("wait 0", c, error));
  EXPECT_EQ(c.ms, 0u);

  ASSERT_TRUE(ParseScriptLine("shot out/screen.png", c, error));
  EXPECT_EQ(c.kind, CommandKind::Shot);
  EXPECT_EQ(c.path, "out/screen.png");

  // Commands without arguments. The text field keeps the line itself, which the driver's "ok"
  // answer repeats.
  for (auto [line, kind] : std::vector<std::pair<const char*, CommandKind>>{
           {"idle", CommandKind::Idle}, {"windows", CommandKind::Windows}, {"quit", CommandKind::Quit}}) {
    ASSERT_TRUE(ParseScriptLine(line, c, error)) << line;
    EXPECT_EQ(c.kind, kind) << line;
    EXPECT_EQ(c.text, line);
  }
}

// Numbers may be hexadecimal with 0x or decimal: "list 0x003E" gives 62 and "menu 56" gives 56.
TEST(ScriptLineTest, ListAndMenuTakeAWindowHandle) {
  ScriptCommand c;
  std::string error;
  ASSERT_TRUE(ParseScriptLine("list 0x003E", c, error)) << error;
  EXPECT_EQ(c.kind, CommandKind::List);
  EXPECT_EQ(c.handle, 0x003E);
  ASSERT_TRUE(ParseScriptLine("menu 56", c, error)) << error;
  EXPECT_EQ(c.kind, CommandKind::Menu);
  EXPECT_EQ(c.handle, 56);
  // The order is handle, message, wParam, lParam. The last may be negative, which the handle and
  // the message may not be assumed to allow.
  ASSERT_TRUE(ParseScriptLine("send 0x0040 0x00F0 0 -1", c, error)) << error;
  EXPECT_EQ(c.kind, CommandKind::Send);
  EXPECT_EQ(c.handle, 0x40);
  EXPECT_EQ(c.message, 0xF0);
  EXPECT_EQ(c.wParam, 0);
  EXPECT_EQ(c.lParam, -1);
}

// One blank ends the command word and any further ones belong to the text: "type  two" types "
// two". A # after the command is text as well, since a comment has to start its line.
TEST(ScriptLineTest, TypeKeepsTheTextAndConvertsTo1252) {
  ScriptCommand c;
  std::string error;
  ASSERT_TRUE(ParseScriptLine("type  two  blanks # not a comment", c, error)) << error;
  EXPECT_EQ(c.kind, CommandKind::Type);
  EXPECT_EQ(c.chars, " two  blanks # not a comment");
  ASSERT_TRUE(ParseScriptLine("type Grüße 5€", c, error)) << error;
  // The literal is split after \xDF because a hex escape takes in all the hex digits that follow,
  // and the "e" of "Grüße" is one. The euro sign becomes the single byte 0x80.
  EXPECT_EQ(c.chars, "Gr\xFC\xDF" "e 5\x80");
  EXPECT_EQ(c.text, "type Grüße 5€");  // acknowledged as written
}

// The quoted form keeps blanks around the text, which the line's trimming would take.
struct QuotedCase {
  const char* line;
  // The bytes to be typed, in Windows-1252, with the quotes gone and the escapes resolved.
  const char* chars;
};

class TypeQuotedTest : public testing::TestWithParam<QuotedCase> {};

TEST_P(TypeQuotedTest, TypesTheTextBetweenTheQuotes) {
  ScriptCommand c;
  std::string error;
  ASSERT_TRUE(ParseScriptLine(GetParam().line, c, error)) << error;
  EXPECT_EQ(c.kind, CommandKind::Type);
  EXPECT_EQ(c.chars, GetParam().chars);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TypeQuotedTest,
    testing::Values(QuotedCase{"type \"Mueller \"", "Mueller "},
                    QuotedCase{"  type \"  two  \"  ", "  two  "},
                    QuotedCase{"type \"say \\\"hi\\\"\"", "say \"hi\""},
                    QuotedCase{"type \"a\\\\b\\tc\\r\\n\"", "a\\b\tc\r\n"},
                    QuotedCase{"type \"Grüße \"", "Gr\xFC\xDF" "e "},
                    QuotedCase{"type \"\"", ""},
                    QuotedCase{"type \"open only", "\"open only"},   // no closing quote: as written
                    QuotedCase{"type say \"hi\"", "say \"hi\""}));  // not at the start: as written

// One notch is 120 units of wheel delta, as in Windows, and the sign is kept: -2 notches give
// -240.
TEST(ScriptLineTest, WheelTurnsByNotches) {
  ScriptCommand c;
  std::string error;
  ASSERT_TRUE(ParseScriptLine("wheel 100 200 -2", c, error)) << error;
  EXPECT_EQ(c.kind, CommandKind::Wheel);
  EXPECT_EQ(c.x, 100);
  EXPECT_EQ(c.y, 200);
  EXPECT_EQ(c.delta, -240);
}

// Refusing the line still leaves its text in the command, so the caller can name the line that
// failed. The error gives the character's code point.
TEST(ScriptLineTest, TypeRefusesACharacterOutside1252) {
  ScriptCommand c;
  std::string error;
  EXPECT_FALSE(ParseScriptLine("type ab中c", c, error));
  EXPECT_NE(error.find("U+4E2D"), std::string::npos) << error;
  EXPECT_EQ(c.text, "type ab中c");
}

struct BadLineCase {
  const char* line;
  // A fragment that must occur somewhere in the error; the wording around it is free to change.
  const char* errorPart;
};

class BadScriptLineTest : public testing::TestWithParam<BadLineCase> {};

TEST_P(BadScriptLineTest, SaysWhatIsWrong) {
  ScriptCommand c;
  std::string error;
  EXPECT_FALSE(ParseScriptLine(GetParam().line, c, error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

// Malformed arguments are answered with the usage of that command, not with a general error. Words
// too many are refused like words too few ("move 1 2 3", "idle now"). Handles are nonzero and fit
// in 16 bits, so 0 and 0x10000 both fail, and a message of 0x10000 fails too. Quoted text may hold
// neither a bare quote before the closing one nor an unknown escape such as \q, and a wheel turn
// of 0 notches is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadScriptLineTest,
    testing::Values(BadLineCase{"jump 1 2", "unknown command"},
                    BadLineCase{"move 1", "usage: move X Y"},
                    BadLineCase{"move 1 2 3", "usage: move X Y"},
                    BadLineCase{"move a 2", "usage: move X Y"},
                    BadLineCase{"click 1 2 middle", "usage: click X Y [right]"},
                    BadLineCase{"click 99999 2", "usage: click"},
                    BadLineCase{"key", "usage: key NAME"},
                    BadLineCase{"list", "usage: list HANDLE"},
                    BadLineCase{"list 0x", "usage: list HANDLE"},
                    BadLineCase{"menu 0x10000", "usage: menu HANDLE"},
                    BadLineCase{"menu 0", "usage: menu HANDLE"},
                    BadLineCase{"send 0x40 240 0", "usage: send HANDLE"},
                    BadLineCase{"send 0x40 0x10000 0 0", "usage: send HANDLE"},
                    BadLineCase{"key F99", "unknown key 'F99'"},
                    BadLineCase{"type", "usage: type TEXT"},
                    BadLineCase{"type \"a\"b\"", "usage: type \"TEXT\""},
                    BadLineCase{"type \"a\\qb\"", "usage: type \"TEXT\""},
                    BadLineCase{"wheel 1 2", "usage: wheel X Y NOTCHES"},
                    BadLineCase{"wheel 1 2 0", "usage: wheel X Y NOTCHES"},
                    BadLineCase{"wait", "usage: wait MS"},
                    BadLineCase{"wait -5", "usage: wait MS"},
                    BadLineCase{"wait 1.5", "usage: wait MS"},
                    BadLineCase{"shot", "usage: shot FILE.png"},
                    BadLineCase{"shot picture.bmp", "usage: shot FILE.png"},
                    BadLineCase{"idle now", "usage: idle"},
                    BadLineCase{"quit please", "usage: quit"}));

// ---------------------------------------------------------------------------------------
struct Cp1252Case {
  const char* utf8;
  // The converted bytes in the Converts suite, but a part of the error message in the refusal
  // suite, which shares this struct.
  const char* expected;
};

class Cp1252Test : public testing::TestWithParam<Cp1252Case> {};

TEST_P(Cp1252Test, Converts) {
  std::string out, error;
  ASSERT_TRUE(Utf8ToCp1252(GetParam().utf8, out, error)) << error;
  EXPECT_EQ(out, GetParam().expected);
}

// From U+00A0 to U+00FF the byte equals the code point, so é is 0xE9. The euro sign, the curly
// quotes, the dash and the others with higher code points land in 0x80 to 0x9F, where Windows-1252
// differs from Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1252Test,
    testing::Values(Cp1252Case{"plain ASCII ~", "plain ASCII ~"}, Cp1252Case{"", ""},
                    Cp1252Case{"é", "\xE9"}, Cp1252Case{"ÿ", "\xFF"},
                    Cp1252Case{"\u00A0", "\xA0"}, Cp1252Case{"€", "\x80"},
                    Cp1252Case{"‚", "\x82"}, Cp1252Case{"Ÿ", "\x9F"},
                    Cp1252Case{"„Zitat“ – ok…", "\x84Zitat\x93 \x96 ok\x85"},
                    Cp1252Case{"™Œž", "\x99\x8C\x9E"}));

struct ClipboardCase {
  const char* text;  // Windows-1252, as an edit control copies it
  // The same text as other programs on the desktop expect it, in UTF-8.
  const char* desktop;
};

class ClipboardTextTest : public testing::TestWithParam<ClipboardCase> {};

TEST_P(ClipboardTextTest, IsUtf8WithLineFeeds) {
  EXPECT_EQ(ClipboardTextForDesktop(GetParam().text), GetParam().desktop);
}

// Each CRLF becomes a single LF: "one\r\ntwo\r\n" ends up as "one\ntwo\n". The last row begins
// with a bare LF, which passes through, and its 0xFC byte becomes a two-byte ü.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardTextTest,
    testing::Values(ClipboardCase{"", ""}, ClipboardCase{"one\r\ntwo\r\n", "one\ntwo\n"},
                    ClipboardCase{"a\rb", "a\rb"},          // a lone CR stays
                    ClipboardCase{"a\r\r\nb\r", "a\r\nb\r"},  // only the CR of a CRLF goes
                    ClipboardCase{"\nM\xfcller", "\nM\u00fcller"}));

class Cp1252RefusalTest : public testing::TestWithParam<Cp1252Case> {};

// The output is filled beforehand so that a partial result would show: "ab\xC3" has two good
// characters in front of the broken one, and even those must not reach it.
TEST_P(Cp1252RefusalTest, RefusesAndLeavesOutputAlone) {
  std::string out = "unchanged", error;
  EXPECT_FALSE(Utf8ToCp1252(GetParam().utf8, out, error));
  EXPECT_EQ(out, "unchanged");
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// A well-formed character without a place in Windows-1252 is reported by code point, a broken
// sequence by the position of its first byte, counted from 1: "ab\xC3" fails at byte 3 and
// "x\xE2\x82" at byte 2. U+0081 is refused although it is below 0x100, because Windows-1252
// assigns nothing to that byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1252RefusalTest,
    testing::Values(Cp1252Case{"中", "U+4E2D"}, Cp1252Case{"a\u0081b", "U+0081"},
                    Cp1252Case{"\U0001F600", "U+1F600"}, Cp1252Case{"\u0100", "U+0100"},
                    Cp1252Case{"ab\xC3", "malformed UTF-8 at byte 3"},
                    Cp1252Case{"\xC0\xAF", "malformed UTF-8 at byte 1"},   // overlong '/'
                    Cp1252Case{"\xED\xA0\x80", "malformed UTF-8 at byte 1"},  // surrogate
                    Cp1252Case{"\x80", "malformed UTF-8 at byte 1"},
                    Cp1252Case{"x\xE2\x82", "malformed UTF-8 at byte 2"}));

// ---------------------------------------------------------------------------------------
struct OptionsCase {
  // The whole environment the reader gets to see. A name left out reads as unset, which differs
  // from a name present with an empty value.
  std::map<std::string, std::string> env;
  // When false, the kind and the numbers in the row are fillers that nothing compares; errorPart
  // counts instead.
  bool ok;
  DisplayKind kind;
  // A scale of 0 is expected when an SDL display gets no TAVEN_SCALE, meaning no factor was set.
  // The headless display reports 1.
  int width, height, scale;
  const char* errorPart;
};

class DisplayOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(DisplayOptionsTest, ReadsTheEnvironment) {
  const OptionsCase& c = GetParam();
  // Takes the place of getenv, so the cases neither depend on nor change the real environment. The
  // pointers lead into the case's own map, which outlives the call.
  auto env = [&](const char* name) -> const char* {
    auto it = c.env.find(name);
    return it == c.env.end() ? nullptr : it->second.c_str();
  };
  DisplayOptions options;
  std::string error;
  // Has to be fatal: with the wrong outcome the branch below would check fields or an error that
  // were never filled in.
  ASSERT_EQ(ReadDisplayOptions(env, options, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(options.kind, c.kind);
    EXPECT_EQ(options.width, c.width);
    EXPECT_EQ(options.height, c.height);
    EXPECT_EQ(options.scale, c.scale);
  } else {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

using K = DisplayKind;
// TAVEN_DISPLAY wins over a session's DISPLAY or WAYLAND_DISPLAY, and TAVEN_DRIVE by itself
// selects the headless display even when a session exists. Together with an SDL kind it is a
// contradiction and is refused. An empty DISPLAY counts as no session. The size takes x or X but
// nothing after it, and 10x10 is too small. The headless display turns a scale of 2 into 1, yet
// still refuses 0 and 1.5.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayOptionsTest,
    testing::Values(
        OptionsCase{{{"DISPLAY", ":0"}}, true, K::Sdl, 1024, 768, 0, ""},
        OptionsCase{{{"WAYLAND_DISPLAY", "wayland-0"}}, true, K::Sdl, 1024, 768, 0, ""},
        OptionsCase{{{"DISPLAY", ":0"}, {"TAVEN_DISPLAY", "sdl-screen"}}, true, K::SdlScreen, 1024,
                    768, 0, ""},
        OptionsCase{{{"TAVEN_DISPLAY", "sdl-screen"}, {"TAVEN_SCALE", "3"}}, true, K::SdlScreen,
                    1024, 768, 3, ""},
        OptionsCase{{{"TAVEN_DISPLAY", "sdl-screen"}, {"TAVEN_DRIVE", "-"}}, false, K::Headless, 0,
                    0, 0, "TAVEN_DRIVE drives the headless display"},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCALE", "2"}}, true, K::Headless, 1024,
                    768, 1, ""},
        OptionsCase{{{"TAVEN_DRIVE", "-"}}, true, K::Headless, 1024, 768, 1, ""},
        OptionsCase{{{"DISPLAY", ":0"}, {"TAVEN_DRIVE", "s.txt"}}, true, K::Headless, 1024, 768, 1, ""},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}}, true, K::Headless, 1024, 768, 1, ""},
        OptionsCase{{{"TAVEN_DISPLAY", "sdl"}, {"TAVEN_SCREEN", "800x600"}, {"TAVEN_SCALE", "2"}},
                    true, K::Sdl, 800, 600, 2, ""},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCREEN", "640X480"}}, true,
                    K::Headless, 640, 480, 1, ""},
        OptionsCase{{}, false, K::Headless, 0, 0, 0,
                    "no display: set TAVEN_DISPLAY=headless or start an X or Wayland session"},
        OptionsCase{{{"DISPLAY", ""}}, false, K::Headless, 0, 0, 0, "no display: "},
        OptionsCase{{{"TAVEN_DISPLAY", "x11"}}, false, K::Headless, 0, 0, 0, "unknown display 'x11'"},
        OptionsCase{{{"TAVEN_DISPLAY", "sdl"}, {"TAVEN_DRIVE", "-"}}, false, K::Headless, 0, 0, 0,
                    "TAVEN_DRIVE drives the headless display"},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCREEN", "1024"}}, false, K::Headless,
                    0, 0, 0, "TAVEN_SCREEN"},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCREEN", "10x10"}}, false, K::Headless,
                    0, 0, 0, "TAVEN_SCREEN"},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCREEN", "800x600x"}}, false,
                    K::Headless, 0, 0, 0, "TAVEN_SCREEN"},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCALE", "0"}}, false, K::Headless, 0,
                    0, 0, "TAVEN_SCALE"},
        OptionsCase{{{"TAVEN_DISPLAY", "headless"}, {"TAVEN_SCALE", "1.5"}}, false, K::Headless,
                    0, 0, 0, "TAVEN_SCALE"}));

// The factor is the density divided by 96, rounded to the nearest whole number with halves going
// up, and kept between 1 and 8. So 143.9 is just under 1.5 and gives 1, 144 gives 2, 239 gives 2,
// 240 is 2.5 and gives 3, and 2000 would be about 21 but stops at 8. Zero and negative densities
// give 1.
TEST(ScaleForDensityTest, WholeFactorsFromTheDisplaysDensity) {
  const struct {
    float dpi;
    int scale;
  } rows[] = {{0, 1}, {-5, 1}, {72, 1}, {96, 1}, {143.9f, 1}, {144, 2}, {192, 2},
              {239, 2}, {240, 3}, {288, 3}, {2000, 8}};
  for (const auto& row : rows) EXPECT_EQ(ScaleForDensity(row.dpi), row.scale) << row.dpi;
}

// A screen with no size of its own: Xft.dpi first, then GDK_SCALE, then QT_SCALE_FACTOR.
TEST(ScaleForDensityTest, WithoutAScreenSizeTheDesktopsSettingsCount) {
  // A setting that is missing, empty, not a number or zero passes the choice on to the next: "dpi"
  // with GDK_SCALE 3 gives 3, and "0" with QT_SCALE_FACTOR 2 gives 2. The first usable one
  // decides, even against the others: 144.5 dpi gives 2 although both of them say 1. Factors round
  // and are limited as densities are, so 1.75 gives 2, 1.25 gives 1 and 12 gives 8.
  const struct {
    const char *xft, *gdk, *qt;
    int scale;
  } rows[] = {{nullptr, nullptr, nullptr, 1}, {"96", nullptr, nullptr, 1},
              {"192", nullptr, nullptr, 2},   {"144.5", "1", "1", 2},
              {"288", "1", nullptr, 3},       {"", "2", nullptr, 2},
              {"dpi", "3", "1", 3},           {nullptr, "x", "1.75", 2},
              {nullptr, nullptr, "1.25", 1},  {nullptr, "0", "2", 2},
              {nullptr, "12", nullptr, 8},    {"0", nullptr, nullptr, 1}};
  for (const auto& r : rows)
    EXPECT_EQ(ScaleFromDesktopSettings(r.xft, r.gdk, r.qt), r.scale)
        << (r.xft ? r.xft : "-") << " " << (r.gdk ? r.gdk : "-") << " " << (r.qt ? r.qt : "-");
}

// ---------------------------------------------------------------------------------------
TEST(CommandLineTest, JoinsArgumentsAfterTheProgramName) {
  std::string line, error;
  const char* none[] = {"TAVENL"};
  ASSERT_TRUE(CommandLineFromArguments(1, none, line, error));
  EXPECT_EQ(line, "");
  const char* args[] = {"TAVENL", "/a", "two words", "", "Müller"};
  ASSERT_TRUE(CommandLineFromArguments(5, args, line, error)) << error;
  EXPECT_EQ(line, "/a \"two words\" \"\" M\xFCller");
}

// The number in the error is the index into the argument array, where the program name is 0. The
// output keeps its old value although "ok" before it could be converted.
TEST(CommandLineTest, RefusesAnArgumentOutside1252) {
  std::string line = "before", error;
  const char* args[] = {"TAVENL", "ok", "日本"};
  EXPECT_FALSE(CommandLineFromArguments(3, args, line, error));
  EXPECT_EQ(line, "before");
  EXPECT_NE(error.find("argument 2"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------
struct SdlKeyCase {
  // What the key means in the user's layout, while the scancode is its position on the board.
  SDL_Keycode key;
  SDL_Scancode scancode;
  uint16_t vk;
};

class SdlKeyTest : public testing::TestWithParam<SdlKeyCase> {};

TEST_P(SdlKeyTest, MapsToVirtualKey) {
  EXPECT_EQ(VirtualKeyFromSdl(GetParam().key, GetParam().scancode), GetParam().vk);
}

// The layout's meaning comes first, so SDLK_z at the position of Y gives 'Z'. The position decides
// when the keycode says nothing useful: an unknown keycode at the apostrophe gives 0xDE, and
// 0x10001 at Q gives 'Q'. Left and right Shift or Ctrl share one virtual key, but right Alt gives
// 0, because as AltGr it must not act as the Alt that opens menus. A key unknown on both counts
// gives 0 too.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeyTest,
    testing::Values(
        SdlKeyCase{SDLK_a, SDL_SCANCODE_A, 'A'}, SdlKeyCase{SDLK_z, SDL_SCANCODE_Y, 'Z'},  // German Z
        SdlKeyCase{SDLK_0, SDL_SCANCODE_0, '0'}, SdlKeyCase{SDLK_9, SDL_SCANCODE_9, '9'},
        SdlKeyCase{SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
        SdlKeyCase{SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN},
        SdlKeyCase{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE},
        SdlKeyCase{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, VK_BACK},
        SdlKeyCase{SDLK_TAB, SDL_SCANCODE_TAB, VK_TAB},
        SdlKeyCase{SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE},
        SdlKeyCase{SDLK_INSERT, SDL_SCANCODE_INSERT, VK_INSERT},
        SdlKeyCase{SDLK_F1, SDL_SCANCODE_F1, VK_F1}, SdlKeyCase{SDLK_F12, SDL_SCANCODE_F12, VK_F12},
        SdlKeyCase{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
        SdlKeyCase{SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT},
        SdlKeyCase{SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_CONTROL},
        SdlKeyCase{SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL},
        SdlKeyCase{SDLK_LALT, SDL_SCANCODE_LALT, VK_MENU},
        SdlKeyCase{SDLK_RALT, SDL_SCANCODE_RALT, 0}, SdlKeyCase{SDLK_MODE, SDL_SCANCODE_RALT, 0},
        SdlKeyCase{SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR},
        SdlKeyCase{SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, VK_NEXT},
        SdlKeyCase{SDLK_HOME, SDL_SCANCODE_HOME, VK_HOME}, SdlKeyCase{SDLK_END, SDL_SCANCODE_END, VK_END},
        SdlKeyCase{SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT}, SdlKeyCase{SDLK_UP, SDL_SCANCODE_UP, VK_UP},
        SdlKeyCase{SDLK_RIGHT, SDL_SCANCODE_RIGHT, VK_RIGHT},
        SdlKeyCase{SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN},
        SdlKeyCase{SDLK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE},
        SdlKeyCase{SDLK_KP_7, SDL_SCANCODE_KP_7, VK_NUMPAD7},
        SdlKeyCase{SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, VK_ADD},
        SdlKeyCase{SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA},
        SdlKeyCase{SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD},
        SdlKeyCase{0xF6 /* ö */, SDL_SCANCODE_SEMICOLON, 0xC0},
        SdlKeyCase{0xDF /* ß */, SDL_SCANCODE_MINUS, 0xDB},
        SdlKeyCase{SDLK_UNKNOWN, SDL_SCANCODE_APOSTROPHE, 0xDE},
        SdlKeyCase{0x10000 + 1, SDL_SCANCODE_Q, 'Q'},
        SdlKeyCase{SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0}));

// Ctrl or left Alt marks a shortcut, whose text must not be typed as well. Right Alt outweighs
// left Ctrl: together they still type, although left Ctrl alone does not.
TEST(SdlTextInputTest, ShortcutsDoNotType) {
  EXPECT_TRUE(TextInputIsTyping(KMOD_NONE));
  EXPECT_TRUE(TextInputIsTyping(KMOD_LSHIFT));
  EXPECT_TRUE(TextInputIsTyping(KMOD_CAPS));
  EXPECT_TRUE(TextInputIsTyping(KMOD_RALT));  // AltGr
  EXPECT_TRUE(TextInputIsTyping(SDL_Keymod(KMOD_RALT | KMOD_LCTRL)));
  EXPECT_FALSE(TextInputIsTyping(KMOD_LALT));
  EXPECT_FALSE(TextInputIsTyping(KMOD_LCTRL));
  EXPECT_FALSE(TextInputIsTyping(KMOD_RCTRL));
}

}  // namespace
}  // namespace platform::display

namespace platform::display {
namespace {

// Checks the two conversions against each other, so a wrong entry in one direction shows up unless
// the other has the matching mistake.
TEST(Cp1252ToUtf8Test, RoundTripsEveryAssignedByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    // Windows-1252 leaves these five bytes unassigned. Without them and without NUL, where the
    // loop does not start, 250 bytes remain.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    all.push_back(static_cast<char>(b));
  }
  std::string back, error;
  ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back, error)) << error;
  EXPECT_EQ(back, all);
  // An unassigned byte still gets through in this direction, as the control character of the same
  // number. The way back refuses U+0081, which is why that byte is kept out of the round trip.
  EXPECT_EQ(Cp1252ToUtf8("\x80 \xE9 \x81"), "€ é \u0081");
}

TEST(DriverOutputTest, WindowTextsAndEventsAreUtf8) {
  // A host that does nothing except answer Windows(), just enough for the driver to run one
  // command.
  struct Host : DriverHost {
    void MouseMove(int, int) override {}
    void MouseButton(int, int, int, bool) override {}
    void Key(uint16_t, bool) override {}
    void Char(uint8_t) override {}
    uint32_t Now() override { return 0; }
    void Advance(uint32_t) override {}
    bool WriteShot(const std::string&, std::string&) override { return true; }
    // In Windows-1252, as the program holds its texts, so the driver has to convert it on the way
    // out. The line feed is part of the answer; the acknowledgement follows on its own line.
    std::string Windows() override { return "0x0001 Main 0 \"Gr\xFC\xDF" "e\"\n"; }
    void CloseTopLevelWindows() override {}
    int ScreenWidth() override { return 10; }
    int ScreenHeight() override { return 10; }
  } host;
  std::istringstream script("windows\n");
  std::ostringstream out;
  Driver driver(script, out, host);
  driver.Event("window created 0x0002 K\xE4se");
  // This is where the driver reads the script and runs "windows". The event was reported earlier
  // and so comes first in the output.
  driver.Idle(std::nullopt);
  EXPECT_EQ(out.str(), "event window created 0x0002 Käse\n0x0001 Main 0 \"Grüße\"\nok windows\n");
}

}  // namespace
}  // namespace platform::display

// Where desktop notifications go: the session's bus address as given, else the user bus
// socket in the runtime directory, else nowhere (a bus started just for us is nowhere too).
TEST(SessionBusAddressTest, GivenAddressThenRuntimeSocketElseNone) {
  namespace pd = platform::display;
  // The blank and the comma are there on purpose, as both must be escaped in a bus address.
  // mkdtemp replaces the six X in place, so the array has to be writable.
  char pattern[] = "/tmp/taven bus,XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string withBus = pattern;
  const std::string socketPath = withBus + "/bus";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // Binding creates the socket file. Nothing listens on it, so the lookup has to be content with
  // finding the socket and cannot depend on connecting.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Built by hand from the directory name: the first 10 characters are "/tmp/taven", then " bus,"
  // in its escaped form, then the six characters mkdtemp chose. Slashes stay as they are.
  const std::string escaped = "unix:path=" + withBus.substr(0, 10) + "%20bus%2c" +
                              withBus.substr(withBus.size() - 6) + "/bus";
  // A given address is passed on unchanged even though the runtime socket exists. An autolaunch
  // address gives nothing and does not fall back to that socket, but an empty one counts as unset
  // and does. A runtime directory that is missing, relative or unset yields no address.
  const struct {
    const char* session;
    const char* runtime;
    std::string address;
  } rows[] = {{"unix:path=/run/user/7/bus", withBus.c_str(), "unix:path=/run/user/7/bus"},
              {"autolaunch:", withBus.c_str(), ""},
              {nullptr, withBus.c_str(), escaped},
              {"", withBus.c_str(), escaped},
              {nullptr, "/nonexistent", ""},
              {nullptr, "relative", ""},
              {nullptr, nullptr, ""}};
  for (const auto& row : rows)
    EXPECT_EQ(pd::SessionBusAddress(row.session, row.runtime), row.address)
        << (row.session ? row.session : "(unset)") << " " << (row.runtime ? row.runtime : "(unset)");
  ::close(fd);
  ::unlink(socketPath.c_str());
  ::rmdir(pattern);
}

// Angle brackets and ampersands would be read as markup in the body, while double quotes can stay.
// The ampersands the escaping itself adds must not be escaped again: "<" becomes "&lt;", not
// "&amp;lt;".
TEST(SessionBusAddressTest, NotificationBodiesEscapeMarkup) {
  EXPECT_EQ(platform::display::EscapeNotificationMarkup("a<b> & \"c\""), "a&lt;b&gt; &amp; \"c\"");
  EXPECT_EQ(platform::display::EscapeNotificationMarkup("plain"), "plain");
}
