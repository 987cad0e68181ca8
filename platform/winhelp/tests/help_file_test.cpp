// The help file reader: well-formed files, damaged ones (each refused with its line and
// reason), reading from disk, and the program's own help file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "help_file.h"

namespace platform::help {
namespace {

// Feeds text to the help file reader and checks the resulting topics, paragraphs, spans and
// keyword index, or the exact error. ParseHelpFile is tested on strings, while LoadHelpFile is
// tested on files in a temporary directory, where its messages put the path around the parser's
// reason. AllText joins a paragraph's spans so that wording can be compared apart from how links
// split it. Random edits of a real file then check that whatever parses has no dangling link, and
// the last tests hold the English and German help files to the contexts they must cover.
std::string AllText(const HelpParagraph& p) {
  std::string s;
  for (const HelpSpan& span : p.spans) s += span.text;
  return s;
}

TEST(HelpFileParse, TopicsParagraphsLinksKeywordsAndBullets) {
  // The lines end in CRLF, which must not show up in titles or text. Topic 3 stands before topic 7
  // and links to it, so link targets can be settled only once all topics are known.
  const std::string text =
      "# a comment before everything\r\n"
      "@title Demo Help\r\n"
      "@contents 7\r\n"
      "\r\n"
      "@topic 3 Second topic\r\n"
      "@keywords beta; shared\r\n"
      "First line of a paragraph\r\n"
      "   continues here.\r\n"
      "\r\n"
      "- a bullet that\r\n"
      "  goes on\r\n"
      "- another bullet with [[7]]\r\n"
      "\r\n"
      "@@home is kept with one at sign\r\n"
      "@topic 7 Contents\r\n"
      "@keywords alpha;  ; Shared\r\n"
      "Go to [[3|the second topic]] or [[ 3 | again ]].\r\n";
  HelpFile file;
  std::string error;
  ASSERT_TRUE(ParseHelpFile(text, file, error)) << error;
  EXPECT_EQ(file.title, "Demo Help");
  EXPECT_EQ(file.contents, 7u);
  ASSERT_EQ(file.topics.size(), 2u);

  const HelpTopic* second = file.Find(3);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->title, "Second topic");
  EXPECT_EQ(second->keywords, (std::vector<std::string>{"beta", "shared"}));
  // The four are the joined two-line paragraph, the two bullets and the "@@" line. A new "- " ends
  // the bullet before it without a blank line between them.
  ASSERT_EQ(second->paragraphs.size(), 4u);
  EXPECT_EQ(AllText(second->paragraphs[0]), "First line of a paragraph continues here.");
  EXPECT_FALSE(second->paragraphs[0].bullet);
  EXPECT_TRUE(second->paragraphs[1].bullet);
  EXPECT_EQ(AllText(second->paragraphs[1]), "a bullet that goes on");
  EXPECT_TRUE(second->paragraphs[2].bullet);
  // [[7]] takes the title of its topic, which comes later in the file.
  ASSERT_EQ(second->paragraphs[2].spans.size(), 2u);
  EXPECT_TRUE(second->paragraphs[2].spans[1].link);
  EXPECT_EQ(second->paragraphs[2].spans[1].text, "Contents");
  EXPECT_EQ(second->paragraphs[2].spans[1].target, 7u);
  // "@@" at the start of a line gives one '@'.
  EXPECT_EQ(AllText(second->paragraphs[3]), "@home is kept with one at sign");

