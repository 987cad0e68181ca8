// Buttons, statics, edits and list boxes through their messages, keys and the mouse.
#include <cstring>

#include "../control_util.h"
#include "ctl_test_support.h"

namespace ctltest {
namespace {

// ---------------------------------------------------------------------------------------
// Buttons

using ButtonTest = ControlTest;

// The notes are never cleared in this test, so the expected counts build up: one BN_CLICKED after
// the mouse click, two after the space key, and still two after the press that is released
// elsewhere. The space key works here because the click has already given the button the focus.
TEST_F(ButtonTest, ClickAndSpaceReportBnClicked) {
  HWND b = Make("BUTTON", "&Send", BS_PUSHBUTTON | WS_TABSTOP, 1, 10, 10, 80, 24);
  Click(ScreenOf(b, 5, 5));
  Pump();
  EXPECT_EQ(Codes(1), (std::vector<WORD>{BN_CLICKED}));
  EXPECT_EQ(GetFocus(), b);
  Key(VK_SPACE);
  Pump();
  EXPECT_EQ(Codes(1).size(), 2u);
  // Press inside, release outside: no click.
  POINT in = ScreenOf(b, 5, 5), out = ScreenOf(b, 200, 5);
  // The button is 80 pixels wide, so x = 200 lies well outside it. The move comes between press
  // and release so that the button sees the pointer leave before the mouse button comes up.
  platform::InjectMouseButton(in.x, in.y, 0, true);
  platform::InjectMouseMove(out.x, out.y);
  platform::InjectMouseButton(out.x, out.y, 0, false);
  Pump();
  EXPECT_EQ(Codes(1).size(), 2u);
}

// The mouse input goes to a point inside the button, so an empty list of codes shows that the
// disabled state, not a missed target, kept the notification back.
TEST_F(ButtonTest, DisabledButtonSendsNothing) {
  HWND b = Make("BUTTON", "OK", BS_DEFPUSHBUTTON, 1, 10, 10, 80, 24);
  EnableWindow(b, FALSE);
  Click(ScreenOf(b, 5, 5));
  Pump();
  EXPECT_TRUE(Codes(1).empty());
}

// BS_RADIOBUTTON reports the click but does not change its own mark, so BM_GETCHECK still answers
// 0 afterwards. The parent has to set the mark, and the rest of the test does so in the two ways a
// dialog would.
TEST_F(ButtonTest, PlainRadioButtonLeavesItsMarkToTheParent) {
  HWND r1 = Make("BUTTON", "by &name", BS_RADIOBUTTON | WS_GROUP, 110, 10, 10, 150, 20);
  HWND r2 = Make("BUTTON", "by &phone", BS_RADIOBUTTON, 111, 10, 30, 150, 20);
  Click(ScreenOf(r2, 3, 5));
  Pump();
  EXPECT_EQ(Codes(111), (std::vector<WORD>{BN_CLICKED}));
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), 0);
  // CheckRadioButton clears the whole range 110 to 111 and then marks 111.
  CheckRadioButton(parent, 110, 111, 111);
  EXPECT_EQ(IsDlgButtonChecked(parent, 110), 0u);
  EXPECT_EQ(IsDlgButtonChecked(parent, 111), 1u);
  // CheckDlgButton marks just the one control and clears nothing else, unlike the range call
  // above.
  CheckDlgButton(parent, 110, 1);
  EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), 1);
}

// A control made first lies above those made after it; a group box and a label are
// transparent to the mouse, every other control takes the point itself.
struct HitCase {
  const char* name;
  const char* cls;
  DWORD style;
  // Also decides the routing: HTTRANSPARENT passes the point on to the window beneath, while
  // HTCLIENT keeps it.
  LRESULT hit;        // its answer to WM_NCHITTEST
  bool overRadio;     // laid over a radio button: the click reaches the radio button
};

class HitTestTest : public ControlTest, public ::testing::WithParamInterface<HitCase> {};

// Lays the control under test over a radio button and compares three views of the same point: the
// control's own hit-test answer, the window WindowFromPoint finds, and the button that finally
// reports a click. All three must agree, or drawing order and mouse routing have drifted apart.
TEST_P(HitTestTest, ClickLandsWhereThePlatformSends) {
  const HitCase& c = GetParam();
  // Creation order matters: this control is made before the radio button and so lies above it.
  // Swapping the two calls would let the radio button take the click in every case.
  HWND over = Make(c.cls, "Display", c.style, 50, 10, 10, 200, 80);
  HWND radio = Make("BUTTON", "sort by &name", BS_RADIOBUTTON, 110, 20, 30, 150, 16);
  // The radio button starts at (20, 30) in the parent, so this point is near (24, 36), which is
  // also inside the 200 by 80 control that starts at (10, 10).
  POINT p = ScreenOf(radio, 4, 6);
  EXPECT_EQ(SendMessage(over, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), c.hit);
  EXPECT_EQ(WindowFromPoint(p), c.overRadio ? radio : over);
  // Outside the radio button the point falls through to the parent, or stays.
  POINT edge = ScreenOf(over, 190, 70);
  EXPECT_EQ(WindowFromPoint(edge), c.overRadio ? parent : over);
  Click(p);
  Pump();
  EXPECT_EQ(Codes(110), c.overRadio ? std::vector<WORD>{BN_CLICKED} : std::vector<WORD>{});
}

// Three kinds let the point through and four keep it. The list box has LBS_NOINTEGRALHEIGHT so
// that it keeps its full 80 pixels; cut down to whole rows, it might no longer cover the edge
// point at y = 70. The names become part of the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Controls, HitTestTest,
    ::testing::Values(HitCase{"GroupBox", "BUTTON", BS_GROUPBOX, HTTRANSPARENT, true},
                      HitCase{"Label", "STATIC", SS_LEFT, HTTRANSPARENT, true},
                      HitCase{"Frame", "STATIC", SS_GRAYFRAME, HTTRANSPARENT, true},
                      HitCase{"PushButton", "BUTTON", BS_PUSHBUTTON, HTCLIENT, false},
                      HitCase{"CheckBox", "BUTTON", BS_CHECKBOX, HTCLIENT, false},
                      HitCase{"Edit", "EDIT", WS_BORDER, HTCLIENT, false},
                      HitCase{"List", "LISTBOX", WS_BORDER | LBS_NOINTEGRALHEIGHT, HTCLIENT, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The automatic styles need no help from the parent. Marking the second radio button clears the
// first because both are in one group; WS_GROUP on the check box ends that group, so its mark is
// independent. The check box flips with each click: 0, 1, then 0 again.
TEST_F(ButtonTest, AutomaticStylesMarkThemselves) {
  HWND a1 = Make("BUTTON", "one", BS_AUTORADIOBUTTON | WS_GROUP, 1, 10, 10, 100, 20);
  HWND a2 = Make("BUTTON", "two", BS_AUTORADIOBUTTON, 2, 10, 30, 100, 20);
  HWND box = Make("BUTTON", "check", BS_AUTOCHECKBOX | WS_GROUP, 3, 10, 60, 100, 20);
  Click(ScreenOf(a1, 3, 5));
  Click(ScreenOf(a2, 3, 5));
  Click(ScreenOf(box, 3, 5));
  Pump();
  EXPECT_EQ(SendMessage(a1, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(a2, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), 1);
  Click(ScreenOf(box, 3, 5));
  Pump();
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), 0);
}

// WM_GETDLGCODE is how a dialog learns what a control is. A push button tells whether it is the
// default one at the moment, and a group box answers like a static although its class is BUTTON.
TEST_F(ButtonTest, DialogCodesNameTheKinds) {
  struct Case {
    DWORD style;
    LRESULT code;
  };
  const Case cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_GROUPBOX, DLGC_STATIC},
      {BS_CHECKBOX, DLGC_BUTTON},
  };
  for (const Case& c : cases) {
    HWND b = Make("BUTTON", "x", c.style, 9, 0, 0, 50, 20);
    EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), c.code) << c.style;
    // Each button uses the same id and place, so it is destroyed before the next one is made.
    DestroyWindow(b);
  }
}

