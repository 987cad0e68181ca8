// Key definition files and the creation of record files.
#include <sys/stat.h>

#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "recman_fixture.h"
#include "recman_keys.h"

using namespace recman_test;

namespace {

// One definition text that must be refused, with a fragment its error has to contain. The name
// becomes the suffix of the generated test's name, so it has to be unique in the table and made of
// letters and digits.
struct BadDefinition {
  const char* name;
  const char* text;
  const char* message;  // part of the one-line error
};

class KeyDefinitionErrors : public ::testing::TestWithParam<BadDefinition> {};

// Each text goes first through the check alone and then through file creation, so that the two
// cannot drift apart in what they accept.
TEST_P(KeyDefinitionErrors, AreRefusedWithALineSayingWhy) {
  const BadDefinition& c = GetParam();
  std::string error;
  EXPECT_FALSE(RecmanCheckKeyDefinitions(c.text, error));
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);

  TempDir dir;
  std::string path = dir.File("BAD.DBD");
  EXPECT_EQ(RecmanCreateFile(path, c.text, error), B_BAD_KEY_DEFINITION);
  struct stat st {};
  // The directory is new and the name unused, so a stat that succeeds here could only mean that
  // the refused creation made the file.
  EXPECT_NE(stat(path.c_str(), &st), 0) << "nothing is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyDefinitionErrors,
    ::testing::Values(
        BadDefinition{"NoRecord", "key 0 unique\n segment 0 4 uint\n", "no 'record'"},
        BadDefinition{"NoKeys", "record fixed 10\n", "at least one key"},
        BadDefinition{"TwoRecords", "record fixed 10\nrecord fixed 12\n", "line 2: record given twice"},
        BadDefinition{"ZeroLength", "record fixed 0\n", "line 1:"},
        BadDefinition{"MinAboveMax", "record variable 20 10\n", "line 1:"},
        BadDefinition{"TooLong", "record fixed 70000\n", "line 1:"},
        BadDefinition{"SegmentFirst", "record fixed 10\nsegment 0 4 uint\n", "line 2: segment before any key"},
        BadDefinition{"UnknownType", "record fixed 10\nkey 0 unique\nsegment 0 4 float\n", "unknown segment type 'float'"},
        BadDefinition{"UnknownFlag", "record fixed 10\nkey 0 unique\nsegment 0 4 zstring upper\n", "unknown segment flag 'upper'"},
        BadDefinition{"UnknownStatement", "record fixed 10\nindex 0\n", "line 2: unknown statement 'index'"},
        BadDefinition{"KeyTwice", "record fixed 10\nkey 1 unique\nsegment 0 4 uint\nkey 1 duplicates\n", "line 4: key 1 defined twice"},
        BadDefinition{"KeyNumberRange", "record fixed 10\nkey 128 unique\n", "line 2:"},
        BadDefinition{"KeyWithoutSegments", "record fixed 10\nkey 0 unique\n", "key 0: has no segments"},
        BadDefinition{"OutsideRecord", "record fixed 10\nkey 0 unique\nsegment 8 4 uint\n", "outside the shortest record"},
        BadDefinition{"OutsideShortest", "record variable 10 100\nkey 0 unique\nsegment 8 4 uint\n", "outside the shortest record"},
        BadDefinition{"OddIntegerLength", "record fixed 10\nkey 0 unique\nsegment 0 3 uint\n", "1, 2, 4 or 8 bytes"},
        BadDefinition{"DateLength", "record fixed 10\nkey 0 unique\nsegment 0 2 date\n", "4 bytes"},
        BadDefinition{"NocaseNumber", "record fixed 10\nkey 0 unique\nsegment 0 4 uint nocase\n", "nocase applies to zstring"},
        BadDefinition{"KeyTooLongForBlock", "record fixed 200\nkey 0 unique\nsegment 0 120 zstring\n", "too long for a position block"},
        BadDefinition{"OverlapsCounter", "record fixed 10\nkey 0 unique\nsegment 0 4 autoinc\nkey 1 duplicates\nsegment 2 4 zstring\n", "overlaps the auto-increment field"},
        BadDefinition{"NotANumber", "record fixed 1o\n", "line 1:"}),
    [](const ::testing::TestParamInfo<BadDefinition>& i) { return std::string(i.param.name); });

// Someone with write access to the directory puts something else under the temporary name
// of a file being made: it is neither filled, nor put in place, nor removed.
struct Swap {
  const char* name;
  bool symlink;         // a symbolic link to the victim, else the victim renamed there
  bool beforeFilling;   // else after filling, before it is put in place
  // A fragment of the expected error, which tells a failed open from a replacement that was
  // noticed.
  const char* why;
};

class TemporaryNameSwapped : public ::testing::TestWithParam<Swap> {};

