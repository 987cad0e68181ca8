// The text index: the folding of words, finding records by them, keeping the index with
// every write (other processes, the caller's transactions), building it for a file made
// before it, and the checks of files that hold one. Both engines.
#include <sqlite3.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "recman_damage.h"
#include "recman_fixture.h"
#include "commit_byte_held.h"
#include "recman_text.h"

using namespace recman_test;

namespace {

// Key definitions of the message store with two text lines appended: 64 bytes at offset 36 (the
// subject) and 4096 bytes at offset 100 (the text). The lines are joined on without a separator,
// so kStoreKeys has to end with a line break. Walked reads the same two ranges, and must change
// with them.
const std::string kIndexedKeys = std::string(kStoreKeys) + "text 36 64\ntext 100 4096\n";

// ---------------------------------------------------------------------------------------
// Folding

struct FoldCase {
  const char* name;
  // A std::string and not a char pointer, so that a case can hold a NUL in the middle and still
  // hand over its full length.
  std::string text;
  std::string words;
};

// Covers each way a byte can fold: to one letter or digit, to two letters (sharp s, the ligatures,
// thorn), to a separator, or to the end of the field (NUL).
TEST(TextFold, WordsAsTheIndexHoldsThem) {
  // Some literals are split, as in "Stra\xDF" "e": a hex escape takes in every hex digit that
  // follows, so an unsplit \xDFe would be read as one number too large for a char.
  const FoldCase cases[] = {
      {"case", "Hello WORLD", "hello world"},
      {"accents", "M\xFCller's CAF\xC9, na\xEFve \xC0 \xE7\xE0", "muller s cafe naive a ca"},
      {"every accented capital", "\xC0\xC1\xC2\xC3\xC4\xC5 \xC8\xC9\xCA\xCB \xCC\xCD\xCE\xCF \xD2\xD3\xD4\xD5\xD6 \xD9\xDA\xDB\xDC \xDD\xD1\xC7",
       "aaaaaa eeee iiii ooooo uuuu ync"},
      {"every accented small letter", "\xE0\xE1\xE2\xE3\xE4\xE5 \xE8\xE9\xEA\xEB \xEC\xED\xEE\xEF \xF2\xF3\xF4\xF5\xF6 \xF9\xFA\xFB\xFC \xFD\xFF\xF1\xE7",
       "aaaaaa eeee iiii ooooo uuuu yync"},
      {"sharp s", "Stra\xDF" "e", "strasse"},
      {"ligatures", "\xC6" "ble \xE6g \x8C" "uvre \x9C" "uf", "aeble aeg oeuvre oeuf"},
      {"nordic", "\xD8re \xF8l \xDEorn \xFEing \xD0" "a \xF0" "e", "ore ol thorn thing da de"},
      {"caron and diaeresis", "\x8Alo \x9Aum \x8E" "ena \x9E" "ito \x9F" "a", "slo sum zena zito ya"},
      {"digits", "Room 101b, 2027-01-04", "room 101b 2027 01 04"},
      {"separators collapse", "  --a,,b  ;c\t\nd.", "a b c d"},
      {"0x80 to 0x9F other than letters separate", "a\x80" "b\x85" "c\x91" "d\x93" "e\x96" "f\x99" "g\x9B" "h\x81" "i", "a b c d e f g h i"},
      {"times and divide are no letters", "3\xD7" "4\xF7" "5", "3 4 5"},
      {"symbols of Latin-1 separate", "a\xA3" "b\xA9" "c\xB0" "d\xBF" "e\xAB" "f", "a b c d e f"},
      {"ordinal indicators are letters", "1\xBA 2\xAA", "1o 2a"},
      {"stops at the NUL", std::string("ab\0cd", 5), "ab"},
      {"nothing", "", ""},
      {"separators only", "!?-- \x80", ""},
  };
  for (const FoldCase& c : cases)
    EXPECT_EQ(RecmanFoldWords(c.text.data(), c.text.size()), c.words) << c.name;
  // The length counts: a field without its NUL ends where its bytes end.
  EXPECT_EQ(RecmanFoldWords("abcdef", 3), "abc");
}

// Checks the form of the output, not single mappings: words of a-z and 0-9, one space between
// them, none at the ends. Walked relies on this form when it looks for a space followed by a word.
TEST(TextFold, AnyBytesGiveLowercaseWordsWithSingleSpaces) {
  std::string all;
  // Starts at 1 because folding stops at a NUL, which would leave the rest of the bytes untried.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string words = RecmanFoldWords(all.data(), all.size());
  // Has to be an ASSERT: front() and back() on an empty string are undefined.
  ASSERT_FALSE(words.empty());
  EXPECT_NE(words.front(), ' ');
  EXPECT_NE(words.back(), ' ');
  EXPECT_EQ(words.find("  "), std::string::npos);
  for (char c : words) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') << int(c);
}

// ---------------------------------------------------------------------------------------
// A file with a text index, on either engine.

class TextIndex : public ::testing::TestWithParam<Engine> {
 protected:
  // Creates the file on the engine the test runs with and returns the path to open it by. Tests
  // that need a file made before the index pass kStoreKeys.
  std::string Make(const std::string& keys = kIndexedKeys) {
    return CreateOrDie(dir_, "STATUS.DBD", keys.c_str(), GetParam());
  }
  // Inserts a message; returns its number.
  static uint32_t Put(Block& b, const std::string& owner, const std::string& subject, const std::string& text) {
    Message m;
    m.owner = owner;
    m.subject = subject;
    m.text = text;
    // Insert writes the number it assigned back into this buffer, at offset 20, which is why the
    // return value is read from `r` after the call and not from `m`.
    std::vector<uint8_t> r = Encode(m);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(b.Insert(r, 4), B_OK);
    return GetLE32(r, 20);
  }
  // The message numbers of `owner`'s records holding `words`; the status in `st`.
  static std::vector<uint32_t> Find(Block& b, const std::string& owner, const std::string& words,
                                    int16_t* status = nullptr) {
    std::vector<uint8_t> key = KeyBuffer(owner);
    std::vector<std::string> found;
    // Key 2 narrows the search to the owner in the buffer, key 4 is the result key, so each value
    // found is a 4-byte little-endian message number and the list comes in ascending number order.
    int16_t st = RecmanFindText(b.pos, words.c_str(), 2, key.data(), kKeyBufferLength, 4, found);
    // A caller that passes `status` takes over the check: the call may then fail without failing
    // the test here.
    if (status) *status = st;
    else EXPECT_EQ(st, B_OK) << words;
    std::vector<uint32_t> numbers;
    for (const std::string& v : found) {
      EXPECT_EQ(v.size(), 4u);
      std::vector<uint8_t> bytes(v.begin(), v.end());
      numbers.push_back(GetLE32(bytes, 0));
    }
    return numbers;
  }
  // Reads message `number` into the block's data.
  static void Read(Block& b, uint32_t number) { ASSERT_EQ(b.Equal(4, NumberKey(number)), B_OK); }

