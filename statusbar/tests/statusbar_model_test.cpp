// The status bar's state, layout and field operations, without a window.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fake_memory.h"
#include "status_model.h"

namespace {

// Gives the numbers used below: a line is 16 + 8 = 24 pixels high, a field starts 16 / 4 = 4
// pixels down its line, and a width of n characters is 7n pixels.
constexpr FontMetrics kSystemFont{16, 7};

struct FieldSpec {
  int line;
  int width;
  WORD style = 0;
  const char* text = nullptr;
};

// Builds a bar in FakeMemory without a window. Box, Relayout and Text lock the blocks for their
// own call, and TearDown checks that no lock is left and that FreeBarState empties the memory. A
// test's own LockedBar must therefore be gone when its body ends.
class StatusModelTest : public testing::Test {
 protected:
  // Keeps the field descriptions in a member because init holds a pointer to them, and leaves the
  // new header in header_ for the other helpers.
  int Create(const std::vector<FieldSpec>& specs, int lines, int textSize, int parentWidth = 600) {
    inits_.clear();
    for (const FieldSpec& s : specs)
      inits_.push_back(StatusFieldInit{s.style, static_cast<int16_t>(s.line),
                                       static_cast<int16_t>(s.width), s.text, RGB(0, 0, 0),
                                       RGB(192, 192, 192)});
    StatusBarInit init{1, static_cast<int16_t>(lines), static_cast<int16_t>(specs.size()),
                       static_cast<int16_t>(textSize), HWND(), inits_.data()};
    return CreateBarState(init, memory_, kSystemFont, parentWidth, header_);
  }

  // Field i as (x, y, pixelWidth, pixelHeight).
  std::vector<int> Box(int i) {
    LockedBar bar(memory_, header_);
    const StatusField& f = bar.fields[i];
    return {f.x, f.y, f.pixelWidth, f.pixelHeight};
  }

  void Relayout(int parentWidth) {
    LockedBar bar(memory_, header_);
    LayoutFields(parentWidth, kSystemFont, *bar.state, bar.fields);
  }

  std::string Text(int i) {
    LockedBar bar(memory_, header_);
    return bar.Text(i);
  }

  void TearDown() override {
    EXPECT_EQ(memory_.LockedBlocks(), 0);
    FreeBarState(memory_, header_);
    EXPECT_TRUE(memory_.blocks.empty());
  }

