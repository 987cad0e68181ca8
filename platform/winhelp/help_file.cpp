/*
 * Turns the text of a help file into a HelpFile and builds the sorted keyword index from it.
 * LoadHelpFile reads the bytes and hands them to ParseHelpFile, which runs a Parser over them line
 * by line. Text goes into the last paragraph of the last topic, so directives and text take effect
 * in file order. Links are only noted while reading and are checked at the end, when the topics
 * are all known. The first error stops the parse, leaves the result empty and is reported in one
 * line.
 */
#include "help_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace platform::help {

namespace {

constexpr size_t kMaxLine = 2000;
constexpr size_t kMaxTitle = 200;
constexpr size_t kMaxTopics = 2000;

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// A context number: decimal digits only, at most 32 bits.
bool ParseNumber(const std::string& s, uint32_t& out) {
  // Ten digits are enough for 4294967295 and keep the sum far below the 64-bit limit. 4294967296
  // has ten digits too and is turned away by the range check below. The output is written only on
  // success.
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  out = uint32_t(v);
  return true;
}

using Byte = unsigned char;

Byte Lower(Byte c) {
  // Adding 32 lowers the ASCII letters and the accented capitals of Windows-1252: 0xC4 becomes
  // 0xE4. 0xD7 is the multiplication sign, which has no lower case.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return Byte(c + 32);
  return c;
}

// When one text is the start of the other, the shorter comes first. Texts that differ only in case
// count as equal, so the stable sort in BuildIndex leaves them in file order.
bool LessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    Byte x = Lower(Byte(a[i])), y = Lower(Byte(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// A link waiting for the check in Finish. It holds indices, not pointers, because the vectors may
// move their elements as they grow.
struct PendingLink {
  int line;
  uint32_t target;
  size_t topic, paragraph, span;
  bool titleText;  // [[N]]: the text is the target's title
};

class Parser {
 public:
  Parser(HelpFile& out, std::string& error) : out_(out), error_(error) {}

  bool Run(const std::string& text) {
    if (text.find('\0') != std::string::npos) return Fail(0, "not a text file");
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (raw.size() > kMaxLine) return Fail(line_, "line longer than 2000 characters");
      // The line is already counted, so messages keep the file's own numbering. A comment line
      // does not end the paragraph around it.
      if (!raw.empty() && raw[0] == '#') continue;
      if (!Line(raw)) return false;
    }
    EndParagraph();
    if (out_.topics.empty()) return Fail(0, "no topics");
    return Finish();
  }

 private:
  bool Fail(int line, const std::string& why) {
    error_ = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
    return false;
  }

  bool Line(const std::string& raw) {
    if (!raw.empty() && raw[0] == '@' && !(raw.size() > 1 && raw[1] == '@')) return Directive(raw);
    std::string t = Trim(raw);
    if (t.empty()) {
      EndParagraph();
      return true;
    }
    if (out_.topics.empty()) return Fail(line_, "text before the first @topic");
    if (raw[0] == '@') t = Trim(raw.substr(1));  // "@@" keeps one '@'
    // The text is trimmed, so a match has something after the blank. A lone "-" stays ordinary
    // text.
    bool bullet = t.size() >= 2 && (t[0] == '-' || t[0] == '*') && t[1] == ' ';
    if (bullet) {
      EndParagraph();
      t = Trim(t.substr(2));
    }
    if (!open_) {
      out_.topics.back().paragraphs.push_back(HelpParagraph{});
      out_.topics.back().paragraphs.back().bullet = bullet;
      open_ = true;
    } else {
      // A line that continues an open paragraph is joined to it by one space.
      AddText(" ");
    }
    return Spans(t);
  }

  bool Directive(const std::string& raw) {
    size_t sp = raw.find_first_of(" \t");
    // In "@topic 5 Intro" the blank is at position 6, so the name is the 5 characters after the
    // '@'.
    std::string name = raw.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
    std::string rest = sp == std::string::npos ? "" : Trim(raw.substr(sp));
    EndParagraph();
    if (name == "title") {
      if (!out_.topics.empty()) return Fail(line_, "@title after the first @topic");
      if (rest.empty() || rest.size() > kMaxTitle) return Fail(line_, "@title needs a text of 1 to 200 characters");
      out_.title = rest;
      return true;
    }
    if (name == "contents") {
      if (!out_.topics.empty()) return Fail(line_, "@contents after the first @topic");
      if (!ParseNumber(rest, out_.contents)) return Fail(line_, "@contents needs a context number");
      contentsGiven_ = true;
      contentsLine_ = line_;
      return true;
    }
    if (name == "topic") {
      size_t s2 = rest.find_first_of(" \t");
      std::string num = rest.substr(0, s2);
      std::string title = s2 == std::string::npos ? "" : Trim(rest.substr(s2));
      uint32_t context = 0;
      if (!ParseNumber(num, context)) return Fail(line_, "@topic needs a context number");
      if (title.empty() || title.size() > kMaxTitle)
        return Fail(line_, "@topic needs a title of 1 to 200 characters");
      // A failed emplace keeps the first entry, so the message can name the line that took the
      // number.
      if (!seen_.emplace(context, line_).second)
        return Fail(line_, "context " + num + " is already the topic of line " +
                               std::to_string(seen_[context]));
      if (out_.topics.size() >= kMaxTopics) return Fail(line_, "more than 2000 topics");
      out_.topics.push_back(HelpTopic{});
      out_.topics.back().context = context;
      out_.topics.back().title = title;
      return true;
    }
    if (name == "keywords") {
      if (out_.topics.empty()) return Fail(line_, "@keywords before the first @topic");
      std::string item;
      std::istringstream ks(rest);
      // Empty items are dropped, and a further @keywords line adds to the topic's list: "a; b;;c"
      // gives a, b and c.
      while (std::getline(ks, item, ';')) {
        item = Trim(item);
        if (!item.empty()) out_.topics.back().keywords.push_back(item);
      }
      return true;
    }
    return Fail(line_, "unknown directive @" + name);
  }

  void AddText(const std::string& s) {
    auto& spans = out_.topics.back().paragraphs.back().spans;
    // Plain text after a link gets a span of its own, or it would become part of the link. The
    // caller must have opened a paragraph.
    if (spans.empty() || spans.back().link) spans.push_back(HelpSpan{});
    spans.back().text += s;
  }

  // Text with [[N|text]] and [[N]] links.
  bool Spans(const std::string& t) {
    size_t pos = 0;
    while (pos < t.size()) {
      size_t open = t.find("[[", pos);
      if (open == std::string::npos) {
        AddText(t.substr(pos));
        break;
      }
      if (open > pos) AddText(t.substr(pos, open - pos));
      size_t close = t.find("]]", open + 2);
      if (close == std::string::npos) return Fail(line_, "a link [[ without its ]]");
      // In "See [[12|Printing]] now" the brackets open at 4 and close at 17, so this takes the 11
      // characters "12|Printing" and reading goes on at 19.
      std::string inner = t.substr(open + 2, close - open - 2);
      size_t bar = inner.find('|');
      std::string num = Trim(inner.substr(0, bar));
      std::string label = bar == std::string::npos ? "" : Trim(inner.substr(bar + 1));
      uint32_t target = 0;
      if (!ParseNumber(num, target)) return Fail(line_, "a link needs a context number: [[" + inner + "]]");
      if (bar != std::string::npos && label.empty()) return Fail(line_, "a link with an empty text");
      // The first ]] closes the link, so "[[1|a [[2]] b]]" yields the label "a [[2" and is refused
      // here.
      if (label.find("[[") != std::string::npos) return Fail(line_, "a link inside a link");
      HelpTopic& topic = out_.topics.back();
      auto& spans = topic.paragraphs.back().spans;
      spans.push_back(HelpSpan{label, true, target});
      links_.push_back(PendingLink{line_, target, out_.topics.size() - 1,
                                   topic.paragraphs.size() - 1, spans.size() - 1,
                                   bar == std::string::npos});
      pos = close + 2;
    }
    return true;
  }

  void EndParagraph() { open_ = false; }

  bool Finish() {
    // Resolving links after the last line lets a topic link to one further down. The stored line
    // number makes the message point at the link, not at the end of the file.
    for (const PendingLink& l : links_) {
      const HelpTopic* target = out_.Find(l.target);
      if (!target)
        return Fail(l.line, "a link to context " + std::to_string(l.target) + ", which no topic has");
      if (l.titleText) out_.topics[l.topic].paragraphs[l.paragraph].spans[l.span].text = target->title;
    }
    if (contentsGiven_) {
      if (!out_.Find(out_.contents))
        return Fail(contentsLine_, "@contents names context " + std::to_string(out_.contents) +
                                       ", which no topic has");
    } else {
      // Without @contents the first topic serves; Run has made sure there is one.
      out_.contents = out_.topics.front().context;
    }
    return true;
  }

  HelpFile& out_;
  std::string& error_;
  int line_ = 0;
  bool open_ = false;
  bool contentsGiven_ = false;
  int contentsLine_ = 0;
  std::map<uint32_t, int> seen_;
  std::vector<PendingLink> links_;
};

}  // namespace

// The pointer leads into topics and holds only until that vector changes. Null means no topic has
// the number.
const HelpTopic* HelpFile::Find(uint32_t context) const {
  for (const HelpTopic& t : topics)
    if (t.context == context) return &t;
  return nullptr;
}

std::vector<IndexEntry> BuildIndex(const HelpFile& file) {
  std::vector<IndexEntry> index;
  for (const HelpTopic& t : file.topics)
    for (const std::string& k : t.keywords) index.push_back(IndexEntry{k, t.context});
  std::stable_sort(index.begin(), index.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return LessNoCase(a.keyword, b.keyword);
  });
  return index;
}