  // Member of the fixture, so it outlives the Blocks that the test bodies open on files inside it.
  TempDir dir_;
};

// One set of five records and a table of queries. The results are compared as whole vectors, so a
// wrong order or a duplicate fails as well as a missing record.
TEST_P(TextIndex, FindsByWordsOfSubjectAndText) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t meeting = Put(b, "ANNA", "Meeting on Monday", "Please bring the budget report.");
  uint32_t lunch = Put(b, "ANNA", "Lunch", "The caf\xE9 near the Stra\xDF" "e opens at noon.");
  uint32_t figures = Put(b, "ANNA", "Budget 2027", "Figures for M\xFCller attached.");
  uint32_t reply = Put(b, "ANNA", "Re: meeting", "");
  // Shares "meeting" and "budget" with ANNA's records, so a find that ignored the owner would
  // return this number too.
  uint32_t bert = Put(b, "BERT", "Meeting notes", "Budget discussed");
  struct Case {
    const char* owner;
    std::string words;
    // Expected numbers in ascending order, as key 4 gives them: a record inserted earlier comes
    // first.
    std::vector<uint32_t> numbers;
  };
  const Case cases[] = {
      {"ANNA", "meeting", {meeting, reply}},
      {"ANNA", "MEET", {meeting, reply}},          // a beginning, any case
      {"ANNA", "budget", {meeting, figures}},      // in the text, in the subject
      {"ANNA", "budget report", {meeting}},        // every word
      {"ANNA", "report budget", {meeting}},
      {"ANNA", "meeting budget", {meeting}},       // one in the subject, one in the text
      {"ANNA", "CAF\xC9", {lunch}},
      {"ANNA", "cafe", {lunch}},
      {"ANNA", "stra\xDF" "e", {lunch}},
      {"ANNA", "strasse", {lunch}},
      {"ANNA", "m\xFCller", {figures}},
      {"ANNA", "MULLER", {figures}},
      {"ANNA", "2027", {figures}},
      {"ANNA", "  budget,,  ", {meeting, figures}},
      {"ANNA", "notes", {}},                       // another owner's record
      {"ANNA", "budgets", {}},                     // longer than any word
      {"ANNA", "zebra", {}},
      {"BERT", "budget", {bert}},
      {"BERT", "lunch", {}},
      {"CARL", "meeting", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(b, c.owner, c.words), c.numbers) << c.owner << " " << c.words;
}

// Three things in turn: the values found equal what a get key yields for the same result key, the
// find leaves the block's position as it was, and each kind of bad argument has its own status.
TEST_P(TextIndex, ResultKeyAsGetKeyHandsItBackAndStatuses) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Message m;
  m.owner = "ANNA";
  m.subject = "alpha";
  std::vector<uint32_t> numbers;
  for (int day = 1; day <= 3; ++day) {
    m.day = static_cast<uint8_t>(day);
    std::vector<uint8_t> r = Encode(m);
    ASSERT_EQ(b.Insert(r, 4), B_OK);
    numbers.push_back(GetLE32(r, 20));
  }
  // Key 9 (owner, date descending, ...): the values a get key hands back, in its order.
  std::vector<std::string> expected;
  // The owner is written out to its full 9 bytes with NULs and the rest of the key is filled with
  // 0xFF. In a descending date segment the highest bytes come first, so this lands ahead of the
  // owner's newest record.
  ASSERT_EQ(b.GetKey(B_GET_GE, 9, KeyBuffer(std::string("ANNA\0\0\0\0\0", 9), 0xFF)), B_OK);
  // A key 9 value is 21 bytes: owner at 0, the day at byte 9, the number in the last four from 17.
  // The walk needs no owner check, because the file holds only ANNA's records.
  do expected.emplace_back(b.key.begin(), b.key.begin() + 21);
  while (b.NextKey(9) == B_OK);
  std::vector<uint8_t> owner = KeyBuffer("ANNA");
  std::vector<std::string> found;
  ASSERT_EQ(RecmanFindText(b.pos, "ALPHA", 2, owner.data(), kKeyBufferLength, 9, found), B_OK);
  EXPECT_EQ(found, expected);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0][9], 3);  // the newest day first
  // The block's position is left alone: get next goes on where it was.
  ASSERT_EQ(b.First(4), B_OK);
  // Runs between the First above and the Next below. If the find moved the position, Next would
  // not arrive at the second record, numbers[1].
  ASSERT_EQ(RecmanFindText(b.pos, "alpha", 2, owner.data(), kKeyBufferLength, 4, found), B_OK);
  ASSERT_EQ(b.Next(4), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), numbers[1]);

  // An empty string, separators alone and a null pointer all leave no word to look for. That is
  // refused with a status, not answered with no records or with all of them.
  EXPECT_EQ(RecmanFindText(b.pos, "", 2, owner.data(), kKeyBufferLength, 4, found), B_INVALID_OPERATION);
  EXPECT_EQ(RecmanFindText(b.pos, "?! --", 2, owner.data(), kKeyBufferLength, 4, found), B_INVALID_OPERATION);
  EXPECT_EQ(RecmanFindText(b.pos, nullptr, 2, owner.data(), kKeyBufferLength, 4, found), B_INVALID_OPERATION);
  EXPECT_EQ(RecmanFindText(b.pos, "alpha", 7, owner.data(), kKeyBufferLength, 4, found), B_INVALID_KEY_NUMBER);
  EXPECT_EQ(RecmanFindText(b.pos, "alpha", 2, owner.data(), kKeyBufferLength, 5, found), B_INVALID_KEY_NUMBER);
  // The owner takes 9 bytes of the key, so a buffer said to be 8 long cannot hold it.
  EXPECT_EQ(RecmanFindText(b.pos, "alpha", 2, owner.data(), 8, 4, found), B_KEY_BUFFER_TOO_SHORT);
  // A zeroed position block that no open has filled in: the find has to report it as not open.
  uint8_t garbage[kPositionBlockSize] = {};
  EXPECT_EQ(RecmanFindText(garbage, "alpha", 2, owner.data(), kKeyBufferLength, 4, found), B_FILE_NOT_OPEN);
  EXPECT_TRUE(Problems(path).empty());
}

