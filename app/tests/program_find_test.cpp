// The real program finding messages: a table of queries on both engines (words of the
// subject, the text and the partner's name, case and accents, nothing found, another
// user's message), the display switched to show a hidden row, Find next, the index kept
// current by another workstation's sends and deletes, a store made before the index, a
// language library without Find, and the German labels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_harness.h"
#include "record_fields.h"
#include "record_store.h"
#include "recman_text.h"
#include "store_writer.h"
#include "../../platform/recman/tests/recman_pg_server.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

enum class Engine { Files, Server };

// What the user sees after one Find.
struct Outcome {
  std::string box;  // the text of a box the program shows, empty when none
  unsigned selected = 0;
  int count = 0;
};

class FindTest : public testing::Test {
 protected:
  FindTest() : dir_(false), store_(dir_.path()) {}

  void AddPeople() {
    store_.AddUser("ANNA", "Adams", "Anna");
    store_.AddUser("BEN", "Brown", "Ben");
    store_.AddUser("JURG", "M\xFCller", "J\xFCrgen");
    store_.AddUser("CARL", "Clark", "Carl");
  }

  // Anna's list, newest first: m1 (Ben), m2 (hers to Carl), m3 (J\xFCrgen), m4 (Ben); and
  // a message between Carl and Ben that is none of hers.
  void AddMessages() {
    m1_ = store_.SendPair("BEN", "ANNA", "Budget meeting", "Figures for the third quarter", 10).incoming;
    m2_ = store_.SendPair("ANNA", "CARL", "Lunch", "Caf\xE9 at noon?", 20).outgoing;
    m3_ = store_.SendPair("JURG", "ANNA", "Report", "See the attached draft.", 30).incoming;
    m4_ = store_.SendPair("BEN", "ANNA", "\xC9T\xC9 plans", "Summer holidays in K\xF6ln", 40).incoming;
    store_.SendPair("CARL", "BEN", "Budget secret", "Not for Anna", 5);
  }

  Outcome Seen(DrivenProgram& program, const std::string& list, const std::string& boxCaption = "TavenNote") {
    Outcome o;
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    o.box = TextOfBox(windows, boxCaption);
    // A record manager failure shows as what it is.
    if (o.box.empty() && FindWindowLine(windows, "#32770", "TavenMail Light"))
      o.box = "failure: " + TextOfBox(windows, "TavenMail Light");
    const ListState state = ParseList(program.Send("list " + list));
    o.count = state.count;
    for (const ListItem& item : state.items)
      if (item.index == state.current) o.selected = item.data;
    return o;
  }

  // Ctrl+F, the words typed over the last ones, Enter; what the user then sees, and the
  // box closed.
  Outcome Find(DrivenProgram& program, const std::string& list, const std::string& typed) {
    program.SendAll({"key Ctrl+F", "type " + typed, "key Enter"});
    const Outcome o = Seen(program, list);
    if (!o.box.empty()) program.Send("key Enter");
    return o;
  }

  ProgramDirectory dir_;
  StoreWriter store_;
  uint32_t m1_ = 0, m2_ = 0, m3_ = 0, m4_ = 0;
};

// ---- the table of queries, on both engines ------------------------------------------

struct Query {
  const char* name;
  const char* typed;  // UTF-8, as the keyboard gives it
  int found;          // 1..4: m1..m4; 0: nothing
};

const Query kQueries[] = {
    {"WordOfTheSubject", "lunch", 2},
    {"StartOfASubjectWordWrapsToTheSelectedRow", "meet", 1},
    {"WordOfTheText", "draft", 3},
    {"StartOfATextWordInCapitals", "SUMM", 4},
    {"PartnersLastNameWithoutItsUmlaut", "muller", 3},
    {"PartnersFirstNameInCapitalsWithItsUmlaut", "J\xC3\x9CRGEN", 3},
    {"PlainLettersFindAnAccentedText", "cafe", 2},
    {"AccentedLettersFindTheSame", "Caf\xC3\xA9", 2},
    {"PlainLettersFindAnAccentedSubject", "ete", 4},
    {"UmlautOfTheTextTypedPlain", "koln", 4},
    {"OneWordInTheNameOneInTheText", "brown quarter", 1},
    {"TwoWordsOfOneText", "figures quarter", 1},
    {"ANameWordAndTheTextOfAnotherOfHisMessages", "brown summer", 4},
    {"AWordOfSomeonesNameIsStillNeeded", "adams lunch", 0},
    {"TheRecipientOfAnOutgoingCopy", "clark", 2},
    {"NoMessageHoldsTheWord", "zebra", 0},
    {"TheWordsAreInDifferentMessages", "lunch draft", 0},
    {"AnotherUsersMessageIsNotFound", "secret", 0},
};

