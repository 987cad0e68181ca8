// The toolbar's button model without a window: control messages, layout, hit test, group
// rule, image sources and press tracking, against a host that records what it is asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbar_model.h"

using namespace qzwgtb;

namespace {

// Stands in for the window: each request becomes one text line in call order, so a test can
// compare a whole sequence at once. Nothing is painted or captured here, which means a test must
// supply the mouse events that would follow.
struct RecordingHost : ToolbarHost {
  std::vector<std::string> log;
  void Invalidate(const RECT* r, bool erase) override {
    // A null rectangle stands for the whole client area and is logged as "inv all"; otherwise the
    // edges are written as left, top, right, bottom.
    if (r == nullptr)
      log.push_back(std::string("inv all") + (erase ? " erase" : ""));
    else
      log.push_back("inv " + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                    std::to_string(r->right) + "," + std::to_string(r->bottom) +
                    (erase ? " erase" : ""));
  }
  void Notify(WORD code, WORD command) override {
    // The command is printed unsigned, so the 0xFFFF sent when no button is meant reads "65535". A
    // code other than the two known ones shows up as "?" and fails the comparison.
    log.push_back((code == QZTBN_POINT ? "point " : code == QZTBN_RELEASE ? "release " : "?") +
                  std::to_string(command));
  }
  void Command(WORD command) override { log.push_back("cmd " + std::to_string(command)); }
  void Capture() override { log.push_back("capture"); }
  void ReleaseCapture() override { log.push_back("uncapture"); }
  void UpdateNow() override { log.push_back("update"); }
};

constexpr BYTE E = QZTB_STATE_ENABLED;
// The first value is the width in pixels, not an image. The shared command 0xFFFF makes separators
// findable by a command search, which one of the table cases below relies on.
constexpr ToolbarButton Sep(int16_t w = 15) { return {w, 0xFFFF, E, QZTB_STYLE_SEPARATOR}; }
constexpr ToolbarButton Btn(int16_t img, WORD cmd, BYTE state = E, BYTE style = 0) {
  return {img, cmd, state, style};
}

// The main program's table: 7 buttons and 5 separators of 15 pixels.
const std::vector<ToolbarButton> kMainButtons = {
    Sep(), Btn(0, 100), Btn(1, 102), Btn(2, 101), Sep(), Btn(3, 121),
    Sep(), Btn(6, 106), Sep(),       Btn(4, 104), Sep(), Btn(8, 116)};

// Fills the toolbar through the real add message, so the separator width rule applies to the test
// data too. The local host swallows the repaint that adding causes, and the test's own log starts
// empty.
ToolbarRecord MakeToolbar(const std::vector<ToolbarButton>& buttons) {
  ToolbarRecord rec;
  RecordingHost host;
  EXPECT_EQ(1, ControlMessage(rec, QZTB_ADDBUTTONS, WPARAM(buttons.size()),
                              reinterpret_cast<LPARAM>(buttons.data()), host));
  return rec;
}

LRESULT Send(ToolbarRecord& rec, UINT msg, WPARAM w, LPARAM l, RecordingHost& host) {
  return ControlMessage(rec, msg, w, l, host);
}

using Log = std::vector<std::string>;

// ---------------------------------------------------------------------------------------
// Control-message answers and effects on the main program's toolbar plus two buttons that
// share command 300 (the lower index must be the one acted on).

struct MessageCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT answer;
  // With -1 the state comparison is skipped and stateAfter has no effect; this suits unknown
  // commands and messages that answer with an index or a count.
  int index;       // button whose state is checked afterwards, -1 none
  BYTE stateAfter;
  // Compared with the complete log, so an empty list asserts that the message asked for no repaint
  // and sent nothing to the parent.
  Log repaint;
};

// The two buttons sharing command 300 differ in their checked bit. A lookup that stopped at the
// higher index would therefore answer 0x01 instead of 0 to a checked query, and the mistake would
// be visible.
std::vector<ToolbarButton> WithDuplicates() {
  auto b = kMainButtons;
  b.push_back(Btn(9, 300, E));                       // index 12, x = 244
  b.push_back(Btn(10, 300, E | QZTB_STATE_CHECKED));  // index 13
  return b;
}

class ControlMessages : public testing::TestWithParam<MessageCase> {};

// Each case builds a fresh toolbar, so the cases do not depend on their order or on what an
// earlier message changed.
TEST_P(ControlMessages, AnswerStateAndRepaint) {
  const MessageCase& c = GetParam();
  ToolbarRecord rec = MakeToolbar(WithDuplicates());
  RecordingHost host;
  EXPECT_EQ(c.answer, Send(rec, c.message, c.wParam, c.lParam, host));
  if (c.index >= 0) {
    EXPECT_EQ(c.stateAfter, rec.buttons[c.index].state);
  }
  EXPECT_EQ(c.repaint, host.log);
  // The duplicate further on is never touched.
  EXPECT_EQ(E | QZTB_STATE_CHECKED, rec.buttons[13].state);
}

// Index 9 starts at 8 + 4 separators x 15 + 5 buttons x 23 = 183. The cell is 24 wide and 22 high
// from y = 2, which gives 183,2,207,24.
const Log kCell104 = {"inv 183,2,207,24"};
const Log kCell300 = {"inv 244,2,268,24"};
// Expected whenever the layout may change: hiding, adding, inserting or removing an item moves its
// neighbours, so one cell would not be enough and the old picture must be erased.
const Log kAll = {"inv all erase"};