// Reads the frame straight from the screen pixels. The captions are empty so that no text can put
// black ink near the sampled column.
TEST_F(ButtonTest, DefaultButtonIsDrawnWithAHeavierFrame) {
  HWND plain = Make("BUTTON", "", BS_PUSHBUTTON, 1, 10, 10, 60, 24);
  HWND def = Make("BUTTON", "", BS_DEFPUSHBUTTON, 2, 100, 10, 60, 24);
  UpdateWindow(parent);
  Pump();
  // Turns a client point into an index in the screen buffer. The stride counts pixels, not bytes,
  // because it is multiplied by the row and used directly as an index into the pixel array.
  auto pixel = [](HWND w, int x, int y) {
    POINT p = ScreenOf(w, x, y);
    auto& s = platform::Screen();
    return s.pixels[size_t(p.y) * size_t(s.stride) + size_t(p.x)];
  };
  // The second line inside the frame is black only for the default button.
  EXPECT_EQ(pixel(def, 1, 12), 0x000000u);
  EXPECT_NE(pixel(plain, 1, 12), 0x000000u);
  // A focused push button takes the default look, also from a disabled default button.
  EnableWindow(def, FALSE);
  Pump();
  SetFocus(plain);
  Pump();
  EXPECT_EQ(pixel(plain, 1, 12), 0x000000u);
  EXPECT_NE(pixel(def, 1, 12), 0x000000u);
}

// ---------------------------------------------------------------------------------------
// Statics

using StaticTest = ControlTest;

// The stored text keeps its ampersand, since the mnemonic is a matter of drawing only. The frame
// is one pixel high, so the sample at y = 0 falls on its line and x = 50 is well away from both
// ends.
TEST_F(StaticTest, TextKeepsMnemonicAndFrameDrawsGrey) {
  HWND s = Make("STATIC", "&User-ID:", SS_LEFT, -1, 10, 10, 100, 16);
  EXPECT_EQ(TextOf(s), "&User-ID:");
  EXPECT_EQ(SendMessage(s, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_STATIC));
  HWND f = Make("STATIC", "", SS_GRAYFRAME, -1, 10, 40, 200, 1);
  UpdateWindow(parent);
  POINT p = ScreenOf(f, 50, 0);
  auto& scr = platform::Screen();
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  // COLORREF keeps red in the low byte, while a screen pixel keeps it in the third byte, so the
  // channels are swapped. A COLORREF of 0x00112233 has red 0x33, green 0x22 and blue 0x11, and
  // becomes the pixel 0x332211.
  uint32_t expect = (uint32_t(GetRValue(shadow)) << 16) | (uint32_t(GetGValue(shadow)) << 8) | GetBValue(shadow);
  EXPECT_EQ(scr.pixels[size_t(p.y) * size_t(scr.stride) + size_t(p.x)], expect);
}

// The helpers share one rule for ampersands: a single one marks the next letter and a double one
// stands for itself. MnemonicOf answers in upper case, so a caller can compare it with a key code,
// and answers 0 when no letter is marked.
TEST(ControlText, MnemonicAndCaseHelpers) {
  using namespace platform::ctl;
  EXPECT_EQ(StripMnemonic("&Ok"), "Ok");
  // The doubled ampersand leaves one behind and the single one before "Chips" disappears.
  EXPECT_EQ(StripMnemonic("Fish && &Chips"), "Fish & Chips");
  EXPECT_EQ(MnemonicOf("Delete &Psw"), 'P');
  EXPECT_EQ(MnemonicOf("sort by b&usiness-phone"), 'U');
  EXPECT_EQ(MnemonicOf("None"), 0);
  // Windows-1252 letters: a-grave, o-diaeresis, y-diaeresis, s-caron, oe; sharp s has no capital.
  EXPECT_EQ(ToUpper1252(0xE0), 0xC0);
  EXPECT_EQ(ToUpper1252(0xF6), 0xD6);
  EXPECT_EQ(ToUpper1252(0xFF), 0x9F);
  EXPECT_EQ(ToUpper1252(0x9A), 0x8A);
  EXPECT_EQ(ToUpper1252(0x9C), 0x8C);
  EXPECT_EQ(ToUpper1252(0xDF), 0xDF);
  EXPECT_EQ(ToUpper1252(0xF7), 0xF7);  // the division sign is no letter
  EXPECT_LT(CompareNoCase1252("abc", "ABD"), 0);
  // Holds only if the comparison folds case through the 1252 rules; plain ASCII folding would
  // leave 0xFC and 0xDC different.
  EXPECT_EQ(CompareNoCase1252("M\xFCller", "M\xDCLLER"), 0);
}

// ---------------------------------------------------------------------------------------
// Single-line edits

using EditTest = ControlTest;

// Each typed character sends its own EN_UPDATE and EN_CHANGE pair, in that order, so two letters
// give four codes. The focus notification is checked first and then cleared, so that the
// comparison sees typing alone.
TEST_F(EditTest, TypingSendsUpdateThenChangeAndKeepsText) {
  HWND e = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 100, 10, 10, 200, 22);
  SetFocus(e);
  Pump();
  EXPECT_EQ(Codes(100), (std::vector<WORD>{EN_SETFOCUS}));
  Notes().clear();
  Type("Hi");
  Pump();
  EXPECT_EQ(Codes(100), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(TextOf(e), "Hi");
  EXPECT_EQ(GetWindowTextLength(e), 2);
  SetFocus(parent);
  Pump();
  EXPECT_EQ(Codes(100).back(), EN_KILLFOCUS);
}

// One level of undo: steps on a field that starts with "Hello" (set, so not undoable), then
// the text and whether EM_CANUNDO answers yes.
struct UndoCase {
  const char* name;
  DWORD style;
  // Each step gets the edit's handle. Keyboard steps ignore it, since their input goes to the
  // window with the focus; message steps send straight to it.
  std::vector<std::function<void(HWND)>> steps;
  const char* text;
  bool canUndo;
};

const auto kCtrlZ = [](HWND) { KeyWith(VK_CONTROL, 'Z'); };
const auto kAltBack = [](HWND) { KeyWith(VK_MENU, VK_BACK); };
// The returned step keeps the pointer, not a copy of the characters, so the text must outlive the
// step. The string literals in the table do.
auto Typing(const char* text) { return [text](HWND) { Type(text); }; }
// Captures by value because the step runs long after this call has returned; references to the
// parameters would dangle by then.
auto Message(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return [=](HWND e) { SendMessage(e, message, wParam, lParam); };
}

class EditUndoTest : public ControlTest, public ::testing::WithParamInterface<UndoCase> {};

// Runs each step in order and looks at the text and the undo state only at the end. The creation
// text must not be undoable, which the first check confirms before any step can hide it.
TEST_P(EditUndoTest, UndoesTheLastChange) {
  const UndoCase& c = GetParam();
  HWND e = Make("EDIT", "Hello", ES_AUTOHSCROLL | WS_BORDER | c.style, 100, 10, 10, 200, 22);
  SetFocus(e);
  Pump();
  EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0), FALSE);
  // Puts the caret after the fifth character, the end of "Hello", so that typing appends. The
  // message takes its 16-bit form here: the start in the low word of lParam and the end in the
  // high word.
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(5, 5));
  for (const auto& step : c.steps) {
    step(e);
    // Pumped after each step, because a later step may be a sent message, which does not wait in
    // the queue behind keys still to be handled.
    Pump();
  }
  EXPECT_EQ(TextOf(e), c.text);
  // The message answers with a number, so it is turned into a bool before the comparison.
  EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0) != 0, c.canUndo);
}

