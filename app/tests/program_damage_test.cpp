// The real program on record files that someone changed behind the record manager's back:
// every walk shows the read error of its file and ends, and a user deletion that meets the
// damage leaves the user with all his messages.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "program_harness.h"
#include "store_writer.h"

namespace {

// One byte of the stored record that `where` picks changed, its key columns left as
// they were: the record no longer matches its keys.
void ChangeStoredByte(const std::string& file, const std::string& where, int offset, char value) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string sql = "UPDATE records SET data = CAST(substr(data, 1, " + std::to_string(offset) + ") || x'" +
                          std::string(1, "0123456789abcdef"[(value >> 4) & 15]) +
                          std::string(1, "0123456789abcdef"[value & 15]) + "' || substr(data, " +
                          std::to_string(offset + 2) + ") AS BLOB) WHERE " + where;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  EXPECT_EQ(sqlite3_changes(db), 1) << sql;
  sqlite3_close(db);
}

// Records of STATUS.DBD whose stored owner key is `owner`, counted past the record manager.
long OwnedRecords(const std::string& file, const std::string& owner) {
  sqlite3* db = nullptr;
  long n = -1;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM records WHERE k2 = ?1", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_blob(s, 1, owner.c_str(), static_cast<int>(owner.size() + 1), SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int(s, 0);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

std::string BoxText(DrivenProgram& program) {
  return TextOfBox(ParseWindows(program.Send("windows")), "TavenMail Light");
}

class DamageTest : public testing::Test {
 protected:
  DamageTest() : dir_(false), store_(dir_.path()) {
    store_.AddUser("BEN", "Brown", "Ben");
    store_.AddUser("CARL", "Clark");
    store_.AddUser("DORA", "Dunn", "Dora");
    SendToBen();
  }
  void SendToBen() {
    for (int i = 0; i < 4; ++i) store_.SendPair("CARL", "BEN", "to Ben " + std::to_string(i), "", 60 * i);
  }
  std::string Adr() const { return dir_.path() + "ADR.DBD"; }
  std::string Status() const { return dir_.path() + "STATUS.DBD"; }

  ProgramDirectory dir_;
  StoreWriter store_;
};

// A walk of the directory per window that lists it, over a user whose last name was
// changed in his record only.
struct DirectoryWalk {
  const char* name;
  const char* user;  // who logs in
  const char* key;   // what opens the window
};

class DirectoryWalks : public DamageTest, public testing::WithParamInterface<DirectoryWalk> {};

TEST_P(DirectoryWalks, ShowTheReadErrorAndEnd) {
  ChangeStoredByte(Adr(), "k1 = x'4341524c00'", 22, 'Q');  // CARL's "Clark" -> "Qlark"
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, GetParam().user));
  program.Send(std::string("key ") + GetParam().key);
  EXPECT_EQ(BoxText(program), "Read error in address-database. RC = 30");
  program.Send("key Enter");
  EXPECT_FALSE(program.Send("windows").empty()) << "the program answers after the walk";
}

INSTANTIATE_TEST_SUITE_P(Windows, DirectoryWalks,
                         testing::Values(DirectoryWalk{"AddressBook", "ADMIN", "F2"},
                                         DirectoryWalk{"Phonebook", "DORA", "F9"}),
                         [](const testing::TestParamInfo<DirectoryWalk>& i) { return std::string(i.param.name); });

TEST_F(DamageTest, TheListOfAUserWithADamagedMessageShowsTheReadErrorAndEnds) {
  // Pairs are numbered outgoing, incoming: Ben owns 2, 4, 6 and 8.
  ChangeStoredByte(Status(), "k4 = x'00000004'", 2, 'X');  // its owner "BEN" -> "XEN"
  DrivenProgram program(dir_);
  LogInNew(program, "BEN");
  EXPECT_EQ(BoxText(program), "Read error in status-database. RC = 30");
  program.Send("key Enter");
  EXPECT_FALSE(program.Send("windows").empty());
}

// Damage in the middle of the list: the box says so once, and every other row is still
// listed, in every view. A file made before key 10 has its records read for the list,
// under every filter, and the damaged row is left out; with key 10 the list comes from
// the index alone, so the damaged row is listed, and its paint (which reads the records
// on screen) meets the damage.
struct DamagedRow {
  const char* name;
  const char* sql;  // changes Ben's copy number 6 behind the record manager
  const char* filter;  // the Display item chosen after the login, or nothing
  bool before10;       // a file made before key 10
};