// Which of some message numbers hold the words: any owner's record counts, a number no
// record has holds nothing, a word matches the beginning of one as for a find, the
// transaction's own writes are seen; the same answer as a find of the owner's records.
TEST_P(TextIndex, MatchTextAnswersEachCandidate) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  const uint32_t meeting = Put(b, "ANNA", "Meeting on Monday", "Please bring the budget report.");
  const uint32_t lunch = Put(b, "ANNA", "Lunch", "The caf\xE9 opens at noon.");
  const uint32_t bert = Put(b, "BERT", "Budget meeting", "Notes");
  const uint32_t gone = Put(b, "ANNA", "Budget meeting again", "");
  Read(b, gone);
  ASSERT_EQ(b.Delete(4), B_OK);
  // Builds a candidate in the form a find with result key 4 returns: the number's four key bytes,
  // without the rest of the key buffer.
  const auto value = [](uint32_t n) {
    const std::vector<uint8_t> k = NumberKey(n);
    return std::string(k.begin(), k.begin() + 4);
  };
  // Deliberately unsorted, with a deleted number, a number never assigned and one number twice.
  // Answers go by place in this list, so `meeting` is answered at index 1 and again at index 5.
  const std::vector<std::string> candidates = {value(lunch), value(meeting), value(bert), value(gone),
                                               value(999999), value(meeting)};
  const auto match = [&](const char* words) {
    // Handed over with one stale `true` in it, so the comparison below fails if the call adds to
    // the vector instead of replacing its content.
    std::vector<bool> matches(1, true);
    EXPECT_EQ(RecmanMatchText(b.pos, words, 4, candidates, matches), B_OK) << words;
    return matches;
  };
  struct Case {
    const char* words;
    std::vector<bool> matches;
  };
  const Case cases[] = {
      {"meeting", {false, true, true, false, false, true}},
      {"MEET budg", {false, true, true, false, false, true}},  // beginnings, any case
      {"budget report", {false, true, false, false, false, true}},
      {"cafe noon", {true, false, false, false, false, false}},
      {"caf\xC9", {true, false, false, false, false, false}},
      {"notes", {false, false, true, false, false, false}},  // another owner's number
      {"budgets", {false, false, false, false, false, false}},
      {"again", {false, false, false, false, false, false}},  // deleted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match(c.words), c.matches) << c.words;
    // The owner's candidates that match are those a find of the owner gives.
    std::vector<uint32_t> found = Find(b, "ANNA", c.words);
    // Index 1 is `meeting` and index 0 is `lunch` in the candidate list. Reordering the candidates
    // means changing these two checks along with the table above.
    const std::vector<bool> m = match(c.words);
    EXPECT_EQ(std::count(found.begin(), found.end(), meeting) == 1, m[1]) << c.words;
    EXPECT_EQ(std::count(found.begin(), found.end(), lunch) == 1, m[0]) << c.words;
  }
  // Inside a transaction, its own writes.
  ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  // Written but not committed: the first match below sees it, and after the abort the same number
  // no longer matches.
  const uint32_t zebra = Put(b, "ANNA", "Zebra crossing", "");
  std::vector<bool> matches;
  ASSERT_EQ(RecmanMatchText(b.pos, "zebra", 4, {value(zebra), value(lunch)}, matches), B_OK);
  EXPECT_EQ(matches, (std::vector<bool>{true, false}));
  ASSERT_EQ(BTRCALL(B_ABORT_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  ASSERT_EQ(RecmanMatchText(b.pos, "zebra", 4, {value(zebra)}, matches), B_OK);
  EXPECT_EQ(matches, std::vector<bool>{false});
  // No candidates is a valid question with an empty answer, unlike no words, which is refused.
  ASSERT_EQ(RecmanMatchText(b.pos, "zebra", 4, {}, matches), B_OK);
  EXPECT_TRUE(matches.empty());

  EXPECT_EQ(RecmanMatchText(b.pos, "?! --", 4, candidates, matches), B_INVALID_OPERATION);
  EXPECT_EQ(RecmanMatchText(b.pos, nullptr, 4, candidates, matches), B_INVALID_OPERATION);
  EXPECT_EQ(RecmanMatchText(b.pos, "meeting", 5, candidates, matches), B_INVALID_KEY_NUMBER);
  // "ab" is two bytes where key 4 needs four. The first candidate is sound and would match, yet
  // the next line expects false for both: on this failure the result is sized to the candidates
  // and holds no partial answer.
  EXPECT_EQ(RecmanMatchText(b.pos, "meeting", 4, {value(meeting), "ab"}, matches), B_KEY_BUFFER_TOO_SHORT);
  EXPECT_EQ(matches, (std::vector<bool>{false, false}));
  uint8_t garbage[kPositionBlockSize] = {};
  EXPECT_EQ(RecmanMatchText(garbage, "meeting", 4, candidates, matches), B_FILE_NOT_OPEN);

  // A file without the index, and one whose index is not built yet.
  std::string old = CreateOrDie(dir_, "OLD.DBD", kStoreKeys, GetParam());
  Block o;
  ASSERT_EQ(o.Open(old), B_OK);
  const uint32_t first = Put(o, "ANNA", "Meeting", "");
  // Without an index the call fails instead of answering false, so a caller can tell "no match"
  // from "cannot say". The same status comes back below, after the index is added but before the
  // existing records are in it.
  EXPECT_EQ(RecmanMatchText(o.pos, "meeting", 4, {value(first)}, matches), B_TEXT_INDEX_INCOMPLETE);
  ASSERT_EQ(RecmanAddTextIndex(o.pos, kIndexedKeys.c_str()), B_OK);
  EXPECT_EQ(RecmanMatchText(o.pos, "meeting", 4, {value(first)}, matches), B_TEXT_INDEX_INCOMPLETE);
  // Both counts start at 0 and are filled in by the call, so the loop has to be a do-while: tested
  // first, 0 < 0 would end it before any building.
  uint64_t built = 0, total = 0;
  do ASSERT_EQ(RecmanBuildTextIndex(o.pos, built, total), B_OK);
  while (built < total);
  ASSERT_EQ(RecmanMatchText(o.pos, "meeting", 4, {value(first)}, matches), B_OK);
  EXPECT_EQ(matches, std::vector<bool>{true});
  EXPECT_TRUE(Problems(path).empty());
}

// The answer is the same whether the matches are most of the file (their result key then
// read from its own index) or a few (each looked up): the key's values in its order, the
// other owner's records and the records without the word left out, also after deletes.
TEST_P(TextIndex, ManyOrFewMatchesGiveTheKeyInItsOrder) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Message m;
  // The expected answer, collected at insertion by splitting each subject into words. BERT's
  // records are skipped, so the lists hold only what a find for ANNA may return.
  std::map<std::string, std::vector<std::pair<int, uint32_t>>> byWord;  // (day, number) of ANNA's
  // Of the 60 records, 48 contain "common" and three of those (i = 3, 23, 43) also "rare", which
  // gives one word found in most of the file and one in few records.
  for (int i = 0; i < 60; ++i) {
    m.owner = i % 10 == 9 ? "BERT" : "ANNA";
    // i * 7 modulo 28 takes only the values 0, 7, 14 and 21, so the days are 1, 8, 15 and 22. Many
    // records share a day (i = 1 and i = 5 both get 8), and the number has to decide their order.
    m.day = static_cast<uint8_t>(1 + (i * 7) % 28);  // key 9's order is not the insertion's
    m.subject = i % 20 == 3 ? "common rare" : i % 5 == 4 ? "other" : "common";
    std::vector<uint8_t> r = Encode(m);
    ASSERT_EQ(b.Insert(r, 4), B_OK);
    if (m.owner != "ANNA") continue;
    std::istringstream words(m.subject);
    for (std::string w; words >> w;) byWord[w].emplace_back(m.day, GetLE32(r, 20));
  }
  ASSERT_EQ(b.Equal(4, NumberKey(byWord["common"][1].second)), B_OK);  // deleted: neither answer has it
  ASSERT_EQ(b.Delete(4), B_OK);
  // Keeps the expected list in step with the deleted record, the one from i = 1. It did not
  // contain "rare", so that list stays as it is.
  byWord["common"].erase(byWord["common"].begin() + 1);
  const std::vector<uint8_t> owner = KeyBuffer("ANNA");
  for (const char* word : {"common", "rare"}) {
    SCOPED_TRACE(word);
    std::vector<std::pair<int, uint32_t>> expected = byWord[word];
    // With fewer than two records the comparison of the order would prove nothing.
    ASSERT_GE(expected.size(), 2u);
    // Key 9: date descending, then the number descending.
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& c) { return a > c; });
    std::vector<std::string> found;
    ASSERT_EQ(RecmanFindText(b.pos, word, 2, owner.data(), kKeyBufferLength, 9, found), B_OK);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      std::vector<uint8_t> key(found[i].begin(), found[i].end());
      EXPECT_EQ(std::string(found[i].data(), 4), "ANNA");
      // Byte 9 of a key 9 value is the day, bytes 17 to 20 the message number.
      EXPECT_EQ(found[i][9], expected[i].first) << i;
      EXPECT_EQ(GetLE32(key, 17), expected[i].second) << i;
    }
  }
  EXPECT_TRUE(Problems(path).empty());
}

