// The main window in this process on a real window system: the bars, their help texts,
// the View and Delete buttons, and the layout when the window changes size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "directory.h"
#include "error_box.h"
#include "main_bars.h"
#include "in_process_program.h"
#include "main_window.h"
#include "message_list.h"
#include "new_mail.h"
#include "program_harness.h"
#include "program_state.h"
#include "qzwgstat.h"
#include "qzwgtb.h"
#include "recman_cause.h"
#include "../../platform/recman/tests/commit_byte_held.h"
#include "recman_tools.h"
#include "recman_wait.h"
#include "store_writer.h"
#include "view_message.h"
#include "windows.h"

namespace {

// The toolbar's cells, from its left edge: 8, then a 15-pixel gap before each group.
struct Cell {
  WORD command;
  int x;
};
// Each cell is 23 pixels wide: View is at 23 + 23 = 46, and Phonebook, first of the next group, at
// 69 + 23 + 15 = 107. The list must follow the toolbar's layout, or PointAt hits the wrong button.
constexpr Cell kCells[] = {{CmdRetrieve, 23}, {CmdView, 46},        {CmdCompose, 69}, {CmdPhonebook, 107},
                           {CmdAddressBook, 145}, {CmdDelete, 183}, {CmdHelpContents, 221}};

// Runs the program inside the test process for the user ANNA, over a directory filled beforehand.
// The tests act through messages and injected pointer input, and read the results from app, the
// controls and the store.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<ProgramDirectory>(false);
    StoreWriter store(dir_->path());
    store.AddUser("ANNA", "Adams", "Anna");
    // Read here and not in the constructor, so a derived fixture can still change it in its own
    // constructor.
    if (withMessage_) store.SendPair("ADMIN", "ANNA", "hello");

