// Profile strings with the platform's rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "test_support.h"
#include "windows.h"

using kernel_test::TempDir;

namespace {

// Shared by both parameterized tests and the no-write test, so an edited line can change several
// results. The repeats are deliberate: a second Language in the same section and a second
// [OPTIONS] in other case must both lose to the first. A hex escape takes in every hex digit after
// it, so no letter from a to f may directly follow one here.
const char* const kIni =
    "; comment line\r\n"
    "[Options]\r\n"
    "Language=ENGLISH\r\n"
    "Cycle = 30\r\n"
    "  Padded  =   two words   \r\n"
    "Empty=\r\n"
    "Quoted=\"  kept  \"\r\n"
    "Semi=a;b\r\n"
    "Negative=-12x\r\n"
    "Plus=+7\r\n"
    "Letters=abc\r\n"
    "Huge=99999999999999\r\n"
    "Language=SECOND\r\n"
    "[other]\r\n"
    "Language=OTHER\r\n"
    "NoEquals line\r\n"
    "[OPTIONS]\r\n"
    "Later=not seen\r\n"
    "[Umlaut\xC4]\r\n"
    "Key\xE4=\xFC\r\n";

struct StringCase {
  const char* section;
  const char* key;
  const char* defaultValue;
  // Passed as the buffer size, and also the index of the guard byte, so it must stay within 0 to
  // 64.
  int size;
  const char* expected;
};

class ProfileStrings : public ::testing::TestWithParam<StringCase> {
 protected:
  // The framework builds a new fixture object for each table row, so the rows share no folder.
  TempDir dir_;
};

TEST_P(ProfileStrings, ReadsWithThePlatformRules) {
  const std::string file = dir_.Write("TAVENL.INI", kIni);
  const StringCase& c = GetParam();
  // One byte more than the largest size in the table, 64, so that buffer[c.size] still lies inside
  // the array.
  char buffer[65];
  // The fill makes a write past the size visible: with size 4, "ENG" and its NUL take bytes 0 to
  // 3, and byte 4 must still be X.
  std::memset(buffer, 'X', sizeof buffer);
  const int n = GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer, c.size, file.c_str());
  EXPECT_STREQ(buffer, c.expected);
  // The result counts the characters stored after any cut, without the NUL: ENGLISH read into 4
  // bytes gives 3, not 7.
  EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
  EXPECT_EQ(buffer[c.size], 'X') << "wrote past the size";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileStrings,
    ::testing::Values(
        StringCase{"Options", "Language", "DEU", 4, "ENG"},           // cut to size - 1
        StringCase{"Options", "Language", "DEU", 64, "ENGLISH"},
        StringCase{"options", "LANGUAGE", "DEU", 64, "ENGLISH"},      // names without regard to case
        StringCase{"Options", "Cycle", "", 64, "30"},                 // blanks around = trimmed
        StringCase{"Options", "Padded", "", 64, "two words"},
        StringCase{"Options", "Empty", "DEU", 64, ""},                // present but empty: not the default
        StringCase{"Options", "Quoted", "", 64, "  kept  "},          // matching quotes removed
        StringCase{"Options", "Semi", "", 64, "a;b"},                 // no comments after a value
        StringCase{"Options", "Missing", "DEU", 4, "DEU"},            // missing key: default
        StringCase{"Options", "Missing", "DEFAULT", 4, "DEF"},        // the default is cut too
        StringCase{"Options", "Missing", "dflt   ", 64, "dflt"},      // default loses trailing blanks
        StringCase{"Options", "Missing", nullptr, 64, ""},
        StringCase{"Nowhere", "Language", "DEU", 64, "DEU"},          // missing section: default
        StringCase{"Other", "Language", "", 64, "OTHER"},
        StringCase{"Other", "NoEquals line", "d", 64, "d"},           // a line without = is no key
        StringCase{"Options", "Later", "d", 64, "d"},                 // first section of a name counts
        StringCase{"umlaut\xE4", "KEY\xC4", "", 64, "\xFC"},          // 1252 letters without regard to case
        StringCase{"Options", "Language", "DEU", 1, ""}));            // room for the NUL only

TEST(ProfileFile, MissingFileGivesTheDefaults) {
  TempDir dir;
  // File only joins the path and creates nothing, so the calls below meet a name that does not
  // exist.
  const std::string file = dir.File("TAVENL.INI");
  // Exactly room for DEU and its NUL, so the 3 below is the whole default and not a cut one.
  char buffer[4];
  EXPECT_EQ(GetPrivateProfileString("Options", "Language", "DEU", buffer, sizeof buffer, file.c_str()), 3);
  EXPECT_STREQ(buffer, "DEU");
  EXPECT_EQ(GetPrivateProfileInt("Options", "Cycle", 60, file.c_str()), 60);
  // A null file name gives the default too, just as a missing file does.
  EXPECT_EQ(GetPrivateProfileInt("Options", "Cycle", 60, nullptr), 60);
}