// A result key stored folded (nocase) comes back as get key hands it: from the record, in
// its own case; any file may have a text index (here a directory's last names).
TEST_P(TextIndex, AFoldedResultKeyComesFromTheRecord) {
  // The text line covers the last name, 31 bytes at offset 22, the same length as the key 2 value
  // compared below.
  std::string path = CreateOrDie(dir_, "ADR.DBD", (std::string(kDirectoryKeys) + "text 22 31\n").c_str(), GetParam());
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  for (const char* name : {"M\xFCller-Schmidt", "Mueller", "Smith"}) {
    // The user id is "U" plus the second byte of the name: "U\xFC", "Uu" and "Um". Each find below
    // selects exactly one record by its id through key 1.
    std::vector<uint8_t> r = UserRecord(std::string("U") + name[1], name);
    ASSERT_EQ(b.Insert(r, 0), B_OK);
  }
  std::vector<uint8_t> id = KeyBuffer("U\xFC");
  std::vector<std::string> found;
  // The hyphen separates, so "M\xFCller-Schmidt" is kept as the two words "muller" and "schmidt",
  // and the query needs both.
  ASSERT_EQ(RecmanFindText(b.pos, "muller schmidt", 1, id.data(), kKeyBufferLength, 2, found), B_OK);
  ASSERT_EQ(found.size(), 1u);
  // The value is a fixed 31 bytes, so the name is cut at its first NUL before it is compared.
  EXPECT_EQ(found[0].substr(0, found[0].find('\0')), "M\xFCller-Schmidt");
  // Found although the search value is in capitals, as the key ignores case. Its 31 bytes then
  // have to equal those of the find, with the case of the record and the padding included.
  ASSERT_EQ(b.GetKey(B_GET_GE, 2, KeyBuffer("M\xDCLLER")), B_OK);
  EXPECT_EQ(found[0], std::string(b.key.begin(), b.key.begin() + 31));
  id = KeyBuffer("Uu");
  // "mu" begins both "muller" and "mueller"; the id decides which record is returned. The accented
  // u folds to a plain u, not to "ue", so the two names remain different words.
  ASSERT_EQ(RecmanFindText(b.pos, "mu", 1, id.data(), kKeyBufferLength, 2, found), B_OK);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].substr(0, found[0].find('\0')), "Mueller");
}

