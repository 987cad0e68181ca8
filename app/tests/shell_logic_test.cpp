// Logic of the shell and the list that stands without windows: dialog placement, the
// configuration file, the program directory and the display filters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "center_window.h"
#include "configuration.h"
#include "new_mail.h"
#include "message_filter.h"
#include "message_record.h"

namespace {

// Each RECT lists left, top, right, bottom. The reference counts only where hasReference is set;
// otherwise CenteredPosition gets a null pointer and centres on the screen.
struct CenterCase {
  const char* name;
  RECT window;
  bool hasReference;
  RECT reference;
  int x, y;
};

class CenterCases : public testing::TestWithParam<CenterCase> {};

TEST_P(CenterCases, Position) {
  const CenterCase& c = GetParam();
  // All rows share one screen of 1024 by 768, so the expected positions hold for that size only.
  const POINT at = CenteredPosition(c.window, c.hasReference ? &c.reference : nullptr, 1024, 768);
  EXPECT_EQ(at.x, c.x);
  EXPECT_EQ(at.y, c.y);
}

// The space left over is halved with integer division, then the window is kept on the screen.
// "screen" gives (1024 - 200) / 2 = 412. In the negative-half row -1 / 2 is 0, so x stays 10,
// where rounding down would give 9. "clampedRight" would start at 850 and end at 1150, so it moves
// back to 1024 - 300 = 724. "biggerThanScreen" would start at -88 and is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CenterCases,
    testing::Values(
        CenterCase{"screen", {0, 0, 200, 100}, false, {}, 412, 334},
        CenterCase{"screenOddTruncates", {0, 0, 201, 101}, false, {}, 411, 333},
        CenterCase{"reference", {0, 0, 100, 50}, true, {100, 100, 500, 300}, 250, 175},
        CenterCase{"referenceNegativeHalfTruncatesTowardZero", {0, 0, 101, 51}, true, {10, 10, 110, 60}, 10, 10},
        CenterCase{"clampedRight", {0, 0, 300, 100}, true, {900, 100, 1100, 300}, 724, 150},
        CenterCase{"clampedBottom", {0, 0, 100, 300}, true, {100, 700, 300, 800}, 150, 468},
        CenterCase{"neverNegative", {0, 0, 400, 200}, true, {-300, -300, -100, -100}, 0, 0},
        CenterCase{"biggerThanScreen", {0, 0, 1200, 900}, false, {}, 0, 0}),
    [](const testing::TestParamInfo<CenterCase>& info) { return std::string(info.param.name); });

class ConfigurationTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string and holds the
    // real name afterwards. The separator is added because the file name is appended directly.
    std::string pattern = (std::filesystem::temp_directory_path() / "config_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // ReadConfiguration opens it. Opening truncates, so a second call replaces the INI.
  void WriteIni(const std::string& text) { std::ofstream(directory_ + "TAVENL.INI") << text; }
  std::string directory_;
};

TEST_F(ConfigurationTest, NoFileGivesGermanAndSixtySeconds) {
  const Configuration c = ReadConfiguration(directory_.c_str());
  EXPECT_STREQ(c.language, "DEU");
  EXPECT_EQ(c.pollCycle, 60);
}

TEST_F(ConfigurationTest, OnlyThreeCharactersOfTheLanguageCount) {
  WriteIni("[Options]\nLanguage=ENGLISH\nCycle=5\n");
  const Configuration c = ReadConfiguration(directory_.c_str());
  EXPECT_STREQ(c.language, "ENG");
  EXPECT_EQ(c.pollCycle, 5);
}

TEST_F(ConfigurationTest, NonNumericCycleGivesZero) {
  WriteIni("[options]\ncycle=soon\n");
  // A value that is no number gives 0, not the default of 60 that a missing file gives. The
  // lower-case section and key are found as well.
  EXPECT_EQ(ReadConfiguration(directory_.c_str()).pollCycle, 0);
}

// Notify is on unless the INI says 0.
TEST_F(ConfigurationTest, NotifyIsOnUnlessZero) {
  const struct {
    const char* ini;
    bool notify;
  } rows[] = {{"", true},
              {"[Options]\nNotify=0\n", false},
              {"[Options]\nNotify=1\n", true},
              {"[Options]\nNotify=2\n", true},
              {"[Options]\nNotify=off\n", false}};  // not a number reads as 0, like Cycle
  // The first row leaves an empty INI file, so it checks the default for a missing key, not for a
  // missing file.
  for (const auto& row : rows) {
    WriteIni(row.ini);
    EXPECT_EQ(ReadConfiguration(directory_.c_str()).notify, row.notify) << row.ini;
  }
}