// Undo swaps the text with the saved state, so it can itself be undone: after " world" one Ctrl+Z
// gives "Hello" and a second gives "Hello world" again, and canUndo stays true. Typing in a row is
// one change, but moving the caret ends it: "!" then Home then ">" makes ">Hello!", and undo takes
// back only ">". New text from the program and EM_EMPTYUNDOBUFFER both leave nothing to undo.
INSTANTIATE_TEST_SUITE_P(
    Steps, EditUndoTest,
    ::testing::Values(
        UndoCase{"NothingToUndo", 0, {kCtrlZ}, "Hello", false},
        UndoCase{"TypingIsOneChange", 0, {Typing(" world"), kCtrlZ}, "Hello", true},
        UndoCase{"UndoTwiceRedoes", 0, {Typing(" world"), kCtrlZ, kCtrlZ}, "Hello world", true},
        UndoCase{"AltBackspaceUndoes", 0, {Typing("!"), kAltBack}, "Hello", true},
        UndoCase{"MessageUndoes", 0, {Typing("!"), Message(EM_UNDO)}, "Hello", true},
        UndoCase{"OnlyTheLastChange", 0,
                 {Typing("!"), [](HWND) { Key(VK_HOME); }, Typing(">"), kCtrlZ}, "Hello!", true},
        UndoCase{"ADeletion", 0, {[](HWND) { Key(VK_BACK); }, kCtrlZ}, "Hello", true},
        UndoCase{"AReplacedSelection", 0,
                 {Message(EM_SETSEL, 0, MAKELPARAM(0, 5)), Typing("Bye"), kCtrlZ}, "Hello", true},
        UndoCase{"NewTextEmptiesTheBuffer", 0,
                 {Typing("!"), [](HWND e) { SetWindowText(e, "Other"); }, kCtrlZ}, "Other", false},
        UndoCase{"EmptyUndoBuffer", 0, {Typing("!"), Message(EM_EMPTYUNDOBUFFER), kCtrlZ}, "Hello!", false},
        UndoCase{"ReadOnlyHasNoUndo", ES_READONLY, {Typing("!"), kCtrlZ}, "Hello", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CaseConversion {
  DWORD style;
  std::string typed;
  std::string stored;
};

class EditCaseTest : public ControlTest, public ::testing::WithParamInterface<CaseConversion> {};

// Sends the same text in by two routes, the keyboard and the clipboard, and expects the same
// result. The field is emptied between them, so the second check cannot pass on text left over
// from the typing.
TEST_P(EditCaseTest, LettersAreConvertedAsTypedAndPasted) {
  const CaseConversion& c = GetParam();
  HWND e = Make("EDIT", "", c.style | ES_AUTOHSCROLL | WS_BORDER, 100, 10, 10, 300, 22);
  SetFocus(e);
  Type(c.typed);
  Pump();
  EXPECT_EQ(TextOf(e), c.stored);
  SetWindowText(e, "");
  platform::ctl::ClipboardText() = c.typed;
  SendMessage(e, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(e), c.stored);
}

// The second row covers letters whose capitals do not follow the usual 0x20 distance, and the
// sharp s, which stays as it is. A style of 0 converts nothing. In the literals each hex escape is
// followed by a character that is no hex digit, or it would swallow that character.
INSTANTIATE_TEST_SUITE_P(
    Styles, EditCaseTest,
    ::testing::Values(CaseConversion{ES_UPPERCASE, "admin", "ADMIN"},
                      CaseConversion{ES_UPPERCASE, "m\xfcller \xe9t\xe9 \x9a\x9c\xff\xdf 9",
                                     "M\xdcLLER \xc9T\xc9 \x8a\x8c\x9f\xdf 9"},
                      CaseConversion{ES_LOWERCASE, "ABC\xc4", "abc\xe4"},
                      CaseConversion{0, "MiXeD", "MiXeD"}));

// Only the program may read the real text. The window description shows six asterisks for the six
// letters, and neither copying nor cutting may reach the clipboard. The upper case style still
// applies beneath the placeholders.
TEST_F(EditTest, PasswordShowsPlaceholdersAndNeverCopiesOut) {
  HWND e = Make("EDIT", "", ES_PASSWORD | ES_UPPERCASE | WS_BORDER, 101, 10, 10, 120, 22);
  SetFocus(e);
  Type("secret");
  Pump();
  char buf[16];
  EXPECT_EQ(GetWindowText(e, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "SECRET");  // the program reads the real text
  EXPECT_EQ(SendMessage(e, EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_NE(platform::DescribeWindows().find("\"******\""), std::string::npos);
  EXPECT_EQ(platform::DescribeWindows().find("SECRET"), std::string::npos);
  // A known value in the clipboard: it would be replaced if any of the three attempts below, by
  // message or by key, copied something out.
  platform::ctl::ClipboardText() = "before";
  // An end of 0xFFFF selects up to the end of the text, so the copy and cut attempts do have
  // something to take.
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  SendMessage(e, WM_COPY, 0, 0);
  KeyWith(VK_CONTROL, VK_INSERT);
  SendMessage(e, WM_CUT, 0, 0);
  Pump();
  EXPECT_EQ(platform::ctl::ClipboardText(), "before");
  EXPECT_EQ(TextOf(e), "SECRET");
}

// Both fields are 60 pixels wide and get the same 40 letters. Without ES_AUTOHSCROLL the field
// stops accepting characters when the text fills its width; with it the text scrolls and all 40
// are kept.
TEST_F(EditTest, WithoutAutoHScrollTypingStopsAtTheFieldWidth) {
  HWND fixed = Make("EDIT", "", WS_BORDER, 102, 10, 10, 60, 22);
  HWND scrolling = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 103, 10, 40, 60, 22);
  std::string many(40, 'W');
  SetFocus(fixed);
  Type(many);
  Pump();
  SetFocus(scrolling);
  Type(many);
  Pump();
  std::string a = TextOf(fixed);
  EXPECT_GT(a.size(), 0u);
  EXPECT_LT(a.size(), many.size());
  EXPECT_EQ(TextOf(scrolling), many);
  // The field holds what fits; one more narrow letter is refused too, once it is full.
  size_t before = a.size();
  // The scrolling field still has the focus from before, so this letter goes there and makes 41.
  // The focus then returns to the full field, whose length must not change.
  Type("W");
  Pump();
  EXPECT_EQ(TextOf(scrolling).size(), many.size() + 1);
  SetFocus(fixed);
  Type("W");
  Pump();
  EXPECT_EQ(TextOf(fixed).size(), before);
}

// The limit counts the text after the change, not the characters coming in. Eleven letters are
// typed and eight stay.
TEST_F(EditTest, LimitTextCutsTypingAndPasting) {
  HWND e = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 100, 10, 10, 300, 22);
  SendMessage(e, EM_LIMITTEXT, 8, 0);
  SetFocus(e);
  Type("ABCDEFGHIJK");
  Pump();
  EXPECT_EQ(TextOf(e), "ABCDEFGH");
  EXPECT_NE(std::find(Codes(100).begin(), Codes(100).end(), EN_MAXTEXT), Codes(100).end());
  // Selects "GH", which the paste replaces. Six characters remain, so the limit of eight leaves
  // room for two, and "123456" is cut to "12" rather than refused.
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(6, 8));
  platform::ctl::ClipboardText() = "123456";
  SendMessage(e, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(e), "ABCDEF12");
  // WM_SETTEXT is not limited.
  SetWindowText(e, "0123456789");
  EXPECT_EQ(TextOf(e), "0123456789");
}

// EM_GETSEL packs the start into the low word and the end into the high word. "Hello World" has 11
// characters, so two steps left from the end with Shift select 9 to 11, and Backspace removes
// exactly those two.
TEST_F(EditTest, SelectionByKeysAndMessages) {
  HWND e = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 100, 10, 10, 300, 22);
  SetWindowText(e, "Hello World");
  SetFocus(e);
  Pump();
  Key(VK_END);
  KeyWith(VK_SHIFT, VK_LEFT);
  KeyWith(VK_SHIFT, VK_LEFT);
  Pump();
  DWORD sel = static_cast<DWORD>(SendMessage(e, EM_GETSEL, 0, 0));
  EXPECT_EQ(LOWORD(sel), 9);
  EXPECT_EQ(HIWORD(sel), 11);
  Key(VK_BACK);
  Pump();
  EXPECT_EQ(TextOf(e), "Hello Wor");
  Key(VK_HOME);
  Key(VK_DELETE);
  Pump();
  EXPECT_EQ(TextOf(e), "ello Wor");
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  sel = static_cast<DWORD>(SendMessage(e, EM_GETSEL, 0, 0));
  // The end of 0xFFFF comes back as 8, the length of "ello Wor", not as the number passed in.
  EXPECT_EQ(sel, DWORD(MAKELONG(0, 8)));
  // Start -1 removes the selection and leaves the caret.
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(0xFFFF, 0));
  sel = static_cast<DWORD>(SendMessage(e, EM_GETSEL, 0, 0));
  EXPECT_EQ(LOWORD(sel), HIWORD(sel));
}

// Two fields take part so that a paste can only have come by way of the clipboard. The first half
// uses the Insert and Delete keys, the second the Ctrl letters; both must reach the same
// operations.
TEST_F(EditTest, ClipboardKeysCutCopyAndPasteWithinTheProgram) {
  HWND a = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 100, 10, 10, 300, 22);
  HWND b = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 101, 10, 40, 300, 22);
  SetWindowText(a, "copy me");
  SetFocus(a);
  SendMessage(a, EM_SETSEL, 0, MAKELPARAM(0, 4));
  KeyWith(VK_CONTROL, VK_INSERT);  // copy
  Pump();
  SetFocus(b);
  KeyWith(VK_SHIFT, VK_INSERT);  // paste
  Pump();
  EXPECT_EQ(TextOf(b), "copy");
  SendMessage(b, EM_SETSEL, 0, MAKELPARAM(0, 2));
  KeyWith(VK_SHIFT, VK_DELETE);  // cut
  Pump();
  EXPECT_EQ(TextOf(b), "py");
  EXPECT_EQ(platform::ctl::ClipboardText(), "co");
  // The same with Ctrl+X, Ctrl+C and Ctrl+V.
  SetWindowText(b, "abc");
  SendMessage(b, EM_SETSEL, 0, MAKELPARAM(1, 3));
  KeyWith(VK_CONTROL, 'X');
  Pump();
  EXPECT_EQ(TextOf(b), "a");
  EXPECT_EQ(platform::ctl::ClipboardText(), "bc");
  // Pasting twice gives "abcbc" because the caret ends up behind the pasted text. If the paste
  // stayed selected, the second one would replace the first and leave "abc".
  KeyWith(VK_CONTROL, 'V');
  KeyWith(VK_CONTROL, 'V');
  Pump();
  EXPECT_EQ(TextOf(b), "abcbc");
  SendMessage(b, EM_SETSEL, 0, MAKELPARAM(0, 1));
  KeyWith(VK_CONTROL, 'C');
  Pump();
  EXPECT_EQ(platform::ctl::ClipboardText(), "a");
  EXPECT_EQ(TextOf(b), "abcbc");
}