// The swap happens at one of two moments, and the call that follows it has to fail:
// WriteRecordFile when the swap comes before filling, Publish when it comes after. Both report the
// same status, so the checks at the end serve all rows.
TEST_P(TemporaryNameSwapped, IsRefusedAndTheStrangerIsLeftAlone) {
  TempDir dir;
  std::string victim = dir.File("victim");
  std::ofstream(victim) << "somebody else's";
  std::string destination = dir.File("NEW.DBD");
  std::string temporary;
  std::string error;
  int16_t st = B_OK;
  recman::FileLayout layout;
  ASSERT_TRUE(recman::ParseKeyDefinitions(kDirectoryKeys, layout, error)) << error;
  {
    // This block ends before the final checks, so they also cover whatever the destructor of
    // NewFile does to the temporary name.
    recman::NewFile file;
    ASSERT_EQ(file.Make(destination, 0664, error), B_OK) << error;
    temporary = file.TemporaryPath();
    // A result of 0 means the path starts with this text: the temporary file lies in the
    // destination's own directory, under a hidden name built from the destination's.
    EXPECT_EQ(temporary.find(dir.Path() + "/.NEW.DBD-"), 0u) << temporary;
    // A symlink cannot be made over an existing name, so the temporary file is unlinked first,
    // while rename replaces it in one step. An ASSERT that fails in here leaves only the lambda,
    // and the test body carries on.
    auto swap = [&] {
      if (GetParam().symlink) {
        ASSERT_EQ(unlink(temporary.c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0);
      } else {
        ASSERT_EQ(rename(victim.c_str(), temporary.c_str()), 0);
      }
    };
    if (GetParam().beforeFilling) swap();
    st = recman::WriteRecordFile(file, layout, error);
    if (!GetParam().beforeFilling) {
      // Without a swap so far, filling has to succeed; otherwise the failure checked below could
      // come from the wrong step.
      EXPECT_EQ(st, B_OK) << error;
      swap();
      st = file.Publish(error);
    }
  }
  EXPECT_EQ(st, B_CREATE_ERROR);
  EXPECT_NE(error.find(GetParam().why), std::string::npos) << error;
  struct stat info {};
  // lstat does not follow links, so a symlink put in place at the destination would be noticed
  // even if it pointed nowhere.
  EXPECT_NE(lstat(destination.c_str(), &info), 0) << "nothing was put in place";
  // In the symlink rows the text is still under its own name, and a write through the link would
  // have changed it there. In the other rows the victim itself was moved to the temporary name.
  std::string stranger = GetParam().symlink ? victim : temporary;
  std::ifstream in(stranger);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "somebody else's");
  EXPECT_EQ(lstat(temporary.c_str(), &info), 0) << "the stranger under the name stays";
}

// The two rows before filling differ in their error: the symlink already fails at the open, while
// an ordinary file is reported as replaced. Before publishing, both kinds are reported as
// replaced.
INSTANTIATE_TEST_SUITE_P(Table, TemporaryNameSwapped,
                         ::testing::Values(Swap{"SymlinkBeforeFilling", true, true, "unable to open"},
                                           Swap{"OtherFileBeforeFilling", false, true, "was replaced"},
                                           Swap{"SymlinkBeforePublishing", true, false, "was replaced"},
                                           Swap{"OtherFileBeforePublishing", false, false, "was replaced"}),
                         [](const ::testing::TestParamInfo<Swap>& i) { return std::string(i.param.name); });

// Two creators at once: the one that puts its file in place second finds the first one's
// there, answers 59 and leaves that file as it is.
TEST(NewFile, TheSecondOfTwoCreatorsAtOnceReplacesNothing) {
  TempDir dir;
  std::string destination = dir.File("NEW.DBD");
  std::string error;
  recman::FileLayout layout;
  ASSERT_TRUE(recman::ParseKeyDefinitions(kDirectoryKeys, layout, error)) << error;
  std::string temporary;
  {
    recman::NewFile second;
    ASSERT_EQ(second.Make(destination, 0664, error), B_OK) << error;
    temporary = second.TemporaryPath();
    ASSERT_EQ(recman::WriteRecordFile(second, layout, error), B_OK) << error;
    // This creation runs from start to end while the other file is filled but not yet published.
    // It uses other keys than that one, so the definitions read back later show whose file is at
    // the destination.
    ASSERT_EQ(RecmanCreateFile(destination, kStoreKeys, error), B_OK) << error;  // the first
    EXPECT_EQ(second.Publish(error), B_FILE_EXISTS);
    EXPECT_NE(error.find("not overwritten"), std::string::npos) << error;
  }
  RecmanFileInfo info;
  ASSERT_EQ(RecmanDescribeFile(destination, info, error), B_OK) << error;
  RecmanFileInfo store;
  TempDir other;
  // A reference file made from the same keys in another directory. Stored definitions are compared
  // with stored definitions, because the text read back need not match the source text letter for
  // letter.
  ASSERT_EQ(RecmanCreateFile(other.File("STATUS.DBD"), kStoreKeys, error), B_OK) << error;
  ASSERT_EQ(RecmanDescribeFile(other.File("STATUS.DBD"), store, error), B_OK) << error;
  EXPECT_EQ(info.definitions, store.definitions) << "the first creator's file was replaced";
  struct stat st {};
  EXPECT_NE(lstat(temporary.c_str(), &st), 0) << "the second one's temporary file is left behind";
}