// Follows one record through insert, two updates, an aborted delete and a committed one, with a
// find after each step, so a write that leaves the index behind shows up at that step.
TEST_P(TextIndex, KeptByInsertUpdateDeleteAndTheCallersTransactions) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t n = Put(b, "ANNA", "Quarterly figures", "All in order.");
  EXPECT_EQ(Find(b, "ANNA", "quarterly"), std::vector<uint32_t>{n});
  // A new text: the old words are gone, the new ones found.
  Read(b, n);
  std::vector<uint8_t> r = b.data;
  // Keeps the fixed 100 bytes, subject included, and replaces only the text after them. That is
  // why "quarterly" is still found below while "order" is not.
  r.resize(100);
  std::string text = "Revised: the numbers changed.";
  r.insert(r.end(), text.begin(), text.end());
  r.push_back(0);
  ASSERT_EQ(b.Update(r, 4), B_OK);
  EXPECT_EQ(Find(b, "ANNA", "order"), std::vector<uint32_t>{});
  EXPECT_EQ(Find(b, "ANNA", "revised numbers quarterly"), std::vector<uint32_t>{n});
  // Marked read: the words stay.
  Read(b, n);
  r = b.data;
  // Byte 1 lies outside both text ranges, so the update changes no word.
  r[1] = 1;
  ASSERT_EQ(b.Update(r, 4), B_OK);
  EXPECT_EQ(Find(b, "ANNA", "revised"), std::vector<uint32_t>{n});
  // Taken back with the transaction, kept with it.
  ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  // The transaction holds an insert and a delete, so the abort has to take back both directions:
  // the new words must vanish and the deleted record's words must return.
  Put(b, "ANNA", "Zebra crossing", "");
  Read(b, n);
  ASSERT_EQ(b.Delete(4), B_OK);
  ASSERT_EQ(BTRCALL(B_ABORT_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  EXPECT_EQ(Find(b, "ANNA", "zebra"), std::vector<uint32_t>{});
  EXPECT_EQ(Find(b, "ANNA", "revised"), std::vector<uint32_t>{n});
  ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  uint32_t kept = Put(b, "ANNA", "Zebra crossing", "");
  EXPECT_EQ(Find(b, "ANNA", "zebra"), std::vector<uint32_t>{kept});  // its own writes
  Read(b, n);
  ASSERT_EQ(b.Delete(4), B_OK);
  ASSERT_EQ(BTRCALL(B_END_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  EXPECT_EQ(Find(b, "ANNA", "zebra"), std::vector<uint32_t>{kept});
  EXPECT_EQ(Find(b, "ANNA", "revised"), std::vector<uint32_t>{});
  EXPECT_TRUE(Problems(path).empty());
}

// Runs `body` in a forked child and returns the child's pid, to be passed to Wait. The body's
// return value becomes the exit code, which is why the bodies number their failures.
pid_t Spawn(const std::function<int()>& body) {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The child is killed when its parent dies, so an aborted test run leaves no writer behind on
    // the file.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Covers a parent that died between the fork and the prctl: no signal would come for that, but
    // the child already has another parent.
    if (getppid() != parent) _exit(1);
    // _exit and not exit: the child must not run the exit handlers or flush the buffers it
    // inherited from the test process.
    _exit(body());
  }
  return pid;
}

// Returns the exit code, or 128 plus the signal number for a child that was killed (SIGKILL, 9,
// gives 137), or -1 when waiting fails. 0 therefore means the body ran to its end.
int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_P(TextIndex, WritesOfAnotherProcessAreFound) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t mine = Put(b, "ANNA", "Harbour", "");
  pid_t child = Spawn([&] {
    // The child opens a block of its own; an SQLite connection must not be carried across a fork,
    // so the inherited `b` is left alone.
    Block c;
    if (c.Open(path) != B_OK) return 1;
    Message m;
    m.owner = "ANNA";
    m.subject = "Harbour lights";
    std::vector<uint8_t> r = Encode(m);
    if (c.Insert(r, 4) != B_OK) return 2;
    // Deletes the parent's record, so the parent's find has to drop a number it had indexed itself
    // as well as pick up a new one.
    if (c.Equal(4, NumberKey(mine)) != B_OK || c.Delete(4) != B_OK) return 3;
    return 0;
  });
  ASSERT_EQ(Wait(child), 0);
  std::vector<uint32_t> found = Find(b, "ANNA", "harbour");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_GT(found[0], mine);
  EXPECT_EQ(Find(b, "ANNA", "lights"), found);
}

// The records of `owner` whose words hold `words`, found the slow way: every record read.
std::vector<uint32_t> Walked(Block& b, const std::string& owner, const std::string& words) {
  // The query is folded by the same function as the records, so case and accents cannot make this
  // answer differ from the index's.
  std::vector<std::string> query;
  std::istringstream in(RecmanFoldWords(words.data(), words.size()));
  for (std::string w; in >> w;) query.push_back(w);
  std::vector<uint32_t> out;
  // Walks in key 4 order, so the result can be compared directly with what Find returns. It moves
  // the block's position.
  for (int16_t st = b.First(4); st == B_OK; st = b.Next(4)) {
    if (GetText(b.data, 2, 9) != owner) continue;
    std::string subject = GetText(b.data, 36, 64), text = GetText(b.data, 100, 4096);
    // Each word gets a space before it, so searching for a space plus the query word matches only
    // at the beginning of a word: "bud" is found in " budget 2027", "get" is not.
    std::string all = " " + RecmanFoldWords(subject.data(), subject.size()) + " " +
                      RecmanFoldWords(text.data(), text.size());
    // With no query words this is true for every record, where a find would refuse; callers have
    // to pass at least one word.
    bool every = std::all_of(query.begin(), query.end(), [&](const std::string& w) {
      return all.find(" " + w) != std::string::npos;
    });
    if (every) out.push_back(GetLE32(b.data, 20));
  }
  return out;
}

const char* const kVocabulary[] = {"apple", "banana", "cherry", "d\xE9j\xE0", "elder", "fig", "grape",
                                   "h\xFCgel", "iris", "jasmine", "kiwi", "lemon"};

// Gives the same words for the same seed on every run. The unsigned arithmetic wraps by
// definition, and the upper bits are used because the lowest bits of such a generator repeat after
// a few steps. The 12 is the length of kVocabulary and has to follow it.
std::string Sentence(unsigned seed, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += std::string(i ? " " : "") + kVocabulary[(seed >> 16) % 12];
  }
  return s;
}