// Setting a bit to the value it already has still answers 1 but repaints nothing. MAKELPARAM(0, 1)
// has a low word of 0 and so disables the button. For SetStateAllBits, 0x1E7 is cut to its low
// byte 0xE7; the hidden bit 0x08 stays clear in it, so repainting the one cell is enough. Unknown
// commands answer -1 to queries, because 0 already means that the bit is clear.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlMessages,
    testing::Values(
        MessageCase{"DisableKnown", QZTB_SETENABLED, 104, 0, 1, 9, 0, kCell104},
        MessageCase{"EnableAlreadyEnabled", QZTB_SETENABLED, 104, 1, 1, 9, E, {}},
        MessageCase{"EnableHighWordIgnored", QZTB_SETENABLED, 104, MAKELPARAM(0, 1), 1, 9, 0,
                    kCell104},
        MessageCase{"SetEnabledUnknown", QZTB_SETENABLED, 999, 1, 0, -1, 0, {}},
        MessageCase{"CheckKnown", QZTB_SETCHECKED, 104, 1, 1, 9, E | QZTB_STATE_CHECKED,
                    kCell104},
        MessageCase{"CheckUnknown", QZTB_SETCHECKED, 999, 1, 0, -1, 0, {}},
        MessageCase{"PressKnown", QZTB_SETPRESSED, 104, 1, 1, 9, E | QZTB_STATE_PRESSED,
                    kCell104},
        MessageCase{"HideKnown", QZTB_SETHIDDEN, 104, 1, 1, 9, E | QZTB_STATE_HIDDEN, kAll},
        MessageCase{"UnhideVisible", QZTB_SETHIDDEN, 104, 0, 1, 9, E, {}},
        MessageCase{"IndeterminateKnown", QZTB_SETINDETERMINATE, 104, 1, 1, 9,
                    E | QZTB_STATE_INDETERMINATE, kCell104},
        MessageCase{"IndeterminateUnknown", QZTB_SETINDETERMINATE, 7, 1, 0, -1, 0, {}},
        MessageCase{"DuplicateActsOnLower", QZTB_SETCHECKED, 300, 1, 1, 12,
                    E | QZTB_STATE_CHECKED, kCell300},
        MessageCase{"GetEnabledSet", QZTB_GETENABLED, 104, 0, 0x04, 9, E, {}},
        MessageCase{"GetEnabledUnknown", QZTB_GETENABLED, 999, 0, -1, -1, 0, {}},
        MessageCase{"GetCheckedClear", QZTB_GETCHECKED, 104, 0, 0, 9, E, {}},
        MessageCase{"GetCheckedDuplicateLower", QZTB_GETCHECKED, 300, 0, 0, 12, E, {}},
        MessageCase{"GetCheckedUnknown", QZTB_GETCHECKED, 999, 0, -1, -1, 0, {}},
        MessageCase{"GetPressedClear", QZTB_GETPRESSED, 104, 0, 0, 9, E, {}},
        MessageCase{"GetPressedUnknown", QZTB_GETPRESSED, 999, 0, -1, -1, 0, {}},
        MessageCase{"GetHiddenClear", QZTB_GETHIDDEN, 104, 0, 0, 9, E, {}},
        MessageCase{"GetHiddenUnknown", QZTB_GETHIDDEN, 999, 0, -1, -1, 0, {}},
        MessageCase{"GetIndeterminateClear", QZTB_GETINDETERMINATE, 104, 0, 0, 9, E, {}},
        MessageCase{"GetIndeterminateUnknown", QZTB_GETINDETERMINATE, 999, 0, -1, -1, 0, {}},
        MessageCase{"SetStateAllBits", QZTB_SETSTATE, 104, 0x1E7, 1, 9, 0xE7, kCell104},
        MessageCase{"SetStateSame", QZTB_SETSTATE, 104, E, 1, 9, E, {}},
        MessageCase{"SetStateHiddenChange", QZTB_SETSTATE, 104, E | QZTB_STATE_HIDDEN, 1, 9,
                    E | QZTB_STATE_HIDDEN, kAll},
        MessageCase{"SetStateUnknown", QZTB_SETSTATE, 999, 0, 0, -1, 0, {}},
        MessageCase{"GetState", QZTB_GETSTATE, 300, 0, E, 12, E, {}},
        MessageCase{"GetStateUnknown", QZTB_GETSTATE, 999, 0, -1, -1, 0, {}},
        MessageCase{"SeparatorsTakePartInSearch", QZTB_COMMANDINDEX, 0xFFFF, 0, 0, -1, 0, {}},
        MessageCase{"CommandIndex", QZTB_COMMANDINDEX, 116, 0, 11, -1, 0, {}},
        MessageCase{"CommandIndexDuplicate", QZTB_COMMANDINDEX, 300, 0, 12, -1, 0, {}},
        MessageCase{"CommandIndexUnknown", QZTB_COMMANDINDEX, 999, 0, -1, -1, 0, {}},
        MessageCase{"ButtonCount", QZTB_BUTTONCOUNT, 0, 0, 14, -1, 0, {}},
        MessageCase{"RemoveBeyondCount", QZTB_REMOVEBUTTON, 14, 0, 0, -1, 0, {}},
        MessageCase{"RemoveNegativeIndex", QZTB_REMOVEBUTTON, WPARAM(-1), 0, 0, -1, 0, {}},
        MessageCase{"GetButtonBeyondCount", QZTB_GETBUTTON, 14, 0, 0, -1, 0, {}}),
    [](const testing::TestParamInfo<MessageCase>& i) { return std::string(i.param.name); });

// The numbers have gaps at 1030 to 1032 and 1038 to 1040, so a plain test between the first and
// the last would wrongly accept six messages. The loop also tries the neighbours on both outer
// ends.
TEST(ControlMessageRange, OnlyTheControlNumbersAreControlMessages) {
  std::vector<UINT> yes, no;
  for (UINT m = 1024; m <= 1050; ++m) (IsControlMessage(m) ? yes : no).push_back(m);
  EXPECT_EQ((std::vector<UINT>{1025, 1026, 1027, 1028, 1029, 1033, 1034, 1035, 1036, 1037,
                               1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049}),
            yes);
  EXPECT_EQ((std::vector<UINT>{1024, 1030, 1031, 1032, 1038, 1039, 1040, 1050}), no);
}

// Starts from state 0 so that each bit can be seen arriving alone. A query answers with the bit's
// own value, for example 0x10, and not with 1.
TEST(ControlMessageRange, StateBitsRoundTripThroughQueries) {
  ToolbarRecord rec = MakeToolbar({Btn(0, 5, 0)});
  RecordingHost host;
  const std::pair<UINT, UINT> pairs[] = {{QZTB_SETENABLED, QZTB_GETENABLED},
                                         {QZTB_SETCHECKED, QZTB_GETCHECKED},
                                         {QZTB_SETPRESSED, QZTB_GETPRESSED},
                                         {QZTB_SETHIDDEN, QZTB_GETHIDDEN},
                                         {QZTB_SETINDETERMINATE, QZTB_GETINDETERMINATE}};
  const BYTE bits[] = {0x04, 0x01, 0x02, 0x08, 0x10};
  BYTE expected = 0;
  // The bits pile up as 0x04, 0x05, 0x07, 0x0F and 0x1F; comparing the full byte each time shows
  // that setting one bit leaves those set before it alone.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(1, Send(rec, pairs[i].first, 5, 1, host));
    expected |= bits[i];
    EXPECT_EQ(bits[i], Send(rec, pairs[i].second, 5, 0, host));
    EXPECT_EQ(expected, Send(rec, QZTB_GETSTATE, 5, 0, host));
  }
  // Clearing goes through the same pairs one by one, and the final state of 0 shows that no bit is
  // left behind.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(1, Send(rec, pairs[i].first, 5, 0, host));
    EXPECT_EQ(0, Send(rec, pairs[i].second, 5, 0, host));
  }
  EXPECT_EQ(0, Send(rec, QZTB_GETSTATE, 5, 0, host));
}

