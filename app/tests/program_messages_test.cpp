// The real program composing, viewing and deleting messages on a shared program directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "program_harness.h"
#include "recman_create.h"
#include "record_store.h"
#include "record_fields.h"
#include "store_writer.h"
#include "windows.h"

namespace {

using Lines = std::vector<std::string>;

// Drives the running program with key, click and wheel commands and checks the outcome twice: in
// the program's window listings and in the records read straight from the store. Store and program
// work on one directory, so a record prepared before login shows up in the message list, and a
// change made behind the program's back can be tested as well. A message is a linked pair, an
// incoming copy owned by the recipient and an outgoing copy owned by the sender, and most checks
// concern what happens to each half. Listings are snapshots, so tests ask for a new one after
// every step that changes the windows.
std::string Center(const WindowLine& w) {
  // The form "x y" is what the click and wheel commands take. Division drops the remainder: left
  // 10 and right 21 give 15.
  return std::to_string((w.left + w.right) / 2) + " " + std::to_string((w.top + w.bottom) / 2);
}

class MessagesTest : public testing::Test {
 protected:
  // The store is opened on the path of dir_, so dir_ has to be constructed first. The order of the
  // member declarations decides that, not the order written here.
  MessagesTest() : dir_(false), store_(dir_.path()) {
    store_.AddUser("ANNA", "Adams", "Anna");
    store_.AddUser("BEN", "Brown", "Ben");
    store_.AddUser("CARL", "Clark", "Carl");
    store_.AddUser("DORA", "Dunn", "Dora");
  }

  // Logs `user` in and opens the compose dialog; the dialog's handle.
  std::string OpenCompose(DrivenProgram& program, const std::string& user) {
    // ASSERT cannot be used in a function that returns a value, so a failed login is recorded and
    // the function goes on.
    EXPECT_TRUE(LogInNew(program, user));
    program.Send("key F5");
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    const WindowLine* dialog = FindWindowLine(windows, "#32770", "TavenNote - Compose new message");
    // The handle is returned as a copy because the line it comes from dies with the local listing.
    // An empty string means that the dialog did not open.
    return dialog ? dialog->handle : "";
  }

  // Toggles the recipients with these user-ids in the compose dialog's list (the focus is
  // on the list when the dialog opens).
  void ToggleRecipients(DrivenProgram& program, const std::string& dialog, const Lines& users) {
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    const WindowLine* list = FindChild(windows, dialog, IDC_COMPOSE_RECIPIENTS);
    // A failing ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_NE(list, nullptr);
    const ListState state = ParseList(program.Send("list " + list->handle));
    for (const std::string& user : users) {
      // A line belongs to the user when it ends in a tab and the user-id. The tab keeps an id from
      // matching the end of a longer one, and the size test comes first so that the start
      // position, size minus id length minus one, cannot wrap below zero.
      const auto it = std::find_if(state.items.begin(), state.items.end(), [&](const ListItem& item) {
        return item.text.size() > user.size() &&
               item.text.compare(item.text.size() - user.size() - 1, std::string::npos, "\t" + user) == 0;
      });
      ASSERT_NE(it, state.items.end()) << user;
      // Each user starts from Home, so the number of Down keys equals the row index wherever the
      // previous user left the caret. Index 2 gives Home, Down, Down, Space.
      Lines keys{"key Home"};
      for (int i = 0; i < it->index; ++i) keys.push_back("key Down");
      // Space flips the row, so naming a user who is already selected deselects him. The caret
      // stays on the last user's row afterwards.
      keys.push_back("key Space");
      program.SendAll(keys);
    }
  }

  bool SendEnabled(DrivenProgram& program, const std::string& dialog) {
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    // Control id 1 is the standard IDOK, which the Send button carries here.
    const WindowLine* send = FindChild(windows, dialog, 1);
    // A missing button counts as disabled.
    return send && send->enabled;
  }