// Covers the whole life of an older file: no index, index added but empty, built in slices under
// another process's writes, complete. The final proof is that Find and Walked agree.
TEST_P(TextIndex, OldFileBuiltInSlicesWhileAnotherProcessWrites) {
  std::string path = Make(kStoreKeys);  // made before the index
  Block b, early;
  ASSERT_EQ(b.Open(path), B_OK);
  ASSERT_EQ(early.Open(path), B_OK);  // open before the index comes
  const int kOld = GetParam() == Engine::Sqlite ? 6000 : 3000;
  // All the old records go into one transaction instead of one commit each.
  ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  // Every third record is BERT's. Up to 49 x's are glued to the last word of the text, so i = 2
  // ends in a word with "xx" behind it: it still matches by its beginning, and the query "xx" must
  // find nothing.
  for (int i = 0; i < kOld; ++i)
    Put(b, i % 3 ? "ANNA" : "BERT", Sentence(i, 3), Sentence(i * 7 + 1, 1 + i % 40) + std::string(i % 50, 'x'));
  ASSERT_EQ(BTRCALL(B_END_TRANSACTION, b.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  bool present = true;
  // `present` and both counts start with values the answer should not have, so a call that left
  // `present` alone would be noticed.
  uint64_t built = 1, total = 1;
  ASSERT_EQ(RecmanTextIndexState(b.pos, present, built, total), B_OK);
  EXPECT_FALSE(present);
  int16_t st = B_OK;
  Find(b, "ANNA", "apple", &st);
  EXPECT_EQ(st, B_TEXT_INDEX_INCOMPLETE);
  EXPECT_EQ(RecmanBuildTextIndex(b.pos, built, total), B_TEXT_INDEX_INCOMPLETE);

  // None of the three refused definitions may leave an index behind: the valid call after them
  // would otherwise report B_FILE_EXISTS.
  EXPECT_EQ(RecmanAddTextIndex(b.pos, "text 5000 10\n"), B_BAD_KEY_DEFINITION);
  EXPECT_EQ(RecmanAddTextIndex(b.pos, kStoreKeys), B_BAD_KEY_DEFINITION);  // no text lines
  EXPECT_EQ(RecmanAddTextIndex(b.pos, (std::string(kDirectoryKeys) + "text 22 30\n").c_str()),
            B_BAD_KEY_DEFINITION);  // another file's keys
  ASSERT_EQ(RecmanAddTextIndex(b.pos, kIndexedKeys.c_str()), B_OK);
  EXPECT_EQ(RecmanAddTextIndex(b.pos, "text 36 64\n"), B_FILE_EXISTS);
  ASSERT_EQ(RecmanTextIndexState(b.pos, present, built, total), B_OK);
  EXPECT_TRUE(present);
  EXPECT_EQ(built, 0u);
  EXPECT_GE(total, static_cast<uint64_t>(kOld));
  Find(b, "ANNA", "apple", &st);
  EXPECT_EQ(st, B_TEXT_INDEX_INCOMPLETE);
  // A block opened before the index keeps it with its writes.
  uint32_t walrus = Put(early, "ANNA", "Walrus", "apple");

  // Another workstation inserts, changes and deletes old and new records meanwhile.
  int ready[2];
  // Holds back the building until the child has opened the file, so that the slices and the
  // child's writes can overlap.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = Spawn([&] {
    Block c;
    if (c.Open(path) != B_OK) return 1;
    if (write(ready[1], "x", 1) != 1) return 2;
    for (int i = 0; i < 150; ++i) {
      // Steps through the old numbers by 37: 1, 38, 75 and so on, wrapping at kOld. Within 150
      // rounds no number repeats, so even rounds change and odd rounds delete a record not touched
      // before, whether or not a slice has reached it.
      uint32_t old = static_cast<uint32_t>(1 + (i * 37) % kOld);
      if (c.Equal(4, NumberKey(old)) == B_OK) {
        if (i % 2) {
          if (c.Delete(4) != B_OK) return 3;
        } else {
          std::vector<uint8_t> r = c.data;
          r.resize(100);
          std::string text = "kumquat " + Sentence(i, 5);
          r.insert(r.end(), text.begin(), text.end());
          r.push_back(0);
          if (c.Update(r, 4) != B_OK) return 4;
        }
      }
      Message m;
      m.owner = "ANNA";
      // "kumquat" is not in kVocabulary, so any record found by it was written by the child.
      m.subject = "kumquat " + Sentence(i * 3, 2);
      std::vector<uint8_t> r = Encode(m);
      if (c.Insert(r, 4) != B_OK) return 5;
    }
    return 0;
  });
  char x;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  int slices = 0;
  do {
    st = RecmanBuildTextIndex(b.pos, built, total);
    // In a do-while, `continue` goes to the condition, so a slice that met a lock is tried again
    // as long as the counts still show work left.
    if (st == B_LOCKED) continue;
    ASSERT_EQ(st, B_OK);
    ++slices;
  } while (built < total);
  // The comparison has to wait for the child's end: Find and Walked read the file one after the
  // other, and a write between them would make them differ.
  ASSERT_EQ(Wait(child), 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_GE(slices, 1);
  for (const char* owner : {"ANNA", "BERT"})
    for (const std::string words : {"apple", "d\xC9J", "kumquat", "kumquat apple", "h\xFCgel lemon", "walrus", "xx"})
      EXPECT_EQ(Find(b, owner, words), Walked(b, owner, words)) << owner << " " << words;
  EXPECT_EQ(Find(b, "ANNA", "walrus"), std::vector<uint32_t>{walrus});
  EXPECT_FALSE(Find(b, "ANNA", "kumquat").empty());
  EXPECT_EQ(RecmanBuildTextIndex(b.pos, built, total), B_OK);  // nothing left: says so
  EXPECT_EQ(built, total);
  EXPECT_TRUE(Problems(path).empty());
}

// Another workstation that opened the file before the index came keeps it with its writes
// from then on: none of its records is missing from the index once it is built.
TEST_P(TextIndex, AWorkstationOpenBeforeTheIndexKeepsIt) {
  std::string path = Make(kStoreKeys);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t old = Put(b, "ANNA", "Old walrus", "");
  // Two pipes fix the order: the child opens the file and inserts, reports on `done`, the parent
  // adds the index, and only after the byte on `go` does the child write again.
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = Spawn([&] {
    Block c;
    if (c.Open(path) != B_OK) return 1;
    Message m;
    m.owner = "ANNA";
    m.subject = "Walrus before";
    std::vector<uint8_t> r = Encode(m);
    if (c.Insert(r, 4) != B_OK) return 2;
    if (write(done[1], "x", 1) != 1) return 3;
    char x;
    if (read(go[0], &x, 1) != 1) return 4;
    for (int i = 0; i < 3; ++i) {  // at once after the index is added, then again
      m.subject = "Walrus after";
      // Encoded anew for each insert, because Insert has written a number into the buffer.
      r = Encode(m);
      if (c.Insert(r, 4) != B_OK) return 5;
    }
    return 0;
  });
  char x;
  ASSERT_EQ(read(done[0], &x, 1), 1);
  // Shows that the definition may consist of text lines without the file's keys, and that a remark
  // after # is accepted.
  ASSERT_EQ(RecmanAddTextIndex(b.pos, "text 36 64  # text lines alone\ntext 100 4096\n"), B_OK);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  ASSERT_EQ(Wait(child), 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
  // `total` starts at 1 so that the while loop below is entered; the first call replaces both
  // counts.
  uint64_t built = 0, total = 1;
  while (built < total) ASSERT_EQ(RecmanBuildTextIndex(b.pos, built, total), B_OK);
  std::vector<uint32_t> found = Find(b, "ANNA", "walrus");
  // Five: the old record, the child's insert before the index, and its three after it.
  EXPECT_EQ(found.size(), 5u);
  EXPECT_EQ(found, Walked(b, "ANNA", "walrus"));
  EXPECT_EQ(found.front(), old);
  EXPECT_EQ(Find(b, "ANNA", "after").size(), 3u);
  EXPECT_TRUE(Problems(path).empty());
}

TEST_P(TextIndex, AFileWithoutTextLinesHasNoIndex) {
  std::string path = Make(kStoreKeys);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Put(b, "ANNA", "Anything", "");
  int16_t st = B_OK;
  // The status is the point here: a file without an index reports that, and does not pass for one
  // in which nothing matches.
  Find(b, "ANNA", "anything", &st);
  EXPECT_EQ(st, B_TEXT_INDEX_INCOMPLETE);
  RecmanFileInfo info;
  std::string error;
  ASSERT_EQ(RecmanDescribeFile(path, info, error), B_OK) << error;
  EXPECT_EQ(info.definitions.find("text"), std::string::npos);
  EXPECT_FALSE(info.textIndex);
}

TEST_P(TextIndex, DescribedAndCopiedWithTheFile) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  uint32_t n = Put(b, "ANNA", "Copied words", "travel well");
  RecmanFileInfo info;
  std::string error;
  ASSERT_EQ(RecmanDescribeFile(path, info, error), B_OK) << error;
  EXPECT_NE(info.definitions.find("text 36 64\ntext 100 4096\n"), std::string::npos) << info.definitions;
  EXPECT_TRUE(info.textIndex);
  // A file created with its index has nothing left to build, so the two counts agree even after an
  // insert.
  EXPECT_EQ(info.textBuilt, info.textTotal);
  // Into a new SQLite file: the definition and the words come along.
  long long copied = 0;
  std::string copy = dir_.File("COPY.DBD");
  ASSERT_EQ(RecmanCopyFile(path, copy, copied, error), B_OK) << error;
  EXPECT_EQ(copied, 1);
  Block c;
  ASSERT_EQ(c.Open(copy), B_OK);
  EXPECT_EQ(Find(c, "ANNA", "travel copied"), std::vector<uint32_t>{n});
  EXPECT_TRUE(Problems(copy).empty());
}

TEST_P(TextIndex, CheckFindsADamagedIndex) {
  std::string path = Make();
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Put(b, "ANNA", "First words", "");
  Put(b, "ANNA", "Second words", "");
  ASSERT_TRUE(Problems(path).empty());
  std::string error;
  // The engines keep the words in different places: SQLite in the table recman_words under the
  // record's rowid, the server in a column of the records table. The damage is therefore written
  // in two ways, but the reported problem must name the record id and the words on both.
  if (GetParam() == Engine::Sqlite)
    ASSERT_TRUE(ExecOnFile(path, "UPDATE recman_words SET words = 'other' WHERE rowid = 1", error)) << error;
  else
    ASSERT_TRUE(ExecOnFile(path, "UPDATE {records} SET words = to_tsvector('simple', 'other') WHERE id = 1", error))
        << error;
  std::vector<std::string> problems = Problems(path);
  // Exactly one problem: the undamaged second record must not be reported along with the first.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("record id 1"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("words"), std::string::npos) << problems[0];
  // SQLite: record 1 gets its proper words back and record 2 loses its row, so only a missing
  // entry is left to find. Server: the constraint is dropped before the words of all records are
  // set to NULL.
  if (GetParam() == Engine::Sqlite)
    ASSERT_TRUE(ExecOnFile(path, "UPDATE recman_words SET words = 'first words' WHERE rowid = 1;"
                                 "DELETE FROM recman_words WHERE rowid = 2", error)) << error;
  else
    ASSERT_TRUE(ExecOnFile(path, "ALTER TABLE {records} DROP CONSTRAINT recman_words_kept;"
                                 "UPDATE {records} SET words = NULL", error)) << error;
  problems = Problems(path);
  EXPECT_FALSE(problems.empty());
}

// Runs each TEST_P above once per engine, so their bodies must hold for both or branch on
// GetParam().
INSTANTIATE_TEST_SUITE_P(Engines, TextIndex, ::testing::Values(Engine::Sqlite, Engine::Server), EngineName);

// ---------------------------------------------------------------------------------------
// SQLite only: what the file holds.

long long Scalar(const std::string& path, const std::string& sql) {
  // Reads one number through a read-only connection of its own, beside the block that has the file
  // open. It returns -1 when the open, the statement or the first row fails.
  sqlite3* db = nullptr;
  long long v = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  // Called after a failed open as well, since SQLite usually hands back a handle then too, and
  // closing a null one does nothing.
  sqlite3_close(db);
  return v;
}

TEST(TextIndexSqlite, MarkingReadWritesNoWords) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kIndexedKeys.c_str());
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Message m;
  m.owner = "ANNA";
  m.subject = "Unread";
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(b.Insert(r, 4), B_OK);
  // Puts the number of blocks and their total length in the index's data table into one number: 3
  // blocks of 60 bytes together give 3000060. Words written to the index show as a change of it.
  const std::string index = "SELECT count(*) * 1000000 + sum(length(block)) FROM recman_words_data";
  long long before = Scalar(path, index);
  ASSERT_EQ(b.Equal(4, NumberKey(GetLE32(r, 20))), B_OK);
  r = b.data;
  r[1] = 1;
  ASSERT_EQ(b.Update(r, 4), B_OK);
  EXPECT_EQ(Scalar(path, index), before);
  ASSERT_EQ(b.Equal(4, NumberKey(GetLE32(r, 20))), B_OK);
  r = b.data;
  // Offset 36 is the first byte of the subject, so "Unread" becomes "Xnread" and the words really
  // change. Without this step an unchanging measure would pass the test too.
  r[36] = 'X';
  ASSERT_EQ(b.Update(r, 4), B_OK);
  EXPECT_NE(Scalar(path, index), before);  // a new subject is written
}