// Starting at 0xE0, enabling adds 0x04 and gives 0xE4. Both the state query and the copied record
// must show the upper three bits, so a change may not mask them away.
TEST(ControlMessageRange, UnusedStateBitsAreKept) {
  ToolbarRecord rec = MakeToolbar({Btn(0, 5, 0xE0)});
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETENABLED, 5, 1, host));
  EXPECT_EQ(0xE4, Send(rec, QZTB_GETSTATE, 5, 0, host));
  ToolbarButton out{};
  EXPECT_EQ(1, Send(rec, QZTB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&out), host));
  EXPECT_EQ(0xE4, out.state);
}

// A hidden button has no cell on screen, so the state change succeeds with answer 1 but there is
// no rectangle to invalidate.
TEST(ControlMessageRange, HiddenButtonIsNotRepaintedOnItsOwn) {
  ToolbarRecord rec = MakeToolbar({Btn(0, 5, E | QZTB_STATE_HIDDEN)});
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETENABLED, 5, 0, host));
  EXPECT_TRUE(host.log.empty());
}

// ---------------------------------------------------------------------------------------
// Records: the 6-byte form, the separator width rule, insert and remove positions.

TEST(Records, GetButtonCopiesTheSixByteRecord) {
  // Every field gets a value whose bytes are easy to tell apart. Style 0xA6 has bit 0 clear, so
  // the record counts as a button and its negative image is not replaced by the separator default.
  ToolbarRecord rec = MakeToolbar({Btn(-2, 0xBEEF, 0x5A, 0xA6)});
  RecordingHost host;
  // Two bytes longer than a record and prefilled, so that a copy running past the sixth byte would
  // be noticed.
  unsigned char buffer[8];
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_EQ(1, Send(rec, QZTB_GETBUTTON, 0, reinterpret_cast<LPARAM>(buffer), host));
  // Low byte first: -2 is stored as FE FF and 0xBEEF as EF BE, followed by state and style; the
  // last two bytes keep the fill value.
  const unsigned char expected[8] = {0xFE, 0xFF, 0xEF, 0xBE, 0x5A, 0xA6, 0xCC, 0xCC};
  EXPECT_EQ(0, std::memcmp(expected, buffer, sizeof buffer));
}

// The caller's array is altered and then emptied after the add. Command 1 must still be found and
// 77 must not, so the toolbar may not hold on to the caller's pointer.
TEST(Records, CallerArrayIsCopied) {
  std::vector<ToolbarButton> mine = {Btn(0, 1), Btn(1, 2)};
  ToolbarRecord rec = MakeToolbar(mine);
  mine[0].command = 77;
  mine.clear();
  EXPECT_EQ(0, FindCommand(rec, 1));
  EXPECT_EQ(-1, FindCommand(rec, 77));
}

struct SeparatorCase {
  int16_t given;
  BYTE style;
  int16_t stored;
};
class SeparatorWidth : public testing::TestWithParam<SeparatorCase> {};

// The width is corrected when a record is stored, so reading it back shows the corrected number
// rather than the one handed in.
TEST_P(SeparatorWidth, StoredAndCopiedOut) {
  const SeparatorCase& c = GetParam();
  ToolbarButton given{c.given, 0xFFFF, E, c.style};
  // Both ways in must apply the same rule. The wParam differs in meaning: it is a count of 1 when
  // adding and position 0 when inserting.
  for (UINT how : {QZTB_ADDBUTTONS, QZTB_INSERTBUTTON}) {
    ToolbarRecord rec;
    RecordingHost host;
    EXPECT_EQ(1, Send(rec, how, how == QZTB_ADDBUTTONS ? 1 : 0,
                      reinterpret_cast<LPARAM>(&given), host));
    ToolbarButton out{};
    ASSERT_EQ(1, Send(rec, QZTB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&out), host));
    EXPECT_EQ(c.stored, out.image);
  }
}

// A separator width of zero or less becomes 8, down to the smallest 16-bit value, while 1 is kept
// as the smallest usable width. Only the separator bit decides, so adding the toggle style changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SeparatorWidth,
    testing::Values(SeparatorCase{0, QZTB_STYLE_SEPARATOR, 8},
                    SeparatorCase{-5, QZTB_STYLE_SEPARATOR, 8},
                    SeparatorCase{-32768, QZTB_STYLE_SEPARATOR, 8},
                    SeparatorCase{1, QZTB_STYLE_SEPARATOR, 1},
                    SeparatorCase{15, QZTB_STYLE_SEPARATOR, 15},
                    SeparatorCase{0, QZTB_STYLE_SEPARATOR | QZTB_STYLE_TOGGLE, 8},
                    SeparatorCase{0, 0, 0},      // a button keeps image 0
                    SeparatorCase{-5, 0, -5}));  // and whatever it was given

// A position beyond the end is not an error; the button is appended and landsAt then equals the
// old count.
struct InsertCase {
  WPARAM position;
  int landsAt;
};
class InsertPosition : public testing::TestWithParam<InsertCase> {};

// Besides the landing index, this checks that the twelve earlier records keep their order and that
// the insertion asks for one full repaint.
TEST_P(InsertPosition, LandsAtAndShiftsTheRest) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  ToolbarButton added = Btn(5, 500);
  EXPECT_EQ(1, Send(rec, QZTB_INSERTBUTTON, GetParam().position,
                    reinterpret_cast<LPARAM>(&added), host));
  EXPECT_EQ(13, Send(rec, QZTB_BUTTONCOUNT, 0, 0, host));
  EXPECT_EQ(GetParam().landsAt, Send(rec, QZTB_COMMANDINDEX, 500, 0, host));
  EXPECT_EQ(kAll, host.log);
  // Every original record is still there, in order.
  std::vector<WORD> rest;
  // Taking out the new command 500 leaves the old sequence, which must match the original table
  // including its repeated 0xFFFF separators.
  for (const ToolbarButton& b : rec.buttons)
    if (b.command != 500) rest.push_back(b.command);
  std::vector<WORD> original;
  for (const ToolbarButton& b : kMainButtons) original.push_back(b.command);
  EXPECT_EQ(original, rest);
}