// The store made by the fixture's constructor, moved to the server for Engine::Server.
class OnEngine : public FindTest, public testing::WithParamInterface<Engine> {
 protected:
  void MoveToTheEngine() {
    if (GetParam() == Engine::Server) {
      recman_test::PgServer& server = recman_test::PgServer::Get();
      if (!server.Ready()) return;
      std::string error;
      moved_ = MoveRecordFilesToServer(dir_, server.Conninfo(), "FI" + std::to_string(getpid()), error);
      EXPECT_TRUE(moved_) << error;
    }
  }
  void SetUp() override {
    if (GetParam() == Engine::Server) {
      ASSERT_TRUE(recman_test::PgServer::Get().Ready()) << recman_test::PgServer::Get().Error();
    }
  }
  bool moved_ = false;
};

class FindOnEngine : public OnEngine {
 protected:
  FindOnEngine() {
    AddPeople();
    AddMessages();
    MoveToTheEngine();
  }
};

TEST_P(FindOnEngine, EachQueryFindsItsMessageOrSaysNone) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  ASSERT_EQ(ListRows(program, w.list), (std::vector<unsigned>{m1_, m2_, m3_, m4_}));
  const uint32_t numbers[] = {0, m1_, m2_, m3_, m4_};
  for (const Query& q : kQueries) {
    SCOPED_TRACE(q.name);
    program.Send("key Home");  // from the first row, m1
    const Outcome o = Find(program, w.list, q.typed);
    EXPECT_EQ(o.count, 4) << "the rows stay";
    if (q.found) {
      EXPECT_EQ(o.box, "");
      EXPECT_EQ(o.selected, numbers[q.found]);
    } else {
      EXPECT_EQ(o.box, "No message contains \"" + std::string(q.typed) + "\".");
      EXPECT_EQ(o.selected, m1_) << "nothing moves";
    }
  }
}

// Under "all new messages" her own copy is hidden: the display becomes "all", she is
// told, and the row is selected.
TEST_P(FindOnEngine, AHiddenRowSwitchesTheDisplayToAllAndSaysSo) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  program.SendAll({"key Alt+D", "type n"});
  ASSERT_EQ(ListRows(program, w.list), (std::vector<unsigned>{m1_, m3_, m4_}));
  // A row the display shows is found without a word.
  Outcome o = Find(program, w.list, "draft");
  EXPECT_EQ(o.box, "");
  EXPECT_EQ(o.selected, m3_);
  EXPECT_TRUE(FindMenuItem(program.Send("menu " + w.main), CMD_FILTER_NEW).checked);

  program.SendAll({"key Ctrl+F", "type lunch", "key Enter"});
  o = Seen(program, w.list);
  EXPECT_EQ(o.box, "The display now shows all messages, so that the message found can be seen.");
  program.Send("key Enter");
  o = Seen(program, w.list);
  EXPECT_EQ(o.count, 4);
  EXPECT_EQ(o.selected, m2_);
  const Lines menu = program.Send("menu " + w.main);
  EXPECT_TRUE(FindMenuItem(menu, CMD_FILTER_ALL).checked);
  EXPECT_FALSE(FindMenuItem(menu, CMD_FILTER_NEW).checked);
}

// ---- two workstations ---------------------------------------------------------------

