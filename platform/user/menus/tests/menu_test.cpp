// Menus: objects, the bar, popups worked by keyboard and mouse, WM_MENUSELECT, the system
// menu and accelerators.
#include "../../controls/control_util.h"
#include "../../controls/tests/ctl_test_support.h"
#include "../menu_internal.h"

namespace ctltest {
namespace {

using platform::res::MenuItem;

// A menu bar like the main window's.
std::vector<MenuItem> MainMenu() {
  // Item 2 of Display is a nested popup, so lookups by command have to go two levels down. Ids 103
  // and 106 are absent here, and the accelerator tests use them as commands without a menu item.
  return {
      {"&File", 0, MF_POPUP, {{"&Retrieve incoming messages", 100, 0, {}}, {"", 0, MF_SEPARATOR, {}}, {"E&xit\tAlt+F4", 107, 0, {}}}},
      {"&Message", 0, MF_POPUP, {{"&Compose...\tF5", 101, 0, {}}, {"&View...\tF6", 102, 0, {}}, {"&Delete...\tF7", 104, 0, {}}}},
      {"&Display", 0, MF_POPUP,
       {{"&all messages", 112, 0, {}},
        {"", 0, MF_SEPARATOR, {}},
        {"Sort", 0, MF_POPUP, {{"by &date", 130, 0, {}}, {"by &name", 131, 0, {}}}},
        {"all &new messages", 115, 0, {}}}},
  };
}

// Steps queued in display.steps run while the menu holds control inside Pump, so a test queues
// them before the input that opens the menu and checks the recorded notes after Pump returns.
class MenuTest : public ControlTest {
 protected:
  HMENU bar{};
  void SetUp() override {
    ControlTest::SetUp();
    bar = platform::menu::FromTemplate(MainMenu(), false);
    ASSERT_TRUE(bar);
    // Attaching the bar produces messages of its own, so the queue is pumped and the notes cleared
    // afterwards. Exact counts and indexes such as Selects()[0] then refer to the test's own
    // input.
    ASSERT_TRUE(SetMenu(parent, bar));
    Pump();
    Notes().clear();
  }
  // One WM_MENUSELECT taken apart: item is the command id, or the popup's handle when flags has
  // MF_POPUP, and menu is the handle of the menu holding the item. The closing report has flags
  // 0xFFFF and menu 0.
  struct Select {
    WORD item;
    WORD flags;
    WORD menu;
  };
  static std::vector<Select> Selects() {
    std::vector<Select> out;
    for (const Note& n : Notes())
      if (n.message == WM_MENUSELECT) out.push_back(Select{WORD(n.wParam), LOWORD(n.lParam), HIWORD(n.lParam)});
    return out;
  }
  // Returns the whole wParam of each matching note in order of arrival. The system menu test
  // passes WM_SYSCOMMAND, since its choices do not arrive as WM_COMMAND.
  static std::vector<WPARAM> Commands(UINT message = WM_COMMAND) {
    std::vector<WPARAM> out;
    for (const Note& n : Notes())
      if (n.message == message) out.push_back(n.wParam);
    return out;
  }
  // Runs the steps while Alt (pressed and released alone) holds the menu loop.
  void AltThen(std::vector<std::function<void()>> steps) {
    // Steps are appended behind whatever the test queued itself, so an empty list still plays
    // those. They must be in place before Alt is injected, because Pump does not come back until
    // the menu loop ends.
    for (auto& s : steps) display.steps.push_back(s);
    platform::InjectKey(VK_MENU, true);
    platform::InjectKey(VK_MENU, false);
    Pump();
    Pump();
  }
  // The screen point of a bar item's centre.
  POINT BarItem(int index) {
    RECT wr{};
    GetWindowRect(parent, &wr);
    POINT client{0, 0};
    ClientToScreen(parent, &client);
    int barH = GetSystemMetrics(SM_CYMENU);
    (void)barH;
    // Bar items are laid out left to right from the frame's inner edge, just above the
    // client area.
    HDC dc = CreateCompatibleDC(HDC());
    // The label widths must be measured in the same font as the bar's text, otherwise the computed
    // x drifts further off with each item to the left.
    HFONT old = SelectObject(dc, HFONT(WORD(GetStockObject(SYSTEM_FONT))));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int x = client.x;
    Menu(dc, index, tm.tmAveCharWidth, x);
    SelectObject(dc, old);
    DeleteDC(dc);
    return POINT{x, client.y - 6};
  }
  // Moves x from the bar's left edge to the middle of item index. An item is as wide as its label
  // plus two average characters: with widths of 40 and 60, index 1 adds 40 for the first item and
  // 30 for half of the second.
  void Menu(HDC dc, int index, int avg, int& x) {
    for (int i = 0; i <= index; ++i) {
      char buf[64];
      GetMenuString(bar, UINT(i), buf, sizeof buf, MF_BYPOSITION);
      // The ampersand only marks the mnemonic and takes no width on the bar, so it must not be
      // measured.
      std::string label = platform::ctl::StripMnemonic(buf);
      SIZE s{};
      GetTextExtentPoint(dc, label.c_str(), int(label.size()), &s);
      int w = s.cx + 2 * avg;
      if (i == index) x += w / 2;
      else x += w;
    }
  }
};

TEST_F(MenuTest, ObjectCalls) {
  HMENU file = GetSubMenu(bar, 0);
  HMENU display = GetSubMenu(bar, 2);
  ASSERT_TRUE(file);
  EXPECT_EQ(GetMenu(parent), bar);
  EXPECT_EQ(GetMenuItemCount(bar), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);       // separator
  EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFu);   // a popup
  EXPECT_FALSE(GetSubMenu(file, 0));
  EXPECT_TRUE(GetSubMenu(display, 2));
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  // For a popup the high byte holds its item count, separators included. File has three entries,
  // so the value is 0x300 combined with MF_POPUP.
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), UINT((3 << 8) | MF_POPUP));
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), 0xFFFFu);
  // By command the popups are searched, submenus included.
  EXPECT_EQ(CheckMenuItem(bar, 131, MF_CHECKED), int(MF_UNCHECKED));
  // The return value is the state before the call, so this one sees the check mark set by the call
  // above and then clears it.
  EXPECT_EQ(CheckMenuItem(bar, 131, MF_UNCHECKED), int(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(bar, 112, MF_CHECKED), 0);
  // The mark was set through the bar and is read back through Display, which shows that both
  // routes reach the same item.
  EXPECT_TRUE(GetMenuState(display, 112, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(EnableMenuItem(bar, 104, MF_GRAYED), int(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(bar, 104, MF_ENABLED), int(MF_GRAYED));
  // An unknown id gives -1, which keeps it apart from 0, the previous state of an enabled item.
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_GRAYED), -1);
  char buf[32];
  // The size counts the terminating zero, so 5 leaves room for four characters, and the ampersand
  // is one of them.
  EXPECT_EQ(GetMenuString(bar, 107, buf, 5, MF_BYCOMMAND), 4);
  EXPECT_STREQ(buf, "E&xi");
  HMENU p = CreatePopupMenu();
  EXPECT_TRUE(AppendMenu(p, MF_STRING, 500, "&One"));
  EXPECT_TRUE(AppendMenu(p, MF_SEPARATOR, 0, nullptr));
  // For MF_POPUP the id argument carries the popup's handle. From here on the popup belongs to the
  // bar, so the test does not destroy p itself.
  EXPECT_TRUE(AppendMenu(bar, MF_POPUP, WORD(p), "&Extra"));
  EXPECT_EQ(GetSubMenu(bar, 3), p);
  EXPECT_TRUE(DeleteMenu(bar, 3, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(p));  // deleting a popup item destroys the popup
  EXPECT_TRUE(DestroyMenu(CreateMenu()));
}

TEST_F(MenuTest, BarTakesRoomFromTheClientArea) {
  RECT with{}, without{};
  GetClientRect(parent, &with);
  // A null menu detaches the bar, and the client area grows by the height the bar occupied.
  SetMenu(parent, HMENU());
  GetClientRect(parent, &without);
  EXPECT_GT(without.bottom - with.bottom, 10);
  EXPECT_FALSE(GetMenu(parent));
}

TEST_F(MenuTest, KeyboardWalkReportsEveryHighlight) {
  HMENU file = GetSubMenu(bar, 0);
  AltThen({[] { Key(VK_DOWN); },        // opens File with its first item
           [] { Key(VK_DOWN); },        // skips the separator: Exit
           [] { Key(VK_RETURN); }});
  auto s = Selects();
  // The four reports are File highlighted by Alt, item 100 when Down opens the popup, item 107
  // after the second Down, and the close. Opening File does not report it again, and the skipped
  // separator gives no report.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].item, WORD(file));  // the popup itself, by handle
  EXPECT_EQ(s[0].flags, MF_POPUP | MF_HILITE);
  EXPECT_EQ(s[0].menu, WORD(bar));
  EXPECT_EQ(s[1].item, 100);
  EXPECT_EQ(s[1].flags, MF_HILITE);
  EXPECT_EQ(s[1].menu, WORD(file));
  EXPECT_EQ(s[2].item, 107);
  EXPECT_EQ(s[3].item, 0);  // closed: flags 0xFFFF and no menu
  EXPECT_EQ(s[3].flags, 0xFFFF);
  EXPECT_EQ(s[3].menu, 0);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{107}));
  // Enter and the arrows left no character for the focus window behind them.
  EXPECT_EQ(Count(WM_CHAR), 0);
  EXPECT_TRUE(display.beeps.empty());
  EXPECT_EQ(Count(WM_INITMENU), 1);
  ASSERT_EQ(Count(WM_INITMENUPOPUP), 1);
  for (const Note& n : Notes())
    if (n.message == WM_INITMENUPOPUP) {
      EXPECT_EQ(n.wParam, WORD(file));
      // The low word is the popup's position in the bar, 0 for File, and the high word would be
      // nonzero for the system menu.
      EXPECT_EQ(LOWORD(n.lParam), 0);
      EXPECT_EQ(HIWORD(n.lParam), 0);
    }
  // The command was posted with lParam 0.
  for (const Note& n : Notes())
    if (n.message == WM_COMMAND) {
      // This is what tells a menu choice from an accelerator, which sends the same message with 1
      // in the high word.
      EXPECT_EQ(n.lParam, 0);
    }
}