  // Both copies of the pair are still there, as sending left them.
  void ExpectUntouched(const PairNumbers& pair) {
    // Records are read by number, not by owner, so this also works after a copy has been given to
    // someone else.
    MessageRecord incoming, outgoing;
    ASSERT_TRUE(store_.ReadMessage(pair.incoming, incoming));
    ASSERT_TRUE(store_.ReadMessage(pair.outgoing, outgoing));
    EXPECT_EQ(incoming.status, StatusNew);
    EXPECT_EQ(outgoing.status, StatusSent);
  }

  // Declared before store_ because members are constructed in this order and store_ needs the
  // path. A test's own DrivenProgram is a local variable and is destroyed before either of them.
  ProgramDirectory dir_;
  StoreWriter store_;
};

TEST_F(MessagesTest, ThreeRecipientsGiveThreeLinkedPairsWithOneDateAndTime) {
  DrivenProgram program(dir_);
  const std::string dialog = OpenCompose(program, "ANNA");
  ASSERT_FALSE(dialog.empty());
  // The sender is among the recipients, so one of the three pairs has both its copies owned by
  // ANNA.
  ToggleRecipients(program, dialog, {"BEN", "CARL", "ANNA"});
  // Tab goes from the list to the subject and then to the text. Enter in the text field starts a
  // new line, stored as CR LF, and does not press the default button.
  program.SendAll({"key Tab", "type Lunch", "key Tab", "type Noon at the", "key Enter",
                   "type usual place", "key Alt+S"});

  const std::vector<MessageRecord> all = store_.AllMessages();
  // Three recipients with two copies each.
  ASSERT_EQ(all.size(), 6u);
  int outgoing = 0;
  for (const MessageRecord& r : all) {
    // The first record is the reference, and eight bytes from sentDate on are compared.
    EXPECT_EQ(std::memcmp(&r.sentDate, &all[0].sentDate, 8), 0) << "one date and time for all";
    EXPECT_EQ(FieldText(r.subject), "Lunch");
    EXPECT_EQ(FieldText(r.text), "Noon at the\r\nusual place");
    MessageRecord partner;
    ASSERT_TRUE(store_.ReadMessage(r.partnerNumber, partner));
    // Following the link from a copy to its partner and back must end at the same copy. A link
    // written on one side only would fail here.
    EXPECT_EQ(partner.partnerNumber, r.messageNumber) << "linked both ways";
    if (r.copyType == kCopyOutgoing) {
      ++outgoing;
      EXPECT_EQ(FieldText(r.ownerId), "ANNA");
      EXPECT_EQ(r.status, StatusSent);
    } else {
      EXPECT_EQ(FieldText(r.partnerId), "ANNA");
      EXPECT_EQ(r.status, StatusNew);
    }
  }
  // With six records in all, three outgoing ones mean that the other three went through the
  // incoming branch above.
  EXPECT_EQ(outgoing, 3);
  EXPECT_EQ(store_.MessagesOf("ANNA").size(), 4u) << "her three copies and the one to herself";
  // The sender's list was refilled with his copies.
  const MainWindows w = FindMainWindows(program);
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).count, 4);
}

TEST_F(MessagesTest, FullSubjectAndTextAreStoredWhole) {
  DrivenProgram program(dir_);
  const std::string dialog = OpenCompose(program, "BEN");
  ToggleRecipients(program, dialog, {"CARL"});
  // Both inputs are longer than their fields take: 70 characters against 63 for the subject, 4100
  // against 4095 for the text.
  const std::string subject(70, 's');
  const std::string text(4100, 't');
  program.SendAll({"key Tab", "type " + subject, "key Tab", "type " + text, "key Alt+S"});
  const std::vector<MessageRecord> mine = store_.MessagesOf("CARL");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(FieldText(mine[0].subject), std::string(63, 's'));
  EXPECT_EQ(FieldText(mine[0].text), std::string(4095, 't'));
  // The stored length grows with the text alone: 101 + 4095 = 4196. The next test gets the same
  // 101 with no text and a much shorter subject, so the subject's length does not count.
  EXPECT_EQ(MessageStoredLength(mine[0]), 4196);
}