  const HelpTopic* contents = file.Find(7);
  ASSERT_NE(contents, nullptr);
  // Keywords are split at semicolons and trimmed, and the empty one in "alpha;  ; Shared" is
  // dropped. Their case is kept.
  EXPECT_EQ(contents->keywords, (std::vector<std::string>{"alpha", "Shared"}));
  const auto& spans = contents->paragraphs.at(0).spans;
  // Text and links alternate: "Go to ", link, " or ", link, ".". Blanks inside "[[ 3 | again ]]"
  // are trimmed, while those around a link stay in the plain spans.
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(spans[0].text, "Go to ");
  EXPECT_TRUE(spans[1].link);
  EXPECT_EQ(spans[1].text, "the second topic");
  EXPECT_EQ(spans[1].target, 3u);
  EXPECT_EQ(spans[2].text, " or ");
  EXPECT_EQ(spans[3].text, "again");
  EXPECT_EQ(spans[4].text, ".");
  EXPECT_EQ(file.Find(4), nullptr);
}

TEST(HelpFileParse, ContentsDefaultsToTheFirstTopicAndIndexIsSorted) {
  HelpFile file;
  std::string error;
  ASSERT_TRUE(ParseHelpFile("@topic 42 One\n@keywords zebra; Apple\n@topic 5 Two\n"
                            "@keywords apple; mango\n",
                            file, error))
      << error;
  // Without @contents the first topic in the file is taken, here 42, and not the one with the
  // lowest number, 5.
  EXPECT_EQ(file.contents, 42u);
  EXPECT_TRUE(file.title.empty());
  std::vector<IndexEntry> index = BuildIndex(file);
  // There is one entry for each pair of keyword and topic, so two topics with two keywords each
  // give four. "Apple" and "apple" are not merged.
  ASSERT_EQ(index.size(), 4u);
  // Without regard to case; equal keywords keep the order of their topics in the file.
  EXPECT_EQ(index[0].keyword, "Apple");
  EXPECT_EQ(index[0].context, 42u);
  EXPECT_EQ(index[1].keyword, "apple");
  EXPECT_EQ(index[1].context, 5u);
  EXPECT_EQ(index[2].keyword, "mango");
  EXPECT_EQ(index[3].keyword, "zebra");
}

struct Damaged {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string text;
  // The whole message, compared exactly, including the line number where there is one.
  std::string error;
};

class HelpFileDamaged : public testing::TestWithParam<Damaged> {};

TEST_P(HelpFileDamaged, IsRefusedWithLineAndReason) {
  HelpFile file;
  // Old content shows that a refused parse clears the result instead of leaving it half old.
  file.title = "left over";
  std::string error;
  EXPECT_FALSE(ParseHelpFile(GetParam().text, file, error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_TRUE(file.topics.empty());
  EXPECT_TRUE(file.title.empty());
}

// Several cases sit right at a limit: 4294967296 is one more than 32 bits can hold, and 2001
// characters is one over the longest line. BinaryData passes its length, 11 + 6 = 17 bytes,
// because a plain literal would end at the NUL and leave a valid file. An error that shows only
// after all topics are read, such as a link or @contents naming a missing topic, still gives the
// line where the reference stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpFileDamaged,
    testing::Values(
        Damaged{"Empty", "", "no topics"},
        Damaged{"OnlyHeader", "@title T\n# nothing else\n", "no topics"},
        Damaged{"TextFirst", "hello\n@topic 1 T\n", "line 1: text before the first @topic"},
        Damaged{"BinaryData", std::string("@topic 1 T\nab\0cd\n", 17), "not a text file"},
        Damaged{"TopicWithoutNumber", "@topic x T\n", "line 1: @topic needs a context number"},
        Damaged{"TopicNumberTooLarge", "@topic 4294967296 T\n",
                "line 1: @topic needs a context number"},
        Damaged{"NegativeNumber", "@topic -1 T\n", "line 1: @topic needs a context number"},
        Damaged{"TopicWithoutTitle", "@topic 1\n", "line 1: @topic needs a title of 1 to 200 characters"},
        Damaged{"DuplicateContext", "@topic 1 A\n\n@topic 1 B\n",
                "line 3: context 1 is already the topic of line 1"},
        Damaged{"UnclosedLink", "@topic 1 A\nsee [[1|here\n", "line 2: a link [[ without its ]]"},
        Damaged{"LinkWithoutNumber", "@topic 1 A\nsee [[x|here]]\n",
                "line 2: a link needs a context number: [[x|here]]"},
        Damaged{"LinkWithEmptyText", "@topic 1 A\nsee [[1|]]\n", "line 2: a link with an empty text"},
        Damaged{"LinkToNowhere", "@topic 1 A\n\n\nsee [[9|there]]\n",
                "line 4: a link to context 9, which no topic has"},
        Damaged{"UnknownDirective", "@topic 1 A\n@bogus x\n", "line 2: unknown directive @bogus"},
        Damaged{"KeywordsFirst", "@keywords a\n@topic 1 A\n",
                "line 1: @keywords before the first @topic"},
        Damaged{"TitleLate", "@topic 1 A\n@title T\n", "line 2: @title after the first @topic"},
        Damaged{"ContentsMissing", "@contents 7\n@topic 1 A\n",
                "line 1: @contents names context 7, which no topic has"},
        Damaged{"ContentsNotANumber", "@contents seven\n", "line 1: @contents needs a context number"},
        Damaged{"LineTooLong", "@topic 1 A\n" + std::string(2001, 'x') + "\n",
                "line 2: line longer than 2000 characters"}),
    [](const testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

class HelpFileLoad : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array, and the path is taken
    // from it afterwards.
    char pattern[] = "/tmp/winhelp-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // Binary mode keeps the bytes as given. The temporary stream is closed at the end of this
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(HelpFileLoad, ReadsAGoodFile) {
  HelpFile file;
  std::string error;
  ASSERT_TRUE(LoadHelpFile(Write("good.hlp", "@topic 0 Start\nHello.\n"), file, error)) << error;
  ASSERT_EQ(file.topics.size(), 1u);
  EXPECT_EQ(file.topics[0].title, "Start");
}

TEST_F(HelpFileLoad, EachFailureIsOneLine) {
  HelpFile file;
  std::string error;
  const std::string missing = dir_ + "/missing.hlp";
  EXPECT_FALSE(LoadHelpFile(missing, file, error));
  EXPECT_EQ(error, "Cannot open the help file " + missing + ": No such file or directory.");

  // A directory exists and so gets a reason of its own instead of a system error.
  EXPECT_FALSE(LoadHelpFile(dir_, file, error));
  EXPECT_EQ(error, "Cannot open the help file " + dir_ + ": not a file.");

  const std::string damaged = Write("damaged.hlp", "@topic 0 Start\n[[5|nowhere]]\n");
  EXPECT_FALSE(LoadHelpFile(damaged, file, error));
  EXPECT_EQ(error, "The help file " + damaged +
                       " is damaged (line 2: a link to context 5, which no topic has).");

  // This text has no @topic, so the parser would refuse it as well; the expected wording shows
  // that the size is checked first.
  const std::string large = Write("large.hlp", std::string(kMaxHelpFileSize + 10, 'a'));
  EXPECT_FALSE(LoadHelpFile(large, file, error));
  EXPECT_EQ(error, "The help file " + large + " is too large to be a help file.");
  EXPECT_TRUE(file.topics.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Mutated copies of a good file (bytes changed, lines dropped, cut short) either parse or
// are refused with one line naming where; none crashes or hangs.
TEST(HelpFileParse, MutatedFilesParseOrAreRefusedInOneLine) {
  std::ifstream in(PROGRAM_HELP_FILE, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened would give an empty string, and the rounds below would test
  // nothing.
  ASSERT_GT(good.size(), 1000u);
  // The fixed seed makes a failing round come back on the next run of the same build.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after a few steps, so the lowest eight are
    // dropped and 24 are used.
    return (seed >> 8) & 0xFFFFFF;
  };
  // Holds the format's own marks, line ends, digits, a NUL and a byte that is not ASCII. The NUL
  // inside is why the length comes from sizeof, less one for the terminator: 23 choices, where
  // strlen would stop at 21.
  const char alphabet[] = "[]|@#-* \n\r0123456789x\0\xff";
  int refused = 0, parsed = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string text = good;
    const int edits = 1 + int(next() % 6);
    // A cut at position 0 leaves nothing, and the remainder by a size of zero below would be
    // undefined, so editing stops there.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = next() % text.size();
      switch (next() % 4) {
        case 0: text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
        // Removes 1 to 40 bytes; erase stops at the end of the text when fewer are left.
        case 1: text.erase(at, 1 + next() % 40); break;
        case 2: text.insert(at, std::string(1 + next() % 3, alphabet[next() % (sizeof alphabet - 1)])); break;
        case 3: text.resize(at); break;
      }
    }
    HelpFile file;
    std::string error;
    // A successful parse promises at least one topic, a contents number that can be found and a
    // topic behind each link, so callers can follow links without finding nothing.
    if (ParseHelpFile(text, file, error)) {
      ++parsed;
      EXPECT_FALSE(file.topics.empty());
      EXPECT_NE(file.Find(file.contents), nullptr);
      for (const HelpTopic& t : file.topics)
        for (const HelpParagraph& p : t.paragraphs)
          for (const HelpSpan& span : p.spans)
            if (span.link) {
              EXPECT_NE(file.Find(span.target), nullptr);
            }
    } else {
      ++refused;
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(error.find('\n'), std::string::npos);
      EXPECT_TRUE(file.topics.empty());
    }
  }
  // Both outcomes occur, so the mutations reach the reader's checks and its good path.
  EXPECT_GT(refused, 100);
  EXPECT_GT(parsed, 100);
}

// The program's help files, English and German: the contexts the program asks for, each
// reachable from the contents topic, and an index.
class ProgramHelpFile : public testing::TestWithParam<const char*> {};

TEST_P(ProgramHelpFile, HasEveryContextTheProgramAsksFor) {
  HelpFile file;
  std::string error;
  ASSERT_TRUE(LoadHelpFile(GetParam(), file, error)) << error;
  // Zero is an ordinary context number here, not a sign that no contents topic is set.
  EXPECT_EQ(file.contents, 0u);
  const HelpTopic* contents = file.Find(0);
  ASSERT_NE(contents, nullptr);
  for (uint32_t context : {5u, 10u, 15u, 20u, 25u}) {
    const HelpTopic* topic = file.Find(context);
    ASSERT_NE(topic, nullptr) << context;
    EXPECT_FALSE(topic->paragraphs.empty()) << context;
    EXPECT_FALSE(topic->keywords.empty()) << context;
    // Only a link directly in the contents topic counts; a topic reached through another one fails
    // the check.
    bool linked = false;
    for (const HelpParagraph& p : contents->paragraphs)
      for (const HelpSpan& s : p.spans) linked = linked || (s.link && s.target == context);
    EXPECT_TRUE(linked) << "contents has no link to " << context;
  }
  // One keyword for each of the five topics above would give only five entries, so the index must
  // be richer than that loop demands.
  EXPECT_GE(BuildIndex(file).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramHelpFile, testing::Values(PROGRAM_HELP_FILE, GERMAN_HELP_FILE),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // The names go by position, so they must follow the order of the files
                           // in Values. The paths themselves cannot serve, as test names may not
                           // contain slashes or dots.
                           return std::string(info.index == 0 ? "English" : "German");
                         });

// The German help has a topic, with a title of its own, for every topic of the English one.
TEST(GermanHelpFile, TranslatesEveryTopic) {
  HelpFile english, german;
  std::string error;
  ASSERT_TRUE(LoadHelpFile(PROGRAM_HELP_FILE, english, error)) << error;
  ASSERT_TRUE(LoadHelpFile(GERMAN_HELP_FILE, german, error)) << error;
  // The reader refuses duplicate contexts, so equal counts together with every English context
  // found in the German file mean that both have exactly the same set.
  ASSERT_EQ(german.topics.size(), english.topics.size());
  for (const HelpTopic& topic : english.topics) {
    const HelpTopic* translated = german.Find(topic.context);
    ASSERT_NE(translated, nullptr) << topic.context;
    // Catches a topic copied over untranslated, but also means that no title may be spelled the
    // same in both languages.
    EXPECT_NE(translated->title, topic.title) << topic.context;
  }
  EXPECT_NE(german.title.find("Hilfe"), std::string::npos);
}

}  // namespace
}  // namespace platform::help