// Record files on a network file system only where the office says exactly 1.
TEST_F(ConfigurationTest, NetworkLocksOnlyWhenOne) {
  // The rows also fix how the INI is parsed: blanks around the equals sign are dropped, and a key
  // under another section does not count.
  const struct {
    const char* ini;
    bool allowed;
  } rows[] = {{"", false},
              {"[Options]\nNetworkLocks=1\n", true},
              {"[options]\nnetworklocks = 1\n", true},
              {"[Options]\nNetworkLocks=0\n", false},
              {"[Options]\nNetworkLocks=2\n", false},  // only 1 says it
              {"[Options]\nNetworkLocks=yes\n", false},
              {"[Other]\nNetworkLocks=1\n", false},
              {"[Options]\nNetworkLocks=1\nNetworkLocks=0\n", true}};  // the first counts
  for (const auto& row : rows) {
    WriteIni(row.ini);
    EXPECT_EQ(ReadConfiguration(directory_.c_str()).networkLocks, row.allowed) << row.ini;
  }
}

// \x96 is the en dash of Windows-1252. The space after it also ends the hex escape: without it the
// B and A of BAKER would be taken as further digits. A count of 0 leaves the brackets out.
TEST(MainDesktopTitle, NamesTheUserAndTheNewCount) {
  EXPECT_EQ(MainDesktopTitle("TavenNote", "BAKER", 0), "TavenNote \x96 BAKER");
  EXPECT_EQ(MainDesktopTitle("TavenNote", "BAKER", 1), "TavenNote \x96 BAKER (1 new)");
  EXPECT_EQ(MainDesktopTitle("TavenNote", "BAKER", 3), "TavenNote \x96 BAKER (3 new)");
  EXPECT_EQ(MainDesktopTitle("TavenNote", "ADMIN", 65535), "TavenNote \x96 ADMIN (65535 new)");
}

// A code holding a dot or a separator, or no code, gives an empty path, so a caller can tell it
// from a usable one. An empty directory gives the bare file name.
TEST(LanguageLibraryPath, PlainCodesOnly) {
  EXPECT_EQ(LanguageLibraryPath("/srv/taven/", "ENG"), "/srv/taven/TAVENLL.ENG");
  EXPECT_EQ(LanguageLibraryPath("", "DEU"), "TAVENLL.DEU");
  EXPECT_EQ(LanguageLibraryPath("/srv/taven/", "../"), "");
  EXPECT_EQ(LanguageLibraryPath("/srv/taven/", "E/G"), "");
  EXPECT_EQ(LanguageLibraryPath("/srv/taven/", ""), "");
}

// The separator is kept, so a file name can be appended as it is. A path without one gives an
// empty string, which must also overwrite the result of the first call in the same buffer.
TEST(ProgramDirectory, CutAfterTheLastSeparator) {
  char dir[260];
  ProgramDirectoryFromModulePath("/srv/taven/TAVENL", dir, sizeof dir);
  EXPECT_STREQ(dir, "/srv/taven/");
  ProgramDirectoryFromModulePath("TAVENL", dir, sizeof dir);
  EXPECT_STREQ(dir, "");
}

struct FilterCase {
  uint16_t filter;
  char copyType;
  uint8_t status;
  bool passes;
};

class FilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, Passes) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(PassesFilter(c.filter, c.copyType, c.status), c.passes);
}

// FilterRead goes by status alone, so an outgoing copy that was read passes too. No name generator
// is given, so the rows are numbered from 0: a failure in Passes/10 is that outgoing row.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterCases,
    testing::Values(FilterCase{FilterAll, 'I', StatusNew, true}, FilterCase{FilterAll, 'O', StatusSent, true},
                    FilterCase{FilterIncoming, 'I', StatusRead, true}, FilterCase{FilterIncoming, 'O', StatusRead, false},
                    FilterCase{FilterOutgoing, 'O', StatusSent, true}, FilterCase{FilterOutgoing, 'I', StatusNew, false},
                    FilterCase{FilterNew, 'I', StatusNew, true}, FilterCase{FilterNew, 'I', StatusRead, false},
                    FilterCase{FilterNew, 'O', StatusSent, false},
                    FilterCase{FilterRead, 'I', StatusRead, true}, FilterCase{FilterRead, 'O', StatusRead, true},
                    FilterCase{FilterRead, 'O', StatusSent, false}, FilterCase{FilterSent, 'O', StatusSent, true},
                    FilterCase{FilterSent, 'O', StatusRead, false}, FilterCase{FilterSent, 'I', StatusNew, false}));

}  // namespace