TEST_F(MenuTest, MnemonicsArrowsAndEscape) {
  AltThen({[] { platform::InjectChar('m'); },  // Message
           [] { platform::InjectChar('v'); }});  // View...
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{102}));
  // The second half indexes the reports from 0 and expects no command, so the notes of the first
  // half have to go.
  Notes().clear();
  // Alt+D opens Display at its first item; Right walks to the next popup; Escape twice
  // closes the popup, then the menu.
  display.steps.push_back([] { Key(VK_LEFT); });
  display.steps.push_back([] { Key(VK_ESCAPE); });
  display.steps.push_back([] { Key(VK_ESCAPE); });
  KeyWith(VK_MENU, 'D');
  Pump();
  auto s = Selects();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[0].item, WORD(GetSubMenu(bar, 2)));
  EXPECT_EQ(s[1].item, 112);
  // Left from Display, index 2, lands on Message, index 1, so that popup's handle must turn up
  // among the reports.
  bool sawMessagePopup = false;
  for (const auto& x : s)
    if (x.item == WORD(GetSubMenu(bar, 1)) && (x.flags & MF_POPUP)) sawMessagePopup = true;
  EXPECT_TRUE(sawMessagePopup);
  EXPECT_EQ(s.back().flags, 0xFFFF);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTest, SubmenuPopupIsReportedByItsHandle) {
  // Positions count separators: Sort is index 2 of Display, behind "all messages" and the
  // separator.
  HMENU sort = GetSubMenu(GetSubMenu(bar, 2), 2);
  AltThen({[] { platform::InjectChar('d'); },
           [] { Key(VK_UP); },     // from "all messages" up to the last item
           [] { Key(VK_UP); },     // the submenu
           [] { Key(VK_RIGHT); },  // opens it
           [] { Key(VK_RETURN); }});
  // MF_POPUP is checked along with the item, because a handle is just a number and could equal a
  // command id.
  bool popupSeen = false;
  for (const auto& x : Selects())
    if (x.item == WORD(sort) && (x.flags & MF_POPUP)) popupSeen = true;
  EXPECT_TRUE(popupSeen);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{130}));
}

