// The real program's address book, user editor, deletions and phonebook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "program_harness.h"
#include "record_fields.h"
#include "store_writer.h"
#include "windows.h"

namespace {

using Lines = std::vector<std::string>;



// Runs the address book, the user editor and the phonebook by key and mouse commands and compares
// lists, message boxes and stored records with what is expected. The store holds ADMIN besides the
// three users added here, and what the address book offers depends on who logs in. The helpers
// keep the latest window listing in windows_, and pointers found in it last only until a helper
// refreshes it. Tests about passwords run one program after another on the same directory, so that
// a later login shows what an earlier run stored. The phonebook fixtures build on the same users
// and add the reading of lines and button marks.
class UsersTest : public testing::Test {
 protected:
  UsersTest() : dir_(false), store_(dir_.path()) {
    // The phone numbers do not follow the order of the names: by business number the users run
    // Brown, Dunn, Clark, and by private number Dunn comes before Brown. A list sorted by the
    // wrong column therefore shows.
    store_.AddUser("BEN", "Brown", "Ben", "100", "900");
    // No first name and no private number: the name is shown as "Clark" without a comma, and his
    // private number is an empty column.
    store_.AddUser("CARL", "Clark", "", "300", "");
    store_.AddUser("DORA", "Dunn", "Dora", "200", "800");
  }

  // Logs in and opens the address book; its handle.
  std::string OpenAddressBook(DrivenProgram& program, const std::string& user) {
    EXPECT_TRUE(LogInNew(program, user));
    program.Send("key F2");
    // Kept in the member so that a test can look up the book's controls right after opening it.
    windows_ = ParseWindows(program.Send("windows"));
    const WindowLine* book = FindWindowLine(windows_, "#32770", "TavenNote - Addressbook");
    // An empty string means that the address book did not open.
    return book ? book->handle : "";
  }

  ListState AddressList(DrivenProgram& program, const std::string& book) {
    // Replaces the listing, so any WindowLine pointer taken from windows_ earlier is invalid after
    // this call.
    windows_ = ParseWindows(program.Send("windows"));
    const WindowLine* list = FindChild(windows_, book, IDC_ADDRESSBOOK_USERS);
    // A missing list gives an empty ListState rather than a failure, so a test sees it as having
    // no lines.
    return list ? ParseList(program.Send("list " + list->handle)) : ListState{};
  }

  // Puts the address list's selection on the line of `userId` (the focus ends on the list).
  void SelectLine(DrivenProgram& program, const std::string& book, const std::string& userId) {
    const ListState list = AddressList(program, book);
    for (const ListItem& item : list.items) {
      // The id must fill the line from its last tab to the end. The size test comes first because
      // the start position is a subtraction that would wrap for a shorter line.
      if (item.text.size() <= userId.size() ||
          item.text.compare(item.text.size() - userId.size() - 1, std::string::npos, "\t" + userId) != 0)
        continue;
      // Shift+Tab steps back from the control after the list, where the focus is when the book has
      // just opened. Home makes the number of Down keys equal to the index.
      Lines keys{"key Shift+Tab", "key Home"};
      for (int i = 0; i < item.index; ++i) keys.push_back("key Down");
      program.SendAll(keys);
      return;
    }
    FAIL() << "no line for " << userId;
  }

  std::vector<std::string> ListedIds(DrivenProgram& program, const std::string& book) {
    std::vector<std::string> ids;
    // The id is what follows the tab. The temporary ListState lives until the loop ends because
    // the loop's reference is bound directly to its member; a function returning a reference to
    // the items would not extend it.
    for (const ListItem& item : AddressList(program, book).items) ids.push_back(item.text.substr(item.text.find('\t') + 1));
    return ids;
  }

