// Dialogs, menus and accelerators loaded from a container the resource compiler made from
// data/controls.rc.
#include "../../controls/tests/ctl_test_support.h"

#ifndef TEST_CONTAINER
#error TEST_CONTAINER names the compiled test container
#endif

namespace ctltest {
namespace {

// Checks a dialog, a menu and accelerators that are loaded by number from a compiled container,
// which each test opens as a library and frees at the end. LoginProc fills the dialog's controls
// at WM_INITDIALOG and copies their contents into the Seen record behind g_seen when OK or Cancel
// arrives, because the controls are gone once the modal call returns. A dialog test therefore sets
// g_seen and queues its keys first, then makes the call and compares the record.
class ResourceDialogTest : public ControlTest {
 protected:
  HINSTANCE lib{};
  void SetUp() override {
    ControlTest::SetUp();
    lib = LoadLibrary(TEST_CONTAINER);
    // Handles below 32 are error codes in the 16-bit API, not libraries.
    ASSERT_GE(WORD(lib), 32) << TEST_CONTAINER;
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, so a load error must not be passed to FreeLibrary.
    if (WORD(lib) >= 32) FreeLibrary(lib);
    ControlTest::TearDown();
  }
};

struct Seen {
  LPARAM param = 0;
  std::string user;
  std::string password;
  std::string memo;
  std::vector<std::string> list;
  bool iconLoaded = false;
  SIZE iconSize{};
  int iconFocusAfterLabel = 0;
};
// Points at a local of the running test; LoginProc uses it unchecked, so it must be set before the
// dialog is created.
Seen* g_seen = nullptr;

BOOL LoginProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    g_seen->param = lParam;
    SendDlgItemMessage(dlg, 100, EM_LIMITTEXT, 8, 0);
    // Added out of order on purpose, so that the list has to sort them.
    for (const char* s : {"Miller\tMI", "adams\tAD", "Baker\tBA"})
      SendDlgItemMessage(dlg, 102, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    CheckRadioButton(dlg, 110, 111, 110);
    return TRUE;
  }
  if (msg == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    char buf[64];
    GetDlgItemText(dlg, 100, buf, sizeof buf);
    g_seen->user = buf;
    GetDlgItemText(dlg, 101, buf, sizeof buf);
    g_seen->password = buf;
    GetDlgItemText(dlg, 104, buf, sizeof buf);
    g_seen->memo = buf;
    for (int i = 0; i < SendDlgItemMessage(dlg, 102, LB_GETCOUNT, 0, 0); ++i) {
      // LB_GETTEXT is given no buffer size, so the entries must stay shorter than buf.
      SendDlgItemMessage(dlg, 102, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
      g_seen->list.push_back(buf);
    }
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      // The low four bits mean different things in different window classes: a button may hold the
      // same value as SS_ICON. The class name below settles it.
      if ((GetWindowLong(c, GWL_STYLE) & 0x0F) == SS_ICON) {
        char cls[16];
        GetClassName(c, cls, sizeof cls);
        if (std::string(cls) != "STATIC") continue;
        g_seen->iconLoaded = SendMessage(c, STM_GETICON, 0, 0) != 0;
        RECT r{};
        GetWindowRect(c, &r);
        g_seen->iconSize = SIZE{r.right - r.left, r.bottom - r.top};
      }
    }
    // The offset separates the result from the bare id: IDOK gives 11 and IDCANCEL gives 12.
    EndDialog(dlg, int(wParam) + 10);
    return TRUE;
  }
  return FALSE;
}

TEST_F(ResourceDialogTest, DialogOfEveryControlKindWorksByKeyboard) {
  Seen seen;
  g_seen = &seen;
  // The focus starts in the user-id field; Tab reaches the password; the Alt+mnemonic of
  // the label "&User-ID:" comes back to the first field.
  display.steps.push_back([] { Type("admin123XYZ"); });  // cut to 8 letters
  display.steps.push_back([] { Key(VK_TAB); });
  display.steps.push_back([] { Type("pw"); });
  display.steps.push_back([] { KeyWith(VK_MENU, 'U'); });
  display.steps.push_back([] { Key(VK_END); Type("!"); });  // no room: the limit holds
  display.steps.push_back([] {
    // To the multi-line field: Tab order user, password, list, both radio buttons
    // (the compiler gives them WS_TABSTOP), memo.
    for (int i = 0; i < 5; ++i) Key(VK_TAB);
  });
  display.steps.push_back([] {
    Type("a");
    Key(VK_RETURN);  // the field wants Enter
    Type("b");
  });
  // Back from the memo to a radio button, because Enter in the memo would just insert another
  // line.
  display.steps.push_back([] { KeyWith(VK_SHIFT, VK_TAB); });
  display.steps.push_back([] { Key(VK_RETURN); });  // a radio button does not: the default button
  int r = DialogBoxParam(lib, MAKEINTRESOURCE(5007), parent, LoginProc, 42);
  g_seen = nullptr;
  EXPECT_EQ(r, IDOK + 10);
  EXPECT_EQ(seen.param, 42);
  // The limit of 8 cuts "admin123XYZ" to "admin123", the field turns it into capitals, and the
  // later "!" finds no room.
  EXPECT_EQ(seen.user, "ADMIN123");
  EXPECT_EQ(seen.password, "PW");
  EXPECT_EQ(seen.memo, "a\r\nb");
  // Sorted without regard to case; by character codes "adams" would come last.
  EXPECT_EQ(seen.list, (std::vector<std::string>{"adams\tAD", "Baker\tBA", "Miller\tMI"}));
  EXPECT_TRUE(seen.iconLoaded);
  EXPECT_EQ(seen.iconSize.cx, 32);
  EXPECT_EQ(seen.iconSize.cy, 32);
  EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST_F(ResourceDialogTest, EscapeCancelsAndMissingTemplatesFail) {
  Seen seen;
  g_seen = &seen;
  display.steps.push_back([] { Key(VK_ESCAPE); });
  EXPECT_EQ(DialogBox(lib, MAKEINTRESOURCE(5007), parent, LoginProc), IDCANCEL + 10);
  // No step is queued for this call, since a missing template fails before a loop starts. The
  // answer is -1, which differs from both results of LoginProc.
  EXPECT_EQ(DialogBox(lib, MAKEINTRESOURCE(5999), parent, LoginProc), -1);
  EXPECT_FALSE(CreateDialog(lib, MAKEINTRESOURCE(5999), parent, LoginProc));
  g_seen = nullptr;
}

TEST_F(ResourceDialogTest, MenuAndAcceleratorsFromTheContainer) {
  HMENU menu = LoadMenu(lib, MAKEINTRESOURCE(5001));
  ASSERT_TRUE(menu);
  EXPECT_FALSE(LoadMenu(lib, MAKEINTRESOURCE(5002)));
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  HMENU file = GetSubMenu(menu, 0);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 2), 107u);
  char text[32];
  GetMenuString(file, 107, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "E&xit\tAlt+F4");
  // Item 102 is looked up from the top-level menu, as a search by command also goes through the
  // submenus.
  EXPECT_TRUE(GetMenuState(menu, 102, MF_BYCOMMAND) & MF_GRAYED);
  // The accelerators are tested against the window's own menu, which supplies the greyed state.
  ASSERT_TRUE(SetMenu(parent, menu));
  HACCEL accel = LoadAccelerators(lib, MAKEINTRESOURCE(5003));
  ASSERT_TRUE(accel);
  EXPECT_FALSE(LoadAccelerators(lib, MAKEINTRESOURCE(5004)));
  MSG m{};
  m.hwnd = parent;
  m.message = WM_KEYDOWN;
  // Both keys count as handled and return 1, but a greyed item sends no WM_COMMAND, so 104 from F7
  // is the one command noted.
  for (UINT vk : {VK_F6, VK_F7}) {
    m.wParam = vk;
    EXPECT_EQ(TranslateAccelerator(parent, accel, &m), 1);
  }
  std::vector<WPARAM> commands;
  for (const Note& n : Notes())
    if (n.message == WM_COMMAND) commands.push_back(n.wParam);
  EXPECT_EQ(commands, (std::vector<WPARAM>{104}));  // F6's View is greyed
}

}  // namespace
}  // namespace ctltest