TEST_P(FindOnEngine, AnotherWorkstationsSendIsFoundAndItsDeleteIsNoLonger) {
  DrivenProgram anna(dir_);
  ASSERT_TRUE(LogInNew(anna, "ANNA"));
  const MainWindows w = FindMainWindows(anna);
  {
    DrivenProgram ben(dir_);
    ASSERT_TRUE(LogInNew(ben, "BEN"));
    ASSERT_TRUE(SendFromProgram(ben, "ANNA", "Zeppelin tickets"));
  }
  const std::vector<MessageRecord> hers = store_.MessagesOf("ANNA");
  ASSERT_EQ(FieldText(hers.back().subject), "Zeppelin tickets");
  const uint32_t sent = hers.back().messageNumber;
  // Found before any poll has listed it: Find brings the list up to date.
  Outcome o = Find(anna, w.list, "zeppelin");
  EXPECT_EQ(o.box, "");
  EXPECT_EQ(o.selected, sent);
  EXPECT_EQ(o.count, 5);
  {
    // Anna at a second workstation finds it and deletes it there.
    DrivenProgram second(dir_);
    TypeLogin(second, "ANNA", "PW");
    const MainWindows w2 = FindMainWindows(second);
    ASSERT_FALSE(w2.main.empty());
    EXPECT_EQ(Find(second, w2.list, "tick").selected, sent);
    second.SendAll({"key Delete", "key Enter"});
    EXPECT_EQ(ParseList(second.Send("list " + w2.list)).count, 4);
  }
  EXPECT_EQ(store_.MessagesOf("ANNA").size(), 4u);
  anna.Send("key Home");
  o = Find(anna, w.list, "zeppelin");
  EXPECT_EQ(o.box, "No message contains \"zeppelin\".");
  // "brown" still finds Ben's others: from the deleted one's row, blank until the list is
  // filled again, the next is m1.
  anna.Send("key Home");
  EXPECT_EQ(Find(anna, w.list, "brown").selected, m1_);
}

INSTANTIATE_TEST_SUITE_P(Engines, FindOnEngine, testing::Values(Engine::Files, Engine::Server),
                         [](const testing::TestParamInfo<Engine>& info) {
                           return std::string(info.param == Engine::Files ? "Files" : "Server");
                         });

// Anna's 300 rows, newest first (age 1 at the top): Carl's (odd ages) and Ben's (even)
// all hold "common"; Carl's hold "alpha", of Ben's only age 100; "rare" only age 250;
// "first" only the top row. Found from the top row: in the first rows asked one by one,
// further down where the words are each in some of those rows but not together, past
// them where a word is in none, and wrapping to the selected row itself.
class FindFarOnEngine : public OnEngine {
 protected:
  FindFarOnEngine() {
    AddPeople();
    for (int age = 1; age <= 300; ++age) {
      const bool carl = age % 2 == 1;
      std::string text = "common";
      if (carl || age == 100) text += " alpha";
      if (age == 250) text += " rare";
      if (age == 1) text += " first";
      at_[age] = store_.SendPair(carl ? "CARL" : "BEN", "ANNA", "Row " + std::to_string(age), text, age).incoming;
    }
    MoveToTheEngine();
  }
  std::map<int, uint32_t> at_;
};

TEST_P(FindFarOnEngine, TheFirstMatchAfterTheSelectionWhereverItLies) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  const std::vector<unsigned> rows = ListRows(program, w.list);
  ASSERT_EQ(rows.size(), 300u);
  ASSERT_EQ(rows.front(), at_[1]);
  const struct {
    const char* typed;
    int age;
  } cases[] = {
      {"common", 2},        // the next row
      {"alpha", 3},         // the next of Carl's
      {"brown alpha", 100}, // Ben's name and the word: far down, past rows holding either
      {"clark alpha", 3},
      {"brown rare", 250},
      {"rare", 250},
      {"common rare", 250},
      {"first", 1},         // around to the selected row
      {"brown first", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    program.Send("key Home");
    const Outcome o = Find(program, w.list, c.typed);
    if (c.age) {
      EXPECT_EQ(o.box, "");
      EXPECT_EQ(o.selected, at_[c.age]);
    } else {
      EXPECT_EQ(o.box, "No message contains \"" + std::string(c.typed) + "\".");
      EXPECT_EQ(o.selected, at_[1]);
    }
  }
  // From a row further down, the next match after it, and around the end to the top.
  program.Send("key Home");
  EXPECT_EQ(Find(program, w.list, "brown alpha").selected, at_[100]);
  EXPECT_EQ(Find(program, w.list, "common").selected, at_[101]);
  EXPECT_EQ(Find(program, w.list, "rare").selected, at_[250]);
  EXPECT_EQ(Find(program, w.list, "first").selected, at_[1]);
}

INSTANTIATE_TEST_SUITE_P(Engines, FindFarOnEngine, testing::Values(Engine::Files, Engine::Server),
                         [](const testing::TestParamInfo<Engine>& info) {
                           return std::string(info.param == Engine::Files ? "Files" : "Server");
                         });

// ---- Find next, the dialog, scrolling ------------------------------------------------