  ProgramDirectory dir_;
  StoreWriter store_;
  std::vector<WindowLine> windows_;
};

TEST_F(UsersTest, TheAdministratorAddsAUserWhoThenSetsHisPassword) {
  {
    // The block ends this program before the record is read and before the newcomer's program
    // starts.
    DrivenProgram program(dir_);
    const std::string book = OpenAddressBook(program, "ADMIN");
    ASSERT_FALSE(book.empty());
    // Tab runs through first name, last name, user-id and business phone. The id is typed in small
    // letters and must be stored as CECY.
    program.SendAll({"key Alt+N", "type Cecilia", "key Tab", "type Cole", "key Tab", "type cecy",
                     "key Tab", "type 250", "key Enter"});
    // The lines are in order of last name, so Cole stands between Clark and Dunn.
    EXPECT_EQ(ListedIds(program, book), (std::vector<std::string>{"ADMIN", "BEN", "CARL", "CECY", "DORA"}));
  }
  UserRecord user;
  ASSERT_TRUE(store_.ReadUser("CECY", user));
  EXPECT_EQ(FieldText(user.lastName), "Cole");
  EXPECT_EQ(FieldText(user.firstName), "Cecilia");
  EXPECT_EQ(FieldText(user.businessPhone), "250");
  EXPECT_NE(user.recordNumber, 0u);
  // The administrator sets no password. The newcomer's first login below supplies it.
  EXPECT_FALSE(UserHasPassword(user));
  DrivenProgram newcomer(dir_);
  EXPECT_TRUE(LogInNew(newcomer, "CECY", "MINE"));
}

TEST_F(UsersTest, TheEditorRefusesAnEmptyLastNameFirst) {
  DrivenProgram program(dir_);
  const std::string book = OpenAddressBook(program, "ADMIN");
  // Enter on the empty form: last name and user-id are both missing, and the last name is reported
  // first.
  program.SendAll({"key Alt+N", "key Enter"});
  EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"), "Please enter lastname");
  // Enter closes the box, and "Zed" then has to land in the last name. The next message, about the
  // user-id, shows that it did, so the refusal must have put the focus on the field it named.
  program.SendAll({"key Enter", "type Zed", "key Enter"});
  EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"), "Please enter user-id");
}

// A new id that begins with a blank is refused; a record stored with one keeps it when
// modified, and its user still logs in.
TEST_F(UsersTest, AUserIdBeginningWithABlankIsRefusedAndAnExistingOneKept) {
  // Written straight into the store, since the editor would refuse such an id.
  store_.AddUser(" OLD", "Old", "", "1", "");
  {
    DrivenProgram program(dir_);
    const std::string book = OpenAddressBook(program, "ADMIN");
    SelectLine(program, book, " OLD");
    // Tab enters the last name and selects it; End drops the selection, so "er" is appended and
    // "Old" becomes "Older" instead of being replaced.
    program.SendAll({"key Alt+M", "key Tab", "key End", "type er", "key Enter"});
    // The closed editor means that the change was accepted: the rule about blanks holds for new
    // ids only.
    EXPECT_EQ(FindWindowLine(ParseWindows(program.Send("windows")), "#32770", "TavenNote - Modify user"), nullptr);
    // The second blank after "type" belongs to the text, so the id typed is " ZED".
    program.SendAll({"key Alt+N", "key Tab", "type Zed", "key Tab", "type  ZED", "key Enter"});
    EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"),
              "A user-id may not begin with a blank or hold a control character.");
    // Enter closes the box and Escape the editor, which stays open after a refusal.
    program.SendAll({"key Enter", "key Escape"});
    // ADMIN, the three users of the fixture and " OLD"; the refused user is not among them.
    EXPECT_EQ(store_.Users().size(), 5u);
  }
  UserRecord old;
  ASSERT_TRUE(store_.ReadUser(" OLD", old));
  EXPECT_EQ(FieldText(old.lastName), "Older");
  DrivenProgram user(dir_);
  EXPECT_TRUE(LogInNew(user, " OLD", "PW"));
}

TEST_F(UsersTest, ASecondUserWithTheSameIdIsRefused) {
  DrivenProgram program(dir_);
  const std::string book = OpenAddressBook(program, "ADMIN");
  program.SendAll({"key Alt+N", "key Tab", "type Other", "key Tab", "type BEN", "key Enter"});
  // The editor's own checks let the id pass; it is the store that refuses the duplicate, and RC =
  // 5 is its answer.
  EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"),
            "Write error in address-database. RC = 5");
  EXPECT_EQ(store_.Users().size(), 4u);
}

