// The real program's message list: whose records it shows, the six filters with their
// check mark, the ways to open a message, and polling on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "message_filter.h"
#include "program_harness.h"
#include "record_fields.h"
#include "record_store.h"
#include "store_writer.h"

namespace {

using Lines = std::vector<std::string>;

// The numbers of `records` in the list's order: newest first, then the higher number.
std::vector<unsigned> InListOrder(std::vector<MessageRecord> records) {
  auto key = [](const MessageRecord& r) {
    return std::make_tuple(r.sentDate.year, r.sentDate.month, r.sentDate.day, r.sentTime.hour,
                           r.sentTime.minute, r.sentTime.second, r.messageNumber);
  };
  std::sort(records.begin(), records.end(),
            [&](const MessageRecord& a, const MessageRecord& b) { return key(a) > key(b); });
  std::vector<unsigned> numbers;
  for (const MessageRecord& r : records) numbers.push_back(r.messageNumber);
  return numbers;
}

// A directory with users AB, ABC and CARL and messages between them. Numbers count from 1
// in the order written; AB owns, newest first: 12 "to myself" incoming new, 11 its outgoing
// copy (sent), 10 incoming read, 7 outgoing sent, 5 outgoing read, 2 incoming new.
class ListTest : public testing::Test {
 protected:
  ListTest() : dir_(false), store_(dir_.path()) {
    store_.AddUser("AB", "Abel", "Anna");
    store_.AddUser("ABC", "Abcde", "Bert");
    store_.AddUser("CARL", "Carlsen", "");
    store_.SendPair("CARL", "AB", "for AB", "", 500);
    store_.SendPair("CARL", "ABC", "for ABC", "", 400);
    const PairNumbers read = store_.SendPair("AB", "ABC", "from AB, read", "", 300);
    store_.SetStatus(read.incoming, StatusRead);
    store_.SetStatus(read.outgoing, StatusRead);
    store_.SendPair("AB", "CARL", "from AB, unread", "", 200);
    const PairNumbers seen = store_.SendPair("ABC", "AB", "for AB, read", "", 100);
    store_.SetStatus(seen.incoming, StatusRead);
    store_.SetStatus(seen.outgoing, StatusRead);
    store_.SendPair("AB", "AB", "to myself", "", 50);
  }

  ProgramDirectory dir_;
  StoreWriter store_;
};

TEST_F(ListTest, ShowsExactlyTheUsersOwnRecordsNewestFirst) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const MainWindows w = FindMainWindows(program);
  EXPECT_EQ(ListRows(program, w.list), InListOrder(store_.MessagesOf("AB")));
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, 0);
}

struct FilterCase {
  const char* name;
  const char* letter;  // the item's mnemonic in the Display menu
  uint16_t filter;
  std::vector<unsigned> rows;  // message numbers in list order
};

class FilterTest : public ListTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, RowsAndCheckMark) {
  const FilterCase& c = GetParam();
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const MainWindows w = FindMainWindows(program);
  program.SendAll({"key Alt+D", std::string("type ") + c.letter});