// With a system clipboard, copies go there as well and pastes come from there alone; what
// the display refuses (a character outside 1252) pastes nothing and beeps.
TEST_F(EditTest, SystemClipboardTakesCopiesAndGivesPastes) {
  using Clipboard = platform::DisplayBackend::Clipboard;
  // Switches the test display to having a clipboard of its own, which changes where copies go and
  // where pastes come from for the rest of this test.
  display.hasClipboard = true;
  HWND e = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 100, 10, 10, 300, 22);
  SetWindowText(e, "one two");
  SetFocus(e);
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(0, 3));
  KeyWith(VK_CONTROL, 'C');
  Pump();
  EXPECT_EQ(display.clipboard, "one");
  EXPECT_EQ(display.held, Clipboard::Text);
  // One paste attempt: what the display holds, and what must become of the field. Refused and
  // Empty both leave the text alone, so the beep count is what tells them apart.
  struct Row {
    Clipboard held;
    const char* text;
    const char* after;  // the field after a paste over "two"
    size_t beeps;
  };
  const Row rows[] = {{Clipboard::Text, "dr\xfc", "one dr\xfc", 0},
                      {Clipboard::Refused, "", "one two", 1},
                      {Clipboard::Empty, "", "one two", 0}};
  platform::ctl::ClipboardText() = "the program's own";  // never pasted while the system has one
  for (const Row& row : rows) {
    SCOPED_TRACE(row.after);
    // Each row starts again from the same text with no beeps, since the row before may have
    // replaced "two" or added a beep.
    SetWindowText(e, "one two");
    display.held = row.held;
    display.clipboard = row.text;
    display.beeps.clear();
    // Selects 4 to 7, the word "two". A successful paste replaces it, and a failed one must leave
    // it in place.
    SendMessage(e, EM_SETSEL, 4, MAKELPARAM(4, 7));
    KeyWith(VK_CONTROL, 'V');
    Pump();
    EXPECT_EQ(TextOf(e), row.after);
    EXPECT_EQ(display.beeps.size(), row.beeps);
  }
}

// Read-only stops the user's edits, not the program's: SetWindowText still works, and so do
// selecting and copying.
TEST_F(EditTest, ReadOnlyRefusesEditsButSelects) {
  HWND e = Make("EDIT", "", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, 101, 10, 10, 300, 22);
  SetWindowText(e, "fixed");
  SetFocus(e);
  Type("x");
  Key(VK_BACK);
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(0, 5));
  SendMessage(e, WM_CUT, 0, 0);
  Pump();
  EXPECT_EQ(TextOf(e), "fixed");
  SendMessage(e, WM_COPY, 0, 0);
  EXPECT_EQ(platform::ctl::ClipboardText(), "fixed");
  // Clearing the flag at run time must make typing work again and also take ES_READONLY out of the
  // window style, where other code reads it.
  SendMessage(e, EM_SETREADONLY, FALSE, 0);
  SendMessage(e, EM_SETSEL, 0, MAKELPARAM(5, 5));
  Type("!");
  Pump();
  EXPECT_EQ(TextOf(e), "fixed!");
  EXPECT_FALSE(GetWindowLong(e, GWL_STYLE) & ES_READONLY);
}

// The drag starts at the left edge and ends at x = 290, far to the right of ten short letters, so
// the selection must stop at the text's end: 0 to 10. The press alone has to give the field the
// focus, as no SetFocus comes before it.
TEST_F(EditTest, MouseSelectsByDragging) {
  HWND e = Make("EDIT", "", ES_AUTOHSCROLL | WS_BORDER, 100, 10, 10, 300, 22);
  SetWindowText(e, "abcdefghij");
  POINT from = ScreenOf(e, 1, 8), to = ScreenOf(e, 290, 8);
  platform::InjectMouseButton(from.x, from.y, 0, true);
  platform::InjectMouseMove(to.x, to.y);
  platform::InjectMouseButton(to.x, to.y, 0, false);
  Pump();
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(static_cast<DWORD>(SendMessage(e, EM_GETSEL, 0, 0)), DWORD(MAKELONG(0, 10)));
}

// ---------------------------------------------------------------------------------------
// Multi-line edits