// With 12 items, position 12 is the regular end and 13, 100 and 0xFFFF are brought back to it. The
// last case also shows that 0xFFFF is taken as a large position and not as -1.
INSTANTIATE_TEST_SUITE_P(Table, InsertPosition,
                         testing::Values(InsertCase{0, 0}, InsertCase{1, 1}, InsertCase{5, 5},
                                         InsertCase{11, 11}, InsertCase{12, 12},
                                         InsertCase{13, 12}, InsertCase{100, 12},
                                         InsertCase{0xFFFF, 12}));

// Three records go in after the existing one, and the width rule turns the separator's 0 into 8 on
// the way. The whole batch causes a single repaint, not one per record.
TEST(Records, AddButtonsAppendsInGivenOrder) {
  ToolbarRecord rec = MakeToolbar({Btn(0, 1)});
  RecordingHost host;
  const ToolbarButton more[] = {Btn(1, 2), Sep(0), Btn(2, 3)};
  EXPECT_EQ(1, Send(rec, QZTB_ADDBUTTONS, 3, reinterpret_cast<LPARAM>(more), host));
  ASSERT_EQ(4u, rec.buttons.size());
  EXPECT_EQ(2, rec.buttons[1].command);
  EXPECT_EQ(8, rec.buttons[2].image);
  EXPECT_EQ(3, rec.buttons[3].command);
  EXPECT_EQ(kAll, host.log);
}

// Valid indices run from 0 to 11, so 12 is refused without a repaint. Removing index 1 then moves
// command 102 from 2 to 1 and 116 from 11 to 10.
TEST(Records, RemoveMovesLaterButtonsDown) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_REMOVEBUTTON, 12, 0, host));
  EXPECT_EQ(12, Send(rec, QZTB_BUTTONCOUNT, 0, 0, host));
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(1, Send(rec, QZTB_REMOVEBUTTON, 1, 0, host));
  EXPECT_EQ(11, Send(rec, QZTB_BUTTONCOUNT, 0, 0, host));
  EXPECT_EQ(-1, Send(rec, QZTB_COMMANDINDEX, 100, 0, host));
  EXPECT_EQ(1, Send(rec, QZTB_COMMANDINDEX, 102, 0, host));
  EXPECT_EQ(10, Send(rec, QZTB_COMMANDINDEX, 116, 0, host));
  EXPECT_EQ(kAll, host.log);
  // With 11 items left, index 10 is the last one and can go; straight afterwards the same index
  // equals the count and is refused.
  EXPECT_EQ(1, Send(rec, QZTB_REMOVEBUTTON, 10, 0, host));
  EXPECT_EQ(0, Send(rec, QZTB_REMOVEBUTTON, 10, 0, host));
}

// A failed growth must leave the toolbar exactly as it was: no repaint, no half-added record and
// unchanged counts.
TEST(Records, OutOfMemoryKeepsWhatItHad) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(3, 5000), host));
  ToolbarButton added = Btn(5, 500);
  // Armed again before each call, because one request covers a single growth and the failing call
  // uses it up.
  FailNextGrowthsForTesting(1);
  EXPECT_EQ(0, Send(rec, QZTB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&added), host));
  FailNextGrowthsForTesting(1);
  EXPECT_EQ(0, Send(rec, QZTB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&added), host));
  FailNextGrowthsForTesting(1);
  // Failure is -1 here and not 0, since 0 is a valid first image index. The successful retry
  // answers 11, the number right after the first source, so the failed attempt used up no image
  // numbers.
  EXPECT_EQ(-1, Send(rec, QZTB_ADDIMAGES, 5, MAKELPARAM(3, 5001), host));
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(12u, rec.buttons.size());
  EXPECT_EQ(1u, rec.imageSources.size());
  // The next growth works again.
  EXPECT_EQ(11, Send(rec, QZTB_ADDIMAGES, 5, MAKELPARAM(3, 5001), host));
}

// A null record pointer is refused even with a count of 3, and reading a button into a null buffer
// fails although index 0 exists.
TEST(Records, NullRecordPointerIsRefused) {
  ToolbarRecord rec;
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_ADDBUTTONS, 3, 0, host));
  EXPECT_EQ(0, Send(rec, QZTB_INSERTBUTTON, 0, 0, host));
  EXPECT_TRUE(rec.buttons.empty());
  ToolbarRecord one = MakeToolbar({Btn(0, 1)});
  EXPECT_EQ(0, Send(one, QZTB_GETBUTTON, 0, 0, host));
}

// ---------------------------------------------------------------------------------------
// Image sources.

TEST(ImageSources, SameSourceTwiceIsReused) {
  // Adding the same module and bitmap again answers with the first index already given out. A
  // smaller count of 4 is covered by the existing 11 and does not shrink it.
  ToolbarRecord rec;
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5000), host));
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5000), host));
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 4, MAKELPARAM(7, 5000), host));
  ASSERT_EQ(1u, rec.imageSources.size());
  EXPECT_EQ(11, rec.imageSources[0].imageCount);
  EXPECT_TRUE(host.log.empty());  // adding images repaints nothing
}

// The last source may grow in place because no image numbers follow it; the first index stays 0
// and numbers 11 to 13 become valid.
TEST(ImageSources, LargerCountGrowsTheLastSource) {
  ToolbarRecord rec;
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5000), host));
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 14, MAKELPARAM(7, 5000), host));
  ASSERT_EQ(1u, rec.imageSources.size());
  EXPECT_EQ(14, rec.imageSources[0].imageCount);
}