TEST(KeyDefinitions, CommentsBlankLinesAndBothKeyKindsAreAccepted) {
  std::string error;
  EXPECT_TRUE(RecmanCheckKeyDefinitions(kStoreKeys, error)) << error;
  EXPECT_TRUE(RecmanCheckKeyDefinitions(kDirectoryKeys, error)) << error;
  // The text mixes a comment line, a blank line, a comment after a statement and a tab as indent.
  // Its segments cover bytes 0 to 3, 4 to 7 and 8 to 15, so the last one ends exactly at the
  // record's 16 bytes, which is still allowed.
  EXPECT_TRUE(RecmanCheckKeyDefinitions(
      "# users\n\nrecord fixed 16   # bytes\nkey 3 duplicates\n\tsegment 0 4 time descending\n"
      "  segment 4 4 date\n  segment 8 8 zstring nocase descending\n",
      error))
      << error;
}

TEST(CreateFile, StoresTheDefinitionsAndRefusesToOverwrite) {
  TempDir dir;
  std::string path = dir.File("STATUS.DBD");
  std::string error;
  ASSERT_EQ(RecmanCreateFile(path, kStoreKeys, error), B_OK) << error;

  RecmanFileInfo info;
  ASSERT_EQ(RecmanDescribeFile(path, info, error), B_OK) << error;
  EXPECT_FALSE(info.fixed);
  EXPECT_EQ(info.minLength, 101);
  EXPECT_EQ(info.maxLength, 4196);
  EXPECT_EQ(info.recordCount, 0);
  EXPECT_EQ(info.keyNumbers, (std::vector<int>{2, 4, 9}));
  // The stored definitions read back as an equivalent definition text.
  TempDir other;
  std::string copy = other.File("COPY.DBD");
  ASSERT_EQ(RecmanCreateFile(copy, info.definitions, error), B_OK) << error;
  RecmanFileInfo again;
  ASSERT_EQ(RecmanDescribeFile(copy, again, error), B_OK);
  EXPECT_EQ(again.definitions, info.definitions);
  // The comparison above would also hold if both files had lost the sort direction, so one
  // descending segment is looked for by name.
  EXPECT_NE(info.definitions.find("segment 28 4 date descending"), std::string::npos);

  // An existing file, ours or not, is left alone.
  EXPECT_EQ(RecmanCreateFile(path, kDirectoryKeys, error), B_FILE_EXISTS);
  // The refused call used definitions with other key numbers, so an overwritten file would show up
  // in this list.
  ASSERT_EQ(RecmanDescribeFile(path, info, error), B_OK);
  EXPECT_EQ(info.keyNumbers, (std::vector<int>{2, 4, 9}));
  std::string text = dir.File("notes.txt");
  std::ofstream(text) << "keep me";
  EXPECT_EQ(RecmanCreateFile(text, kStoreKeys, error), B_FILE_EXISTS);
  std::ifstream in(text);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep me");
}

TEST(CreateFile, ReportsAnUnwritablePlace) {
  std::string error;
  EXPECT_EQ(RecmanCreateFile("/nonexistent-dir-recman/X.DBD", kStoreKeys, error), B_CREATE_ERROR);
  EXPECT_FALSE(error.empty());
  // An empty path gets a status of its own, not the one for a place that cannot be written.
  EXPECT_EQ(RecmanCreateFile("", kStoreKeys, error), B_FILE_NOT_FOUND);
}

TEST(CreateFile, UsesARollbackJournal) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "ADR.DBD", kDirectoryKeys);
  // Bytes 18 and 19 of the header are 1 for a rollback journal, 2 for WAL.
  std::ifstream in(path, std::ios::binary);
  // The header of an SQLite database file is 100 bytes long. It begins with a 16-byte magic string
  // whose last byte is a NUL, hence the 15 characters compared below.
  char header[100] = {};
  in.read(header, sizeof header);
  EXPECT_EQ(std::string(header, 15), "SQLite format 3");
  EXPECT_EQ(header[18], 1);
  EXPECT_EQ(header[19], 1);
}

TEST(CreateFile, AFileSwitchedToWalIsSwitchedBackOnOpen) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "ADR.DBD", kDirectoryKeys);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Opens the file anew on each call, so it gives the bytes on disk at that moment: the write
  // version at 18 and the read version at 19.
  auto header = [&] {
    std::ifstream in(path, std::ios::binary);
    char h[20] = {};
    in.read(h, sizeof h);
    return std::pair<int, int>(h[18], h[19]);
  };
  ASSERT_EQ(header(), (std::pair<int, int>(2, 2)));
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  std::vector<uint8_t> r = UserRecord("ADMIN", "Administrator");
  // An insert after the switch shows that the file still takes writes, beyond having the right
  // header.
  EXPECT_EQ(b.Insert(r, 0), B_OK);
  b.Close();
  EXPECT_EQ(header(), (std::pair<int, int>(1, 1)));
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

}  // namespace