// Nothing to read there: not waited on, the defaults hold.
TEST(ProfileFile, AFifoOrFolderGivesTheDefaults) {
  TempDir dir;
  const std::string fifo = dir.File("TAVENL.INI");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the test. The assertion stops the test if the FIFO was not made, as
  // the loop would then merely repeat the missing-file case.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {fifo, dir.path()}) {
    char buffer[4];
    EXPECT_EQ(GetPrivateProfileString("Options", "Language", "DEU", buffer, sizeof buffer, file.c_str()), 3);
    EXPECT_STREQ(buffer, "DEU");
    EXPECT_EQ(GetPrivateProfileInt("Options", "Cycle", 60, file.c_str()), 60);
  }
}

TEST(ProfileFile, EnglishIntoFourBytesSelectsEng) {
  TempDir dir;
  // These lines end in a bare newline, while kIni uses carriage return and newline, so both
  // endings get read.
  const std::string file = dir.Write("TAVENL.INI", "[Options]\nLanguage=ENGLISH\n");
  char code[4];
  GetPrivateProfileString("Options", "Language", "DEU", code, sizeof code, file.c_str());
  EXPECT_EQ(std::string("TAVENLL.") + code, "TAVENLL.ENG");
}

struct IntCase {
  const char* key;
  int defaultValue;
  int expected;  // as the signed 16-bit value the program keeps
};

class ProfileInts : public ::testing::TestWithParam<IntCase> {
 protected:
  TempDir dir_;
};

TEST_P(ProfileInts, TakesTheLeadingDigits) {
  const std::string file = dir_.Write("TAVENL.INI", kIni);
  const IntCase& c = GetParam();
  // The cast keeps the low 16 bits as a signed value, so -12 and the default -5 compare correctly
  // even if the call returns an unsigned type.
  EXPECT_EQ(static_cast<int16_t>(GetPrivateProfileInt("Options", c.key, c.defaultValue, file.c_str())), c.expected);
}

// For Huge the expected value works out to -1: the low 16 bits of 0x7FFFFFFF are 0xFFFF. Empty and
// Language show that a key which is present but has no leading digits gives 0, and only a missing
// key gives the default.
INSTANTIATE_TEST_SUITE_P(Table, ProfileInts,
                         ::testing::Values(IntCase{"Cycle", 60, 30},
                                           IntCase{"Negative", 60, -12},  // sign and leading digits
                                           IntCase{"Plus", 60, 7},
                                           IntCase{"Letters", 60, 0},     // no digits: 0, not the default
                                           IntCase{"Empty", 60, 0},
                                           IntCase{"Language", 60, 0},
                                           IntCase{"Missing", 60, 60},    // missing key: the default
                                           IntCase{"Missing", -5, -5},
                                           IntCase{"Huge", 60, static_cast<int16_t>(0x7FFFFFFF & 0xFFFF)}));

TEST(ProfileFile, NullKeyListsTheKeysOfTheSection) {
  TempDir dir;
  const std::string file = dir.Write("A.INI", "[s]\na=1\nbb=2\n[t]\nc=3\n");
  char buffer[32];
  // A null key asks for names instead of a value. The 5 counts a, bb and one NUL after each; the
  // extra NUL that closes the list is not counted.
  const int n = GetPrivateProfileString("S", nullptr, "", buffer, sizeof buffer, file.c_str());
  EXPECT_EQ(n, 5);
  // Both strings are built with an explicit length because a comparison as C strings would stop at
  // the first NUL.
  EXPECT_EQ(std::string(buffer, 6), std::string("a\0bb\0\0", 6));
  // With the section null as well, the section names are listed in the same form: s and t with
  // their NULs make 4.
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str()), 4);
  EXPECT_EQ(std::string(buffer, 5), std::string("s\0t\0\0", 5));
  // Cut to fit, the list still ends in two NULs.
  char small[4];
  // The key a and its NUL make 2, and the third byte closes the list, so nothing of bb shows.
  EXPECT_EQ(GetPrivateProfileString("s", nullptr, "", small, sizeof small, file.c_str()), 2);
  EXPECT_EQ(std::string(small, 3), std::string("a\0\0", 3));
}

TEST(ProfileFile, NeverWritesTheFile) {
  TempDir dir;
  const std::string file = dir.Write("TAVENL.INI", kIni);
  char buffer[8];
  // The section and key are absent from the file, so a reader that stored its defaults would
  // change the text compared below.
  GetPrivateProfileString("New", "Key", "x", buffer, sizeof buffer, file.c_str());
  GetPrivateProfileInt("New", "Key", 1, file.c_str());
  // Binary mode keeps the carriage returns, so the comparison is byte for byte.
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char chunk[256];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  std::fclose(f);
  EXPECT_EQ(text, kIni);
}

}  // namespace