// Numbers 11 to 15 belong to bitmap 5001, so the first source cannot grow without renumbering
// them. The request for 12 images is therefore added as a third source starting at 11 + 5 = 16,
// although its module and name match the first.
TEST(ImageSources, LargerCountOfAnEarlierSourceAppendsAnother) {
  ToolbarRecord rec;
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5000), host));
  EXPECT_EQ(11, Send(rec, QZTB_ADDIMAGES, 5, MAKELPARAM(7, 5001), host));
  EXPECT_EQ(16, Send(rec, QZTB_ADDIMAGES, 12, MAKELPARAM(7, 5000), host));
  ASSERT_EQ(3u, rec.imageSources.size());
  EXPECT_EQ(11, rec.imageSources[0].imageCount);
  EXPECT_EQ(12, rec.imageSources[2].imageCount);
  EXPECT_EQ(5000, rec.imageSources[2].bitmapName);
  // A later matching source answers for a smaller count.
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5000), host));
  // The first source holds just 11 images and is passed over for a count of 12; the third one is
  // large enough and answers 16.
  EXPECT_EQ(16, Send(rec, QZTB_ADDIMAGES, 12, MAKELPARAM(7, 5000), host));
  // ... and the last one may still grow.
  EXPECT_EQ(16, Send(rec, QZTB_ADDIMAGES, 20, MAKELPARAM(7, 5000), host));
  EXPECT_EQ(20, rec.imageSources[2].imageCount);
  EXPECT_EQ(3u, rec.imageSources.size());
}

// Changing just the module or just the bitmap name makes a separate source, so the first indices
// go up in steps of 11.
TEST(ImageSources, ModuleAndNameBothMustMatch) {
  ToolbarRecord rec;
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5000), host));
  EXPECT_EQ(11, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(0, 5000), host));
  EXPECT_EQ(22, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5002), host));
  ASSERT_EQ(3u, rec.imageSources.size());
  EXPECT_EQ(0, rec.imageSources[1].module);
  // Adding a source merely records where its bitmap comes from; no bitmap handle is filled in at
  // this point for one that has a module.
  EXPECT_EQ(0, rec.imageSources[2].loadedBitmap);
}

TEST(ImageSources, NumberingAcrossSources) {
  ToolbarRecord rec;
  RecordingHost host;
  EXPECT_EQ(0, Send(rec, QZTB_ADDIMAGES, 11, MAKELPARAM(7, 5000), host));
  EXPECT_EQ(11, Send(rec, QZTB_ADDIMAGES, 5, MAKELPARAM(7, 5001), host));
  // The two sources hold 11 + 5 = 16 images, numbered 0 to 15. Numbers 16 and -1 lie outside and
  // give source -1, in which case the first index is not checked.
  struct { int image, source, first; } table[] = {
      {0, 0, 0}, {10, 0, 0}, {11, 1, 11}, {13, 1, 11}, {15, 1, 11}, {16, -1, 0}, {-1, -1, 0}};
  for (auto& t : table) {
    int first = 0;
    EXPECT_EQ(t.source, SourceOfImage(rec, t.image, first)) << t.image;
    if (t.source >= 0) {
      EXPECT_EQ(t.first, first) << t.image;
    }
  }
  // Image 13 is the third image of the second bitmap: x = 16 * (13 - 11) there.
  int first = 0;
  // A drawing position needs both results: the source selects the bitmap, and the first index
  // turns the overall image number into one local to it.
  ASSERT_EQ(1, SourceOfImage(rec, 13, first));
  EXPECT_EQ(32, kImageWidth * (13 - first));
  EXPECT_EQ(11, FirstImageIndex(rec, 1));
}

// ---------------------------------------------------------------------------------------
// Layout and hit test.

TEST(Layout, MainProgramCells) {
  // Items start at x = 8. A separator advances by its width and a button by 23, one less than its
  // 24-pixel cell, so neighbouring buttons share a column: 23, 46, 69, then 92 + 15 = 107.
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  std::vector<int> cells;
  for (int i = 0; i < 12; ++i)
    if (IsButton(rec.buttons[i])) cells.push_back(ItemX(rec, i));
  EXPECT_EQ((std::vector<int>{23, 46, 69, 107, 145, 183, 221}), cells);
  RECT r;
  // Separators have a rectangle as well, here 15 pixels wide from 8 to 23. Indices equal to the
  // count or negative give none.
  ASSERT_TRUE(ItemRect(rec, 0, r));
  EXPECT_EQ(8, r.left);
  EXPECT_EQ(23, r.right);
  ASSERT_TRUE(ItemRect(rec, 11, r));
  EXPECT_EQ(221, r.left);
  EXPECT_EQ(2, r.top);
  EXPECT_EQ(245, r.right);
  EXPECT_EQ(24, r.bottom);
  EXPECT_FALSE(ItemRect(rec, 12, r));
  EXPECT_FALSE(ItemRect(rec, -1, r));
}

// A hidden button takes no room and has no rectangle. Items after it move left by 23, the step
// between buttons, and not by the cell width of 24; the separator before it stays put.
TEST(Layout, HidingAButtonMovesLaterItemsLeft) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  std::vector<int> before;
  for (int i = 0; i < 12; ++i) before.push_back(ItemX(rec, i));
  EXPECT_EQ(1, Send(rec, QZTB_SETHIDDEN, 100, 1, host));
  EXPECT_EQ(kAll, host.log);
  RECT r;
  EXPECT_FALSE(ItemRect(rec, 1, r));
  for (int i = 2; i < 12; ++i) EXPECT_EQ(before[i] - 23, ItemX(rec, i)) << i;
  EXPECT_EQ(before[0], ItemX(rec, 0));
  // Where button 100 was, button 102 is now hit.
  EXPECT_EQ(2, HitTest(rec, 23, 10));
}

// The expected value is a button's index when it is zero or more. Negative values encode the rest:
// -1 - index for a separator, -1 - count past the last item, and plain -1 outside the band or left
// of the items.
struct HitCase {
  int x, y, expected;
};
class HitTestTable : public testing::TestWithParam<HitCase> {};

TEST_P(HitTestTable, MainProgramToolbar) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  EXPECT_EQ(GetParam().expected, HitTest(rec, GetParam().x, GetParam().y))
      << GetParam().x << "," << GetParam().y;
}

// The band covers y = 2 to 23. At x = 46 two cells overlap, and the later button wins. The
// separator at index 4 gives -1 - 4 = -5, and the area behind 12 items gives -13. A separator at
// index 0 also yields -1, so that answer alone does not tell it from a point outside.
INSTANTIATE_TEST_SUITE_P(
    Table, HitTestTable,
    testing::Values(HitCase{7, 10, -1},     // left of the first item
                    HitCase{8, 10, -1},     // the leading separator is item 0: -1 - 0
                    HitCase{22, 10, -1},
                    HitCase{23, 10, 1},     // first button
                    HitCase{30, 1, -1},     // above the band
                    HitCase{30, 2, 1},
                    HitCase{30, 23, 1},
                    HitCase{30, 24, -1},    // below the band
                    HitCase{30, -5, -1},
                    HitCase{45, 10, 1},
                    HitCase{46, 10, 2},     // shared column belongs to the next button
                    HitCase{91, 10, 3},
                    HitCase{92, 10, -5},    // separator at index 4
                    HitCase{106, 10, -5},
                    HitCase{107, 10, 5},
                    HitCase{130, 10, -7},
                    HitCase{221, 10, 11},
                    HitCase{243, 10, 11},
                    HitCase{244, 10, -13},  // past the last item: -1 - count
                    HitCase{1000, 10, -13}));