bool ParseHelpFile(const std::string& text, HelpFile& out, std::string& error) {
  out = HelpFile{};
  error.clear();
  Parser parser(out, error);
  if (parser.Run(text)) return true;
  // Drops the topics read before the error, so the caller sees either a whole file or an empty
  // one.
  out = HelpFile{};
  return false;
}

bool LoadHelpFile(const std::string& path, HelpFile& out, std::string& error) {
  out = HelpFile{};
  struct stat st {};
  // A directory may open as a stream and fail only on reading, so it is refused first. When stat
  // itself fails, the open below reports the reason.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "Cannot open the help file " + path + ": not a file.";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot open the help file " + path + ": " + std::strerror(errno) + ".";
    return false;
  }
  std::string text;
  char buffer[8192];
  // The last block is usually short: read then fails, but gcount still tells how many bytes
  // arrived.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, size_t(in.gcount()));
    // Checked after each block, so memory stays within one buffer of the limit however long the
    // file is.
    if (text.size() > kMaxHelpFileSize) {
      error = "The help file " + path + " is too large to be a help file.";
      return false;
    }
  }
  if (in.bad()) {
    error = "Cannot read the help file " + path + ".";
    return false;
  }
  std::string why;
  if (!ParseHelpFile(text, out, why)) {
    error = "The help file " + path + " is damaged (" + why + ").";
    return false;
  }
  return true;
}

}  // namespace platform::help
