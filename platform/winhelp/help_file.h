// Our help file format: a text file of numbered topics with links and index keywords.
// The format is described in README.md beside this file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::help {

struct HelpSpan {
  std::string text;
  bool link = false;
  uint32_t target = 0;  // context number of the linked topic
};

struct HelpParagraph {
  std::vector<HelpSpan> spans;
  bool bullet = false;
};

struct HelpTopic {
  uint32_t context = 0;
  std::string title;
  std::vector<std::string> keywords;
  std::vector<HelpParagraph> paragraphs;
};

struct HelpFile {
  std::string title;           // the viewer's caption
  uint32_t contents = 0;       // context of the contents topic
  std::vector<HelpTopic> topics;

  const HelpTopic* Find(uint32_t context) const;
};

// An index line: keyword and the topic it leads to, ordered by keyword (without regard to
// case) and then by topic order in the file.
struct IndexEntry {
  std::string keyword;
  uint32_t context = 0;
};
std::vector<IndexEntry> BuildIndex(const HelpFile& file);

// Longest file we read; a help file is a few kilobytes.
constexpr size_t kMaxHelpFileSize = 1 << 20;

// Parses help file text (Windows-1252). On failure answers false and `error` says where
// and what in one line ("line 12: ..."); `out` is then left empty.
bool ParseHelpFile(const std::string& text, HelpFile& out, std::string& error);

// Reads and parses the file at `path`. `error` is the one line the viewer shows.
bool LoadHelpFile(const std::string& path, HelpFile& out, std::string& error);

}  // namespace platform::help