TEST_F(UsersTest, ModifyingKeepsTheUserIdAndThePassword) {
  {
    DrivenProgram first(dir_);
    // The first login stores a password, so there is one that the modification could lose.
    ASSERT_TRUE(LogInNew(first, "DORA", "SECRET"));
  }
  UserRecord before;
  ASSERT_TRUE(store_.ReadUser("DORA", before));
  DrivenProgram program(dir_);
  const std::string book = OpenAddressBook(program, "ADMIN");
  SelectLine(program, book, "DORA");
  program.SendAll({"key Alt+M"});
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* editor = FindWindowLine(windows, "#32770", "TavenNote - Modify user");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(FindChild(windows, editor->handle, IDC_EDITOR_LAST_NAME)->text, "Dunn");
  // "-Smith" is appended to "Dunn". The X is typed into the user-id field and must have no effect,
  // as the record is still found under DORA below.
  program.SendAll({"key Tab", "key End", "type -Smith", "key Tab", "type X", "key Enter"});
  UserRecord after;
  ASSERT_TRUE(store_.ReadUser("DORA", after));
  EXPECT_EQ(FieldText(after.lastName), "Dunn-Smith");
  // The same number as before means that the record was updated in place and not deleted and added
  // again.
  EXPECT_EQ(after.recordNumber, before.recordNumber);
  EXPECT_EQ(std::memcmp(after.password, before.password, sizeof after.password), 0);
}

TEST_F(UsersTest, DeletingAUserRemovesEveryRecordHeOwnsAndNothingElse) {
  const PairNumbers toBen = store_.SendPair("CARL", "BEN", "to Ben");
  const PairNumbers fromBen = store_.SendPair("BEN", "DORA", "from Ben");
  // Both copies of this pair belong to BEN, so both have to go.
  store_.SendPair("BEN", "BEN", "to himself");
  const PairNumbers other = store_.SendPair("CARL", "DORA", "not his");
  DrivenProgram program(dir_);
  const std::string book = OpenAddressBook(program, "ADMIN");
  SelectLine(program, book, "BEN");
  program.Send("key Alt+D");
  EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"), "Are you sure ?");
  // Enter presses the question's default button, which confirms the delete.
  program.Send("key Enter");

  UserRecord gone;
  EXPECT_FALSE(store_.ReadUser("BEN", gone));
  EXPECT_TRUE(store_.MessagesOf("BEN").empty());
  MessageRecord record;
  EXPECT_TRUE(store_.ReadMessage(toBen.outgoing, record)) << "Carl's copy stays";
  EXPECT_TRUE(store_.ReadMessage(fromBen.incoming, record)) << "Dora's copy stays";
  EXPECT_TRUE(store_.ReadMessage(other.outgoing, record));
  EXPECT_TRUE(store_.ReadMessage(other.incoming, record));
  // Four pairs make eight records. BEN owned one copy of the first pair, one of the second and
  // both of the third, which leaves 8 - 4 = 4.
  EXPECT_EQ(store_.AllMessages().size(), 4u);
  const ListState list = AddressList(program, book);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.current, -1) << "no line is selected after a delete";

  // With no line selected the buttons name record -1, which the store does not have.
  for (const char* key : {"key Alt+M", "key Alt+D", "key Alt+P"}) {
    program.Send(key);
    EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"),
              "Read error in address-database. RC = 4")
        << key;
    // Closes the box, or the next key would go to it instead of the address book.
    program.Send("key Enter");
  }
}

TEST_F(UsersTest, TheAdministratorCannotBeDeleted) {
  DrivenProgram program(dir_);
  const std::string book = OpenAddressBook(program, "ADMIN");
  SelectLine(program, book, "ADMIN");
  program.Send("key Alt+D");
  // The refusal comes in place of the question, not after it.
  EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"),
            "You may not delete the administrator user-id.");
  program.Send("key Enter");
  // TextOfBox gives an empty string when there is no such box.
  EXPECT_EQ(TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light"), "") << "no question";
  UserRecord admin;
  EXPECT_TRUE(store_.ReadUser("ADMIN", admin));
}