    // TAVEN_OUT must name the directory with the English language library; the expected texts in
    // these tests are its texts.
    ASSERT_TRUE(StartProgramInProcess(display_, dir_->path(), "ANNA",
                                      std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG"));
    ASSERT_EQ(CreateMainWindow(app.programInstance, SW_SHOWNORMAL), 1);
    // Handles the messages that creating the window left waiting, before a test looks at it.
    Pump();
  }

  // Runs before the members are destroyed, so the program stops while its directory and display
  // still exist.
  void TearDown() override { StopProgramInProcess(); }

  void Pump() { PumpMessages(); }

  // Returns the text of part 1. A cleared bar gives a single space, not an empty string, and the
  // tests compare with that.
  std::string StatusText() {
    char text[256] = "";
    QZSTATUSGETTEXT(app.statusBarWindow, 1, text, sizeof text);
    return text;
  }

  // The pointer over a toolbar cell, in screen coordinates.
  void PointAt(WORD command) {
    for (const Cell& cell : kCells) {
      if (cell.command != command) continue;
      // Twelve pixels in is the middle of a 23-pixel cell: for Delete, 183 + 12 = 195. The point
      // is in the toolbar's coordinates and must be converted, since the injected move takes
      // screen coordinates.
      POINT at{cell.x + 12, 13};
      ClientToScreen(app.toolbarWindow, &at);
      platform::InjectMouseMove(at.x, at.y);
      Pump();
      return;
    }
    // Reached only when the command has no entry in kCells.
    FAIL() << "no cell for " << command;
  }

  // Sends what Windows sends while a menu is browsed, without opening one: the flags in the low
  // word of lParam, the menu in the high word. SendMessage returns after the window has handled
  // it, so no Pump is needed before reading the text.
  void MenuSelect(WPARAM item, UINT flags, HMENU menu) {
    SendMessage(app.mainWindow, WM_MENUSELECT, item, MAKELPARAM(WORD(flags), WORD(menu)));
  }

  bool withMessage_ = true;
  std::unique_ptr<ProgramDirectory> dir_;
  QuietDisplay display_;
};

// However many copies are unread, one read at another workstation no longer counts as new
// after the next refresh, and viewing it here counts it once.
TEST_F(MainWindowTest, ACopyReadElsewhereNoLongerCountsAsNew) {
  // Writes to the store behind the program's back, as another workstation would.
  StoreWriter store(dir_->path());
  const std::vector<uint32_t> unread = store.AddIncoming("ADMIN", "ANNA", "many", 300);
  RefreshMessages(app.mainWindow);
  const uint32_t before = FindNewMail().count;
  ASSERT_EQ(before, 301u);  // with the fixture's "hello"
  store.SetStatus(unread[0], StatusRead);
  EXPECT_EQ(FindNewMail().count, before) << "until the store is read again";
  RefreshMessages(app.mainWindow);
  EXPECT_EQ(FindNewMail().count, before - 1);
  // This copy was already taken off the count by the refresh, so viewing it must not take it off
  // again: 301, then 300, and still 300.
  FillMessageView(app.mainWindow, unread[0]);
  EXPECT_EQ(FindNewMail().count, before - 1);
  // This one was still unread, so viewing it lowers the count at once, to 299, with no refresh.
  FillMessageView(app.mainWindow, unread[1]);
  EXPECT_EQ(FindNewMail().count, before - 2);
}

TEST_F(MainWindowTest, ToolbarHelpFollowsThePointer) {
  PointAt(CmdDelete);
  EXPECT_EQ(StatusText(), "Delete message");
  PointAt(CmdPhonebook);
  EXPECT_EQ(StatusText(), "Display phonebook");
  // The last cell ends at 221 + 23 = 244, so 400 lies well clear of it.
  POINT away{400, 13};  // right of the last button, still on the toolbar
  ClientToScreen(app.toolbarWindow, &away);
  platform::InjectMouseMove(away.x, away.y);
  Pump();
  EXPECT_EQ(StatusText(), " ");
}

TEST_F(MainWindowTest, ReleasingAfterAClickClearsTheText) {
  PointAt(CmdRetrieve);
  // Cell 0 is Retrieve, the one PointAt has just moved to, so the button goes down without a
  // further move.
  POINT at{kCells[0].x + 12, 13};
  ClientToScreen(app.toolbarWindow, &at);
  platform::InjectMouseButton(at.x, at.y, 0, true);
  Pump();
  EXPECT_EQ(StatusText(), "Look for incoming messages");
  platform::InjectMouseButton(at.x, at.y, 0, false);
  Pump();
  // The pointer has not moved since the press; the release alone clears the text.
  EXPECT_EQ(StatusText(), " ");
}

TEST_F(MainWindowTest, MenuHelp) {
  const HMENU menu = GetMenu(app.mainWindow);
  const HMENU file = GetSubMenu(menu, 0);
  MenuSelect(CmdExit, 0, file);
  EXPECT_EQ(StatusText(), "Exit");
  MenuSelect(0, MF_SEPARATOR, file);
  EXPECT_EQ(StatusText(), " ");
  // The submenus are fetched by position, counted from 0, so a menu added or moved in the bar
  // changes these numbers.
  MenuSelect(CmdFilterFirst, 0, GetSubMenu(menu, 2));
  EXPECT_EQ(StatusText(), "display read messages only");
  MenuSelect(0xF060, MF_SYSMENU, HMENU());
  EXPECT_EQ(StatusText(), " ");
  MenuSelect(CmdAbout, 0, GetSubMenu(menu, 4));
  MenuSelect(WORD(file), MF_POPUP, menu);  // a top-level popup: no text of its own
  EXPECT_EQ(StatusText(), "About TavenNote");
  // Flags of 0xFFFF with no menu are how Windows reports that the menu was closed.
  MenuSelect(0, 0xFFFF, HMENU());
  EXPECT_EQ(StatusText(), " ");
}

TEST_F(MainWindowTest, AWiderWindowKeepsTheBarsFitted) {
  RECT before;
  GetWindowRect(app.mainWindow, &before);
  // Only the width grows, by 500; position and height stay, so a bar that is too short comes from
  // the new width.
  MoveWindow(app.mainWindow, before.left, before.top, before.right - before.left + 500,
             before.bottom - before.top, TRUE);
  Pump();
  RECT client, toolbar, status, list;
  GetClientRect(app.mainWindow, &client);
  // GetWindowRect answers in screen coordinates. Both corners are converted to the main window's
  // client area, so the three children can be compared with it and with each other.
  auto inClient = [](HWND w, RECT& r) {
    GetWindowRect(w, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(app.mainWindow, &a);
    ScreenToClient(app.mainWindow, &b);
    r = {a.x, a.y, b.x, b.y};
  };
  inClient(app.toolbarWindow, toolbar);
  inClient(app.statusBarWindow, status);
  inClient(app.messageList, list);
  // The toolbar is wider than the client area by a border on each side: with a border of 1, a
  // client width of 1000 needs 1002.
  EXPECT_EQ(toolbar.right - toolbar.left, client.right + 2 * GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(toolbar.top, 0);
  EXPECT_EQ(status.bottom, client.bottom);
  EXPECT_EQ(status.right - status.left, client.right);
  EXPECT_EQ(list.left, 0);
  // The list starts where the toolbar ends and, below, ends where the status bar starts, with
  // neither gap nor overlap.
  EXPECT_EQ(list.top, toolbar.bottom);
  EXPECT_EQ(list.right, client.right);
  EXPECT_EQ(list.bottom, status.top);
}

TEST_F(MainWindowTest, ViewAndDeleteFollowTheSelection) {
  // Both are enabled from the start, because the fixture's message is selected when the window
  // opens.
  EXPECT_EQ(SendMessage(app.toolbarWindow, QZTB_GETENABLED, CmdView, 0), QZTB_STATE_ENABLED);
  EXPECT_EQ(SendMessage(app.toolbarWindow, QZTB_GETENABLED, CmdDelete, 0), QZTB_STATE_ENABLED);
  SendMessage(app.messageList, LB_SETCURSEL, WORD(-1), 0);
  // A list box does not notify its parent when a program changes the selection, so the update is
  // called by hand.
  UpdateMessageCommands();
  EXPECT_EQ(SendMessage(app.toolbarWindow, QZTB_GETENABLED, CmdView, 0), 0);
  EXPECT_EQ(SendMessage(app.toolbarWindow, QZTB_GETENABLED, CmdDelete, 0), 0);
  EXPECT_TRUE(GetMenuState(GetMenu(app.mainWindow), CmdView, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(GetMenu(app.mainWindow), CmdDelete, MF_BYCOMMAND) & MF_GRAYED);
}

// The main window's end closes both long-lived files and forgets its windows, so that
// the state is as at start: a main window made again opens the files again.
TEST_F(MainWindowTest, ItsEndPutsTheFilesAndWindowsBackAsAtStart) {
  ASSERT_TRUE(app.messages.IsOpen());
  // Opens the address database if it is not open yet, so that its closing below is really tested.
  ASSERT_EQ(app.EnsureDirectoryOpen(), B_OK);
  DestroyWindow(app.mainWindow);
  Pump();
  EXPECT_FALSE(app.messages.IsOpen());
  EXPECT_TRUE(app.messages.rows().empty());
  EXPECT_FALSE(app.directoryOpen);
  // A new block gives the bytes of a position that is not open; the program's own must be equal to
  // it.
  const PositionBlock fresh;
  EXPECT_EQ(std::memcmp(app.directoryPosition.bytes, fresh.bytes, sizeof fresh.bytes), 0);
  for (HWND window : {app.mainWindow, app.messageList, app.toolbarWindow, app.statusBarWindow})
    EXPECT_EQ(window, HWND());

  ASSERT_EQ(CreateMainWindow(app.programInstance, SW_SHOWNORMAL), 1);
  Pump();
  EXPECT_TRUE(app.messages.IsOpen());
  // The fixture's one message is listed again, so the store was read and not merely opened.
  EXPECT_EQ(SendMessage(app.messageList, LB_GETCOUNT, 0, 0), 1);
}

class EmptyMainWindowTest : public MainWindowTest {
 protected:
  // Constructors run before SetUp, so the flag is down when SetUp decides whether to send the
  // message.
  EmptyMainWindowTest() { withMessage_ = false; }
};

TEST_F(EmptyMainWindowTest, AnEmptyListShowsViewAndDeleteDisabled) {
  EXPECT_EQ(SendMessage(app.messageList, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(app.toolbarWindow, QZTB_GETENABLED, CmdView, 0), 0);
  EXPECT_EQ(SendMessage(app.toolbarWindow, QZTB_GETENABLED, CmdDelete, 0), 0);
  // Composing needs no selected message, so an empty list must not disable it.
  EXPECT_EQ(SendMessage(app.toolbarWindow, QZTB_GETENABLED, CmdCompose, 0), QZTB_STATE_ENABLED);
}

struct CauseLine {
  RecmanCause cause;
  const char* detail;
  const char* line;
};

// Under the box's own text, the cause in the user's language, with its file or host.
TEST_F(MainWindowTest, ARecordManagerFailureNamesItsCauseOnASecondLine) {
  // Where the text has a place for a file or host, the detail must appear in it; the other rows
  // pass an empty detail.
  const CauseLine lines[] = {
      {RecmanCause::CertificateUntrusted, "", "The server's certificate is not from an authority this workstation trusts."},
      {RecmanCause::CertificateWrongHost, "db.office", "The server's certificate was made for another host than db.office."},
      {RecmanCause::CertificateUnverified, "", "The server's certificate could not be verified."},
      {RecmanCause::ServerGone, "", "The server cannot be reached or went away."},
      {RecmanCause::PermissionDenied, "/office/ADR.DBD", "Permission denied on /office/ADR.DBD."},
      {RecmanCause::NoLocks, "/office/", "This directory's file system cannot lock files between workstations."},
      {RecmanCause::OfficeValueMissing, "/office/TAVENL.SLT", "The office value /office/TAVENL.SLT is missing."},
      {RecmanCause::OfficeValueNotAFile, "/office/TAVENL.SLT", "The office value /office/TAVENL.SLT is not a file."},
      {RecmanCause::OfficeValueForeign, "/office/TAVENL.SLT",
       "The office value /office/TAVENL.SLT is not the one this office's passwords were made with: the administrator runs tavenadm check."},
      {RecmanCause::OfficeValueDamaged, "/office/TAVENL.SLT",
       "The office value /office/TAVENL.SLT is damaged: the administrator runs tavenadm check."},
  };
  for (const CauseLine& l : lines) {
    RecmanSetCause(l.cause, l.detail, B_IO_ERROR);
    EXPECT_EQ(StoreErrorCause(B_IO_ERROR), l.line);
    // The cause was recorded with B_IO_ERROR, so asking with another status must give nothing.
    EXPECT_EQ(StoreErrorCause(B_NOT_A_RECORD_FILE), "") << "another failure's cause is not shown";
  }
  RecmanSetCause(RecmanCause::Unknown, "", B_IO_ERROR);
  EXPECT_EQ(StoreErrorCause(B_IO_ERROR), "");
  // A language library without the texts: the box keeps its one line.
  RecmanSetCause(RecmanCause::ServerGone, "", B_IO_ERROR);
  const HINSTANCE language = app.languageLibrary;
  // The program's own module stands for a library without these texts. The handle is put back
  // below because the rest of the program still uses it.
  app.languageLibrary = app.programInstance;
  EXPECT_EQ(StoreErrorCause(B_IO_ERROR), "");
  app.languageLibrary = language;
}

// Another workstation holds the commit byte of the address database: five names looked up
// in one action wait one lock wait, not five; meanwhile the status bar says the program
// waits for another workstation, and afterwards it is clear.
TEST_F(MainWindowTest, ReadsOfOneActionWaitOnceAndTheStatusBarSaysSo) {
  // The directory must be opened again while the wait is 500 ms, because the open file keeps the
  // wait it was opened with. The 10000 set afterwards would break the upper time limit below if
  // the reads used it.
  app.CloseDirectory();
  RecmanSetLockWait(500);
  ASSERT_EQ(app.EnsureDirectoryOpen(), B_OK);
  RecmanSetLockWait(10000);
  // The hook captures nothing, so what it records must be static. It is cleared because a static
  // keeps its content if the test runs again in the same process.
  static std::vector<std::string> seen;
  seen.clear();
  // Calls the program's own display function first, then notes what the status bar shows at that
  // moment.
  RecmanSetWaitHook([](bool waiting) {
    ShowWaitForWorkstation(waiting);
    char text[256] = "";
    QZSTATUSGETTEXT(app.statusBarWindow, 1, text, sizeof text);
    seen.push_back(text);
  });
  CommitByteHeld committer(dir_->path() + "ADR.DBD");
  ASSERT_TRUE(committer.held());
  const auto start = std::chrono::steady_clock::now();
  // Marks the start of one action; the lookups that follow share a single lock wait.
  RecmanStartAction();
  int found = 0;
  for (int i = 0; i < 5; ++i) {
    char name[kDisplayNameSize] = "";
    // Alternates between two users, starting with ADMIN, and counts the lookups that succeed.
    found += LookupDisplayName(app.mainWindow, i % 2 ? "ANNA" : "ADMIN", name, false) == B_OK;
  }
  // Taken before the commit byte is released, so the time covers only the lookups.
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  committer.Release();
  // Takes the test's hook out again, so later waits no longer add to seen.
  RecmanSetWaitHook(nullptr);
  EXPECT_EQ(found, 5) << "the reads went on (the commit byte holds no record)";
  EXPECT_GE(waited, 0.45);
  // Five separate waits would take 5 * 0.5 = 2.5 seconds and one takes 0.5, so 1.8 separates the
  // two and leaves room for a slow machine.
  EXPECT_LT(waited, 1.8) << "five reads, one lock wait";
  // One text for the start of the wait and one for its end. It is an ASSERT because front and back
  // need a list that is not empty.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "Waiting for another workstation...");
  EXPECT_EQ(seen.back(), " ");
  EXPECT_FALSE(app.waitingForWorkstation);
}

}  // namespace