// With no items the rule for the area past the end gives -1 - 0 = -1, the same as a miss, whatever
// the x position.
TEST(Layout, EmptyToolbarHitsNothing) {
  ToolbarRecord rec;
  EXPECT_EQ(-1, HitTest(rec, 8, 10));
  EXPECT_EQ(-1, HitTest(rec, 100, 10));
}

// A first argument of 500 with a second of 1 puts the right edge at 502, two pixels more, while
// the placement stays at the top left corner with a height of 27.
TEST(Layout, SizeRule) {
  RECT r = ToolbarPlacement(500, 1);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(0, r.top);
  EXPECT_EQ(502, r.right);
  EXPECT_EQ(27, r.bottom);
}

// ---------------------------------------------------------------------------------------
// Group rule.

std::vector<ToolbarButton> GroupToolbar() {
  // Indices 3 to 5 form the group. Checked buttons without the group style sit on both sides, at 2
  // and 6, so a rule that ran past either end would uncheck one of them and be noticed. Without
  // separators, index i starts at 8 + 23 x i.
  const BYTE TG = QZTB_STYLE_TOGGLE | QZTB_STYLE_GROUP;
  return {Btn(0, 10), Btn(1, 11),
          Btn(2, 12, E | QZTB_STATE_CHECKED, QZTB_STYLE_TOGGLE),  // checked, no group
          Btn(3, 13, E | QZTB_STATE_CHECKED, TG),                 // checked member
          Btn(4, 14, E, TG), Btn(5, 15, E, TG),
          Btn(6, 16, E | QZTB_STATE_CHECKED, 0)};                 // outside, checked
}

// The old member is unchecked and repainted before the new one is checked, so the log shows index
// 3 at x = 77 first and index 4 at x = 100 second.
TEST(GroupRule, CheckingAMemberUnchecksTheCheckedOne) {
  ToolbarRecord rec = MakeToolbar(GroupToolbar());
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 14, 1, host));
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 12, 0, host));
  EXPECT_EQ(0, Send(rec, QZTB_GETCHECKED, 13, 0, host));
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 14, 0, host));
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 16, 0, host));
  // Button 3's cell, then button 4's.
  EXPECT_EQ((Log{"inv 77,2,101,24", "inv 100,2,124,24"}), host.log);
}

// Unchecking does not promote another member, so a group may end up with nothing checked. The log
// is cleared first to show that this step repaints a single cell.
TEST(GroupRule, UncheckingRunsNoRule) {
  ToolbarRecord rec = MakeToolbar(GroupToolbar());
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 14, 1, host));
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 13, 1, host));  // back to 13
  EXPECT_EQ(0, Send(rec, QZTB_GETCHECKED, 14, 0, host));
  host.log.clear();
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 13, 0, host));
  EXPECT_EQ(0, Send(rec, QZTB_GETCHECKED, 13, 0, host));
  EXPECT_EQ(Log{"inv 77,2,101,24"}, host.log);
}

// Three members start out checked, which the add message permits. Checking command 4 stops at the
// first checked one it meets, at index 0, and leaves the other two as they are.
TEST(GroupRule, AtMostOneButtonIsUncheckedAndHiddenMembersCount) {
  const BYTE TG = QZTB_STYLE_TOGGLE | QZTB_STYLE_GROUP;
  const BYTE EC = E | QZTB_STATE_CHECKED;
  ToolbarRecord rec = MakeToolbar({Btn(0, 1, EC, TG), Btn(1, 2, EC | QZTB_STATE_HIDDEN, TG),
                                   Btn(2, 3, EC, TG), Btn(3, 4, E, TG)});
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 4, 1, host));
  EXPECT_EQ(0, Send(rec, QZTB_GETCHECKED, 1, 0, host));  // the first found in the walk
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 2, 0, host));
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 3, 0, host));
  // Unchecking command 4 and checking it again runs the rule a second time. Now the hidden member
  // at index 1 is the first one found, so the walk does not skip hidden buttons.
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 4, 0, host));
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 4, 1, host));
  EXPECT_EQ(0, Send(rec, QZTB_GETCHECKED, 2, 0, host));  // hidden, still in the group
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 3, 0, host));
}

// The plain button at index 1 splits the members into two runs. Checking index 2 unchecks index 3
// behind it, so the rule also looks at members after the new one, but index 0 stays checked.
TEST(GroupRule, GroupEndsAtAButtonWithoutTheStyle) {
  const BYTE TG = QZTB_STYLE_TOGGLE | QZTB_STYLE_GROUP;
  const BYTE EC = E | QZTB_STATE_CHECKED;
  ToolbarRecord rec = MakeToolbar({Btn(0, 1, EC, TG), Btn(1, 2, E, 0), Btn(2, 3, E, TG),
                                   Btn(3, 4, EC, TG)});
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 3, 1, host));
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 1, 0, host));  // other group
  EXPECT_EQ(0, Send(rec, QZTB_GETCHECKED, 4, 0, host));
}

// Writing the whole state byte bypasses the group, so commands 13 and 14 are both checked
// afterwards; a caller that needs exclusive choice has to use the checked message.
TEST(GroupRule, SetStateDoesNotRunIt) {
  ToolbarRecord rec = MakeToolbar(GroupToolbar());
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETSTATE, 14, E | QZTB_STATE_CHECKED, host));
  EXPECT_EQ(QZTB_STATE_CHECKED, Send(rec, QZTB_GETCHECKED, 13, 0, host));
}

// The checked message looks at the group style alone. Both buttons lack the toggle style, yet
// checking the second still unchecks the first.
TEST(GroupRule, GroupStyleWithoutToggleStillAppliesForSetChecked) {
  const BYTE EC = E | QZTB_STATE_CHECKED;
  ToolbarRecord rec = MakeToolbar({Btn(0, 1, EC, QZTB_STYLE_GROUP), Btn(1, 2, E, QZTB_STYLE_GROUP)});
  RecordingHost host;
  EXPECT_EQ(1, Send(rec, QZTB_SETCHECKED, 2, 1, host));
  EXPECT_EQ(0, Send(rec, QZTB_GETCHECKED, 1, 0, host));
}