TEST_F(MessagesTest, AnEmptyTextGivesTheShortestRecord) {
  DrivenProgram program(dir_);
  const std::string dialog = OpenCompose(program, "BEN");
  ToggleRecipients(program, dialog, {"DORA"});
  // Only one Tab is sent, so the text field is never entered and stays empty.
  program.SendAll({"key Tab", "type Hello", "key Alt+S"});
  const std::vector<MessageRecord> mine = store_.MessagesOf("DORA");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(MessageStoredLength(mine[0]), 101);
}

TEST_F(MessagesTest, SendNeedsARecipientAndASubject) {
  DrivenProgram program(dir_);
  const std::string dialog = OpenCompose(program, "ANNA");
  // Each condition is tried alone: first neither is met, then only the recipient, then both, then
  // only the subject, and at the end only the recipient again.
  EXPECT_FALSE(SendEnabled(program, dialog));
  ToggleRecipients(program, dialog, {"BEN"});
  EXPECT_FALSE(SendEnabled(program, dialog)) << "no subject yet";
  program.SendAll({"key Tab", "type Hi"});
  EXPECT_TRUE(SendEnabled(program, dialog));
  // Back to the list, since ToggleRecipients sends its keys to whatever has the focus.
  program.Send("key Shift+Tab");
  ToggleRecipients(program, dialog, {"BEN"});
  EXPECT_FALSE(SendEnabled(program, dialog)) << "the last recipient deselected";
  // The caret is still on BEN's row, so Space selects him again. Without this the last check would
  // pass for want of a recipient and say nothing about the subject.
  program.SendAll({"key Space"});
  // Tab selects the whole subject; End drops that selection and puts the caret behind "Hi", and
  // two Backspaces remove its two letters.
  program.SendAll({"key Tab", "key End", "key Backspace", "key Backspace"});
  EXPECT_FALSE(SendEnabled(program, dialog)) << "the subject emptied";
}

// Tabbing into a field selects its text, and Ctrl+Z takes back the last change.
TEST_F(MessagesTest, TheSubjectFieldSelectsOnTabAndUndoes) {
  DrivenProgram program(dir_);
  const std::string dialog = OpenCompose(program, "ANNA");
  ASSERT_FALSE(dialog.empty());
  // The listing is kept while a line found in it is read.
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* subject = FindChild(windows, dialog, IDC_COMPOSE_SUBJECT);
  ASSERT_NE(subject, nullptr);
  // Copied so that the later command does not depend on the listing.
  const std::string handle = subject->handle;
  // Lists the windows anew at each call, because the text in an earlier listing does not follow
  // the field.
  auto text = [&] {
    const std::vector<WindowLine> now = ParseWindows(program.Send("windows"));
    const WindowLine* field = FindChild(now, dialog, IDC_COMPOSE_SUBJECT);
    return field ? field->text : std::string("<no subject field>");
  };
  // The quotes keep the trailing blank in the command and are not typed themselves. Leaving the
  // field and coming back by Shift+Tab is what selects its text.
  program.SendAll({"key Tab", "type \"Lunch \"", "key Tab", "key Shift+Tab"});
  EXPECT_EQ(text(), "Lunch ");
  // EM_GETSEL returns the start of the selection in the low word and its end in the high word.
  // Start 0 and end 6 cover all six characters of "Lunch ", blank included.
  EXPECT_TRUE(HasLine(program.Send("send " + handle + " " + std::to_string(EM_GETSEL) + " 0 0"),
                      "result " + std::to_string(MAKELONG(0, 6))));
  program.Send("type Dinner");  // replaces the selected text
  EXPECT_EQ(text(), "Dinner");
  program.Send("key Ctrl+Z");
  EXPECT_EQ(text(), "Lunch ");
  // Alt+Backspace is the edit control's older undo key. The last change is now the undo itself, so
  // a second undo brings "Dinner" back.
  program.Send("key Alt+Backspace");
  EXPECT_EQ(text(), "Dinner");
}

