/*
 * Keeps window places in a small text file that is read afresh on each call. ReadPlace returns the
 * first usable line for a name, and WritePlace rewrites the whole file with that name's line moved
 * to the end. Both pass the name through Word, so they agree on its spelling in the file.
 */
#include "desktop_places.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform::display {
namespace {

// A name is one word of the file: blanks and line ends in it become underscores.
std::string Word(const std::string& name) {
  // "Main Window" is kept as "Main_Window", so names differing only in this way share one line.
  std::string word = name;
  for (char& c : word)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  return word;
}

}  // namespace

std::string PlacesFile(const char* (*getenv)(const char*)) {
  const char* state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tavennote/window-places";
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/tavennote/window-places";
  return "";
}

std::optional<DesktopPlace> ReadPlace(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    DesktopPlace p;
    // Malformed lines and sizes of zero or less are passed over; left and top may be negative.
    if (fields >> word >> p.left >> p.top >> p.width >> p.height && word == Word(name) &&
        p.width > 0 && p.height > 0)
      return p;
  }
  return std::nullopt;
}

bool WritePlace(const std::string& file, const std::string& name, const DesktopPlace& place) {
  if (file.empty()) return false;
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    std::string line, word;
    // A missing file yields no lines, so the first write starts a new one. Blank lines are
    // dropped.
    while (std::getline(in, line))
      if (std::istringstream(line) >> word && word != Word(name)) lines.push_back(line);
  }
  lines.push_back(Word(name) + " " + std::to_string(place.left) + " " + std::to_string(place.top) +
                  " " + std::to_string(place.width) + " " + std::to_string(place.height));
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
  // Written beside and renamed, so that a run ending half-way leaves the old file whole.
  const std::string temporary = file + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    // Flushing shows a failed open or write before the rename can replace the old file.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temporary, file, error);
  return !error;
}

}  // namespace platform::display