TEST_F(MenuTest, F10SelectsTheBarLikeAlt) {
  display.steps.push_back([] { Key(VK_DOWN); });
  display.steps.push_back([] { Key(VK_RETURN); });
  Key(VK_F10);
  Pump();
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{100}));
}

TEST_F(MenuTest, KeyHintsAreRightAligned) {
  // "&Retrieve incoming messages" has no hint, "E&xit\tAlt+F4" has one; give the first
  // a short hint to compare the two.
  ModifyMenu(bar, 100, MF_BYCOMMAND | MF_STRING, 100, "&Retrieve\tF5");
  // The step below fills these by reference. It runs inside AltThen, so they are still alive then
  // and hold their final values when it returns.
  int left[2] = {0, 0}, right[2] = {0, 0};
  display.steps.push_back([] { Key(VK_DOWN); });
  display.steps.push_back([&] {
    HWND popup = HWND();
    // The popup is a top-level window, so it is searched for among the desktop's children by
    // #32768, the system's class name for menu windows.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      char cls[16];
      GetClassName(w, cls, sizeof cls);
      if (std::string(cls) == "#32768") popup = w;
    }
    ASSERT_TRUE(popup);
    RECT c{};
    GetClientRect(popup, &c);
    HDC dc = GetDC(popup);
    SelectObject(dc, HFONT(WORD(GetStockObject(SYSTEM_FONT))));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(popup, dc);
    // A row is the text height plus 2 and a separator takes half a row. With a text height of 16
    // the row is 18, so item 0 starts at 0 and Exit at 18 + 9 = 27.
    int row = tm.tmHeight + 2;
    int tops[2] = {0, row + row / 2};  // item 0, then Exit after the separator
    auto& scr = platform::Screen();
    for (int k = 0; k < 2; ++k) {
      // The hint column: ink right of the middle of the popup.
      int minX = 1 << 20, maxX = -1;
      for (int y = tops[k]; y < tops[k] + row; ++y)
        for (int x = c.right / 2; x < c.right - 2; ++x) {
          POINT p = ScreenOf(popup, x, y);
          // The stride is counted in pixels here, not bytes, since it indexes the pixel array
          // directly.
          uint32_t px = scr.pixels[size_t(p.y) * size_t(scr.stride) + size_t(p.x)];
          if (k == 1 && px == 0x000000u) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
          }
          if (k == 0 && px == 0xFFFFFFu) {  // the highlighted item's text is white
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
          }
        }
      // If no ink was found, minX is still 1 << 20 and maxX is -1, and the check that right[0] is
      // above 0 fails.
      left[k] = minX;
      right[k] = maxX;
    }
    // The first Escape closes the popup and the second leaves the bar. Without both the menu loop
    // would go on waiting for input.
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
  });
  AltThen({});
  EXPECT_GT(right[0], 0);
  EXPECT_NEAR(right[0], right[1], 2);
  // "Alt+F4" is wider than "F5", so with equal right edges it has to begin clearly further left.
  EXPECT_GT(left[0] - left[1], 10);
}