TEST_F(EditTest, MultiLineStoresCrLfAndWrapsWords) {
  HWND e = Make("EDIT", "", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL,
                101, 10, 10, 120, 100);
  SetFocus(e);
  // A typed carriage return is stored as CR LF, so the seven characters typed become eight in the
  // text and make two lines.
  Type("one\rtwo");
  Pump();
  EXPECT_EQ(TextOf(e), "one\r\ntwo");
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 2);
  // A long paragraph wraps at blanks; the text keeps no break of its own.
  std::string words;
  // Twenty words of five characters each, 100 in all, are far too wide for a 120 pixel field, so
  // the lines counted below come from wrapping alone.
  for (int i = 0; i < 20; ++i) words += "word ";
  SetWindowText(e, words.c_str());
  EXPECT_GT(SendMessage(e, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(TextOf(e), words);
  // EM_LINEINDEX gives the index of the first character in the second line. The character before
  // it must be a blank: if the line starts at 15, index 14 is the blank after the third word. So
  // the break falls behind the blank, which stays on the upper line.
  LRESULT second = SendMessage(e, EM_LINEINDEX, 1, 0);
  EXPECT_GT(second, 0);
  EXPECT_EQ(words[size_t(second) - 1], ' ');
  // Lone line feeds arrive as CR LF.
  SetWindowText(e, "");
  platform::ctl::ClipboardText() = "a\nb";
  SendMessage(e, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(e), "a\r\nb");
}

TEST_F(EditTest, MultiLineScrollsToTheCaretAndByWheel) {
  HWND e = Make("EDIT", "", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_BORDER | WS_VSCROLL,
                104, 10, 10, 200, 60);
  std::string text;
  // Each line ends in CR LF, so there are 30 lines with text and an empty one after the last
  // break.
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  SetWindowText(e, text.c_str());
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SetFocus(e);
  KeyWith(VK_CONTROL, VK_END);
  Pump();
  EXPECT_GT(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 20);
  KeyWith(VK_CONTROL, VK_HOME);
  Pump();
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  POINT p = ScreenOf(e, 20, 20);
  // A wheel delta of -120 is one notch towards the user and moves the view three lines down. The
  // caret stays in the first line, so the wheel must not pull the view back to it.
  platform::InjectMouseWheel(p.x, p.y, -120);
  Pump();
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  EXPECT_EQ(TextOf(e), text);  // read-only: nothing changed
}

// A dialog asks the focused control before it uses Enter for the default button. Only the
// multi-line field with ES_WANTRETURN claims the key; otherwise Enter stays with the dialog.
TEST_F(EditTest, DialogCodeAsksForEnterOnlyWithWantReturn) {
  HWND want = Make("EDIT", "", ES_MULTILINE | ES_WANTRETURN, 1, 0, 0, 100, 50);
  HWND plain = Make("EDIT", "", ES_MULTILINE, 2, 0, 60, 100, 50);
  HWND single = Make("EDIT", "", 0, 3, 0, 120, 100, 20);
  MSG enter{};
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  // The key goes in wParam and the whole message in lParam, as a dialog passes them, so that a
  // control can decide by the key it is asked about.
  auto code = [&](HWND w) { return SendMessage(w, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)); };
  EXPECT_TRUE(code(want) & DLGC_WANTALLKEYS);
  EXPECT_FALSE(code(plain) & DLGC_WANTALLKEYS);
  EXPECT_FALSE(code(single) & DLGC_WANTALLKEYS);
  EXPECT_TRUE(code(single) & DLGC_HASSETSEL);
}

// ---------------------------------------------------------------------------------------
// List boxes

using ListTest = ControlTest;

// "Adams" and "adams" compare as equal, and the one added first stays first. The search starts at
// -1, which means from the top, and matches the beginning of an item without regard to case, so
// "BA" finds "Baker" in row 2.
TEST_F(ListTest, SortedListOrdersWithoutRegardToCase) {
  HWND l = Make("LISTBOX", "", LBS_SORT | LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 102, 10, 10, 200, 100);
  for (const char* s : {"miller", "Adams", "zeta", "Baker", "adams"})
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  std::vector<std::string> got;
  char buf[32];
  for (int i = 0; i < SendMessage(l, LB_GETCOUNT, 0, 0); ++i) {
    SendMessage(l, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
    got.push_back(buf);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Adams", "adams", "Baker", "miller", "zeta"}));
  EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, 3, 0), 6);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("BA")), 2);
}

struct ErrCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  // Chooses a multiple-selection list, where some single-selection messages are errors even with a
  // valid index.
  bool multi;
};

class ListErrTest : public ControlTest, public ::testing::WithParamInterface<ErrCase> {};

// The list holds exactly one item, so 0 is the only valid index and 1 is already out of range. The
// two messages that write to memory get a real buffer, so a wrong success shows up as a failed
// check and not as a write through a null pointer.
TEST_P(ListErrTest, AnswersLbErr) {
  const ErrCase& c = GetParam();
  HWND l = Make("LISTBOX", "", c.multi ? LBS_MULTIPLESEL : 0, 5, 10, 10, 200, 100);
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("only"));
  RECT r{};
  char buf[8];
  LPARAM lp = c.message == LB_GETITEMRECT ? reinterpret_cast<LPARAM>(&r)
              : c.message == LB_GETTEXT   ? reinterpret_cast<LPARAM>(buf)
                                          : 0;
  EXPECT_EQ(SendMessage(l, c.message, c.wParam, lp), LB_ERR) << c.name;
}

