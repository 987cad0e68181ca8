// The edit control's text model on its own: lines from text, width and wrapping, and the
// caret from text, caret and key. Every character is 10 pixels wide, a blank too, and a
// tab stop every 40 pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../edit_text.h"

namespace platform::ctl::edit {
namespace {

Widths TenPixels() {
  Widths ws;
  ws.w.fill(10);
  // This is apart from the widths above: eight times 5 gives the 40 pixels between tab stops.
  ws.avg = 5;
  return ws;
}

// Writes the lines as one string, so a failed comparison shows the whole layout. "ab\r\ncd" gives
// "0+2>4 4+2>6": the length leaves the break out, and next points past it.
std::string Starts(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines)
    out += (out.empty() ? "" : " ") + std::to_string(l.start) + "+" + std::to_string(l.len) + ">" +
           std::to_string(l.next);
  return out;
}

struct LayoutCase {
  const char* name;
  std::string text;
  // Has no effect on the breaks when wrap is false, as the case NoWrapWithoutIt shows.
  int width;
  bool wrap;
  const char* lines;  // each line as start+length>next
};

class LayOutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayOutTest, BreaksIntoLines) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(Starts(LayOut(c.text, TenPixels(), c.width, c.wrap)), c.lines);
}

// A blank at a wrap stays on the line it ends: at width 50, "aaa bb" would need 60, so the first
// line is "aaa " with length 4. In the tab case the tab runs from 10 to 40 and "b" would end at
// 50, past 45, so it wraps. Text that ends in a break still gets an empty last line, where the
// caret can stand.
INSTANTIATE_TEST_SUITE_P(
    Texts, LayOutTest,
    testing::Values(LayoutCase{"Empty", "", 100, true, "0+0>0"},
                    LayoutCase{"OneLine", "abc", 100, true, "0+3>3"},
                    LayoutCase{"CrLf", "ab\r\ncd", 100, true, "0+2>4 4+2>6"},
                    LayoutCase{"LoneBreaks", "a\rb\nc", 100, true, "0+1>2 2+1>4 4+1>5"},
                    LayoutCase{"EndsInABreak", "ab\r\n", 100, true, "0+2>4 4+0>4"},
                    LayoutCase{"WrapsAtABlank", "aaa bbb ccc", 50, true, "0+4>4 4+4>8 8+3>11"},
                    LayoutCase{"NoWrapWithoutIt", "aaa bbb ccc", 50, false, "0+11>11"},
                    LayoutCase{"ALongWordIsCut", "abcdefghij", 40, true, "0+4>4 4+4>8 8+2>10"},
                    LayoutCase{"ExactFitStays", "abcd", 40, true, "0+4>4"},
                    LayoutCase{"TabToTheNextStop", "a\tb", 45, true, "0+2>2 2+1>3"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct MoveCase {
  const char* name;
  std::string text;
  bool multi;
  // Equal anchor and caret mean no selection. A preferredX of -1 means that no column is
  // remembered.
  int anchor, caret, preferredX;
  Move move;
  bool shift, ctrl;
  int expected;
  int expectedX;  // the preferred column afterwards
};

class MoveCaretTest : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveCaretTest, GoesWhereTheKeySays) {
  const MoveCase& c = GetParam();
  const Widths ws = TenPixels();
  // Without wrapping, lines end only at the breaks in the text. The last argument below, 3, is the
  // number of lines in a page.
  const std::vector<Line> lines = LayOut(c.text, ws, 1000, false);
  const MoveResult r = MoveCaret(c.text, lines, ws, CaretState{c.anchor, c.caret, c.preferredX}, c.move,
                                 c.shift, c.ctrl, c.multi, 3);
  // A key that is handled counts as a move even when the caret stays put, as in LeftAtStart and
  // UpAtTheTop.
  EXPECT_TRUE(r.moves);
  EXPECT_EQ(r.caret, c.expected);
  EXPECT_EQ(r.preferredX, c.expectedX);
}

// "first line" has 10 characters and its break 2, so "ok" starts at 12 and "third line" at 16.
const std::string kTwo = "first line\r\nok\r\nthird line";  // lines at 0, 12 and 16

INSTANTIATE_TEST_SUITE_P(
    Keys, MoveCaretTest,
    testing::Values(
        MoveCase{"Left", "abc", false, 2, 2, -1, Move::Left, false, false, 1, -1},
        MoveCase{"LeftAtStart", "abc", false, 0, 0, -1, Move::Left, false, false, 0, -1},
        MoveCase{"LeftCollapsesASelection", "abcdef", false, 1, 4, -1, Move::Left, false, false, 1, -1},
        MoveCase{"ShiftLeftExtends", "abcdef", false, 1, 4, -1, Move::Left, true, false, 3, -1},
        MoveCase{"LeftOverCrLf", "ab\r\ncd", true, 4, 4, -1, Move::Left, false, false, 2, -1},
        MoveCase{"RightOverCrLf", "ab\r\ncd", true, 2, 2, -1, Move::Right, false, false, 4, -1},
        MoveCase{"CtrlLeftWord", "one two  three", false, 14, 14, -1, Move::Left, false, true, 9, -1},
        MoveCase{"CtrlRightWord", "one two  three", false, 4, 4, -1, Move::Right, false, true, 9, -1},
        MoveCase{"HomeOfTheLine", kTwo, true, 14, 14, -1, Move::Home, false, false, 12, -1},
        MoveCase{"CtrlHomeOfTheText", kTwo, true, 14, 14, -1, Move::Home, false, true, 0, -1},
        MoveCase{"EndOfTheLine", kTwo, true, 1, 1, -1, Move::End, false, false, 10, -1},
        MoveCase{"EndOfASingleLine", "abc", false, 0, 0, -1, Move::End, false, false, 3, -1},
        MoveCase{"DownKeepsTheColumn", kTwo, true, 8, 8, -1, Move::Down, false, false, 14, 80},
        MoveCase{"DownAgainFromThePreferredColumn", kTwo, true, 14, 14, 80, Move::Down, false, false, 24, 80},
        MoveCase{"UpAtTheTop", kTwo, true, 3, 3, -1, Move::Up, false, false, 3, 30},
        MoveCase{"PageDownByAPageLessOne", kTwo, true, 2, 2, -1, Move::PageDown, false, false, 18, 20},
        MoveCase{"SingleLineDownStepsRight", "abc", false, 1, 1, -1, Move::Down, false, false, 2, -1}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// In a single line the page keys are left unhandled, unlike Down, which steps one character to the
// right there.
TEST(MoveCaretSingleLine, PageKeysDoNothing) {
  const Widths ws = TenPixels();
  const MoveResult r = MoveCaret("abc", LayOut("abc", ws, 1000, false), ws, CaretState{0, 2, -1},
                                 Move::PageDown, false, false, false, 3);
  EXPECT_FALSE(r.moves);
}

// The pair is start and end, the end exclusive. An index on the blank behind a word, 3 here, still
// gives that word.
TEST(WordAround, IsTheWordUnderTheIndex) {
  EXPECT_EQ(WordAround("one two", 5), (std::pair<int, int>{4, 7}));
  EXPECT_EQ(WordAround("one two", 3), (std::pair<int, int>{0, 3}));
  // The byte 0xFC counts as a letter, and the comma at 6 ends the word.
  EXPECT_EQ(WordAround("M\xFCller, Eva", 2), (std::pair<int, int>{0, 6}));
}

}  // namespace
}  // namespace platform::ctl::edit
