// Profile strings: the configuration file is read anew on every call (other workstations
// may change it) and never written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text_1252.h"
#include "win_kernel.h"

namespace {

// Answers lookups in a text file of [section] headers and name=value lines. A lookup loads the
// whole file with ReadFile, has Parse turn it into a flat list in file order, and walks that list
// to see where the wanted section starts and stops. The names and values in the list are views
// into the loaded text, so the string holding that text must stay alive and unchanged until the
// answer has been copied out or converted. Nothing is kept between calls.
constexpr long kMaxProfileSize = 1024 * 1024;

bool ReadFile(LPCSTR fileName, std::string& out) {
  if (fileName == nullptr || fileName[0] == 0) return false;
  // Not blocking, and only a regular file: a FIFO or device named there would keep the
  // caller waiting without end.
  const int fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  // Once fdopen succeeds the FILE owns the descriptor and fclose closes both; only when no FILE
  // was made does the descriptor have to be closed by hand.
  FILE* f = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    close(fd);
    return false;
  }
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    out.append(chunk, n);
    // A file of exactly 1048576 bytes passes and one byte more refuses the whole file instead of
    // cutting it. On that path out still holds the part already read, so callers must go by the
    // result.
    if (out.size() > static_cast<size_t>(kMaxProfileSize)) {
      std::fclose(f);
      return false;
    }
  }
  std::fclose(f);
  return true;
}

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The casts keep bytes above 0x7F from reaching Upper as negative numbers where char is signed.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (platform::text1252::Upper(static_cast<unsigned char>(a[i])) !=
        platform::text1252::Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// An Entry carries no link to its section: it belongs to the nearest Section before it in the
// list, and to none if it comes before the first header. Both views point into the text given to
// Parse.
struct Line {
  enum Kind { Section, Entry } kind;
  std::string_view name;
  std::string_view value;
};

std::vector<Line> Parse(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
    // Advanced before the checks below, because each of their continue statements relies on it to
    // reach the next line.
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without its bracket is dropped, so the entries after it count towards the section
      // before it.
      if (close == std::string_view::npos) continue;
      lines.push_back({Line::Section, Trim(line.substr(1, close - 1)), {}});
      continue;
    }
    // The first equals sign splits the line: "a=b=c" gives the name "a" and the value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Trimming comes before the quotes are removed, so blanks inside the quotes survive.
    std::string_view value = Trim(line.substr(eq + 1));
    // A value in matching quotes loses them.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    lines.push_back({Line::Entry, Trim(line.substr(0, eq)), value});
  }
  return lines;
}

// Copies a list of NUL-terminated names and a final NUL; cut to fit, the list still ends
// in two NULs, as the platform did.
int CopyList(const std::vector<std::string_view>& names, LPSTR buffer, int size) {
  if (size <= 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  size_t used = 0;
  const size_t room = static_cast<size_t>(size) - 2;  // keep two bytes for the closing NULs
  // With size 10 there is room for 8: "Alpha" and its NUL use 6, "Beta" is cut to "Be", its NUL
  // makes 9, and the closing NUL lands in buffer[9], the last byte. The answer, 9, counts the NUL
  // of each name but not the closing one.
  for (std::string_view n : names) {
    if (used >= room) break;
    const size_t take = std::min(n.size(), room - used);
    if (take) std::memcpy(buffer + used, n.data(), take);
    used += take;
    buffer[used++] = 0;
  }
  if (used == 0) {
    buffer[0] = buffer[1] = 0;
    return 0;
  }
  buffer[used] = 0;
  return static_cast<int>(used);
}

int CopyValue(std::string_view value, LPSTR buffer, int size) {
  if (size <= 0) return 0;
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  if (n) std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// The value of section/key, or false.
bool Lookup(LPCSTR section, LPCSTR key, LPCSTR fileName, std::string& text, std::string_view& value) {
  // The text lives in the caller's string because value points into it after this returns.
  if (!ReadFile(fileName, text)) return false;
  const std::vector<Line> lines = Parse(text);
  bool inSection = false;
  for (const Line& line : lines) {
    if (line.kind == Line::Section) {
      // The first section of that name counts; a later one with the same name does not
      // continue it.
      if (inSection) return false;
      inSection = SameName(line.name, section);
      continue;
    }
    // The first entry of that name wins. An empty value still counts as found, so the caller's
    // default is not used.
    if (inSection && SameName(line.name, key)) {
      value = line.value;
      return true;
    }
  }
  return false;
}

}  // namespace

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                            int size, LPCSTR fileName) {
  if (buffer == nullptr || size <= 0) return 0;
  std::string text;
  if (section == nullptr || key == nullptr) {
    std::vector<std::string_view> names;
    if (ReadFile(fileName, text)) {
      const std::vector<Line> lines = Parse(text);
      bool inSection = false, seen = false;
      for (const Line& line : lines) {
        if (line.kind == Line::Section) {
          if (section == nullptr) {
            names.push_back(line.name);
          } else {
            if (inSection) break;
            inSection = !seen && SameName(line.name, section);
            seen = seen || inSection;
          }
        } else if (inSection) {
          names.push_back(line.name);
        }
      }
    }
    // Reached with no names too, when the file or section is missing: the answer is then an empty
    // list, and defaultValue plays no part.
    return CopyList(names, buffer, size);
  }
  std::string_view value;
  if (Lookup(section, key, fileName, text, value)) return CopyValue(value, buffer, size);
  // The default loses its trailing blanks.
  std::string_view def = defaultValue ? std::string_view(defaultValue) : std::string_view();
  while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
  return CopyValue(def, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  std::string text;
  std::string_view value;
  // The default covers a missing entry only. A value that does not start with a number, such as
  // "abc", gives 0, and "12abc" gives 12.
  if (!Lookup(section, key, fileName, text, value)) return static_cast<UINT>(defaultValue);
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long result = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    result = result * 10 + (value[i] - '0');
    if (result > 0x7FFFFFFFL) result = 0x7FFFFFFFL;  // no overflow on absurd values
  }
  return static_cast<UINT>(negative ? -result : result);
}
