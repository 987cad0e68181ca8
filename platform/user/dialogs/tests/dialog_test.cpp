// Dialogs from templates: units, controls, the modal loop, the keyboard, and message boxes.
#include <cstring>

#include "../../controls/tests/ctl_test_support.h"
#include "../dialog_internal.h"
#include "three_d_look.h"
#include "../../system_texts.h"
#include "win_desktop.h"

namespace ctltest {
namespace {

using platform::res::DialogItem;
using platform::res::DialogTemplate;

// DS_SETFONT goes with the pointSize and faceName of the template. The units test relies on it,
// because the font chosen there sets the size of every dialog unit.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;

// A login-like dialog: labels, edits, a separator line, a group of radio buttons, a list
// and two buttons.
DialogTemplate LoginTemplate() {
  DialogTemplate t{};
  t.style = kDialogStyle;
  t.x = 0;
  t.y = 0;
  t.cx = 200;
  t.cy = 150;
  t.caption = "Login TavenNote";
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  // The order of the items is the order of Tab and of the mnemonic search, so each label stands
  // directly before its edit. A group runs from one WS_GROUP to the next: 110, 111 and 112 belong
  // together because 102 opens a new group. Of the three radio buttons only 110 is a tab stop; the
  // arrow keys reach the other two. The labels and the separator share the id 0xFFFF, as no test
  // looks them up.
  t.items = {
      {"STATIC", "&User-ID:", 0xFFFF, 4, 8, 62, 8, WS_VISIBLE | SS_LEFT},
      {"EDIT", "", 100, 68, 6, 56, 12, WS_VISIBLE | ES_UPPERCASE | WS_BORDER | WS_TABSTOP},
      {"STATIC", "&Password:", 0xFFFF, 4, 24, 62, 8, WS_VISIBLE | SS_LEFT},
      {"EDIT", "", 101, 68, 22, 56, 12, WS_VISIBLE | ES_PASSWORD | WS_BORDER | WS_TABSTOP},
      {"STATIC", "", 0xFFFF, 0, 40, 128, 1, WS_VISIBLE | SS_GRAYFRAME},
      {"BUTTON", "by &name", 110, 4, 50, 80, 10, WS_VISIBLE | BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {"BUTTON", "by &phone", 111, 4, 62, 80, 10, WS_VISIBLE | BS_RADIOBUTTON},
      {"BUTTON", "by &id", 112, 4, 74, 80, 10, WS_VISIBLE | BS_RADIOBUTTON},
      {"LISTBOX", "", 102, 100, 50, 90, 40, WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_GROUP | WS_TABSTOP},
      {"BUTTON", "&Ok", 1, 4, 130, 52, 14, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
      {"BUTTON", "&Cancel", 2, 72, 130, 52, 14, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

// What the dialog procedure saw, and how it is to behave. A test sets the behaviour before it
// makes the dialog and reads the records afterwards.
struct DialogLog {
  std::vector<int> commands;
  std::vector<std::pair<int, WORD>> notifications;
  int initCount = 0;
  LPARAM initParam = 0;
  // The result of WM_INITDIALOG. TRUE leaves it to the dialog manager to put the focus on the
  // first tab stop, where the keyboard tests start.
  BOOL initAnswer = TRUE;
  // Negative means the dialog is not ended during WM_INITDIALOG. 0 could not serve for that, since
  // it is a result a dialog may return and one test uses it.
  int endOnInit = -1;
  bool radioMarks = true;  // mark plain radio buttons like the phonebook does
};
// The dialog procedure is a plain function and cannot reach the fixture, so it finds the log here.
// It uses the pointer unchecked: it must be set whenever WM_INITDIALOG or WM_COMMAND can arrive.
DialogLog* g_log = nullptr;

BOOL TestDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      ++g_log->initCount;
      g_log->initParam = lParam;
      if (g_log->endOnInit >= 0) EndDialog(dlg, g_log->endOnInit);
      return g_log->initAnswer;
    case WM_COMMAND: {
      // WM_COMMAND has the 16-bit packing here: the id in wParam, the notification code in the
      // high word of lParam.
      int id = static_cast<int>(wParam);
      g_log->notifications.emplace_back(id, HIWORD(lParam));
      // BN_CLICKED is 0, so a command sent with no notification code counts as a click too. That
      // is how Escape and WM_CLOSE come to be listed in commands as IDCANCEL.
      if (HIWORD(lParam) == BN_CLICKED) g_log->commands.push_back(id);
      if (id >= 110 && id <= 112 && g_log->radioMarks) CheckRadioButton(dlg, 110, 112, id);
      // The added 40 sets the dialog's result apart from the bare command id: OK gives 41 and
      // Cancel 42. A test that sees 42 knows the value came through this EndDialog call.
      if ((id == IDOK || id == IDCANCEL) && HIWORD(lParam) == BN_CLICKED) EndDialog(dlg, id + 40);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

class DialogTest : public ControlTest {
 protected:
  DialogLog log;
  void SetUp() override {
    ControlTest::SetUp();
    g_log = &log;
  }
  void TearDown() override {
    g_log = nullptr;
    // The look is a setting outside the fixture. Turning it off here keeps a test that switched it
    // on from changing the colours of the next one, even if it stopped halfway.
    platform::SetDialog3DLook(false);
    ControlTest::TearDown();
  }
  // Makes a dialog without a modal loop, so the test itself has to pump messages and destroy the
  // window. The 77 is the creation parameter that must turn up in initParam. The style has no
  // WS_VISIBLE, hence the ShowWindow. A failed creation comes back as a null handle for the caller
  // to check.
  HWND Modeless(const DialogTemplate& t) {
    HWND d = platform::dlg::CreateFromTemplate(instance, t, parent, TestDialogProc, 77, false);
    if (d) ShowWindow(d, SW_SHOW);
    Pump();
    return d;
  }
  // Returns only when the dialog has ended. Whatever is to happen meanwhile must be queued in
  // display.steps beforehand; the steps run one by one as the modal loop finds nothing left to do
  // and waits for input.
  int Modal(const DialogTemplate& t, LPARAM param = 0) {
    return platform::dlg::DialogBoxFromTemplate(instance, t, parent, TestDialogProc, param);
  }
  static HWND ActiveDialog() { return GetActiveWindow(); }
  static int FocusId() { return GetDlgCtrlID(GetFocus()); }
};

// Horizontal dialog units are quarters of the base width, vertical ones eighths of the base
// height, and divisions round down. With base units of 6 by 13 the 200 x 150 template gives a
// client area of 300 x 243 pixels (150 * 13 / 8 = 243.75).
TEST_F(DialogTest, DialogUnitsFollowTheFontsBaseUnits) {
  HWND d = Modeless(LoginTemplate());
  ASSERT_TRUE(d);
  HFONT font = platform::dlg::DialogFont(d);
  ASSERT_TRUE(font);
  // Base units measured here the platform's way: the 52 letters, and the height.
  HDC dc = CreateCompatibleDC(HDC());
  HFONT old = SelectObject(dc, font);
  SIZE s{};
  GetTextExtentPoint(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The font belongs to the dialog, so it is taken out of the memory DC before the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  // The average letter width, rounded to the nearest pixel: the extent over 26 is twice the
  // average, and adding 1 before halving rounds it. An extent of 300 gives 11, then 12 / 2 = 6.
  int bx = (s.cx / 26 + 1) / 2, by = tm.tmHeight;
  EXPECT_NEAR(by, 13, 1);  // 8 point at 96 dots per inch
  POINT units = platform::dlg::DialogBaseUnits(d);
  EXPECT_EQ(units.x, bx);
  EXPECT_EQ(units.y, by);
  RECT client{};
  GetClientRect(d, &client);
  EXPECT_EQ(client.right, 200 * bx / 4);
  EXPECT_EQ(client.bottom, 150 * by / 8);
  // The size of the password field in dialog units. MapDialogRect has to turn it into the same
  // pixels that the creation of the control did.
  RECT r{0, 0, 56, 12};
  MapDialogRect(d, &r);
  HWND pw = GetDlgItem(d, 101);
  RECT wr{};
  GetWindowRect(pw, &wr);
  POINT tl{wr.left, wr.top};
  // GetWindowRect answers in screen coordinates, while the template places controls relative to
  // the client area.
  ScreenToClient(d, &tl);
  EXPECT_EQ(tl.x, 68 * bx / 4);
  EXPECT_EQ(tl.y, 22 * by / 8);
  EXPECT_EQ(wr.right - wr.left, r.right - r.left);
  EXPECT_EQ(wr.bottom - wr.top, r.bottom - r.top);
  // Controls carry their kind, text, id and styles, and the dialog's font.
  char cls[16];
  GetClassName(pw, cls, sizeof cls);
  EXPECT_STREQ(cls, "EDIT");
  EXPECT_TRUE(GetWindowLong(pw, GWL_STYLE) & ES_PASSWORD);
  EXPECT_TRUE(GetWindowLong(pw, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(SendMessage(pw, WM_GETFONT, 0, 0), WORD(font));
  EXPECT_EQ(TextOf(GetDlgItem(d, 2)), "&Cancel");
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(d, 110)), 110);
  EXPECT_EQ(TextOf(d), "Login TavenNote");
  EXPECT_EQ(log.initCount, 1);
  EXPECT_EQ(log.initParam, 77);
  EXPECT_EQ(FocusId(), 100);  // TRUE from WM_INITDIALOG: the first tab stop
  DestroyWindow(d);
}

TEST_F(DialogTest, SystemFontDialogUsesTheDialogBaseUnits) {
  DialogTemplate t = LoginTemplate();
  t.faceName = "System";
  HWND d = Modeless(t);
  // GetDialogBaseUnits packs the width in the low word and the height in the high word. A dialog
  // in the System font must come to the same pair.
  DWORD b = static_cast<DWORD>(GetDialogBaseUnits());
  POINT units = platform::dlg::DialogBaseUnits(d);
  EXPECT_EQ(units.x, LOWORD(b));
  EXPECT_EQ(units.y, HIWORD(b));
  DestroyWindow(d);
}

TEST_F(DialogTest, ModalLoopDisablesTheOwnerAndTimersGoOn) {
  SetTimer(parent, 5, 1000, nullptr);
  bool ownerDisabled = false;
  // The owner's state can be seen only while the modal loop runs, so it is read inside a step and
  // checked after the dialog has ended.
  display.steps.push_back([&] {
    ownerDisabled = !IsWindowEnabled(parent);
    // 1100 ms pass the timer's period of 1000 ms once. The second advance is a step of its own so
    // that the loop can deliver the first WM_TIMER before the next falls due; the test wants two.
    platform::AdvanceClock(1100);
  });
  display.steps.push_back([] { platform::AdvanceClock(1100); });
  display.steps.push_back([] { Key(VK_ESCAPE); });
  EXPECT_EQ(Modal(LoginTemplate(), 9), IDCANCEL + 40);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(parent));
  EXPECT_GE(Count(WM_TIMER), 2);
  EXPECT_EQ(log.initParam, 9);
  EXPECT_EQ(log.commands, (std::vector<int>{IDCANCEL}));
}

TEST_F(DialogTest, EndDialogDuringInitReturnsAtOnce) {
  // With the dialog ended before its loop begins, the loop must not wait for input: no step is
  // queued here that could end it.
  log.endOnInit = 0;
  EXPECT_EQ(Modal(LoginTemplate()), 0);
  EXPECT_TRUE(display.steps.empty());
  EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST_F(DialogTest, TabAndShiftTabVisitTheTabStops) {
  // The steps hold references to these locals. That works because Modal runs them before the test
  // function returns.
  std::vector<int> seen;
  auto record = [&] { seen.push_back(FocusId()); };
  // Each step sees what the keys of the step before did.
  for (int i = 0; i < 6; ++i) display.steps.push_back([&] { record(); Key(VK_TAB); });
  // The sixth Tab has wrapped from 2 to 100, which is recorded here. Shift+Tab then wraps the
  // other way, and the last step records 2.
  display.steps.push_back([&] { record(); KeyWith(VK_SHIFT, VK_TAB); });
  display.steps.push_back([&] { record(); Key(VK_ESCAPE); });
  Modal(LoginTemplate());
  // 100 -> 101 -> 110 (radio group start) -> 102 (list) -> 1 -> 2 -> 100, back to 2.
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(seen, (std::vector<int>{100, 101, 110, 102, 1, 2, 100, 2}));
}

TEST_F(DialogTest, ArrowsMoveWithinTheGroupAndPressPlainRadioButtons) {
  std::vector<int> seen;
  display.steps.push_back([] {
    KeyWith(VK_MENU, 'N');  // Alt + mnemonic of "by &name"
  });
  // Alt+N has already moved the focus to 110 and clicked it. The Downs lead to 111, 112 and round
  // to 110, and the Up goes back round to 112.
  display.steps.push_back([&] {
    seen.push_back(FocusId());
    Key(VK_DOWN);
  });
  display.steps.push_back([&] {
    seen.push_back(FocusId());
    Key(VK_DOWN);
  });
  display.steps.push_back([&] {
    seen.push_back(FocusId());
    Key(VK_DOWN);  // wraps within the group
  });
  display.steps.push_back([&] {
    seen.push_back(FocusId());
    Key(VK_UP);
  });
  display.steps.push_back([&] {
    seen.push_back(FocusId());
    // A plain BS_RADIOBUTTON does not mark itself when clicked. The 1 expected here comes from
    // CheckRadioButton in the dialog procedure, so it shows that the click arrived there.
    seen.push_back(static_cast<int>(IsDlgButtonChecked(ActiveDialog(), 112)));
    Key(VK_ESCAPE);
  });
  Modal(LoginTemplate());
  EXPECT_EQ(seen, (std::vector<int>{110, 111, 112, 110, 112, 1}));
  // Every move onto a plain radio button reported a click; the dialog set the marks.
  EXPECT_EQ(log.commands, (std::vector<int>{110, 111, 112, 110, 112, IDCANCEL}));
}

TEST_F(DialogTest, LabelMnemonicMovesTheFocusToTheNextControl) {
  int focus = 0;
  // P is the mnemonic of both "&Password:" and "by &phone". The focus starts on 100 and the label
  // follows directly after it, so the label is found first. A static cannot take the focus, which
  // therefore goes on to 101.
  display.steps.push_back([] { KeyWith(VK_MENU, 'P'); });
  display.steps.push_back([&] {
    focus = FocusId();
    Key(VK_ESCAPE);
  });
  Modal(LoginTemplate());
  EXPECT_EQ(focus, 101);
}

TEST_F(DialogTest, ButtonMnemonicPressesIt) {
  display.steps.push_back([] { KeyWith(VK_MENU, 'C'); });
  EXPECT_EQ(Modal(LoginTemplate()), IDCANCEL + 40);
  // The releases of Alt and the letter were meant for the dialog's windows; the keyboard
  // state has them all the same, so the next key is no Alt combination.
  EXPECT_GE(GetKeyState(VK_MENU), 0);
  // GetKeyState sets the top bit of its result while a key is down, which makes the value
  // negative. Zero or more means the key is up.
  EXPECT_GE(GetKeyState('C'), 0);
  DialogTemplate t{};
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.cx = 200;
  t.cy = 100;
  t.items = {{"EDIT", "", 100, 10, 40, 60, 14, WS_VISIBLE | WS_TABSTOP | WS_BORDER},
             {"BUTTON", "&Send", 1, 10, 10, 60, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON}};
  // The second round starts with the focus in a control of the owner, and the dialog's first tab
  // stop is an edit. So the mnemonic has to work from a field that takes text.
  HWND list = Make("LISTBOX", "", WS_BORDER, 5013, 0, 0, 200, 100);
  SetFocus(list);
  display.steps.push_back([] { KeyWith(VK_MENU, 'S'); });
  EXPECT_EQ(Modal(t), IDOK + 40);
  EXPECT_GE(GetKeyState(VK_MENU), 0);
  EXPECT_GE(GetKeyState('S'), 0);
  EXPECT_TRUE(IsWindowEnabled(parent));
}

struct EnterCase {
  const char* name;
  bool defaultButton;     // the template has a BS_DEFPUSHBUTTON
  bool disableDefault;
  // Counts only what Enter sends. The Escape that follows adds its IDCANCEL if the dialog is still
  // there.
  int expected;           // command sent, 0 for none
};

class DialogEnterTest : public DialogTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(DialogEnterTest, EnterPressesTheDefaultButton) {
  const EnterCase& c = GetParam();
  DialogTemplate t = LoginTemplate();
  t.items.push_back({"BUTTON", "&Send", 7, 140, 130, 50, 14,
                     WS_VISIBLE | WS_TABSTOP | (c.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)});
  // The low four bits of a button style are its kind. Making OK a plain push button leaves button
  // 7 as the one possible default, so the case alone decides whether the dialog has one.
  for (auto& item : t.items)
    if (item.id == 1) item.style = (item.style & ~0x0FUL) | BS_PUSHBUTTON;
  display.steps.push_back([&] {
    // The control does not exist until Modal has made the dialog, so it is disabled from within
    // the step, just before Enter.
    if (c.disableDefault) EnableWindow(GetDlgItem(ActiveDialog(), 7), FALSE);
    Key(VK_RETURN);
  });
  display.steps.push_back([] { Key(VK_ESCAPE); });
  Modal(t);
  std::vector<int> expected;
  if (c.expected) expected.push_back(c.expected);
  // Button 7 does not end the dialog, so Escape follows it: {7, 2}. Without a default button Enter
  // sends IDOK, which ends the dialog at once: {1}. A disabled default swallows Enter, and only
  // {2} remains.
  if (c.expected != IDOK) expected.push_back(IDCANCEL);
  EXPECT_EQ(log.commands, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogEnterTest,
                         ::testing::Values(EnterCase{"DefaultButton", true, false, 7},
                                           EnterCase{"NoDefaultButton", false, false, IDOK},
                                           EnterCase{"DisabledDefault", true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, EnterInsertsALineOnlyWithWantReturn) {
  for (DWORD want : {ES_WANTRETURN, DWORD(0)}) {
    // Assigning a fresh value empties the log for each round, while g_log goes on pointing at the
    // same object.
    log = DialogLog{};
    DialogTemplate t = LoginTemplate();
    // Put first, the field is the first tab stop and has the focus when the dialog opens, so the
    // typed characters go there.
    t.items.insert(t.items.begin(), {"EDIT", "", 120, 4, 90, 90, 36,
                                     WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | want | WS_BORDER | WS_TABSTOP});
    std::string text;
    display.steps.push_back([] {
      Type("a");
      Key(VK_RETURN);
      Type("b");
    });
    display.steps.push_back([&] {
      if (HWND d = ActiveDialog()) text = TextOf(GetDlgItem(d, 120));
      Key(VK_ESCAPE);
    });
    Modal(t);
    // Without ES_WANTRETURN the dialog can end before the second step has run. A leftover step
    // would run in a later dialog and write to a text that no longer exists.
    display.steps.clear();
    if (want) {
      EXPECT_EQ(text, "a\r\nb");
      EXPECT_EQ(log.commands, (std::vector<int>{IDCANCEL}));
    } else {
      // Enter went to the default button, which ended the dialog.
      EXPECT_EQ(log.commands, (std::vector<int>{IDOK}));
    }
  }
}

TEST_F(DialogTest, CloseBoxAndDestroyedControls) {
  HWND d = Modeless(LoginTemplate());
  SendMessage(d, WM_CLOSE, 0, 0);
  // EndDialog does not destroy a modeless dialog. The window and its controls are still there for
  // the checks below, until DestroyWindow.
  Pump();
  EXPECT_EQ(log.commands, (std::vector<int>{IDCANCEL}));
  // A removed control is gone for GetDlgItem and for the keyboard.
  DestroyWindow(GetDlgItem(d, 101));
  EXPECT_FALSE(GetDlgItem(d, 101));
  HWND edit = GetDlgItem(d, 100);
  // With 101 gone the next tab stop after 100 is 110. Backwards from 100 the search wraps to the
  // last one, 2.
  EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(d, edit, FALSE)), 110);
  EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(d, edit, TRUE)), 2);
  MoveWindow(GetDlgItem(d, 2), 5, 6, 70, 20, TRUE);
  RECT r{};
  GetWindowRect(GetDlgItem(d, 2), &r);
  POINT tl{r.left, r.top};
  ScreenToClient(d, &tl);
  EXPECT_EQ(tl.x, 5);
  EXPECT_EQ(tl.y, 6);
  EXPECT_EQ(r.right - r.left, 70);
  DestroyWindow(d);
}

TEST_F(DialogTest, ItemTextsAndNumbers) {
  HWND d = Modeless(LoginTemplate());
  SetDlgItemText(d, 100, "abc");
  // Room for exactly three characters and the terminating zero, so "ABC" just fits.
  char buf[4];
  EXPECT_EQ(GetDlgItemText(d, 100, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "ABC");  // an upper-case field
  // An id without a control answers 0 and also empties the buffer, which still held "ABC".
  EXPECT_EQ(GetDlgItemText(d, 999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  };
  // Blanks around the number are accepted; trailing letters, an empty text and a minus sign
  // without isSigned are not. The range ends at 16 bits: 65535 is taken and 70000 refused. A
  // refused text gives the value 0, which only the ok flag tells from a real zero.
  const Case cases[] = {{"42", FALSE, TRUE, 42},     {" 7 ", FALSE, TRUE, 7},  {"-5", TRUE, TRUE, UINT(-5)},
                        {"-5", FALSE, FALSE, 0},     {"12x", FALSE, FALSE, 0}, {"", FALSE, FALSE, 0},
                        {"70000", FALSE, FALSE, 0}, {"65535", FALSE, TRUE, 65535}};
  for (const Case& c : cases) {
    SetDlgItemText(d, 101, c.text);
    // Neither TRUE nor FALSE, so the comparison fails if the call leaves the flag unwritten.
    BOOL ok = 2;
    UINT v = GetDlgItemInt(d, 101, &ok, c.isSigned);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  SetDlgItemInt(d, 101, UINT(-12), TRUE);
  EXPECT_EQ(TextOf(GetDlgItem(d, 101)), "-12");
  EXPECT_EQ(SendDlgItemMessage(d, 102, LB_GETCOUNT, 0, 0), 0);
  // The low word is the id of the default button, here OK with its BS_DEFPUSHBUTTON; the high word
  // says that there is one.
  EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELONG(1, DC_HASDEFID));
  DestroyWindow(d);
}

TEST_F(DialogTest, WhiteFaceByDefaultAndGreyWithTheThreeDLook) {
  // Makes a new dialog for each reading, so the second one is created and painted under the
  // changed look. The controls begin 4 dialog units from the left, apart from the separator higher
  // up, so the pixel at (2, 100) shows the bare face.
  auto facePixel = [&]() {
    HWND d = Modeless(LoginTemplate());
    UpdateWindow(d);
    Pump();
    POINT p = ScreenOf(d, 2, 100);
    auto& s = platform::Screen();
    uint32_t px = s.pixels[size_t(p.y) * size_t(s.stride) + size_t(p.x)];
    DestroyWindow(d);
    Pump();
    return px;
  };
  EXPECT_EQ(facePixel(), 0xFFFFFFu);
  platform::SetDialog3DLook(true);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF has red in its lowest byte, a screen pixel has it in the third. Pure red is
  // 0x0000FF as a COLORREF and 0xFF0000 on the screen.
  uint32_t expect = (uint32_t(GetRValue(face)) << 16) | (uint32_t(GetGValue(face)) << 8) | GetBValue(face);
  EXPECT_EQ(facePixel(), expect);
}

// ---------------------------------------------------------------------------------------
// Message boxes

struct BoxCase {
  const char* name;
  UINT type;
  // Each entry becomes a step of its own, so the box has handled one key before the next is
  // pressed: Tab has moved the focus before Enter presses the button.
  std::vector<std::function<void()>> keys;
  int answer;
};

class MessageBoxTest : public ControlTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, AnswersByKeys) {
  const BoxCase& c = GetParam();
  for (const auto& k : c.keys) display.steps.push_back(k);
  bool ownerDisabled = false;
  // Both checks go to the front of the queue, ahead of the keys, because the first key may already
  // close the box. The one pushed last, for the Close item, runs first.
  display.steps.push_front([&] { ownerDisabled = !IsWindowEnabled(parent); });
  // Only a box with an OK or a Cancel button takes a close (its Close is not greyed).
  bool closeGreyed = false;
  display.steps.push_front([&] {
    closeGreyed = GetMenuState(GetSystemMenu(GetActiveWindow(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED;
  });
  EXPECT_EQ(MessageBox(parent, "Are you sure ?", "TavenNote - Delete message", c.type), c.answer);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(parent));
  // Drops the icon and default button bits, so that MB_YESNO | MB_ICONQUESTION still compares
  // equal to MB_YESNO.
  const UINT buttons = c.type & MB_TYPEMASK;
  EXPECT_EQ(closeGreyed, buttons == MB_YESNO || buttons == MB_ABORTRETRYIGNORE);
}

// A box with nothing but OK answers IDOK to Escape as well. MB_YESNO has no button for Escape to
// stand for, so that case goes on with Alt+Y to end the box. A letter without Alt is injected as a
// character, since text arrives apart from the keys.
INSTANTIATE_TEST_SUITE_P(
    Types, MessageBoxTest,
    ::testing::Values(
        BoxCase{"OkEnter", MB_OK | MB_ICONEXCLAMATION, {[] { Key(VK_RETURN); }}, IDOK},
        BoxCase{"OkEscape", MB_OK, {[] { Key(VK_ESCAPE); }}, IDOK},
        BoxCase{"OkCancelEscape", MB_OKCANCEL | MB_ICONQUESTION, {[] { Key(VK_ESCAPE); }}, IDCANCEL},
        BoxCase{"OkCancelTabEnter", MB_OKCANCEL, {[] { Key(VK_TAB); }, [] { Key(VK_RETURN); }}, IDCANCEL},
        BoxCase{"YesNoEnter", MB_YESNO | MB_ICONQUESTION, {[] { Key(VK_RETURN); }}, IDYES},
        BoxCase{"YesNoLetter", MB_YESNO, {[] { platform::InjectChar('n'); }}, IDNO},
        BoxCase{"YesNoSecondDefault", MB_YESNO | MB_DEFBUTTON2, {[] { Key(VK_RETURN); }}, IDNO},
        BoxCase{"YesNoIgnoresEscape", MB_YESNO,
                {[] { Key(VK_ESCAPE); }, [] { KeyWith(VK_MENU, 'Y'); }}, IDYES},
        BoxCase{"YesNoCancelEscape", MB_YESNOCANCEL | MB_ICONHAND, {[] { Key(VK_ESCAPE); }}, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

using MessageBoxLayoutTest = ControlTest;

TEST_F(MessageBoxLayoutTest, SizedToItsTextCentredAndBeeping) {
  // Shows one box and brings back its rectangle and the window listing. Both are taken inside the
  // step, as the box is gone when MessageBox returns.
  auto measure = [&](const char* text, HWND owner, UINT type) {
    RECT r{};
    std::string shown;
    display.steps.push_back([&] {
      HWND box = GetActiveWindow();
      GetWindowRect(box, &r);
      shown = platform::DescribeWindows();
      // The button has drawn its face.
      POINT p = ScreenOf(GetDlgItem(box, IDOK), 6, 6);
      auto& scr = platform::Screen();
      COLORREF face = GetSysColor(COLOR_BTNFACE);
      EXPECT_EQ(scr.pixels[size_t(p.y) * size_t(scr.stride) + size_t(p.x)],
                (uint32_t(GetRValue(face)) << 16) | (uint32_t(GetGValue(face)) << 8) | GetBValue(face));
      Key(VK_RETURN);
    });
    MessageBox(owner, text, "TavenMail Light", type);
    return std::make_pair(r, shown);
  };
  auto [small, listing] = measure("Wrong password", HWND(), MB_OK | MB_ICONEXCLAMATION);
  EXPECT_NE(listing.find("\"Wrong password\""), std::string::npos);
  EXPECT_NE(listing.find("\"TavenMail Light\""), std::string::npos);
  // No owner: centred on the 800 x 600 screen.
  EXPECT_NEAR((small.left + small.right) / 2, 400, 1);
  EXPECT_NEAR((small.top + small.bottom) / 2, 300, 1);
  // \xb4 is the acute accent in Windows-1252. The escape ends there because t is no hex digit.
  auto [wide, l2] = measure("You don\xb4t have a password yet. Please enter new password.", HWND(), MB_OK);
  EXPECT_GT(wide.right - wide.left, small.right - small.left);
  auto [tall, l3] = measure("one\ntwo\nthree\nfour", parent, MB_OK);
  EXPECT_GT(tall.bottom - tall.top, small.bottom - small.top);
  // One beep for each of the three boxes. Its type is the icon part of the box type, so the second
  // box, without an icon, beeps with 0.
  ASSERT_EQ(display.beeps.size(), 3u);
  EXPECT_EQ(display.beeps[0], MB_ICONEXCLAMATION);
  EXPECT_EQ(display.beeps[1], 0u);
}

uint32_t PixelOf(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// The caption as drawn: the columns of its text, and whether any text touches the ends of
// the caption band (a cut caption does: its glyphs run into both ends).
struct CaptionSeen {
  // -1 stands for no text column found so far.
  int first = -1, last = -1;
  bool touchesEnds = false;
};

CaptionSeen SeeCaption(HWND box) {
  RECT window;
  GetWindowRect(box, &window);
  POINT origin{0, 0};
  ClientToScreen(box, &origin);
  RECT client;
  GetClientRect(box, &client);
  // The columns of the client area, with right one past the last. The side frames lie outside them
  // and are not taken for caption text.
  const int left = origin.x, right = origin.x + client.right;
  auto& scr = platform::Screen();
  auto at = [&](int x, int y) { return scr.pixels[size_t(y) * size_t(scr.stride) + size_t(x)]; };
  const uint32_t band = PixelOf(GetSysColor(COLOR_ACTIVECAPTION));
  const uint32_t ink = PixelOf(GetSysColor(COLOR_CAPTIONTEXT));
  CaptionSeen seen;
  for (int y = window.top; y < origin.y; ++y) {
    // A row of the caption has the band's colour at its ends. If neither end has it, the row is
    // skipped; if just one has, a glyph reaches the other.
    if (at(left, y) != band && at(right - 1, y) != band) continue;  // a frame line
    if (at(left, y) != band || at(right - 1, y) != band) seen.touchesEnds = true;
    for (int x = left; x < right; ++x) {
      if (at(x, y) != ink) continue;
      if (seen.first < 0 || x < seen.first) seen.first = x;
      seen.last = std::max(seen.last, x);
    }
  }
  return seen;
}

// On the desktop the OS draws the title, beside its icon and buttons: the box leaves them room.
TEST_F(MessageBoxLayoutTest, WideEnoughForTheDesktopsTitleBar) {
  HDC dc = GetDC(HWND());
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  const char* caption = "TavenNote - Delete message";
  const int captionWidth = LOWORD(GetTextExtent(dc, caption, lstrlen(caption)));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The DC gets its own font back before it is released.
  SelectObject(dc, old);
  ReleaseDC(HWND(), dc);
  auto width = [&](bool byOs) {
    // This setting outlasts even a new start of the window system, so it is switched off again
    // below, before the next box or test.
    platform::SetCaptionFramesByOs(byOs);
    RECT r{};
    display.steps.push_back([&] {
      GetWindowRect(GetActiveWindow(), &r);
      Key(VK_RETURN);
    });
    MessageBox(parent, "Are you sure ?", caption, MB_YESNO | MB_ICONQUESTION);
    platform::SetCaptionFramesByOs(false);
    return int(r.right - r.left);
  };
  const int own = width(false), desktop = width(true);
  // The room asked for is the caption's width and a quarter more, plus four text heights. A
  // caption 200 wide in a 16 pixel font needs at least 250 + 64 = 314.
  EXPECT_GE(desktop, captionWidth * 5 / 4 + 4 * tm.tmHeight);
  EXPECT_GT(desktop, own);
}

TEST_F(MessageBoxLayoutTest, WideEnoughForItsCaption) {
  HDC dc = GetDC(HWND());
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  const char* caption = "TavenNote - Delete message";
  const int captionWidth = LOWORD(GetTextExtent(dc, caption, lstrlen(caption)));
  SelectObject(dc, old);
  ReleaseDC(HWND(), dc);
  CaptionSeen seen;
  RECT r{};
  // The caption is read from the screen before Enter is pressed, because its pixels are there only
  // while the box is up.
  display.steps.push_back([&] {
    HWND box = GetActiveWindow();
    GetWindowRect(box, &r);
    seen = SeeCaption(box);
    Key(VK_RETURN);
  });
  // Two short buttons and a short text: the caption is the widest part.
  EXPECT_EQ(MessageBox(parent, "Are you sure ?", caption, MB_YESNO | MB_ICONQUESTION), IDYES);
  ASSERT_GE(seen.first, 0) << "no caption text drawn";
  EXPECT_FALSE(seen.touchesEnds);
  // From the T's bar to the last e: all of the text, none of it cut.
  EXPECT_GE(seen.last - seen.first + 1, captionWidth - 3);
  EXPECT_GT(r.right - r.left, captionWidth);
}

// The platform's own texts follow the locale: LC_ALL, else LC_MESSAGES, else LANG, the
// first that is set and not empty; German for "de" and its regions, English otherwise; where
// the locale names no language (unset, C, POSIX), the office's.
struct LocaleCase {
  const char* name;
  // In these three a null pointer stands for a variable that is not set, and "" for one that is
  // set but empty. The two must lead to the same result.
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  bool german;
  const char* office = "ENG";
};

class LocaleTest : public ControlTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleTest, MessageBoxesAndTheSystemMenuSpeakItsLanguage) {
  const LocaleCase& c = GetParam();
  ScopedLocale locale(c.lcAll, c.lcMessages, c.lang);
  SetPlatformTextLanguage(c.office);
  // The destructor puts the language back on every way out of the test. It needs the named object:
  // a type alone would run nothing.
  struct Reset {
    ~Reset() { SetPlatformTextLanguage("ENG"); }
  } reset;
  EXPECT_EQ(platform::UserLanguage(),
            c.german ? platform::SystemLanguage::German : platform::SystemLanguage::English);
  std::vector<std::string> buttons;
  display.steps.push_back([&] {
    HWND box = GetActiveWindow();
    for (int id : {IDYES, IDNO, IDCANCEL}) buttons.push_back(TextOf(GetDlgItem(box, id)));
    // The box has a Cancel button, so Escape closes it in either language.
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(MessageBox(parent, "Are you sure ?", "TavenNote - Delete message", MB_YESNOCANCEL), IDCANCEL);
  const std::vector<std::string> expected =
      c.german ? std::vector<std::string>{"&Ja", "&Nein", "Abbrechen"}
               : std::vector<std::string>{"&Yes", "&No", "Cancel"};
  EXPECT_EQ(buttons, expected);
  // A window made in this locale.
  HWND frame = CreateWindow("CtlParent", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, HWND(), HMENU(),
                            instance, nullptr);
  // TRUE throws away the window's own copy of the menu, so the texts read next are made in the
  // language now in force.
  GetSystemMenu(frame, TRUE);  // the system menu made afresh
  char close[64] = "";
  GetMenuString(GetSystemMenu(frame, FALSE), SC_CLOSE, close, sizeof close, MF_BYCOMMAND);
  // The literal is split after \xDF because the e that follows is a hex digit and would be read as
  // part of the escape.
  EXPECT_STREQ(close, c.german ? "&Schlie\xDF" "en\tAlt+F4" : "&Close\tAlt+F4");
  DestroyWindow(frame);
}

// LcAllOverLang shows that C in LC_ALL settles the matter: the office decides and the German LANG
// is not consulted. EmptyLcAllIsUnset passes over "" and stops at en_US. dev_XX starts with "de"
// but is another language, so the code must match as a whole. The lower-case "deu" counts like
// "DEU".
INSTANTIATE_TEST_SUITE_P(
    Environments, LocaleTest,
    ::testing::Values(LocaleCase{"Unset", nullptr, nullptr, nullptr, false},
                      LocaleCase{"LangGerman", nullptr, nullptr, "de_DE.UTF-8", true},
                      LocaleCase{"LangAustrian", "", "", "de_AT@euro", true},
                      LocaleCase{"LangPlainDe", nullptr, nullptr, "de", true},
                      LocaleCase{"LangEnglish", nullptr, nullptr, "en_GB.UTF-8", false},
                      LocaleCase{"LangC", nullptr, nullptr, "C.UTF-8", false},
                      LocaleCase{"LcAllOverLang", "C", nullptr, "de_DE.UTF-8", false},
                      LocaleCase{"LcAllGerman", "de_CH.UTF-8", "en_US", "en_US", true},
                      LocaleCase{"MessagesOverLang", nullptr, "de_DE", "en_US.UTF-8", true},
                      LocaleCase{"EmptyLcAllIsUnset", "", "en_US", "de_DE", false},
                      LocaleCase{"NotGerman", nullptr, nullptr, "dev_XX", false},
                      LocaleCase{"UnsetGermanOffice", nullptr, nullptr, nullptr, true, "DEU"},
                      LocaleCase{"CGermanOffice", nullptr, nullptr, "C.UTF-8", true, "DEU"},
                      LocaleCase{"PosixGermanOffice", "POSIX", nullptr, "en_US", true, "deu"},
                      LocaleCase{"EnglishLocaleGermanOffice", nullptr, nullptr, "en_GB.UTF-8", false, "DEU"},
                      LocaleCase{"GermanLocaleEnglishOffice", nullptr, nullptr, "de_DE", true, "ENG"},
                      LocaleCase{"CEnglishOffice", "C", nullptr, "de_DE.UTF-8", false, "ENG"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each language gives every text, and the system menu's mnemonics stay unique.
TEST(SystemTexts, BothLanguagesHaveEveryTextAndUniqueMenuKeys) {
  using platform::SystemLanguage;
  using platform::SystemText;
  for (SystemLanguage language : {SystemLanguage::English, SystemLanguage::German}) {
    // Starts empty for each language, as mnemonics need to differ only within one menu.
    std::string keys;
    for (int i = 0; i < int(SystemText::Count); ++i) {
      const char* text = platform::SystemString(SystemText(i), language);
      EXPECT_NE(std::string(text), "") << i;
      // Relies on the system menu's texts standing together in the enum, from Restore to Close.
      if (SystemText(i) >= SystemText::Restore && SystemText(i) <= SystemText::Close) {
        const char* amp = std::strchr(text, '&');
        // Has to stop the test on failure, since the next line reads the character after the
        // ampersand.
        ASSERT_NE(amp, nullptr) << text;
        // Setting bit 0x20 makes an ASCII letter lower case, so "&S" and "&s" count as the same
        // key.
        const char key = char(amp[1] | 0x20);
        EXPECT_EQ(keys.find(key), std::string::npos) << text;
        keys += key;
      }
    }
  }
}

TEST_F(MessageBoxLayoutTest, TimersRunWhileTheBoxIsUp) {
  SetTimer(parent, 100, 1000, nullptr);
  // Three periods pass in one go, but they may reach the owner as a single WM_TIMER, so the test
  // asks for one at least. Enter waits for a step of its own, which gives the box's loop time to
  // deliver it.
  display.steps.push_back([] { platform::AdvanceClock(3000); });
  display.steps.push_back([] { Key(VK_RETURN); });
  EXPECT_EQ(MessageBox(parent, "Read error in status-database. RC = 2", "TavenMail Light",
                       MB_OK | MB_ICONEXCLAMATION),
            IDOK);
  EXPECT_GE(Count(WM_TIMER), 1);
}

}  // namespace
}  // namespace ctltest