TEST_F(MessagesTest, CancelWritesNothing) {
  DrivenProgram program(dir_);
  const std::string dialog = OpenCompose(program, "ANNA");
  ToggleRecipients(program, dialog, {"BEN"});
  // A recipient and a subject are both given, so the message could be sent, and only Escape keeps
  // it from being stored.
  program.SendAll({"key Tab", "type Never", "key Escape"});
  EXPECT_TRUE(store_.AllMessages().empty());
  EXPECT_EQ(ParseList(program.Send("list " + FindMainWindows(program).list)).count, 0);
}

// A send is one transaction: the failure shown means that no recipient got anything.
TEST_F(MessagesTest, AWriteFailureAtAnyRecipientStoresNothing) {
  // Added before login so that the compose list has three recipients besides the sender.
  store_.AddUser("EVE", "Evans", "Eve");
  // A store with one more key, unique on the partner: the second incoming copy that names
  // the sender is refused, in the middle of the second recipient.
  dir_.RemoveFile("STATUS.DBD");
  std::string error;
  // The replacement keeps the normal keys and adds the extra one. BEN's incoming copy is the first
  // to name ANNA as partner and is accepted; the next recipient's incoming copy repeats that value
  // and is refused as a duplicate, which shows as RC = 5.
  ASSERT_EQ(RecmanCreateFile(dir_.path() + "STATUS.DBD",
                             StoreKeyDefinitions() + "\nkey 5 unique\n  segment 11 9 zstring\n", error),
            0)
      << error;
  DrivenProgram program(dir_);
  const std::string dialog = OpenCompose(program, "ANNA");
  // The order of selection differs from the order of sending: by name the list runs Brown, Dunn,
  // Evans, so DORA is the second recipient although she is toggled last.
  ToggleRecipients(program, dialog, {"BEN", "EVE", "DORA"});
  program.SendAll({"key Tab", "type Report", "key Alt+S"});
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* box = FindWindowLine(windows, "#32770", "TavenMail Light");
  ASSERT_NE(box, nullptr);
  bool writeError = false;
  // The message is a child window of the box, so it is looked for among the lines whose parent is
  // the box.
  for (const WindowLine& w : windows)
    if (w.parent == box->handle && w.text == "Write error in status-database. RC = 5") writeError = true;
  EXPECT_TRUE(writeError);
  // Closes the box. If the program went on to the remaining recipients after the failure, another
  // box could appear now.
  program.Send("key Enter");
  EXPECT_EQ(FindWindowLine(ParseWindows(program.Send("windows")), "#32770", "TavenMail Light"), nullptr)
      << "one message box only";
  // Recipients go in the list's (name) order: the failure came at the second, and the
  // first one's pair went with it.
  EXPECT_TRUE(store_.AllMessages().empty());
  EXPECT_EQ(ParseList(program.Send("list " + FindMainWindows(program).list)).count, 0);
}

TEST_F(MessagesTest, ViewingANewMessageMarksBothCopiesRead) {
  // Written before the program starts, so the list filled at login already holds it.
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Question", "Are you in?");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  // F6 opens the selected row, which is the first one after login.
  program.Send("key F6");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* view = FindWindowLine(windows, "#32770", "TavenNote - View message");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_PARTNER_LABEL)->text, "Sender :");
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_PARTNER)->text, "Brown, Ben");
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_SUBJECT)->text, "Question");
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_TEXT)->text, "Are you in?");
  MessageRecord incoming, outgoing;
  // Read while the dialog is still open, so the status must be written on opening and not on
  // closing.
  ASSERT_TRUE(store_.ReadMessage(pair.incoming, incoming));
  ASSERT_TRUE(store_.ReadMessage(pair.outgoing, outgoing));
  EXPECT_EQ(incoming.status, StatusRead) << "while the dialog is open";
  EXPECT_EQ(outgoing.status, StatusRead);
}