// A find is one read of several statements. While another workstation holds the commit
// byte (in its commit), the find waits before its read takes the shared lock, once, and
// never again inside it: that commit would be waiting for the read.
TEST(TextIndexSqlite, AFindWaitsForAnotherWorkstationsCommitOnceAndNotInsideItsRead) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kIndexedKeys.c_str());
  // A short wait makes the number of waits measurable: one takes about 400 ms, two would take
  // about 800.
  RecmanSetLockWait(400);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Message m;
  m.owner = "ANNA";
  m.subject = "Waiting words";
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(b.Insert(r, 4), B_OK);
  // Held for the whole find and released only after the time is taken. The find therefore succeeds
  // by waiting out its limit and going on, not because the byte became free.
  CommitByteHeld committer(path);
  ASSERT_TRUE(committer.held());
  std::vector<uint8_t> owner = KeyBuffer("ANNA");
  std::vector<std::string> found;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RecmanFindText(b.pos, "waiting", 2, owner.data(), kKeyBufferLength, 4, found), B_OK);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  committer.Release();
  RecmanSetLockWait(10000);
  EXPECT_EQ(found.size(), 1u);
  // The lower limit leaves 10 ms for rounding; the upper one, 750, stays below two full waits.
  EXPECT_GE(ms, 390) << "the find waited for the commit";
  EXPECT_LT(ms, 750) << "its read's later statements did not wait again";
}