// Not all rows fail for their index. LB_GETCURSEL fails because nothing is selected,
// LB_GETSELCOUNT because the list takes a single selection, and the LB_SETCURSEL with index 0
// because the list takes several.
INSTANTIATE_TEST_SUITE_P(
    Messages, ListErrTest,
    ::testing::Values(ErrCase{"cursel without selection", LB_GETCURSEL, 0, false},
                      ErrCase{"itemdata of a bad index", LB_GETITEMDATA, 7, false},
                      ErrCase{"setitemdata of a bad index", LB_SETITEMDATA, 1, false},
                      ErrCase{"text of a bad index", LB_GETTEXT, 3, false},
                      ErrCase{"textlen of a bad index", LB_GETTEXTLEN, WPARAM(-1), false},
                      ErrCase{"itemrect of a bad index", LB_GETITEMRECT, 2, false},
                      ErrCase{"selcount of a single list", LB_GETSELCOUNT, 0, false},
                      ErrCase{"setcursel of a multiple list", LB_SETCURSEL, 0, true},
                      ErrCase{"delete a bad index", LB_DELETESTRING, 4, false},
                      ErrCase{"setcursel of a bad index", LB_SETCURSEL, 9, false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so blanks are replaced: "text of
      // a bad index" becomes "text_of_a_bad_index". The cast in the loop is needed because isalnum
      // is undefined for negative char values.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Separates the program's changes from the user's: LB_SETCURSEL changes the selection silently,
// while keys and clicks notify the parent.
TEST_F(ListTest, SingleSelectionFollowsMessagesKeysAndMouse) {
  HWND l = Make("LISTBOX", "", LBS_NOTIFY | WS_BORDER, 5013, 10, 10, 200, 100);
  for (const char* s : {"a", "b", "c", "d"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(Codes(5013).empty());  // no notification for the program's own change
  SetFocus(l);
  Key(VK_DOWN);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  Key(VK_END);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  Key(VK_HOME);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);
  LRESULT h = SendMessage(l, LB_GETITEMHEIGHT, 0, 0);
  // Two quick press and release pairs on the second row. The first selects row 1, and the second
  // counts as a double click because it follows at the same point.
  platform::InjectMouseButton(ScreenOf(l, 5, int(h) + 2).x, ScreenOf(l, 5, int(h) + 2).y, 0, true);
  platform::InjectMouseButton(ScreenOf(l, 5, int(h) + 2).x, ScreenOf(l, 5, int(h) + 2).y, 0, false);
  platform::InjectMouseButton(ScreenOf(l, 5, int(h) + 2).x, ScreenOf(l, 5, int(h) + 2).y, 0, true);
  platform::InjectMouseButton(ScreenOf(l, 5, int(h) + 2).x, ScreenOf(l, 5, int(h) + 2).y, 0, false);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  std::vector<WORD> codes = Codes(5013);
  // The four changes are Down, End, Home and the first click. The second click stays on the
  // selected row, so it adds LBN_DBLCLK but no fifth change.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 4);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_DBLCLK), 1);
  // Deleting the selected row leaves none; deleting above moves it.
  SendMessage(l, LB_SETCURSEL, 2, 0);
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  SendMessage(l, LB_DELETESTRING, 1, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListTest, MultipleSelection) {
  HWND l = Make("LISTBOX", "", LBS_MULTIPLESEL | LBS_NOTIFY | LBS_SORT, 102, 10, 10, 200, 100);
  for (const char* s : {"c", "a", "b"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 0);
  // LB_SETSEL takes the state in wParam and the index in lParam, the other way round from most
  // list messages. The list is sorted, so rows 0 and 2 are "a" and "c".
  SendMessage(l, LB_SETSEL, TRUE, 2);
  SendMessage(l, LB_SETSEL, TRUE, 0);
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 2);
  // The -9 values show which entries were written. With room for one item, only the first may
  // change; with room for four, the two selected rows come back in ascending order.
  int items[4] = {-9, -9, -9, -9};
  EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(items)), 1);
  EXPECT_EQ(items[0], 0);
  EXPECT_EQ(items[1], -9);
  EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[1], 2);
  SendMessage(l, LB_SETSEL, FALSE, 0);
  EXPECT_EQ(SendMessage(l, LB_GETSEL, 0, 0), 0);
  EXPECT_GT(SendMessage(l, LB_GETSEL, 2, 0), 0);
  // Space toggles the item with the focus rectangle; arrows move only that rectangle.
  SetFocus(l);
  // Home and Down bring the focus rectangle to row 1 without selecting anything, and Space then
  // marks that row. Together with row 2, still selected from before, this makes two.
  Key(VK_HOME);
  Key(VK_DOWN);
  Key(VK_SPACE);
  Pump();
  EXPECT_GT(SendMessage(l, LB_GETSEL, 1, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 2);
  // A click toggles too.
  LRESULT h = SendMessage(l, LB_GETITEMHEIGHT, 0, 0);
  Click(ScreenOf(l, 5, int(h) * 2 + 2));
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETSEL, 2, 0), 0);
  std::vector<WORD> codes = Codes(102);
  // One change from Space and one from the click. The LB_SETSEL calls by the program count for
  // nothing here.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 2);
  // An index of -1, given as a 16-bit word, means every item, so all three become selected.
  SendMessage(l, LB_SETSEL, TRUE, WORD(-1));
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 3);
}

// Many items in a multiple-selection list with strings: each item's text, value and mark
// stay its own through inserts and deletes in the middle, finding and scrolling.
TEST_F(ListTest, ManyItemsKeepTheirTextValueAndMark) {
  HWND l = Make("LISTBOX", "", LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL, 102, 10, 10, 200, 100);
  constexpr int kItems = 5000;
  // Each text has ten characters and a terminator, so 12 bytes an item is enough. The answer is
  // the number of items there is room for, which must cover the request.
  EXPECT_GE(SendMessage(l, LB_INITSTORAGE, kItems, kItems * 12), kItems) << "room for the items asked for";
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "item %05d", i);
    return std::string(text);
  };
  // A plain model of the list: the same insert and delete are made here and in the control, and
  // the two are then compared row by row. -1 stands for the inserted row, which has no number.
  std::vector<int> items;  // the original number of each row
  for (int i = 0; i < kItems; ++i) {
    ASSERT_EQ(SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name(i).c_str())), i);
    SendMessage(l, LB_SETITEMDATA, WPARAM(i), LPARAM(i * 7));
    // Every third item is marked, so the pattern slips out of step as soon as a mark fails to move
    // along with its row.
    if (i % 3 == 0) SendMessage(l, LB_SETSEL, TRUE, i);
    items.push_back(i);
  }
  ASSERT_EQ(SendMessage(l, LB_INSERTSTRING, 100, reinterpret_cast<LPARAM>("inserted")), 100);
  items.insert(items.begin() + 100, -1);
  // The insert at 100 has pushed the later rows down by one, so row 2000 holds item 1999 at this
  // point. The answer is the number of rows left: 5001 less one.
  ASSERT_EQ(SendMessage(l, LB_DELETESTRING, 2000, 0), kItems);
  items.erase(items.begin() + 2000);
  int selected = 0, wrong = 0;
  char text[32];
  for (int row = 0; row < static_cast<int>(items.size()); ++row) {
    const int i = items[static_cast<size_t>(row)];
    SendMessage(l, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text));
    const bool mark = SendMessage(l, LB_GETSEL, WPARAM(row), 0) > 0;
    // The inserted row never got a value or a mark, so it must show 0 and unselected, not
    // something taken over from the row that stood there before.
    if (i < 0) {
      wrong += std::string(text) != "inserted" || mark || SendMessage(l, LB_GETITEMDATA, WPARAM(row), 0) != 0;
      continue;
    }
    wrong += text != name(i) || SendMessage(l, LB_GETITEMDATA, WPARAM(row), 0) != i * 7 || mark != (i % 3 == 0);
    selected += mark ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0) << "rows with another row's text, value or mark";
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), selected);
  // Item 4000 is back in row 4000, since the insert moved it down by one and the delete moved it
  // up again.
  const auto at = std::find(items.begin(), items.end(), 4000) - items.begin();
  EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("ITEM 04000")), at);
  // The search starts after the given row, so it passes over "item 04000" itself and finds "item
  // 04001", which begins with the same text.
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, WPARAM(at), reinterpret_cast<LPARAM>("item 0400")), at + 1);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("item 01999")), LB_ERR) << "the row deleted";
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("item 02000")), 2000);
  SendMessage(l, LB_SETTOPINDEX, 4990, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 4990);
  SendMessage(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 0);
}

// An owner-drawn list that keeps strings: texts and values side by side, found by text,
// and the parent draws each row with its own value.
TEST_F(ListTest, OwnerDrawnItemsWithStringsKeepTextsBesideValues) {
  HWND l = Make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL, 5014, 10, 10, 300, 100);
  for (const char* s : {"alpha", "beta", "gamma", "delta"}) {
    const LRESULT i = SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(l, LB_SETITEMDATA, WPARAM(i), LPARAM(100 + i));
  }
  // Removes "beta" with its value 101. "gamma" moves up to row 1 and must bring 102 with it; if
  // texts and values were kept in step badly, row 1 would still answer 101.
  SendMessage(l, LB_DELETESTRING, 1, 0);
  char text[16];
  EXPECT_EQ(SendMessage(l, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "gamma");
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 1, 0), 102);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("del")), 2);
  std::vector<DWORD> drawn;
  // The hook answers a message by setting out and returning true. It captures local variables by
  // reference, so it must not be called after this test body has ended.
  ParentHook() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT& out) {
    if (m != WM_DRAWITEM) return false;
    drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(lp)->itemData);
    out = 1;
    return true;
  };
  InvalidateRect(l, nullptr, TRUE);
  UpdateWindow(l);
  EXPECT_EQ(drawn, (std::vector<DWORD>{100, 102, 103}));
}