TEST_F(UsersTest, AClearedPasswordIsSetAgainAtTheNextLogin) {
  {
    DrivenProgram first(dir_);
    // This login gives CARL the password that is cleared below.
    ASSERT_TRUE(LogInNew(first, "CARL", "OLD"));
  }
  UserRecord before;
  ASSERT_TRUE(store_.ReadUser("CARL", before));
  {
    DrivenProgram program(dir_);
    const std::string book = OpenAddressBook(program, "ADMIN");
    SelectLine(program, book, "CARL");
    // Send returns the events that occurred during the command, so a box that opened would appear
    // among these lines.
    const Lines lines = program.Send("key Alt+P");
    EXPECT_TRUE(LinesStartingWith(lines, "event window created").empty()) << "no question, no message";
  }
  UserRecord after;
  ASSERT_TRUE(store_.ReadUser("CARL", after));
  // A zero first byte is enough to make the password count as unset; the bytes behind it are left
  // alone.
  EXPECT_EQ(after.password[0], 0);
  EXPECT_EQ(std::memcmp(after.password + 1, before.password + 1, 8), 0) << "the other bytes stay";
  DrivenProgram next(dir_);
  // A login with a different password succeeds, so the old one is no longer asked for.
  EXPECT_TRUE(LogInNew(next, "CARL", "NEW"));
}

// Any user but the administrator, including one whose id only starts like his.
class OtherUsersTest : public UsersTest, public testing::WithParamInterface<const char*> {};

TEST_P(OtherUsersTest, OnlyView) {
  UserRecord known;
  // BEN is already in the store, while ADMINS has to be added. A check that compared only the
  // first five letters would take ADMINS for the administrator.
  if (!store_.ReadUser(GetParam(), known)) store_.AddUser(GetParam(), "Other");
  DrivenProgram program(dir_);
  const std::string book = OpenAddressBook(program, GetParam());
  ASSERT_FALSE(book.empty());
  // Uses the listing that OpenAddressBook has just stored in windows_.
  EXPECT_EQ(FindChild(windows_, book, IDC_ADDRESSBOOK_NEW), nullptr);
  EXPECT_EQ(FindChild(windows_, book, IDC_ADDRESSBOOK_DELETE), nullptr);
  EXPECT_EQ(FindChild(windows_, book, IDC_ADDRESSBOOK_DELETE_PASSWORD), nullptr);
  // The Modify button keeps its id and only changes its caption, which is why the key below is
  // Alt+V.
  EXPECT_EQ(FindChild(windows_, book, IDC_ADDRESSBOOK_MODIFY)->text, "&View");

  SelectLine(program, book, "DORA");
  program.Send("key Alt+V");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* editor = FindWindowLine(windows, "#32770", "TavenNote - View user");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(FindChild(windows, editor->handle, 1), nullptr) << "no OK button";
  const WindowLine* cancel = FindChild(windows, editor->handle, 2);
  ASSERT_NE(cancel, nullptr);
  // Centred: its left edge at (outer width - its width) / 2 in client coordinates; the
  // client area starts one frame width inside the outer rectangle.
  const int outer = editor->right - editor->left;
  const int width = cancel->right - cancel->left;
  // What remains after taking off the centred position is the frame. With an outer width of 300
  // and a button width of 80 the button belongs at 110; if it is found 114 from the editor's left
  // edge, the frame is 4.
  const int frame = (cancel->left - editor->left) - (outer - width) / 2;
  EXPECT_GE(frame, 0);
  EXPECT_LE(frame, 8);
  EXPECT_EQ(FindChild(windows, editor->handle, IDC_EDITOR_LAST_NAME)->text, "Dunn");

  // Enter closes the editor, writes nothing, and the list is filled again.
  const std::vector<UserRecord> before = store_.Users();
  // Typing must not change the first name, and Enter must close the editor although it has no OK
  // button.
  program.SendAll({"type changed", "key Enter"});
  EXPECT_EQ(FindWindowLine(ParseWindows(program.Send("windows")), "#32770", "TavenNote - View user"), nullptr);
  UserRecord dora;
  ASSERT_TRUE(store_.ReadUser("DORA", dora));
  EXPECT_EQ(FieldText(dora.firstName), "Dora");
  // DORA's line was row 3, so row 0 shows that the list was filled anew and did not just keep its
  // selection.
  EXPECT_EQ(AddressList(program, book).current, 0) << "filled again, first line selected";
}