class DamagedListRow : public DamageTest, public testing::WithParamInterface<DamagedRow> {};

TEST_P(DamagedListRow, TheOtherRowsAreStillListed) {
  if (GetParam().before10) {
    MakeStoreBeforeKey10(dir_.path());
    SendToBen();
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Status().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, GetParam().sql, nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  DrivenProgram program(dir_);
  LogInNew(program, "BEN");
  if (*GetParam().filter) {
    while (!BoxText(program).empty()) program.Send("key Enter");
    program.SendAll({"key Alt+D", std::string("type ") + GetParam().filter});
  }
  EXPECT_EQ(BoxText(program), "Read error in status-database. RC = 30");
  while (!BoxText(program).empty()) program.Send("key Enter");
  const MainWindows w = FindMainWindows(program);
  std::vector<unsigned> rows;
  for (const ListItem& item : ParseList(program.Send("list " + w.list)).items) rows.push_back(item.data);
  // Newest first: 2, 4, then 6 (damaged) and 8.
  const std::vector<unsigned> listed =
      GetParam().before10 ? std::vector<unsigned>{2, 4, 8} : std::vector<unsigned>{2, 4, 6, 8};
  EXPECT_EQ(rows, listed);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedListRow,
    testing::Values(DamagedRow{"keyColumnCut", "UPDATE records SET k9 = substr(k9, 1, 12) WHERE k4 = x'00000006'", "", true},
                    DamagedRow{"recordOwnerUnderIncoming",
                               "UPDATE records SET data = CAST('IXX' || substr(data, 4) AS BLOB) WHERE k4 = x'00000006'",
                               "I", true},
                    DamagedRow{"dataUnderAll",
                               "UPDATE records SET data = CAST('IXX' || substr(data, 4) AS BLOB) WHERE k4 = x'00000006'",
                               "", true},
                    DamagedRow{"keyColumnCutKey10", "UPDATE records SET k9 = substr(k9, 1, 12) WHERE k4 = x'00000006'",
                               "", false},
                    DamagedRow{"recordOwnerUnderIncomingKey10",
                               "UPDATE records SET data = CAST('IXX' || substr(data, 4) AS BLOB) WHERE k4 = x'00000006'",
                               "I", false},
                    DamagedRow{"dataUnderAllKey10",
                               "UPDATE records SET data = CAST('IXX' || substr(data, 4) AS BLOB) WHERE k4 = x'00000006'",
                               "", false}),
    [](const testing::TestParamInfo<DamagedRow>& i) { return std::string(i.param.name); });

TEST_F(DamageTest, ADeletionThatMeetsADamagedMessageKeepsTheUserAndAllHisMessages) {
  ASSERT_EQ(OwnedRecords(Status(), "BEN"), 4);
  ChangeStoredByte(Status(), "k4 = x'00000006'", 28, 27);  // the date of Ben's third copy
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ADMIN"));
  program.Send("key F2");
  std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* book = FindWindowLine(windows, "#32770", "TavenNote - Addressbook");
  ASSERT_NE(book, nullptr);
  const WindowLine* list = FindChild(windows, book->handle, 101);
  ASSERT_NE(list, nullptr);
  int line = -1;
  for (const ListItem& item : ParseList(program.Send("list " + list->handle)).items)
    if (item.text.size() > 4 && item.text.substr(item.text.size() - 4) == "\tBEN") line = item.index;
  ASSERT_GE(line, 0);
  std::vector<std::string> keys{"key Shift+Tab", "key Home"};
  for (int i = 0; i < line; ++i) keys.push_back("key Down");
  keys.push_back("key Alt+D");
  program.SendAll(keys);
  EXPECT_EQ(BoxText(program), "Are you sure ?");
  program.Send("key Enter");
  EXPECT_EQ(BoxText(program), "Read error in status-database. RC = 30");
  program.Send("key Enter");
  UserRecord ben;
  EXPECT_TRUE(store_.ReadUser("BEN", ben)) << "the user stays";
  EXPECT_EQ(OwnedRecords(Status(), "BEN"), 4) << "with every message he had";
}

}  // namespace