TEST_F(ListTest, OwnerDrawnItemsCarryValuesAndAreDrawnByTheParent) {
  HWND l = Make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                    LBS_WANTKEYBOARDINPUT | LBS_DISABLENOSCROLL | WS_BORDER | WS_VSCROLL,
                5013, 10, 10, 300, 100);
  // The parent is asked for the row height once, during creation, and its answer is the 20 pixels
  // that the item rectangles below are built on.
  EXPECT_EQ(Count(WM_MEASUREITEM), 1);
  EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 20);
  // Without LBS_HASSTRINGS there is no text to add, so the string pointer is null and the value
  // follows in a second message. 70000 does not fit in 16 bits and shows that values are not cut
  // short.
  for (DWORD v : {70000u, 5u, 123u}) {
    LRESULT index = SendMessage(l, LB_GETCOUNT, 0, 0);
    SendMessage(l, LB_ADDSTRING, 0, 0);
    SendMessage(l, LB_SETITEMDATA, WPARAM(index), LPARAM(v));
  }
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 0, 0), 70000);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 2, 0), 123);
  RECT r{};
  SendMessage(l, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 40);
  Notes().clear();
  InvalidateRect(l, nullptr, TRUE);
  UpdateWindow(l);
  int entire = 0;
  for (const Note& n : Notes())
    if (n.message == WM_DRAWITEM) {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(n.lParam);
      (void)d;
      ++entire;
    }
  EXPECT_EQ(entire, 3);
  // Selecting redraws the old and the new row with ODA_SELECT and ODS_SELECTED.
  std::vector<DRAWITEMSTRUCT> draws;
  ParentHook() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT& out) {
    if (m != WM_DRAWITEM) return false;
    draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    out = 1;
    return true;
  };
  SendMessage(l, LB_SETCURSEL, 0, 0);
  SendMessage(l, LB_SETCURSEL, 2, 0);
  // At least three draws: row 0 selected, then row 0 deselected and row 2 selected. The first is
  // checked by position; the other two are searched for, so their order does not matter.
  ASSERT_GE(draws.size(), 3u);
  EXPECT_EQ(draws[0].itemID, 0u);
  EXPECT_EQ(draws[0].itemAction, ODA_SELECT);
  EXPECT_TRUE(draws[0].itemState & ODS_SELECTED);
  EXPECT_EQ(draws[0].itemData, 70000u);
  EXPECT_EQ(draws[0].CtlType, ODT_LISTBOX);
  EXPECT_EQ(draws[0].CtlID, 5013u);
  bool deselect = false, select2 = false;
  for (size_t i = 1; i < draws.size(); ++i) {
    if (draws[i].itemID == 0 && draws[i].itemAction == ODA_SELECT && !(draws[i].itemState & ODS_SELECTED)) deselect = true;
    if (draws[i].itemID == 2 && draws[i].itemAction == ODA_SELECT && (draws[i].itemState & ODS_SELECTED)) select2 = true;
  }
  EXPECT_TRUE(deselect);
  EXPECT_TRUE(select2);
  // Starts again so that only draws caused by the focus change are seen. The focus rectangle must
  // appear on row 2, the row selected last.
  draws.clear();
  SetFocus(l);
  bool focusDraw = false;
  for (const auto& d : draws)
    if (d.itemAction == ODA_FOCUS && d.itemID == 2 && (d.itemState & ODS_FOCUS)) focusDraw = true;
  EXPECT_TRUE(focusDraw);
}

// The main window's list at any length: values given with LB_ADDSTRING, rows past 0xFFFE
// named through lParam, and the drawn row's value always its own.
TEST_F(ListTest, EveryRowOfALongOwnerDrawnListCarriesItsOwnValue) {
  HWND l = Make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                    LBS_WANTKEYBOARDINPUT | WS_BORDER | WS_VSCROLL,
                5013, 10, 10, 300, 100);
  constexpr int kRows = 70000;
  // A different value for each row, and never equal to the row number, so a mixed-up row cannot
  // pass by chance. Row 65536 has 1196608, whereas row 0, which is what its low 16 bits would
  // name, has 1000000.
  auto value = [](LRESULT row) { return static_cast<LRESULT>(1000000 + 3 * row); };
  // Drawing is turned off while 70000 rows are added, and turned on again before anything is
  // checked.
  SendMessage(l, WM_SETREDRAW, FALSE, 0);
  // Room asked for every row, past what the 16-bit wParam counts.
  EXPECT_GE(SendMessage(l, LB_INITSTORAGE, ListStorageWParam(kRows), ListStorageLParam(kRows)), kRows);
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(SendMessage(l, LB_ADDSTRING, 0, value(i)), i);
  SendMessage(l, WM_SETREDRAW, TRUE, 0);
  ASSERT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), kRows);
  const auto height = static_cast<int>(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));

  // Pairs what the control says it is drawing with the row worked out from where it draws, so the
  // two can be compared even when itemID is of no help.
  struct Drawn {
    DRAWITEMSTRUCT item;
    LRESULT row;  // from the top row at the time and the rectangle
  };
  std::vector<Drawn> draws;
  ParentHook() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT& out) {
    if (m != WM_DRAWITEM) return false;
    const auto& d = *reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    // With a height of 20 and top row 65530, a rectangle that starts at 40 belongs to row 65532.
    // The top row is asked for during the draw because selecting a row may scroll the list.
    draws.push_back({d, SendMessage(l, LB_GETTOPINDEX, 0, 0) + d.rcItem.top / height});
    out = 1;
    return true;
  };
  // The rows lie on both sides of the places where 16-bit numbers turn: 32767 and 32768 for
  // signed, 65535 and 65536 for unsigned, together with the first and last rows.
  for (LRESULT row : {0, 1, 32767, 32768, 65534, 65535, 65536, 69999}) {
    const WPARAM w = ListRowWParam(row);
    const LPARAM p = ListRowLParam(row);
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, w, p), value(row)) << "row " << row;
    draws.clear();
    EXPECT_EQ(SendMessage(l, LB_SETCURSEL, w, p), row) << "row " << row;
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), row) << "row " << row;
    EXPECT_EQ(SendMessage(l, LB_GETSEL, w, p), 1) << "row " << row;
    // Makes any painting still pending happen now, so that the draws are complete before they are
    // counted.
    UpdateWindow(l);
    int selectedDraws = 0, wrong = 0;
    for (const Drawn& d : draws) {
      // Only the row just chosen may be drawn as selected. The row chosen in the previous round
      // may be drawn too, but without that state. Every drawn row, selected or not, must carry its
      // own value.
      if (d.item.itemState & ODS_SELECTED) {
        ++selectedDraws;
        if (d.row != row) ++wrong;
      }
      if (d.item.itemData != static_cast<DWORD>(value(d.row))) ++wrong;
    }
    EXPECT_GT(selectedDraws, 0) << "row " << row;
    EXPECT_EQ(wrong, 0) << "row " << row << ": rows drawn with another row's value";
  }
  // The keyboard reaches the last row; deleting a row past 0xFFFF moves the ones after it.
  SetFocus(l);
  Key(VK_HOME);
  Key(VK_END);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), kRows - 1);
  // The answer is the number of rows left, 69999. Row 65536 now holds what was in 65537, with the
  // value 1196611.
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, ListRowWParam(65536), ListRowLParam(65536)), kRows - 1);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, ListRowWParam(65536), ListRowLParam(65536)), value(65537));
  // The platform's own forms keep their meaning: a wParam below 0xFFFF is an unsigned row,
  // 0xFFFF without lParam is -1.
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 40000, 0), value(40000));
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 0xFFFF, 0), LB_ERR);
  // Setting the selection to -1 clears it. The answer is LB_ERR although the call did its work, so
  // the next line checks that nothing is selected.
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 0xFFFF, 0), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
  // After the delete the last row is 69998, so 69999 is one past the end and must be refused.
  EXPECT_EQ(SendMessage(l, LB_SETCURSEL, ListRowWParam(kRows - 1), ListRowLParam(kRows - 1)), LB_ERR);
}