INSTANTIATE_TEST_SUITE_P(Users, OtherUsersTest, testing::Values("BEN", "ADMINS"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST_F(UsersTest, ADirectoryThatLostEveryRecordReportsEndOfFile) {
  DrivenProgram program(dir_);
  // The login needs the administrator's record, so the records can be deleted only after it.
  ASSERT_TRUE(LogInNew(program, "ADMIN"));
  for (const UserRecord& u : store_.Users()) store_.DeleteUser(FieldText(u.userId));
  // Filling the address book finds no first record. That is reported as 9, unlike the 4 for a
  // record number that does not exist.
  program.Send("key F2");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  EXPECT_EQ(TextOfBox(windows, "TavenMail Light"), "Read error in address-database. RC = 9");
}

// The phonebook: the list's lines per mode, and nothing ever selected.
class PhonebookTest : public UsersTest {
 protected:
  // CARL is an ordinary user, so the phonebook is tested without administrator rights.
  std::string Open(DrivenProgram& program) {
    EXPECT_TRUE(LogInNew(program, "CARL"));
    program.Send("key F9");
    windows_ = ParseWindows(program.Send("windows"));
    const WindowLine* book = FindWindowLine(windows_, "#32770", "TavenNote - Phonebook");
    return book ? book->handle : "";
  }
  // The underscore keeps the name apart from the alias Lines, which Checked uses. The call
  // refreshes windows_, so pointers taken from it before are invalid afterwards.
  std::vector<std::string> Lines_(DrivenProgram& program, const std::string& book) {
    windows_ = ParseWindows(program.Send("windows"));
    std::vector<std::string> texts;
    for (const ListItem& item : ParseList(program.Send("list " + FindChild(windows_, book, IDC_PHONEBOOK_LIST)->handle)).items)
      texts.push_back(item.text);
    return texts;
  }
  // Looks the button up in the stored listing, so Open or Lines_ has to run first. The mark itself
  // is asked from the live button, so it is current even when the listing is older.
  bool Checked(DrivenProgram& program, const std::string& book, int id) {
    const WindowLine* button = FindChild(windows_, book, id);
    const Lines result =
        program.Send("send " + button->handle + " " + std::to_string(BM_GETCHECK) + " 0 0");
    // BM_GETCHECK returns 1 for a marked button.
    return HasLine(result, "result 1");
  }
};

TEST_F(PhonebookTest, OpensInTheFirstModeWithItsButtonMarked) {
  DrivenProgram program(dir_);
  const std::string book = Open(program);
  ASSERT_FALSE(book.empty());
  EXPECT_TRUE(Checked(program, book, IDC_PHONEBOOK_NAME_BUSINESS));
  for (int id : {IDC_PHONEBOOK_NAME_PRIVATE, IDC_PHONEBOOK_BUSINESS, IDC_PHONEBOOK_PRIVATE})
    EXPECT_FALSE(Checked(program, book, id));
  // A user without a number keeps the tab, with nothing behind it.
  EXPECT_EQ(Lines_(program, book),
            (std::vector<std::string>{"Administrator\t", "Brown, Ben\t100", "Clark\t300", "Dunn, Dora\t200"}));
}

struct ModeCase {
  const char* name;
  const char* key;
  // The control id of the button that must be marked afterwards; the other three must be unmarked.
  int mode;
  std::vector<std::string> lines;
};

class PhonebookModes : public PhonebookTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(PhonebookModes, LinesAndMarks) {
  const ModeCase& c = GetParam();
  DrivenProgram program(dir_);
  const std::string book = Open(program);
  program.Send(c.key);
  EXPECT_EQ(Lines_(program, book), c.lines);
  // Counts through the ids, so the four buttons must keep consecutive ids between these two.
  for (int id = IDC_PHONEBOOK_NAME_BUSINESS; id <= IDC_PHONEBOOK_PRIVATE; ++id)
    EXPECT_EQ(Checked(program, book, id), id == c.mode) << id;
}

// In the name modes the name comes first and sorts the list; in the number modes the number does.
// Empty numbers sort before all others, and among themselves by name: the private mode begins with
// Administrator and Clark, followed by 800 and 900. The first case presses the key of the mode
// that is already open, which must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, PhonebookModes,
    testing::Values(
        ModeCase{"nameBusiness", "key Alt+B", IDC_PHONEBOOK_NAME_BUSINESS,
                 {"Administrator\t", "Brown, Ben\t100", "Clark\t300", "Dunn, Dora\t200"}},
        ModeCase{"namePrivate", "key Alt+P", IDC_PHONEBOOK_NAME_PRIVATE,
                 {"Administrator\t", "Brown, Ben\t900", "Clark\t", "Dunn, Dora\t800"}},
        ModeCase{"business", "key Alt+U", IDC_PHONEBOOK_BUSINESS,
                 {"\tAdministrator", "100\tBrown, Ben", "200\tDunn, Dora", "300\tClark"}},
        ModeCase{"private", "key Alt+I", IDC_PHONEBOOK_PRIVATE,
                 {"\tAdministrator", "\tClark", "800\tDunn, Dora", "900\tBrown, Ben"}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The mouse reaches the mode buttons through the "Display" group box around them.
TEST_F(PhonebookTest, AClickOnAModeButtonFillsAndMarks) {
  DrivenProgram program(dir_);
  const std::string book = Open(program);
  ASSERT_FALSE(book.empty());
  // 112 must show the lines of the business number mode and 111 those of the private name mode.
  const std::vector<std::pair<int, std::vector<std::string>>> clicks = {
      {112, {"\tAdministrator", "100\tBrown, Ben", "200\tDunn, Dora", "300\tClark"}},
      {111, {"Administrator\t", "Brown, Ben\t900", "Clark\t", "Dunn, Dora\t800"}}};
  for (const auto& [mode, lines] : clicks) {
    // Looked up again in each round, because Lines_ below replaces the listing that the pointer
    // refers to.
    const WindowLine* button = FindChild(windows_, book, mode);
    ASSERT_NE(button, nullptr) << mode;
    // Six pixels from the left edge at half height, which is where a radio button has its mark.
    program.Send("click " + std::to_string(button->left + 6) + " " +
                 std::to_string((button->top + button->bottom) / 2));
    EXPECT_EQ(Lines_(program, book), lines) << mode;
    for (int id = 110; id <= 113; ++id) EXPECT_EQ(Checked(program, book, id), id == mode) << mode << " " << id;
  }
}

TEST_F(PhonebookTest, ALongNameIsCutToHalfTheListInTheNameModesOnly) {
  // Together with the comma and blank the full name has 29 + 2 + 22 = 53 characters.
  const std::string last = "Vandenberghe-Oosterhuizen-Mac";
  const std::string first = "Maximiliane-Bernadette";
  store_.AddUser("LONG", last, first, "555");
  DrivenProgram program(dir_);
  const std::string book = Open(program);
  const std::string full = last + ", " + first;
  // Gives the first line that contains the part, or an empty string. The search is for the
  // beginning of the name, because its end may have been cut off.
  auto lineOf = [&](const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return l;
    return std::string();
  };
  const std::string cut = lineOf(Lines_(program, book), "Vanden");
  const std::string name = cut.substr(0, cut.find('\t'));
  // Only "shorter than the full name" is required, so the test does not depend on the exact place
  // of the cut.
  EXPECT_LT(name.size(), full.size());
  EXPECT_EQ(full.compare(0, name.size(), name), 0) << "cut from its end";
  // The cut affects the name alone: the tab and the whole number must still follow.
  EXPECT_EQ(cut.substr(cut.find('\t')), "\t555");
  program.Send("key Alt+U");
  EXPECT_EQ(lineOf(Lines_(program, book), "Vanden"), "555\t" + full) << "never cut in the number modes";
}

TEST_F(PhonebookTest, ClickingALineLeavesNothingSelected) {
  DrivenProgram program(dir_);
  const std::string book = Open(program);
  const WindowLine* list = FindChild(windows_, book, IDC_PHONEBOOK_LIST);
  ASSERT_NE(list, nullptr);
  // A point 40 to the right and 20 below the list's corner, which lies on a line of the filled
  // list.
  const std::string at = std::to_string(list->left + 40) + " " + std::to_string(list->top + 20);
  const std::string handle = list->handle;
  program.Send("click " + at);
  EXPECT_EQ(ParseList(program.Send("list " + handle)).current, -1);
  program.Send("dblclick " + at);
  EXPECT_EQ(ParseList(program.Send("list " + handle)).current, -1);
  // The arrow keys would normally select a line too, so they are tried after both kinds of click.
  program.SendAll({"key Down", "key Down"});
  EXPECT_EQ(ParseList(program.Send("list " + handle)).current, -1);
}

}  // namespace