TEST(TextIndexSqlite, SchemaCheckAcceptsTheIndexOnly) {
  // Each statement makes the schema differ in one way: a foreign table, a foreign word index, a
  // name that merely begins like the index's own, the index's table under its name but defined
  // differently, a trigger, and the index missing although the file was made with one.
  const char* const foreign[] = {
      "CREATE TABLE extra(x)",
      "CREATE VIRTUAL TABLE other USING fts5(x)",
      "CREATE TABLE recman_words_more(x)",
      "DROP TABLE recman_words; CREATE VIRTUAL TABLE recman_words USING fts5(words)",
      "CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END",
      "DROP TABLE recman_words",
  };
  for (const char* sql : foreign) {
    // A new directory and file for each statement, so that a refusal comes from this change alone.
    TempDir dir;
    std::string path = CreateOrDie(dir, "STATUS.DBD", kIndexedKeys.c_str());
    Block b;
    ASSERT_EQ(b.Open(path), B_OK);  // the index's own tables are accepted
    // Closed before the schema is changed, so that the open below looks at the file afresh.
    ASSERT_EQ(b.Close(), B_OK);
    std::string error;
    ASSERT_TRUE(ExecOnFile(path, sql, error)) << sql << ": " << error;
    EXPECT_EQ(b.Open(path), B_NOT_A_RECORD_FILE) << sql;
  }
}

// Damages the index's internal data and leaves the words stored for each record alone, so
// comparing words record by record would find nothing; the check has to examine the index itself.
TEST(TextIndexSqlite, CheckFindsADamagedWordIndex) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kIndexedKeys.c_str());
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Message m;
  m.owner = "ANNA";
  for (int i = 0; i < 20; ++i) {
    m.subject = "word" + std::to_string(i);
    std::vector<uint8_t> r = Encode(m);
    ASSERT_EQ(b.Insert(r, 4), B_OK);
  }
  ASSERT_TRUE(Problems(path).empty());
  std::string error;
  // The words kept agree with the records, the index over them does not.
  ASSERT_TRUE(ExecOnFile(path, "DELETE FROM recman_words_data WHERE id > 1", error)) << error;
  std::vector<std::string> problems = Problems(path);
  // An ASSERT, because the next line reads the first problem.
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("text index"), std::string::npos) << problems[0];
}

}  // namespace