TEST_F(ListTest, KeyboardInputGoesToTheParentFirst) {
  HWND l = Make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT, 5013, 10, 10, 300, 100);
  for (int i = 0; i < 5; ++i) SendMessage(l, LB_ADDSTRING, 0, LPARAM(i));
  SendMessage(l, LB_SETCURSEL, 0, 0);
  // Captured by reference in the hook, so assigning to it between key presses changes what the
  // parent answers to the next one.
  LRESULT vkAnswer = -1;
  ParentHook() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& out) {
    if (m == WM_VKEYTOITEM) {
      out = vkAnswer;
      return true;
    }
    // The parent always answers -1 to characters, leaving them to the list's own handling, so only
    // the virtual key answers steer this test.
    if (m == WM_CHARTOITEM) {
      out = -1;
      return true;
    }
    return false;
  };
  SetFocus(l);
  Key(VK_DOWN);  // -1: the list moves itself
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  vkAnswer = -2;  // handled: the list does nothing
  Key(VK_DOWN);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  vkAnswer = 4;  // go to that item
  Key(VK_DOWN);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 4);
  platform::InjectChar('\r');
  Pump();
  bool sawEnter = false;
  for (const Note& n : Notes())
    if (n.message == WM_CHARTOITEM && n.wParam == '\r' && HIWORD(n.lParam) == 4 && LOWORD(n.lParam) == WORD(l))
      sawEnter = true;
  EXPECT_TRUE(sawEnter);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 4);
}

// The wheel turns the window under the pointer, not the one with the focus.
TEST_F(ListTest, WheelTurnsTheWindowUnderThePointer) {
  HWND a = Make("LISTBOX", "", LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER, 7, 10, 10, 200, 100);
  HWND b = Make("LISTBOX", "", LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER, 8, 250, 10, 200, 100);
  HWND label = Make("STATIC", "rows", SS_LEFT, -1, 250, 150, 100, 20);
  for (HWND l : {a, b})
    for (int i = 0; i < 40; ++i) {
      std::string s = "row " + std::to_string(i);
      SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
  SetFocus(a);
  POINT p = ScreenOf(b, 10, 10);
  platform::InjectMouseWheel(p.x, p.y, -120);
  Pump();
  EXPECT_EQ(SendMessage(a, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(SendMessage(b, LB_GETTOPINDEX, 0, 0), 3);
  // Over a label the wheel reaches the window beneath, here the parent.
  Notes().clear();
  p = ScreenOf(label, 5, 5);
  platform::InjectMouseWheel(p.x, p.y, -120);
  Pump();
  EXPECT_EQ(SendMessage(a, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(SendMessage(b, LB_GETTOPINDEX, 0, 0), 3);
  // A window disabled for a modal dialog does not turn.
  EnableWindow(parent, FALSE);
  p = ScreenOf(b, 10, 10);
  platform::InjectMouseWheel(p.x, p.y, -120);
  Pump();
  EnableWindow(parent, TRUE);
  EXPECT_EQ(SendMessage(b, LB_GETTOPINDEX, 0, 0), 3);
}

TEST_F(ListTest, WheelAndTopIndexScroll) {
  HWND l = Make("LISTBOX", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER, 7, 10, 10, 200, 100);
  for (int i = 0; i < 40; ++i) {
    std::string s = "row " + std::to_string(i);
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  SetFocus(l);
  POINT p = ScreenOf(l, 10, 10);
  platform::InjectMouseWheel(p.x, p.y, -120);
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 3);
  SendMessage(l, LB_SETTOPINDEX, 10, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 10);
  // Selecting a row below the window scrolls it into view.
  SendMessage(l, LB_SETCURSEL, 39, 0);
  LRESULT top = SendMessage(l, LB_GETTOPINDEX, 0, 0);
  // Scrolling goes only as far as needed to show row 39, so the top row stays at or above it, and
  // more than 30 because fewer than ten rows fit.
  EXPECT_GT(top, 30);
  EXPECT_LE(top, 39);
  // Emptying the list must reset the count and the top row at once, even while drawing is turned
  // off.
  SendMessage(l, WM_SETREDRAW, FALSE, 0);
  SendMessage(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  SendMessage(l, WM_SETREDRAW, TRUE, 0);
}

TEST_F(ListTest, ScrollBarArrowsPagesAndHiding) {
  HWND l = Make("LISTBOX", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER, 7, 10, 10, 200, 100);
  HWND keep = Make("LISTBOX", "", LBS_DISABLENOSCROLL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER, 8, 250, 10, 200, 100);
  RECT c{}, ck{};
  // A short list shows no bar unless LBS_DISABLENOSCROLL keeps it.
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SendMessage(keep, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  GetClientRect(l, &c);
  GetClientRect(keep, &ck);
  // The 200 pixel window loses one pixel on each side to its border, and nothing to a scroll bar.
  // Below, a right edge under 190 means that a bar has taken its share of the client area.
  EXPECT_EQ(c.right, 198);
  EXPECT_LT(ck.right, 190);
  for (int i = 0; i < 40; ++i) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  GetClientRect(l, &c);
  EXPECT_LT(c.right, 190);
  UpdateWindow(parent);
  Pump();
  RECT wr{};
  GetWindowRect(l, &wr);
  // Six pixels in from the right edge of the window, which is inside the vertical bar. Window
  // coordinates are used because the bar lies outside the client area.
  int barX = wr.right - 6;
  Click(POINT{barX, wr.bottom - 6});  // down arrow
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 1);
  Click(POINT{barX, wr.top + 6});  // up arrow
  Pump();
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  Click(POINT{barX, wr.bottom - 25});  // the track below the thumb: a page
  Pump();
  LRESULT page = SendMessage(l, LB_GETTOPINDEX, 0, 0);
  EXPECT_GT(page, 1);
  // Dragging the thumb to the bottom shows the last rows.
  SendMessage(l, LB_SETTOPINDEX, 0, 0);
  UpdateWindow(l);
  platform::InjectMouseButton(barX, wr.top + 22, 0, true);
  Pump();  // the press takes the capture before the pointer moves
  // The pointer ends 40 pixels below the window, so this also needs the capture to hold and the
  // thumb to stop at the end of its track.
  platform::InjectMouseMove(barX, wr.bottom + 40);
  platform::InjectMouseButton(barX, wr.bottom + 40, 0, false);
  Pump();
  // Counts only whole rows. There are 41 rows, so if six fit, the last possible top row is 35.
  LRESULT rows = (c.bottom - c.top) / SendMessage(l, LB_GETITEMHEIGHT, 0, 0);
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 41 - rows);
}

TEST_F(ListTest, TabStopsInDialogUnitsPlaceTheSecondColumn) {
  HWND l = Make("LISTBOX", "", LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, 7, 10, 10, 300, 60);
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tI"));
  int stop = 80;  // dialog units
  EXPECT_EQ(SendMessage(l, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop)), TRUE);
  UpdateWindow(l);
  int base = LOWORD(static_cast<DWORD>(GetDialogBaseUnits()));
  // One horizontal dialog unit is a quarter of the base width. With a base of 8, a stop at 80
  // units lies 160 pixels in, and the text starts at 162.
  int x = 2 + stop * base / 4;  // the item text starts 2 pixels in
  auto& s = platform::Screen();
  // Looks for any black pixel in the given columns within the first 14 pixel rows. The end column
  // is not included.
  auto inkInColumns = [&](int from, int to) {
    for (int cx = from; cx < to; ++cx)
      for (int cy = 0; cy < 14; ++cy) {
        POINT p = ScreenOf(l, cx, cy);
        if (s.pixels[size_t(p.y) * size_t(s.stride) + size_t(p.x)] == 0x000000u) return true;
      }
    return false;
  };
  // The item is a tab followed by "I", so nothing may be drawn before the stop, and the letter's
  // stroke must appear within the 12 columns from it.
  EXPECT_FALSE(inkInColumns(0, x - 1));
  EXPECT_TRUE(inkInColumns(x, x + 12));
}

}  // namespace
}  // namespace ctltest