TEST_F(FindTest, FindNextGoesOnWithTheSameWordsAndWraps) {
  AddPeople();
  AddMessages();
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  // F3 before any words: the dialog, empty, its Find button greyed until something is typed.
  program.Send("key F3");
  std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* dialog = FindWindowLine(windows, "#32770", "TavenNote - Find message");
  ASSERT_NE(dialog, nullptr);
  const std::string handle = dialog->handle;
  EXPECT_EQ(FindChild(windows, handle, IDC_FIND_WHAT)->text, "");
  EXPECT_FALSE(FindChild(windows, handle, IDOK)->enabled);
  program.Send("type brown");
  windows = ParseWindows(program.Send("windows"));
  ASSERT_NE(FindChild(windows, handle, IDOK), nullptr);
  EXPECT_TRUE(FindChild(windows, handle, IDOK)->enabled);
  program.Send("key Enter");
  // Ben's two messages, from the row after the selected one: m4, then m1 again, then m4.
  EXPECT_EQ(Seen(program, w.list).selected, m4_);
  program.Send("key F3");
  EXPECT_EQ(Seen(program, w.list).selected, m1_);
  program.Send("key F3");
  EXPECT_EQ(Seen(program, w.list).selected, m4_);
  // The dialog offers the last words; Cancel leaves everything.
  program.Send("key Ctrl+F");
  windows = ParseWindows(program.Send("windows"));
  dialog = FindWindowLine(windows, "#32770", "TavenNote - Find message");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(FindChild(windows, dialog->handle, IDC_FIND_WHAT)->text, "brown");
  program.Send("key Escape");
  EXPECT_EQ(FindWindowLine(ParseWindows(program.Send("windows")), "#32770"), nullptr);
  EXPECT_EQ(Seen(program, w.list).selected, m4_);
}

TEST_F(FindTest, TheRowFoundFarDownIsScrolledIntoView) {
  AddPeople();
  store_.SendPair("JURG", "ANNA", "Oldest of all", "the needle", 100000);
  store_.AddIncoming("BEN", "ANNA", "Filler", 120);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  const Outcome o = Find(program, w.list, "needle");
  EXPECT_EQ(o.box, "");
  const ListState state = ParseList(program.Send("list " + w.list));
  EXPECT_EQ(state.current, 120) << "the last row";
  const Lines top = LinesStartingWith(program.Send("send " + w.list + " " + std::to_string(LB_GETTOPINDEX) + " 0 0"),
                                      "result ");
  ASSERT_EQ(top.size(), 1u);
  const int first = std::atoi(top[0].substr(7).c_str());
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 120);
  // The list shows some 20 rows: the last one lies among them.
  EXPECT_GT(first, 120 - 40);
}

// ---- a store made before the text index ----------------------------------------------

class OldStore : public FindTest {
 protected:
  void SetUp() override {
    // STATUS.DBD as tavenadm made it before: the program's definition without its text lines.
    std::istringstream in(StoreKeyDefinitions());
    std::string keys;
    bool hadText = false;
    for (std::string line; std::getline(in, line);) {
      const bool text = line.rfind("text ", 0) == 0;
      hadText |= text;
      if (!text) keys += line + "\n";
    }
    ASSERT_TRUE(hadText) << "the program's definition carries the text index";
    const std::string keyFile = dir_.path() + "old.keys";
    std::ofstream(keyFile) << keys;
    dir_.RemoveFile("STATUS.DBD");
    const std::string command = std::string("'") + std::getenv("TAVEN_OUT") + "/recutil' create '" + dir_.path() +
                                "STATUS.DBD' '" + keyFile + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    AddPeople();
    AddMessages();
    ASSERT_EQ(IndexState().present, false);
  }

  struct State {
    int16_t status = -1;
    bool present = false;
    uint64_t built = 0, total = 0;
  };
  State IndexState() {
    State s;
    OwnRecordFile file;
    if ((s.status = file.Open(StorePath(dir_.path()))) != B_OK) return s;
    s.status = RecmanTextIndexState(file.position().bytes, s.present, s.built, s.total);
    return s;
  }

  // Advances the clock a slice at a time until the list's selection is `number` or a box
  // shows; at most `limit` slices.
  Outcome WaitForFind(DrivenProgram& program, const std::string& list, uint32_t number, int limit = 200) {
    Outcome o;
    for (int i = 0; i < limit; ++i) {
      o = Seen(program, list);
      if (o.selected == number || !o.box.empty()) break;
      program.Send("wait 10");
    }
    return o;
  }
};