TEST_F(MenuTest, APopupOpenedWithTheBarIsPainted) {
  // Stays at -1 if the step never runs, so the final check fails in that case too.
  int ink = -1;
  display.steps.push_back([&] {
    HWND popup = HWND();
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      char cls[16];
      GetClassName(w, cls, sizeof cls);
      if (std::string(cls) == "#32768") popup = w;
    }
    ASSERT_TRUE(popup);
    RECT c{};
    GetClientRect(popup, &c);
    auto& scr = platform::Screen();
    ink = 0;
    for (int y = 0; y < c.bottom; ++y)
      for (int x = 0; x < c.right; ++x) {
        POINT p = ScreenOf(popup, x, y);
        if (scr.pixels[size_t(p.y) * size_t(scr.stride) + size_t(p.x)] == 0x000000u) ++ink;
      }
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
  });
  KeyWith(VK_MENU, 'F');  // opens File at once, before the loop waits for input
  Pump();
  EXPECT_GT(ink, 50);  // the item texts and the separator line
}

TEST_F(MenuTest, GreyedItemsAreReportedAndNotChosen) {
  // Item 101 is the first in Message, so opening the popup highlights it without any arrow key.
  EnableMenuItem(bar, 101, MF_GRAYED);
  // Enter on a greyed item leaves the menu open, so two Escapes are still needed to get out.
  AltThen({[] { platform::InjectChar('m'); }, [] { Key(VK_RETURN); }, [] { Key(VK_ESCAPE); },
           [] { Key(VK_ESCAPE); }});
  bool greyedReported = false;
  for (const auto& x : Selects())
    if (x.item == 101) greyedReported = x.flags == (MF_GRAYED | MF_HILITE);
  EXPECT_TRUE(greyedReported);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTest, MouseOpensThePopupAndReportsSeparators) {
  HMENU file = GetSubMenu(bar, 0);
  POINT fileAt = BarItem(0);
  std::vector<Select> atSeparator;
  // The press opens File; the pointer then rests on the separator, then on Exit, and
  // the release there chooses it.
  display.steps.push_back([&] {
    RECT r{};
    HWND popup = HWND();
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      char cls[16];
      GetClassName(w, cls, sizeof cls);
      if (std::string(cls) == "#32768") popup = w;
    }
    ASSERT_TRUE(popup);
    GetWindowRect(popup, &r);
    TEXTMETRIC tm{};
    HDC dc = GetDC(popup);
    SelectObject(dc, HFONT(WORD(GetStockObject(SYSTEM_FONT))));
    GetTextMetrics(dc, &tm);
    ReleaseDC(popup, dc);
    int row = tm.tmHeight + 2;
    POINT c{0, 0};
    ClientToScreen(popup, &c);
    // With a row of 18 the separator covers 18 to 27 and this points at 22. Exit covers 27 to 45,
    // and the step below points at 36.
    platform::InjectMouseMove(c.x + 20, c.y + row + row / 4);  // the separator
    // A separate step gives the menu loop a chance to handle the move before the reports are
    // copied. c and row are captured by value because they are locals of the outer step, which has
    // returned by the time this one runs.
    display.steps.push_front([&, c, row] {
      atSeparator = Selects();
      platform::InjectMouseMove(c.x + 20, c.y + row + row / 2 + row / 2);  // Exit
      platform::InjectMouseButton(c.x + 20, c.y + row + row / 2 + row / 2, 0, true);
      platform::InjectMouseButton(c.x + 20, c.y + row + row / 2 + row / 2, 0, false);
    });
  });
  platform::InjectMouseButton(fileAt.x, fileAt.y, 0, true);
  platform::InjectMouseButton(fileAt.x, fileAt.y, 0, false);
  Pump();
  Pump();
  ASSERT_FALSE(atSeparator.empty());
  EXPECT_EQ(atSeparator.front().item, WORD(file));
  EXPECT_TRUE(atSeparator.front().flags & MF_MOUSESELECT);
  // The mouse does report a separator, unlike the arrow keys, which pass over it.
  EXPECT_TRUE(atSeparator.back().flags & MF_SEPARATOR);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{107}));
  EXPECT_EQ(Selects().back().flags, 0xFFFF);
}