// ---------------------------------------------------------------------------------------
// Press tracking and notifications (client coordinates; y = 10 is inside the band).

TEST(Mouse, FirstHoverOverIndexZeroIsNotReported) {
  ToolbarRecord rec = MakeToolbar({Btn(0, 100), Btn(1, 101)});
  RecordingHost host;
  MouseMove(rec, 10, 10, host);  // index 0, same as the initial hover result
  EXPECT_TRUE(host.log.empty());
  // The second button starts at 8 + 23 = 31, so x = 40 and x = 41 are both on it and just the
  // first move is reported.
  MouseMove(rec, 40, 10, host);
  MouseMove(rec, 41, 11, host);  // same button: nothing new
  MouseMove(rec, 10, 10, host);
  EXPECT_EQ((Log{"point 101", "point 100"}), host.log);
}

// The raw hit answers are compared, not the commands. They run 1, 1, 2, -5, -5, -7, -13, -1, -1,
// so going from one separator to the next reports 65535 again although the parent hears the same
// value.
TEST(Mouse, HoverChangesOnTheMainToolbar) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseMove(rec, 30, 10, host);   // button 100
  MouseMove(rec, 44, 10, host);   // still 100
  MouseMove(rec, 46, 10, host);   // button 102
  MouseMove(rec, 95, 10, host);   // separator 4
  MouseMove(rec, 100, 10, host);  // same separator
  MouseMove(rec, 135, 10, host);  // separator 6: another negative answer
  MouseMove(rec, 300, 10, host);  // behind the last button
  MouseMove(rec, 300, 1, host);   // above the band: -1
  MouseMove(rec, 5, 1, host);     // still -1
  EXPECT_EQ((Log{"point 100", "point 102", "point 65535", "point 65535", "point 65535",
                 "point 65535"}),
            host.log);
  EXPECT_EQ(-1, rec.lastHover);
}

// The pressed look is painted at once, before the parent hears of the press. On release the
// capture is given up first, then the release is reported, and the command comes last, when the
// button is already up again.
TEST(Mouse, ClickOnPlainButton) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseDown(rec, 30, 10, host);
  EXPECT_EQ(E | QZTB_STATE_PRESSED, rec.buttons[1].state);
  MouseUp(rec, 31, 12, host);
  EXPECT_EQ(E, rec.buttons[1].state);
  EXPECT_EQ((Log{"capture", "inv 23,2,47,24", "update", "point 100", "uncapture",
                 "release 100", "inv 23,2,47,24", "cmd 100"}),
            host.log);
  EXPECT_EQ(-1, rec.pressedButton);
  EXPECT_EQ(0, rec.lastHover);  // pressing and releasing leave the hover result alone
}

// A quick second press is handled like the first, so each full press and release sends its own
// command; nothing waits to see whether a double click is meant.
TEST(Mouse, DoubleClickSendsTheCommandTwice) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  for (int i = 0; i < 2; ++i) {
    MouseDown(rec, 50, 10, host);
    MouseUp(rec, 50, 10, host);
  }
  int commands = 0;
  for (auto& l : host.log) commands += l == "cmd 102";
  EXPECT_EQ(2, commands);
}

// The hover report goes out before the button pops up. The later release finds the button already
// up, so there is no further repaint, but the parent still gets the release notification for 100
// without a command.
TEST(Mouse, PressMovedOffAndReleasedOutside) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseDown(rec, 30, 10, host);
  host.log.clear();
  MouseMove(rec, 50, 10, host);  // onto button 102
  EXPECT_EQ(E, rec.buttons[1].state);
  MouseMove(rec, 50, 40, host);  // below the toolbar, captured
  MouseUp(rec, 50, 40, host);
  EXPECT_EQ((Log{"point 102", "inv 23,2,47,24", "point 65535", "uncapture", "release 100"}),
            host.log);
  EXPECT_EQ(E, rec.buttons[1].state);
  EXPECT_EQ(-1, rec.pressedButton);
}

// While the press is tracked, the pressed bit follows the pointer off and on again. These later
// changes invalidate the cell without forcing an immediate update; just the initial press does
// that. Releasing on the button counts as a full click.
TEST(Mouse, PressMovedOffAndBack) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseDown(rec, 30, 10, host);
  MouseMove(rec, 30, 40, host);
  EXPECT_EQ(E, rec.buttons[1].state);
  MouseMove(rec, 30, 10, host);
  EXPECT_EQ(E | QZTB_STATE_PRESSED, rec.buttons[1].state);
  MouseUp(rec, 30, 10, host);
  EXPECT_EQ((Log{"capture", "inv 23,2,47,24", "update", "point 100", "point 65535",
                 "inv 23,2,47,24", "point 100", "inv 23,2,47,24", "uncapture", "release 100",
                 "inv 23,2,47,24", "cmd 100"}),
            host.log);
}

TEST(Mouse, ReleaseOnAnotherButtonSendsNoCommand) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseDown(rec, 30, 10, host);
  // The release does its own hit test and compares the result with the tracked index: 2 is not 1,
  // so no command is sent even though button 100 still carries its pressed bit.
  MouseUp(rec, 50, 10, host);  // no movement reported in between
  EXPECT_EQ((Log{"capture", "inv 23,2,47,24", "update", "point 100", "uncapture",
                 "release 100"}),
            host.log);
  // The pressed bit stays as the last movement left it.
  EXPECT_EQ(E | QZTB_STATE_PRESSED, rec.buttons[1].state);
}

struct IgnoredPress {
  int x, y;
};
class PressElsewhere : public testing::TestWithParam<IgnoredPress> {};

// A press that hits no button must not capture the mouse or start tracking. The release at the
// same place therefore stays silent as well.
TEST_P(PressElsewhere, IsIgnored) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseDown(rec, GetParam().x, GetParam().y, host);
  MouseUp(rec, GetParam().x, GetParam().y, host);
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(-1, rec.pressedButton);
}

// The points lie left of the items, above the band, below it, on the separators at index 0 and 4,
// and behind the last item.
INSTANTIATE_TEST_SUITE_P(Table, PressElsewhere,
                         testing::Values(IgnoredPress{7, 10}, IgnoredPress{30, 1},
                                         IgnoredPress{30, 24}, IgnoredPress{15, 10},
                                         IgnoredPress{100, 10}, IgnoredPress{400, 10}));