TEST_F(OldStore, TheFirstFindBuildsTheIndexThenFinds) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  program.SendAll({"key Ctrl+F", "type draft", "key Enter"});
  const Outcome o = WaitForFind(program, w.list, m3_);
  EXPECT_EQ(o.box, "");
  EXPECT_EQ(o.selected, m3_);
  const State s = IndexState();
  EXPECT_EQ(s.status, B_OK);
  EXPECT_TRUE(s.present);
  EXPECT_EQ(s.built, s.total);
  // From now on at once, at any workstation.
  program.Send("key Home");
  EXPECT_EQ(Find(program, w.list, "muller").selected, m3_);
  DrivenProgram ben(dir_);
  ASSERT_TRUE(LogInNew(ben, "BEN"));
  const MainWindows b = FindMainWindows(ben);
  EXPECT_EQ(Find(ben, b.list, "lunch").box, "No message contains \"lunch\".") << "not his";
}

// An office that moved an older store to the server: the build runs there the same way.
TEST_F(OldStore, OnTheServerTheFirstFindBuildsTheIndexToo) {
  recman_test::PgServer& server = recman_test::PgServer::Get();
  ASSERT_TRUE(server.Ready()) << server.Error();
  // Both files moved as an older office moved them: tables made from the definitions the
  // files were made with, the records copied over.
  const std::string recutil = std::string("'") + std::getenv("TAVEN_OUT") + "/recutil' ";
  std::ofstream(dir_.path() + "adr.keys") << DirectoryKeyDefinitions();
  for (const auto& [name, keys] : {std::pair{"STATUS", "old.keys"}, std::pair{"ADR", "adr.keys"}}) {
    const std::string file = dir_.path() + name + ".DBD", link = dir_.path() + name + ".LNK";
    const std::string table = "FO" + std::to_string(getpid()) + name;
    for (const std::string& step : {recutil + "create '" + link + "' '" + dir_.path() + keys + "' --server '" +
                                        server.Conninfo() + "' " + table,
                                    recutil + "copy '" + file + "' '" + link + "'"})
      ASSERT_EQ(std::system((step + " > /dev/null 2>&1").c_str()), 0) << step;
    ASSERT_EQ(std::rename(link.c_str(), file.c_str()), 0);
  }
  ASSERT_FALSE(IndexState().present);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  program.SendAll({"key Ctrl+F", "type J\xC3\xBCrgen draft", "key Enter"});
  const Outcome o = WaitForFind(program, w.list, m3_);
  EXPECT_EQ(o.box, "");
  EXPECT_EQ(o.selected, m3_);
  const State s = IndexState();
  EXPECT_TRUE(s.present);
  EXPECT_EQ(s.built, s.total);
}

// Compose opened while the index is built: the search waits for it to close, so no row
// moves and no box comes up under it.
TEST_F(OldStore, TheSearchWaitsForADialogOpenedMeanwhile) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  program.SendAll({"key Ctrl+F", "type draft", "key Enter", "key F5", "wait 1000"});
  EXPECT_EQ(IndexState().built, IndexState().total) << "built meanwhile";
  std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  EXPECT_NE(FindWindowLine(windows, "#32770", "TavenNote - Compose new message"), nullptr);
  EXPECT_EQ(Seen(program, w.list).selected, m1_) << "nothing moved under the dialog";
  program.SendAll({"key Escape", "wait 200"});
  const Outcome o = Seen(program, w.list);
  EXPECT_EQ(o.box, "");
  EXPECT_EQ(o.selected, m3_);
}

TEST_F(OldStore, EscapeStopsTheBuildAndTheNextFindGoesOn) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  // No time passes between Enter and Escape: not a slice is built.
  program.SendAll({"key Ctrl+F", "type draft", "key Enter", "key Escape", "wait 500"});
  Outcome o = Seen(program, w.list);
  EXPECT_EQ(o.box, "");
  EXPECT_EQ(o.selected, m1_) << "nothing found yet";
  const State s = IndexState();
  EXPECT_TRUE(s.present) << "the index was added";
  EXPECT_LT(s.built, s.total) << "but not built";
  // Find next starts the build again and finds.
  program.Send("key F3");
  o = WaitForFind(program, w.list, m3_);
  EXPECT_EQ(o.selected, m3_);
  EXPECT_EQ(IndexState().built, IndexState().total);
}