  EXPECT_EQ(ListRows(program, w.list), c.rows);
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, c.rows.empty() ? -1 : 0);

  const Lines menu = program.Send("menu " + w.main);
  for (uint16_t id = FilterRead; id <= FilterNew; ++id)
    EXPECT_EQ(FindMenuItem(menu, id).checked, id == c.filter) << "item " << id;
  EXPECT_EQ(FindMenuItem(menu, CMD_VIEW).grayed, c.rows.empty());
  EXPECT_EQ(FindMenuItem(menu, CMD_DELETE).grayed, c.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTest,
                         testing::Values(FilterCase{"all", "a", FilterAll, {12, 11, 10, 7, 5, 2}},
                                         FilterCase{"incoming", "i", FilterIncoming, {12, 10, 2}},
                                         FilterCase{"outgoing", "o", FilterOutgoing, {11, 7, 5}},
                                         FilterCase{"new", "n", FilterNew, {12, 2}},
                                         FilterCase{"read", "r", FilterRead, {10, 5}},
                                         FilterCase{"sent", "s", FilterSent, {11, 7}}),
                         [](const testing::TestParamInfo<FilterCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ListTest, AUserWithoutMessagesHasViewAndDeleteGreyed) {
  store_.AddUser("EMPTY", "Empty");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "EMPTY"));
  const MainWindows w = FindMainWindows(program);
  const ListState list = ParseList(program.Send("list " + w.list));
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.current, -1);
  const Lines menu = program.Send("menu " + w.main);
  EXPECT_TRUE(FindMenuItem(menu, CMD_VIEW).grayed);
  EXPECT_TRUE(FindMenuItem(menu, CMD_DELETE).grayed);
  // F6 and Delete do nothing while their items are greyed.
  const Lines keys = program.SendAll({"key F6", "key Delete", "key F7"});
  EXPECT_TRUE(LinesStartingWith(keys, "event window created").empty());
}

class OpenViewTest : public ListTest, public testing::WithParamInterface<const char*> {};

TEST_P(OpenViewTest, OpensTheViewDialog) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  std::string command = GetParam();
  if (command == "dblclick") {
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    const WindowLine* list = FindWindowLine(windows, "LISTBOX");
    ASSERT_NE(list, nullptr);
    command = "dblclick " + std::to_string(list->left + 300) + " " + std::to_string(list->top + 10);
  }
  program.Send(command);
  EXPECT_NE(FindWindowLine(ParseWindows(program.Send("windows")), "#32770", "TavenNote - View message"),
            nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenViewTest, testing::Values("key Enter", "key F6", "dblclick"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name == "dblclick" ? std::string("doubleClick")
                                                     : name.substr(4);
                         });

TEST_F(ListTest, F8DoesNothingVisible) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const MainWindows w = FindMainWindows(program);
  const Lines before = program.Send("windows");
  const Lines keys = program.Send("key F8");
  EXPECT_TRUE(LinesStartingWith(keys, "event").empty());
  EXPECT_EQ(program.Send("windows"), before);
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, 0);
}

TEST_F(ListTest, APollAfterSixtyOneSecondsRefillsAndBeepsOnceWhenTheListGrew) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const MainWindows w = FindMainWindows(program);
  const size_t before = ListRows(program, w.list).size();
  program.Send("key Down");  // the refill selects row 0 again

  // Nothing grew: the poll at 61 s says nothing.
  EXPECT_TRUE(LinesStartingWith(program.Send("wait 61000"), "event beep").empty());
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, 1);

  // Another workstation sends; the next poll comes 61 s after the last one.
  store_.SendPair("CARL", "AB", "news");
  EXPECT_TRUE(LinesStartingWith(program.Send("wait 60000"), "event beep").empty());
  const Lines poll = program.Send("wait 1000");
  EXPECT_EQ(LinesStartingWith(poll, "event beep"), Lines{"event beep 48"});
  const ListState list = ParseList(program.Send("list " + w.list));
  EXPECT_EQ(list.items.size(), before + 1);
  EXPECT_EQ(list.current, 0);

  // The same count again: no beep.
  EXPECT_TRUE(LinesStartingWith(program.Send("wait 61000"), "event beep").empty());
}

TEST_F(ListTest, APollAfterADeletionElsewhereNeitherRefillsNorBeeps) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const MainWindows w = FindMainWindows(program);
  const std::vector<unsigned> before = ListRows(program, w.list);
  program.Send("key Down");
  store_.DeleteMessage(before[2]);
  EXPECT_TRUE(LinesStartingWith(program.Send("wait 61000"), "event beep").empty());
  // The list is the one filled at login: the row of the deleted record stays until a refill.
  EXPECT_EQ(ListRows(program, w.list), before);
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, 1);
}