  FakeMemory memory_;
  HGLOBAL header_;
  std::vector<StatusFieldInit> inits_;
};

TEST_F(StatusModelTest, CreationCopiesTheDescriptionIntoThreeBlocks) {
  char caption[] = "Ready";
  ASSERT_EQ(Create({{1, 1, 0x21, caption}, {1, 0, 0x12}, {1, 1, 0x03, "x"}}, 1, 64), QZST_OK);
  caption[0] = 'S';  // the library keeps its own copy
  EXPECT_EQ(memory_.blocks.size(), 3u);
  LockedBar bar(memory_, header_);
  ASSERT_TRUE(bar.valid());
  EXPECT_EQ(bar.state->lines, 1);
  EXPECT_EQ(bar.state->fieldCount, 3);
  EXPECT_EQ(bar.state->textSize, 64);
  EXPECT_EQ(bar.state->barHeight, 24);
  EXPECT_EQ(memory_.Size(bar.state->textBlock), 3u * 64u);
  EXPECT_EQ(memory_.Size(bar.state->fieldTable), 3u * sizeof(StatusField));
  EXPECT_EQ(bar.fields[0].style, 0x21);
  EXPECT_EQ(bar.fields[2].style, 0x03);
  EXPECT_EQ(bar.fields[1].backColor, RGB(192, 192, 192));
  EXPECT_STREQ(bar.Text(0), "Ready");
  EXPECT_STREQ(bar.Text(1), "");
  EXPECT_STREQ(bar.Text(2), "x");
}

TEST_F(StatusModelTest, OverlongInitialTextIsCutToTheSlot) {
  // A 4-byte slot holds three characters and the NUL. The second text starts at byte 4, so the
  // first has to end before it.
  ASSERT_EQ(Create({{1, 5, 0, "abcdefghij"}, {1, 5, 0, "next"}}, 1, 4), QZST_OK);
  EXPECT_EQ(Text(0), "abc");
  EXPECT_EQ(Text(1), "nex");
}

class CreationFailureTest : public testing::TestWithParam<int> {};

TEST_P(CreationFailureTest, FreesEverythingItAllocated) {
  FakeMemory memory;
  memory.failAt = GetParam();
  StatusFieldInit field{0, 1, 0, "t", 0, 0};
  StatusBarInit init{1, 1, 1, 16, HWND(), &field};
  // Starts nonzero so that the check below proves the failed call cleared it.
  HGLOBAL header(7);
  EXPECT_EQ(CreateBarState(init, memory, kSystemFont, 600, header), 1 + GetParam());
  EXPECT_FALSE(header);
  EXPECT_TRUE(memory.blocks.empty());
}

// The first, second and third allocation failing: 2, 3 and 4.
INSTANTIATE_TEST_SUITE_P(Allocations, CreationFailureTest, testing::Values(1, 2, 3),
    [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

struct SizeCase {
  int fieldCount;
  int textSize;
  int expected;
};

class TextBlockLimitTest : public testing::TestWithParam<SizeCase> {};

TEST_P(TextBlockLimitTest, At32767Bytes) {
  FakeMemory memory;
  std::vector<StatusFieldInit> fields(GetParam().fieldCount, StatusFieldInit{0, 1, 1, nullptr, 0, 0});
  StatusBarInit init{1, 1, static_cast<int16_t>(GetParam().fieldCount),
                     static_cast<int16_t>(GetParam().textSize), HWND(), fields.data()};
  HGLOBAL header;
  EXPECT_EQ(CreateBarState(init, memory, kSystemFont, 600, header), GetParam().expected);
  FreeBarState(memory, header);
  EXPECT_TRUE(memory.blocks.empty());
}

// 1 x 32767 and 7 x 4681 both give the limit exactly, 2 x 16384 is one byte over it and 3 x 10923
// two. Text size 0 and field count 0 both give a product of 0, yet the first is refused and the
// second accepted, so the product alone does not decide.
INSTANTIATE_TEST_SUITE_P(Products, TextBlockLimitTest,
                         testing::Values(SizeCase{1, 32767, QZST_OK}, SizeCase{7, 4681, QZST_OK},
                                         SizeCase{2, 16384, QZST_NO_TEXT_BLOCK},
                                         SizeCase{3, 10923, QZST_NO_TEXT_BLOCK},
                                         SizeCase{1, 0, QZST_NO_TEXT_BLOCK},
                                         SizeCase{0, 10, QZST_OK}));

// ---- layout ----

TEST_F(StatusModelTest, ProgramsBarIn600Pixels) {
  // The outer fields take 7 pixels each and the middle one 600 - 14 = 586, which moves the last
  // from x 8 to 8 + 586 = 594.
  ASSERT_EQ(Create({{1, 1}, {1, 0}, {1, 1}}, 1, 64, 600), QZST_OK);
  EXPECT_EQ(Box(0), (std::vector<int>{1, 4, 7, 16}));
  EXPECT_EQ(Box(1), (std::vector<int>{8, 4, 586, 16}));
  EXPECT_EQ(Box(2), (std::vector<int>{594, 4, 7, 16}));
  // The last field ends one past the last client column.
  std::vector<int> last = Box(2);
  EXPECT_EQ(last[0] + last[2], 601);
}

TEST_F(StatusModelTest, ResizeLaysOutAgain) {
  ASSERT_EQ(Create({{1, 1}, {1, 0}, {1, 1}}, 1, 64, 600), QZST_OK);
  // Layout starts again from the character widths, not from the previous pixels, so a bar can
  // shrink: 300 - 14 = 286.
  Relayout(300);
  EXPECT_EQ(Box(1), (std::vector<int>{8, 4, 286, 16}));
  EXPECT_EQ(Box(2), (std::vector<int>{294, 4, 7, 16}));
}

TEST_F(StatusModelTest, OnlyTheLastZeroWidthFieldStretches) {
  // The fixed widths are 2 + 3 + 1 = 6 characters or 42 pixels, and field 3 gets the other 158.
  // Field 1 also has width 0 but is not the last such field, so it stays at 0 and field 2 starts
  // at the same x 15.
  ASSERT_EQ(Create({{1, 2}, {1, 0}, {1, 3}, {1, 0}, {1, 1}}, 1, 8, 200), QZST_OK);
  EXPECT_EQ(Box(0), (std::vector<int>{1, 4, 14, 16}));
  EXPECT_EQ(Box(1), (std::vector<int>{15, 4, 0, 16}));  // never shown
  EXPECT_EQ(Box(2), (std::vector<int>{15, 4, 21, 16}));
  EXPECT_EQ(Box(3), (std::vector<int>{36, 4, 200 - 42, 16}));
  EXPECT_EQ(Box(4), (std::vector<int>{36 + 158, 4, 7, 16}));
}

TEST_F(StatusModelTest, FixedWidthsWiderThanTheParentLeaveTheStretchInvisible) {
  // The fixed fields need 140 pixels, so 100 - 140 leaves a negative rest. It is not applied: the
  // stretch stays at 0 and field 2 is not pulled left over field 0.
  ASSERT_EQ(Create({{1, 10}, {1, 0}, {1, 10}}, 1, 8, 100), QZST_OK);  // 140 > 100
  EXPECT_EQ(Box(0), (std::vector<int>{1, 4, 70, 16}));
  EXPECT_EQ(Box(1), (std::vector<int>{71, 4, 0, 16}));
  EXPECT_EQ(Box(2), (std::vector<int>{71, 4, 70, 16}));
  // Exactly as wide as the parent: the stretching field gets 0 pixels, by the same rule.
  Relayout(140);
  EXPECT_EQ(Box(1)[2], 0);
  EXPECT_EQ(Box(2)[0], 71);
  // One pixel beyond the fixed 140 is the first to reach the stretch, and it moves field 2 along.
  Relayout(141);
  EXPECT_EQ(Box(1)[2], 1);
  EXPECT_EQ(Box(2)[0], 72);
}

TEST_F(StatusModelTest, SecondLineStretchesOnItsOwn) {
  ASSERT_EQ(Create({{1, 5}, {1, 6}, {2, 3}, {2, 0}, {2, 2}}, 2, 8, 400), QZST_OK);
  EXPECT_EQ(memory_.LockedBlocks(), 0);
  {
    LockedBar bar(memory_, header_);
    EXPECT_EQ(bar.state->barHeight, 48);
  }
  // Line 1 has no stretching field: left as the first pass made it.
  EXPECT_EQ(Box(0), (std::vector<int>{1, 4, 35, 16}));
  EXPECT_EQ(Box(1), (std::vector<int>{36, 4, 42, 16}));
  // Line 2 starts again at x 1, 24 pixels lower, and fills the parent.
  EXPECT_EQ(Box(2), (std::vector<int>{1, 28, 21, 16}));
  EXPECT_EQ(Box(3), (std::vector<int>{22, 28, 400 - 35, 16}));
  EXPECT_EQ(Box(4), (std::vector<int>{22 + 365, 28, 14, 16}));
}

TEST_F(StatusModelTest, RunsBeyondTheBarsLinesAreNotStretched) {
  // Three runs in a bar of two lines: the third keeps its first-pass widths.
  ASSERT_EQ(Create({{1, 0}, {2, 0}, {3, 0}, {3, 1}}, 2, 8, 100), QZST_OK);
  EXPECT_EQ(Box(0)[2], 100);
  EXPECT_EQ(Box(1)[2], 100);
  // The third line starts at y 4 + 2 x 24 = 52, below the bar's 48 pixels.
  EXPECT_EQ(Box(2), (std::vector<int>{1, 4 + 48, 0, 16}));
  EXPECT_EQ(Box(3), (std::vector<int>{1, 4 + 48, 7, 16}));
}

TEST(LayoutTest, GeometryFollowsTheFont) {
  // The layout works on plain structs, so this test needs no memory blocks. It sets the line
  // count, the field count and each field's line and width; the bar height is a result.
  StatusBarState state{};
  state.lines = 3;
  state.fieldCount = 2;
  StatusField fields[2] = {};
  fields[0].line = 1;
  fields[0].width = 10;
  fields[1].line = 3;
  fields[1].width = 4;
  LayoutFields(500, FontMetrics{13, 6}, state, fields);
  // LH = 13 + 6 = 19; top = 13 / 4 = 3.
  EXPECT_EQ(state.barHeight, 57);
  EXPECT_EQ(fields[0].y, 3);
  EXPECT_EQ(fields[0].pixelWidth, 60);
  EXPECT_EQ(fields[0].pixelHeight, 13);
  EXPECT_EQ(fields[1].y, 3 + 2 * 19);
  EXPECT_EQ(fields[1].x, 1);
  EXPECT_EQ(fields[1].pixelWidth, 24);
}

// ---- text ----

TEST_F(StatusModelTest, TextUpToTextSizeMinusOne) {
  ASSERT_EQ(Create({{1, 5}, {1, 5}}, 1, 8), QZST_OK);
  LockedBar bar(memory_, header_);
  EXPECT_EQ(ModelSetText(bar, 0, "1234567"), QZST_OK);
  EXPECT_STREQ(bar.Text(0), "1234567");
  // Eight characters leave no room for the NUL. The text is refused here, while an overlong
  // initial text or number is cut.
  EXPECT_EQ(ModelSetText(bar, 0, "12345678"), QZST_TEXT_TOO_LONG);
  EXPECT_STREQ(bar.Text(0), "1234567");  // unchanged
  EXPECT_STREQ(bar.Text(1), "");         // the neighbour's slot untouched
  // Overlong and out of range: the length is tested first.
  EXPECT_EQ(ModelSetText(bar, 5, "12345678"), QZST_TEXT_TOO_LONG);
  EXPECT_EQ(ModelSetText(bar, 5, "1"), QZST_BAD_INDEX);
  EXPECT_EQ(ModelSetText(bar, -1, "1"), QZST_BAD_INDEX);
  EXPECT_EQ(ModelSetText(bar, 2, "1"), QZST_BAD_INDEX);
  // An empty text clears the field; a shorter one leaves no tail of the longer.
  EXPECT_EQ(ModelSetText(bar, 0, "ab"), QZST_OK);
  // Compares the whole slot: the bytes left from 1234567 must have become 0.
  EXPECT_EQ(std::memcmp(bar.Text(0), "ab\0\0\0\0\0", 8), 0);
  EXPECT_EQ(ModelSetText(bar, 0, ""), QZST_OK);
  EXPECT_STREQ(bar.Text(0), "");
}

TEST_F(StatusModelTest, GetTextNeedsRoomForTheNul) {
  ASSERT_EQ(Create({{1, 5}}, 1, 16), QZST_OK);
  LockedBar bar(memory_, header_);
  ASSERT_EQ(ModelSetText(bar, 0, "hello"), QZST_OK);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(ModelGetText(bar, 0, buffer, 5), QZST_TEXT_TOO_LONG);
  EXPECT_EQ(std::string(buffer, 8), "########");  // untouched
  EXPECT_EQ(ModelGetText(bar, 0, buffer, 6), QZST_OK);
  // Six bytes are written and the two marks behind them stay, so the copy does not pad the buffer.
  EXPECT_EQ(std::string(buffer, 8), std::string("hello\0##", 8));
  EXPECT_EQ(ModelGetText(bar, 1, buffer, 8), QZST_BAD_INDEX);
  // An empty text still needs one byte.
  ASSERT_EQ(ModelSetText(bar, 0, ""), QZST_OK);
  EXPECT_EQ(ModelGetText(bar, 0, buffer, 0), QZST_TEXT_TOO_LONG);
  EXPECT_EQ(ModelGetText(bar, 0, buffer, 1), QZST_OK);
  EXPECT_EQ(buffer[0], '\0');
}

// ---- numbers ----

struct NumberCase {
  int32_t value;
  bool isLong;
  const char* text;
};

class SetNumberTest : public StatusModelTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(SetNumberTest, WritesDecimalText) {
  // 12 bytes are just enough for -2147483648, 11 characters and the NUL.
  ASSERT_EQ(Create({{1, 5}}, 1, 12), QZST_OK);
  LockedBar bar(memory_, header_);
  const NumberCase& c = GetParam();
  int result = c.isLong ? ModelSetLong(bar, 0, c.value)
                        : ModelSetInt(bar, 0, static_cast<int16_t>(c.value));
  ASSERT_EQ(result, QZST_OK);
  EXPECT_STREQ(bar.Text(0), c.text);
  // No case uses 12345, so an output left unwritten would fail the comparison.
  int32_t back = 12345;
  ASSERT_EQ(ModelGetLong(bar, 0, &back), QZST_OK);
  EXPECT_EQ(back, c.value);
}

// Covers both ends of each width. INT32_MIN has no positive counterpart in 32 bits, so its digits
// cannot be made by simply negating it.
INSTANTIATE_TEST_SUITE_P(Values, SetNumberTest,
                         testing::Values(NumberCase{-32768, false, "-32768"},
                                         NumberCase{32767, false, "32767"},
                                         NumberCase{0, false, "0"},
                                         NumberCase{2147483647, true, "2147483647"},
                                         NumberCase{INT32_MIN, true, "-2147483648"},
                                         NumberCase{-7, true, "-7"}));

TEST_F(StatusModelTest, NumbersAtABadIndex) {
  ASSERT_EQ(Create({{1, 5, 0, "keep"}}, 1, 12), QZST_OK);
  LockedBar bar(memory_, header_);
  EXPECT_EQ(ModelSetInt(bar, 1, 5), QZST_BAD_INDEX);
  EXPECT_EQ(ModelSetLong(bar, -1, 5), QZST_BAD_INDEX);
  EXPECT_STREQ(bar.Text(0), "keep");
  int32_t out = 99;
  EXPECT_EQ(ModelGetLong(bar, 1, &out), QZST_OK);  // out of range still answers 0
  EXPECT_EQ(out, 99);
}

TEST_F(StatusModelTest, NumberTooLongForItsSlotIsCut) {
  ASSERT_EQ(Create({{1, 5}}, 1, 4), QZST_OK);
  LockedBar bar(memory_, header_);
  // The answer is 0 although digits are lost: the field then reads as 123.
  EXPECT_EQ(ModelSetLong(bar, 0, 123456), QZST_OK);
  EXPECT_STREQ(bar.Text(0), "123");
}

struct ParseCase {
  const char* text;
  int32_t expected;
};

class ParseNumberTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, Parses) {
  EXPECT_EQ(ParseFieldNumber(GetParam().text), GetParam().expected) << GetParam().text;
}

// Shows where reading stops and how it wraps. 2147483648 is one above the signed 32-bit maximum
// and becomes INT32_MIN; 4294967297 is 2^32 + 1 and becomes 1. A second sign, or a blank after the
// sign, stands where a digit is needed and gives 0, and a newline is not skipped as blanks and
// tabs are.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberTest,
    testing::Values(ParseCase{" \t-12abc", -12}, ParseCase{"abc", 0}, ParseCase{"", 0},
                    ParseCase{"+2147483648", INT32_MIN}, ParseCase{"4294967297", 1},
                    ParseCase{"-0", 0}, ParseCase{"  +17", 17}, ParseCase{"--5", 0},
                    ParseCase{"+ 5", 0}, ParseCase{"\n5", 0}, ParseCase{"007x", 7},
                    ParseCase{"40000", 40000}, ParseCase{"-2147483648", INT32_MIN}));

TEST(ParseNumberTest, Int16IsTheLowHalf) {
  // What QZSTATUSGETINT hands out: the low 16 bits, read as signed.
  EXPECT_EQ(static_cast<int16_t>(static_cast<uint16_t>(ParseFieldNumber("40000"))), -25536);
  // 65536 has its low 16 bits all 0, while 40000 above gives 40000 - 65536 = -25536.
  EXPECT_EQ(static_cast<int16_t>(static_cast<uint16_t>(ParseFieldNumber("65536"))), 0);
  EXPECT_EQ(static_cast<int16_t>(static_cast<uint16_t>(ParseFieldNumber(" \t-12abc"))), -12);
}

// ---- colours ----

TEST_F(StatusModelTest, ColoursComeBackExactly) {
  ASSERT_EQ(Create({{1, 5}, {1, 5}}, 1, 8), QZST_OK);
  LockedBar bar(memory_, header_);
  // Two different values, so that exchanged text and back colours would show.
  EXPECT_EQ(ModelSetColor(bar, 1, 0x00123456, 0x00FEDCBA), QZST_OK);
  COLORREF text = 0, back = 0;
  EXPECT_EQ(ModelGetColor(bar, 1, &text, &back), QZST_OK);
  EXPECT_EQ(text, 0x00123456u);
  EXPECT_EQ(back, 0x00FEDCBAu);
  EXPECT_EQ(ModelGetColor(bar, 0, &text, &back), QZST_OK);
  EXPECT_EQ(back, RGB(192, 192, 192));
  EXPECT_EQ(ModelSetColor(bar, 2, 1, 2), QZST_BAD_INDEX);
  // 77 marks the outputs so that a write by the refused call would show.
  text = back = 77;
  EXPECT_EQ(ModelGetColor(bar, 2, &text, &back), QZST_BAD_INDEX);
  EXPECT_EQ(text, 77u);
}

}  // namespace