// ---- the language libraries -----------------------------------------------------------

// The English script of a library built before Find: every line of Find's ids left out,
// compiled beside copies of what it includes.
void WriteLibraryWithoutFind(const std::string& directory) {
  const std::string lang = directory + "oldlang/";
  fs::create_directories(lang + "eng");
  fs::copy(LANG_SOURCE_DIR "/images", lang + "images");
  fs::copy_file(LANG_SOURCE_DIR "/resource_ids.h", lang + "resource_ids.h");
  std::ifstream in(LANG_SOURCE_DIR "/eng/tavenll_eng.rc");
  std::ofstream out(lang + "eng/old.rc");
  bool inDialog = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("IDD_FIND ", 0) == 0) inDialog = true;
    const bool skip = inDialog || line.find("CMD_FIND") != std::string::npos ||
                      line.find("IDS_FIND_") != std::string::npos;
    if (inDialog && line == "END") inDialog = false;
    if (!skip) out << line << "\n";
  }
  out.close();
  const std::string command = std::string("'") + std::getenv("TAVEN_OUT") + "/taven_rc' '" + lang +
                              "eng/old.rc' -I '" + lang + "' -o '" + directory + "TAVENLL.OLD' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST_F(FindTest, ALibraryWithoutFindOffersNeitherCommandAndWorks) {
  AddPeople();
  AddMessages();
  WriteLibraryWithoutFind(dir_.path());
  if (HasFatalFailure()) return;
  dir_.WriteIni("[Options]\nLanguage=OLD\n");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  const Lines menu = program.Send("menu " + w.main);
  EXPECT_TRUE(FindMenuItem(menu, CMD_REPLY).found) << "the library's other additions stay";
  EXPECT_FALSE(FindMenuItem(menu, CMD_FIND).found);
  EXPECT_FALSE(FindMenuItem(menu, CMD_FIND_NEXT).found);
  program.SendAll({"key Ctrl+F", "key F3"});
  EXPECT_EQ(FindWindowLine(ParseWindows(program.Send("windows")), "#32770"), nullptr) << "no dialog, no box";
  // The program works on: Reply opens Compose.
  program.Send("key Ctrl+R");
  EXPECT_NE(FindWindowLine(ParseWindows(program.Send("windows")), "#32770", "TavenNote - Compose new message"),
            nullptr);
}

TEST_F(FindTest, GermanLabelsAndTexts) {
  AddPeople();
  AddMessages();
  dir_.WriteIni("[Options]\nLanguage=DEU\n");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  const Lines menu = program.Send("menu " + w.main);
  EXPECT_TRUE(HasLine(menu, "  item 132 \"Su&chen...\\tStrg+F\" - -"));
  EXPECT_TRUE(HasLine(menu, "  item 133 \"Weitersuc&hen\\tF3\" - -"));
  program.Send("key Ctrl+F");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* dialog = FindWindowLine(windows, "#32770", "TavenNote - Nachricht suchen");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(FindChild(windows, dialog->handle, IDOK)->text, "&Suchen");
  program.SendAll({"type zebra", "key Enter"});
  EXPECT_EQ(Seen(program, w.list).box, "Keine Nachricht enth\xC3\xA4lt \"zebra\".");
  program.Send("key Enter");
  program.SendAll({"key Alt+A", "type n"});  // Ansicht, alle neuen Nachrichten
  program.SendAll({"key Ctrl+F", "type lunch", "key Enter"});
  EXPECT_EQ(Seen(program, w.list).box,
            "Die Ansicht zeigt jetzt alle Nachrichten, damit die gefundene zu sehen ist.");
}

// The help of each language has the topic, reached from the contents and the keys.
TEST(FindHelp, BothHelpFilesDescribeFind) {
  for (const auto& [file, keys] : {std::pair{"TAVENLH.ENG", "- Ctrl+F: "}, std::pair{"TAVENLH.DEU", "- Strg+F: "}}) {
    std::ifstream in(std::string(std::getenv("TAVEN_OUT")) + "/" + file);
    const std::string help{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(help.find("\n@topic 35 "), std::string::npos) << file;
    EXPECT_NE(help.find("\n- [[35|"), std::string::npos) << file << ": in the contents";
    EXPECT_NE(help.find(keys), std::string::npos) << file << ": among the keys";
    EXPECT_NE(help.find("\n- F3: "), std::string::npos) << file << ": among the keys";
  }
}

}  // namespace