// The wheel turns the field under the pointer while the focus stays in the Sender field.
TEST_F(MessagesTest, TheWheelScrollsALongMessageUnderThePointer) {
  std::string text;
  // Forty lines are more than the field shows at once, which leaves room to scroll.
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  store_.SendPair("BEN", "ANNA", "Long", text);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key F6");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* view = FindWindowLine(windows, "#32770", "TavenNote - View message");
  ASSERT_NE(view, nullptr);
  const WindowLine* field = FindChild(windows, view->handle, IDC_VIEW_TEXT);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text, text);
  // EM_GETFIRSTVISIBLELINE returns the zero-based number of the top line, so 0 means that nothing
  // has been scrolled yet.
  const std::string firstLine = "send " + field->handle + " " + std::to_string(EM_GETFIRSTVISIBLELINE) + " 0 0";
  EXPECT_TRUE(HasLine(program.Send(firstLine), "result 0"));
  program.Send("wheel " + Center(*field) + " -2");
  // Two notches down move the text by three lines each.
  EXPECT_TRUE(HasLine(program.Send(firstLine), "result 6"));
}

TEST_F(MessagesTest, ViewingAnOldReadMessageStillMarksTheSendersCopy) {
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Old");
  // Leaves the pair uneven: the incoming copy is Read while the outgoing one is still Sent.
  // Opening the message must mark the outgoing copy even though the incoming one needs no change.
  store_.SetStatus(pair.incoming, StatusRead);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key F6");
  MessageRecord outgoing;
  ASSERT_TRUE(store_.ReadMessage(pair.outgoing, outgoing));
  EXPECT_EQ(outgoing.status, StatusRead);
}

TEST_F(MessagesTest, ViewingAnOutgoingCopyChangesNothing) {
  // ANNA is the sender here, so the copy in her list is the outgoing one. Her looking at it must
  // not make BEN's copy count as read.
  const PairNumbers pair = store_.SendPair("ANNA", "BEN", "Mine");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key F6");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* view = FindWindowLine(windows, "#32770", "TavenNote - View message");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_PARTNER_LABEL)->text, "Recipient :");
  ExpectUntouched(pair);
}

TEST_F(MessagesTest, TheSenderDeletedHisCopyFirst) {
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Orphan");
  // The incoming copy still names a partner that is gone. Failing to find it must neither stop the
  // dialog nor keep the incoming copy from being marked.
  store_.DeleteMessage(pair.outgoing);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key F6");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  EXPECT_NE(FindWindowLine(windows, "#32770", "TavenNote - View message"), nullptr);
  EXPECT_EQ(FindWindowLine(windows, "#32770", "TavenMail Light"), nullptr) << "no error";
  MessageRecord incoming;
  ASSERT_TRUE(store_.ReadMessage(pair.incoming, incoming));
  EXPECT_EQ(incoming.status, StatusRead);
}

TEST_F(MessagesTest, ARecordGivenToAnotherOwnerAfterTheListWasFilledIsGone) {
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Moved");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  // The list was filled at login and still shows the row. The program has to compare the owner
  // again when it opens the record, or ANNA would read CARL's message.
  store_.SetOwner(pair.incoming, "CARL");
  program.Send("key F6");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  EXPECT_EQ(FindWindowLine(windows, "#32770", "TavenNote - View message"), nullptr);
  EXPECT_EQ(FindWindowLine(windows, "#32770", "TavenMail Light"), nullptr) << "no error";
  ExpectUntouched(pair);
}

