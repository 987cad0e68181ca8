// The real program's message list moving to a partner's name as it is typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_harness.h"
#include "store_writer.h"

namespace {

struct TypeCase {
  const char* name;
  std::vector<std::string> commands;
  int row;  // selected afterwards
};

class TypeAheadTest : public testing::TestWithParam<TypeCase> {
 protected:
  TypeAheadTest() : dir_(false), store_(dir_.path()) {
    store_.AddUser("ANNA", "Adams", "Anna");
    // The list, newest first: Brown, Clark, Baker, Dunn, Özdemir.
    const char* senders[][3] = {{"BEN", "Brown", "Ben"},   {"CARL", "Clark", "Carl"}, {"BEA", "Baker", "Bea"},
                                {"DORA", "Dunn", "Dora"}, {"OZ", "\xD6zdemir", "Oya"}};
    // Dated minutes apart: a second passing while they are written cannot give two of them
    // one time, which would leave their order to their numbers.
    int age = 0;
    for (const auto& s : senders) {
      store_.AddUser(s[0], s[1], s[2]);
      store_.SendPair(s[0], "ANNA", "hello", "", age);
      age += 100;
    }
  }
  ProgramDirectory dir_;
  StoreWriter store_;
};

TEST_P(TypeAheadTest, MovesToTheRowOfThePartnerTyped) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  ASSERT_EQ(ParseList(program.Send("list " + w.list)).current, 0);
  program.SendAll(GetParam().commands);
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeAheadTest,
    testing::Values(TypeCase{"firstLetter", {"type c"}, 1}, TypeCase{"capital", {"type C"}, 1},
                    TypeCase{"laterRow", {"type d"}, 3},
                    // "b" moves on from Brown to Baker, and "ba" is Baker itself.
                    TypeCase{"longerStartKeepsAMatchingRow", {"type ba"}, 2},
                    TypeCase{"longerStartWrapsAround", {"type br"}, 0},
                    TypeCase{"sameLetterAgainGoesOn", {"type bb"}, 0},
                    TypeCase{"accentedCapital", {"type \xC3\xB6"}, 4},  // ö finds Özdemir
                    TypeCase{"noMatchStays", {"type x"}, 0},
                    TypeCase{"noMatchAfterAMoveStaysThere", {"type db"}, 3},
                    TypeCase{"aPauseStartsAfresh", {"type d", "wait 1500", "type b"}, 0},
                    TypeCase{"aShortPauseGoesOn", {"type b", "wait 500", "type r"}, 0}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// Enter still opens the row, and keys of the list keep their work.
TEST_F(TypeAheadTest, EnterAndArrowsStillWork) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  program.SendAll({"type d", "key Down"});
  EXPECT_EQ(ParseList(program.Send("list " + w.list)).current, 4);
  program.Send("key Enter");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* view = FindWindowLine(windows, "#32770", "TavenNote - View message");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_PARTNER)->text, "\xC3\x96zdemir, Oya");  // listed in UTF-8
}

}  // namespace