TEST_F(MenuTest, SystemMenuCarriesSysMenuFlagsAndSendsSysCommands) {
  HMENU sys = GetSystemMenu(parent, FALSE);
  ASSERT_TRUE(sys);
  EXPECT_EQ(GetMenuItemCount(sys), 7);
  EXPECT_EQ(GetMenuItemID(sys, 6), UINT(SC_CLOSE));
  display.steps.push_back([] { Key(VK_DOWN); });  // Restore (greyed while normal)
  display.steps.push_back([] { Key(VK_RETURN); }); // nothing
  display.steps.push_back([] { Key(VK_DOWN); });  // Move
  display.steps.push_back([] { Key(VK_DOWN); });  // Size
  display.steps.push_back([] { Key(VK_DOWN); });  // Minimize
  display.steps.push_back([] { Key(VK_RETURN); });
  // The first Down lands on Restore, where Enter does nothing and the menu stays open. Three more
  // reach Minimize, so the last Enter yields SC_MINIMIZE.
  KeyWith(VK_MENU, VK_SPACE);
  Pump();
  auto s = Selects();
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(s[0].item, WORD(sys));
  EXPECT_EQ(s[0].flags, MF_POPUP | MF_SYSMENU | MF_HILITE);
  // The last entry is the closing report and is checked separately. Writing i + 1 < size also
  // avoids the wraparound of size() - 1 on an empty list.
  for (size_t i = 0; i + 1 < s.size(); ++i) EXPECT_TRUE(s[i].flags & MF_SYSMENU) << i;
  bool restoreGreyed = false;
  for (const auto& x : s)
    if (x.item == SC_RESTORE && (x.flags & MF_GRAYED)) restoreGreyed = true;
  EXPECT_TRUE(restoreGreyed);
  EXPECT_EQ(s.back().flags, 0xFFFF);
  std::vector<WPARAM> sysCommands;
  // Alt+Space itself arrives as SC_KEYMENU, so it is left out to keep only the command chosen in
  // the menu.
  for (WPARAM c : Commands(WM_SYSCOMMAND))
    if (c != SC_KEYMENU) sysCommands.push_back(c);
  EXPECT_EQ(sysCommands, (std::vector<WPARAM>{SC_MINIMIZE}));
  EXPECT_TRUE(IsIconic(parent));
}