TEST_F(ListTest, ACycleOfZeroPollsEverySecond) {
  dir_.WriteIni("[Options]\nLanguage=ENG\nCycle=0\n");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "AB"));
  program.Send("wait 500");
  store_.SendPair("CARL", "AB", "quick");
  EXPECT_EQ(LinesStartingWith(program.Send("wait 1000"), "event beep"), Lines{"event beep 48"});
}

// A program directory with AB and CARL, and `rows` incoming copies from CARL to AB, the
// newest first written.
void FillLongList(const ProgramDirectory& dir, int rows) {
  StoreWriter(dir.path()).AddUser("AB", "Abel", "Anna");
  StoreWriter(dir.path()).AddUser("CARL", "Carlsen");
  StoreWriter::WriteInMemory(dir.path(), [&](StoreWriter& w) { w.AddIncoming("CARL", "AB", "message", rows); });
}

// Past row 32,767 (a signed 16-bit index) and 65,535 (an unsigned one) every row still
// carries its own record, and the last one opens as itself.
TEST(LongListTest, SeventyThousandRowsEachCarryTheirOwnRecordNewestFirst) {
  constexpr int kRows = 70000;
  ProgramDirectory dir(false);
  FillLongList(dir, kRows);
  StoreWriter store(dir.path());
  const std::vector<MessageRecord> records = store.MessagesOf("AB");
  const std::vector<unsigned> expected = InListOrder(records);
  ASSERT_EQ(expected.size(), size_t{kRows});

  DrivenProgram program(dir);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const MainWindows w = FindMainWindows(program);
  const ListState list = ParseList(program.Send("list " + w.list));
  ASSERT_EQ(list.count, kRows);
  ASSERT_EQ(list.items.size(), expected.size());
  for (size_t row : {size_t{0}, size_t{32767}, size_t{65535}, size_t{65536}, expected.size() - 1})
    EXPECT_EQ(list.items[row].data, expected[row]) << "row " << row;
  size_t wrong = 0;
  for (size_t row = 0; row < expected.size(); ++row) wrong += list.items[row].data != expected[row];
  EXPECT_EQ(wrong, 0u) << "rows that carry another record";
  EXPECT_EQ(list.current, 0);

  // The last row, 69,999, selected by the keyboard and opened.
  program.Send("key End");
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, kRows - 1);
  program.Send("key Enter");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* view = FindWindowLine(windows, "#32770", "TavenNote - View message");
  ASSERT_NE(view, nullptr);
  const auto last = std::find_if(records.begin(), records.end(),
                                 [&](const MessageRecord& r) { return r.messageNumber == expected.back(); });
  ASSERT_NE(last, records.end());
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_SUBJECT)->text, last->subject);
  // The record opened is the one viewing marks read.
  MessageRecord viewed;
  ASSERT_TRUE(store.ReadMessage(expected.back(), viewed));
  EXPECT_EQ(viewed.status, StatusRead);
}

// The poll counts past 16 bits: at 65,536 rows a deletion elsewhere is no news.
TEST(LongListTest, APollAt65536RowsAfterADeletionElsewhereNeitherRefillsNorBeeps) {
  constexpr int kRows = 65536;
  ProgramDirectory dir(false);
  FillLongList(dir, kRows);
  StoreWriter store(dir.path());
  DrivenProgram program(dir);
  ASSERT_TRUE(LogInNew(program, "AB"));
  const MainWindows w = FindMainWindows(program);
  const ListState before = ParseList(program.Send("list " + w.list));
  ASSERT_EQ(before.count, kRows);
  program.Send("key Down");
  store.DeleteMessage(before.items.back().data);
  EXPECT_TRUE(LinesStartingWith(program.Send("wait 61000"), "event beep").empty());
  const ListState after = ParseList(program.Send("list " + w.list));
  EXPECT_EQ(after.count, kRows);
  EXPECT_EQ(after.current, 1) << "refilled";
}

}  // namespace