// The pointer is over button 100, but without a tracked press the release has nothing to finish,
// so neither a notification nor a command is sent.
TEST(Mouse, ReleaseWithoutPressIsIgnored) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseUp(rec, 30, 10, host);
  EXPECT_TRUE(host.log.empty());
}

// A disabled button is still tracked, so the parent hears the press, the movements and the
// release. Its state byte stays 0 throughout, which is why there is no repaint and no command.
TEST(Mouse, DisabledButtonCapturesAndReportsOnly) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  ASSERT_EQ(1, Send(rec, QZTB_SETENABLED, 100, 0, host));
  host.log.clear();
  MouseDown(rec, 30, 10, host);
  MouseMove(rec, 30, 40, host);
  MouseMove(rec, 30, 10, host);
  MouseUp(rec, 30, 10, host);
  EXPECT_EQ((Log{"capture", "point 100", "point 65535", "point 100", "uncapture",
                 "release 100"}),
            host.log);
  EXPECT_EQ(0, rec.buttons[1].state);
}

TEST(Mouse, ToggleFlipsOnEveryClick) {
  ToolbarRecord rec = MakeToolbar({Btn(0, 50, E, QZTB_STYLE_TOGGLE)});
  RecordingHost host;
  // The casts give the list one element type, since combining two bytes yields an int. The states
  // run checked, unchecked, checked, each without the pressed bit, and the command is sent on
  // unchecking too.
  for (BYTE expected : {BYTE(E | QZTB_STATE_CHECKED), E, BYTE(E | QZTB_STATE_CHECKED)}) {
    host.log.clear();
    MouseDown(rec, 10, 10, host);
    MouseUp(rec, 10, 10, host);
    EXPECT_EQ(expected, rec.buttons[0].state);
    EXPECT_EQ("cmd 50", host.log.back());
  }
}

TEST(Mouse, GroupClicks) {
  ToolbarRecord rec = MakeToolbar(GroupToolbar());  // x: 8, 31, 54, 77, 100, 123, 146
  RecordingHost host;
  MouseDown(rec, 105, 10, host);  // member 14, unchecked
  MouseUp(rec, 105, 10, host);
  // The previous member's cell at 77 is repainted before the clicked one at 100, and the command
  // follows both, so the parent sees the group already settled when it handles the click.
  EXPECT_EQ((Log{"capture", "inv 100,2,124,24", "update", "point 14", "uncapture",
                 "release 14", "inv 77,2,101,24", "inv 100,2,124,24", "cmd 14"}),
            host.log);
  EXPECT_EQ(E | QZTB_STATE_CHECKED, rec.buttons[4].state);
  EXPECT_EQ(E, rec.buttons[3].state);
  EXPECT_EQ(E | QZTB_STATE_CHECKED, rec.buttons[2].state);  // no group style
  host.log.clear();
  // Clicking the member that is already checked just pops it up again. It stays checked and sends
  // no command, because a click cannot leave the group without a choice.
  MouseDown(rec, 105, 10, host);  // the checked member again
  MouseUp(rec, 105, 10, host);
  EXPECT_EQ((Log{"capture", "inv 100,2,124,24", "update", "point 14", "uncapture",
                 "release 14", "inv 100,2,124,24"}),
            host.log);
  EXPECT_EQ(E | QZTB_STATE_CHECKED, rec.buttons[4].state);
  EXPECT_EQ(-1, rec.pressedButton);
}

// The second press arrives without a release in between. Tracking moves from index 1 to index 2,
// and the release then completes a click on 102.
TEST(Mouse, SecondPressTakesOverThePress) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseDown(rec, 30, 10, host);
  MouseDown(rec, 50, 10, host);
  EXPECT_EQ(2, rec.pressedButton);
  MouseUp(rec, 50, 10, host);
  EXPECT_EQ("cmd 102", host.log.back());
}

// The tracked press is an index, so it has to follow the button when items before it come or go: 2
// becomes 3 after an insertion at the front and 2 again after the removal.
TEST(Mouse, ButtonsChangedDuringAPress) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RecordingHost host;
  MouseDown(rec, 50, 10, host);  // button 102 at index 2
  ToolbarButton added = Btn(5, 500);
  ASSERT_EQ(1, Send(rec, QZTB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&added), host));
  EXPECT_EQ(3, rec.pressedButton);  // still button 102
  ASSERT_EQ(1, Send(rec, QZTB_REMOVEBUTTON, 0, 0, host));
  EXPECT_EQ(2, rec.pressedButton);
  host.log.clear();
  // Removing the tracked button ends the press and gives up the capture before the repaint.
  // Otherwise the index would refer to the button that moved into its place, and the release could
  // send that one's command.
  ASSERT_EQ(1, Send(rec, QZTB_REMOVEBUTTON, 2, 0, host));  // the pressed button itself
  EXPECT_EQ(-1, rec.pressedButton);
  EXPECT_EQ((Log{"uncapture", "inv all erase"}), host.log);
  host.log.clear();
  MouseUp(rec, 50, 10, host);
  EXPECT_TRUE(host.log.empty());
}

// A parent that removes every button while it handles the release notification.
struct RemovingHost : RecordingHost {
  // Not owned. The test sets it after construction, and it must be set before a release is handled
  // because the handler follows it without a check.
  ToolbarRecord* rec = nullptr;
  void Notify(WORD code, WORD command) override {
    RecordingHost::Notify(code, command);
    // Just the release empties the toolbar, so the press that comes before it still finds its
    // button. Index 0 is removed repeatedly because the later items move down each time.
    if (code == QZTBN_RELEASE)
      while (!rec->buttons.empty()) RemoveButton(*rec, 0, *this);
  }
};

// The model is changed from inside its own release handling. After the notification returns, the
// pressed index 1 no longer exists, so the handling must not use it again and the click has to end
// without a command.
TEST(Mouse, ParentEmptiesToolbarDuringRelease) {
  ToolbarRecord rec = MakeToolbar(kMainButtons);
  RemovingHost host;
  host.rec = &rec;
  MouseDown(rec, 30, 10, host);
  MouseUp(rec, 30, 10, host);
  EXPECT_EQ(-1, rec.pressedButton);
  // rfind with position 0 matches just at the start of the line, so this rejects a log line that
  // begins with "cmd", whatever number follows.
  for (auto& l : host.log) EXPECT_NE(0u, l.rfind("cmd", 0)) << l;
}

}  // namespace