// ---------------------------------------------------------------------------------------
// Accelerators

struct AccelCase {
  const char* name;
  UINT message;
  UINT vk;
  bool alt;
  bool shift;
  bool greyed;
  int translated;
  int command;  // 0: no WM_COMMAND
};

// Building on MenuTest gives the parent window its menu bar, where the greyed state of a command
// is looked up.
class AcceleratorTest : public MenuTest, public ::testing::WithParamInterface<AccelCase> {};

TEST_P(AcceleratorTest, TranslatesUnlessTheMenuItemIsGreyed) {
  const AccelCase& c = GetParam();
  HACCEL table = platform::menu::CreateAcceleratorTable({{FVIRTKEY, VK_DELETE, 104},
                                                         {FVIRTKEY, VK_F6, 102},
                                                         {FVIRTKEY, VK_F8, 103},
                                                         {FVIRTKEY | FALT, VK_F4, 107},
                                                         {FVIRTKEY | FSHIFT, VK_F2, 106}});
  if (c.greyed) {
    EnableMenuItem(bar, 102, MF_GRAYED);
    EnableMenuItem(bar, 104, MF_GRAYED);
  }
  // Modifier state comes from the messages the thread has taken; Alt shows in the
  // message itself (WM_SYSKEYDOWN).
  if (c.shift) platform::InjectKey(VK_SHIFT, true);
  // The Shift press has to be taken from the queue before the translation, or the key would not
  // count as held. Clearing afterwards drops the notes it caused.
  Pump();
  Notes().clear();
  MSG m{};
  m.hwnd = parent;
  m.message = c.message;
  m.wParam = c.vk;
  // Bit 29 of a key message's lParam is the context code, set while Alt is down.
  m.lParam = c.alt ? (LPARAM(1) << 29) : 0;
  // The message is handed over directly and never queued. The notes are read without another Pump,
  // so the command must be delivered during this call.
  EXPECT_EQ(TranslateAccelerator(parent, table, &m), c.translated);
  std::vector<const Note*> commands;
  for (const Note& n : Notes())
    if (n.message == WM_COMMAND) commands.push_back(&n);
  if (c.command) {
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->wParam, WPARAM(c.command));
    EXPECT_EQ(HIWORD(commands[0]->lParam), 1);
    EXPECT_EQ(LOWORD(commands[0]->lParam), 0);
  } else {
    EXPECT_TRUE(commands.empty());
  }
  // Shift is released and pumped so that the held state does not carry over into the next case.
  if (c.shift) platform::InjectKey(VK_SHIFT, false);
  Pump();
}

// Modifiers must match exactly: Shift+F6 misses the plain F6 entry, and F2 alone misses the Shift
// entry. F8 still sends 103 with greyed set, because no menu item has that id. The case names
// become test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, AcceleratorTest,
    ::testing::Values(AccelCase{"F6", WM_KEYDOWN, VK_F6, false, false, false, 1, 102},
                      AccelCase{"F6Greyed", WM_KEYDOWN, VK_F6, false, false, true, 1, 0},
                      AccelCase{"DeleteGreyed", WM_KEYDOWN, VK_DELETE, false, false, true, 1, 0},
                      AccelCase{"F8WithoutMenuItem", WM_KEYDOWN, VK_F8, false, false, true, 1, 103},
                      AccelCase{"AltF4", WM_SYSKEYDOWN, VK_F4, true, false, false, 1, 107},
                      AccelCase{"F4WithoutAlt", WM_KEYDOWN, VK_F4, false, false, false, 0, 0},
                      AccelCase{"ShiftF6", WM_KEYDOWN, VK_F6, false, true, false, 0, 0},
                      AccelCase{"ShiftF2", WM_KEYDOWN, VK_F2, false, true, false, 1, 106},
                      AccelCase{"F2WithoutShift", WM_KEYDOWN, VK_F2, false, false, false, 0, 0},
                      AccelCase{"KeyUp", WM_KEYUP, VK_F6, false, false, false, 0, 0},
                      AccelCase{"UnknownKey", WM_KEYDOWN, VK_F11, false, false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ctltest