// Answers the delete question by clicking its Yes or No button.
void AnswerDelete(DrivenProgram& program, const std::string& answer) {
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* box = FindWindowLine(windows, "#32770", "TavenNote - Delete message");
  ASSERT_NE(box, nullptr);
  EXPECT_NE(FindWindowLine(windows, "STATIC", "Are you sure ?"), nullptr);
  // The caption may carry an ampersand for its access key, so "Yes" and "&Yes" both match. The
  // parent test keeps to the buttons of this box.
  for (const WindowLine& w : windows)
    if (w.parent == box->handle && w.className == "BUTTON" && (w.text == answer || w.text == "&" + answer)) {
      program.Send("click " + Center(w));
      return;
    }
  FAIL() << "no button " << answer;
}

// The selection moves to the row above the deleted one. Row 0 has none above, so it stays at 0
// while rows remain, and an emptied list has -1.
struct DeleteCase {
  const char* name;
  int messages;
  int row;       // the row selected before Delete
  int selected;  // the row selected afterwards
};

// MessagesTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DeleteTest : public MessagesTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RemovesTheRowAndMovesTheSelection) {
  const DeleteCase& c = GetParam();
  // A higher i gives a smaller age and the list runs newest first. With three messages the ages
  // are 100, 99 and 98, so m2 is in row 0 and m0 in row 2.
  for (int i = 0; i < c.messages; ++i) store_.SendPair("BEN", "ANNA", "m" + std::to_string(i), "", 100 - i);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  for (int i = 0; i < c.row; ++i) program.Send("key Down");
  const ListState before = ParseList(program.Send("list " + w.list));
  // Has to stop the test on failure, because the row is used as an index into the items below.
  ASSERT_EQ(before.current, c.row);
  // The row's item data is the message number. It is taken before the delete, when the row still
  // exists.
  const unsigned gone = before.items[c.row].data;
  program.Send("key Delete");
  AnswerDelete(program, "Yes");
  const ListState after = ParseList(program.Send("list " + w.list));
  EXPECT_EQ(after.count, c.messages - 1);
  EXPECT_EQ(after.current, c.selected);
  MessageRecord record;
  EXPECT_FALSE(store_.ReadMessage(gone, record));
  EXPECT_EQ(store_.MessagesOf("BEN").size(), static_cast<size_t>(c.messages)) << "the other copies stay";
  // The Delete command is grayed just when the deleted message was the only one.
  EXPECT_EQ(FindMenuItem(program.Send("menu " + w.main), CMD_DELETE).grayed, c.messages == 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeleteTest,
                         testing::Values(DeleteCase{"lastRow", 3, 2, 1}, DeleteCase{"onlyRow", 1, 0, -1},
                                         DeleteCase{"firstRow", 3, 0, 0}, DeleteCase{"middleRow", 3, 1, 0}),
                         [](const testing::TestParamInfo<DeleteCase>& info) {
                           // The names become part of the test names, so they have to be unique
                           // and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST_F(MessagesTest, AnsweringNoDeletesNothing) {
  store_.SendPair("BEN", "ANNA", "keep me");
  // Ten older than the first message, so this one is in row 1, and Down selects it.
  store_.SendPair("BEN", "ANNA", "and me", "", 10);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  program.Send("key Down");
  // F7 asks the same question as the Delete key.
  program.Send("key F7");
  AnswerDelete(program, "No");
  const ListState list = ParseList(program.Send("list " + w.list));
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.current, 1);
  EXPECT_EQ(store_.AllMessages().size(), 4u);
}

TEST_F(MessagesTest, TheViewDialogsDeleteButtonDeletesTheMessageShown) {
  store_.SendPair("BEN", "ANNA", "view then delete");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.SendAll({"key F6", "key Alt+D"});
  AnswerDelete(program, "Yes");
  // The dialog's button goes through the same question as the list's Delete.
  EXPECT_TRUE(store_.MessagesOf("ANNA").empty());
}

}  // namespace
