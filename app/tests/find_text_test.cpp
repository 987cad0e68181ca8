// What Find makes of the typed words and of its language texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "find_message.h"
#include "message_find.h"

namespace {

struct WordsCase {
  const char* name;
  std::string typed;  // Windows-1252
  std::vector<std::string> words;
};

class FindWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(FindWordsTest, FoldsAsTheIndexDoes) { EXPECT_EQ(FindWords(GetParam().typed), GetParam().words); }

// Words come out in the order they were first typed, and text with nothing but punctuation gives
// an empty list. The sharp s becomes two letters. Its literal is split before the "e" because a
// hex escape takes in every hex digit that follows, and "e" is one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindWordsTest,
    testing::Values(WordsCase{"oneWord", "Budget", {"budget"}},
                    WordsCase{"accentsAndCapitals", "M\xDCLLER Caf\xE9", {"muller", "cafe"}},
                    WordsCase{"punctuationSeparates", "  report,draft! ", {"report", "draft"}},
                    WordsCase{"aWordTwiceAsksOnce", "plan Plan PLAN", {"plan"}},
                    WordsCase{"sharpS", "Stra\xDF" "e", {"strasse"}},
                    WordsCase{"nothingLeft", " -- !! ", {}}, WordsCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
  const char* name;
  std::string format;
  std::string value;
  std::vector<long> numbers;
  std::string text;
};

class FillFindTextTest : public testing::TestWithParam<FillCase> {};

TEST_P(FillFindTextTest, FillsOnlyWhatItIsGiven) {
  const FillCase& c = GetParam();
  std::string text;
  // The numbers are passed as a braced list, whose length is fixed where it is written, so each
  // length needs a call of its own. A row with more than two numbers would have only its first two
  // passed on.
  switch (c.numbers.size()) {
    case 0: text = FillFindText(c.format, c.value, {}); break;
    case 1: text = FillFindText(c.format, c.value, {c.numbers[0]}); break;
    default: text = FillFindText(c.format, c.value, {c.numbers[0], c.numbers[1]}); break;
  }
  EXPECT_EQ(text, c.text);
}

// The last row guards against reading a filled-in value as format: "%s" becomes "%d%s", which is
// not scanned again, so the 7 finds no place.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillFindTextTest,
    testing::Values(FillCase{"words", "No message contains \"%s\".", "zebra", {}, "No message contains \"zebra\"."},
                    FillCase{"progress", "%d of %d messages", "", {120, 5000}, "120 of 5000 messages"},
                    // A translator's extra or foreign "%" is left as it stands.
                    FillCase{"secondValueStays", "%s and %s", "a", {}, "a and %s"},
                    FillCase{"numberBeyondTheGivenStays", "%d %d %d", "", {1, 2}, "1 2 %d"},
                    FillCase{"otherConversionsStay", "%x %n %p%", "v", {}, "%x %n %p%"},
                    FillCase{"valueWithPercent", "[%s]", "%d%s", {7}, "[%d%s]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
