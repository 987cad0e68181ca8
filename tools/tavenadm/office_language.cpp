/*
 * Switches a program directory to one language by copying that language's help file to TAVENL.HLP
 * and setting Language in TAVENL.INI. HelpFileOf checks the code and finds the help file; both
 * public functions go through it, so they accept the same codes and look in the same places.
 * SetOfficeLanguage reads both files whole before its first write, and WriteReplacing writes each
 * new text to a temporary file beside the target and renames it.
 */
#include "office_language.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string WithSlash(const std::string& directory) {
  return !directory.empty() && directory.back() == '/' ? directory : directory + "/";
}

std::string OwnFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : WithSlash(self.parent_path().string());
}

// TAVENL.INI's lines with Language=CODE in [Options]: replaced where it stands, else added
// at the section's top, else a new section.
std::string IniWithLanguage(const std::string& old, const std::string& code) {
  std::vector<std::string> lines;
  std::istringstream in(old);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Index of the [Options] header while the loop is inside that section, -1 elsewhere, so a
  // Language line of another section is left alone. With ENG, the line "language = DEU" has its
  // key cut from "language " to "language" and becomes Language=ENG.
  int options = -1;
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string l = lower(lines[i]);
    if (!l.empty() && l[0] == '[') {
      options = l.rfind("[options]", 0) == 0 ? int(i) : -1;
      continue;
    }
    const size_t equals = l.find('=');
    std::string key = equals == std::string::npos ? "" : l.substr(0, equals);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (options >= 0 && key == "language") {
      lines[i] = "Language=" + code;
      done = true;
    }
  }
  if (!done) {
    // Searched again from the top, since a section after [Options] has set `options` back to -1.
    int section = -1;
    for (size_t i = 0; i < lines.size() && section < 0; ++i)
      if (lower(lines[i]).rfind("[options]", 0) == 0) section = int(i);
    if (section >= 0) {
      lines.insert(lines.begin() + section + 1, "Language=" + code);
    } else {
      lines.push_back("[Options]");
      lines.push_back("Language=" + code);
    }
  }
  // Each line gets its line feed back, also a last line that had none.
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

bool WriteReplacing(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tavenadm-new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the test, since a buffered write may fail just then.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// The help file of the language, or empty with one line on `err`.
std::string HelpFileOf(const std::string& directory, const std::string& code, std::ostream& err) {
  // The code becomes part of a file name, so nothing but three letters A to Z passes: Eng and EN/
  // are refused.
  bool valid = code.size() == 3;
  for (char c : code) valid = valid && c >= 'A' && c <= 'Z';
  if (!valid) {
    err << "tavenadm: --language takes a language code of three capitals such as ENG or DEU\n";
    return "";
  }
  std::string help = directory + "TAVENLH." + code;
  // Before an init the directory may not exist yet; the test is then false and the folder of
  // tavenadm is tried.
  if (!fs::is_regular_file(help)) help = OwnFolder() + "TAVENLH." + code;
  if (!fs::is_regular_file(help)) {
    err << "tavenadm: no help file TAVENLH." << code << " in " << directory
        << " or beside tavenadm: is " << code << " a language of this installation?\n";
    return "";
  }
  return help;
}

}  // namespace

bool OfficeLanguageAvailable(const std::string& directory, const std::string& code, std::ostream& err) {
  return !HelpFileOf(WithSlash(directory), code, err).empty();
}

int SetOfficeLanguage(const std::string& directoryArgument, const std::string& code, std::ostream& out,
                      std::ostream& err) {
  const std::string directory = WithSlash(directoryArgument);
  const std::string help = HelpFileOf(directory, code, err);
  std::ifstream helpIn(help, std::ios::binary);
  // HelpFileOf has written its line when `help` is empty, so a message is added just for a file
  // that was found but cannot be read.
  if (help.empty() || !helpIn) {
    if (!help.empty()) err << "tavenadm: cannot read " << help << "\n";
    return 1;
  }
  std::ostringstream helpText, iniText;
  helpText << helpIn.rdbuf();
  std::ifstream iniIn(directory + "TAVENL.INI", std::ios::binary);
  // A missing TAVENL.INI counts as empty text and gets a new [Options] section.
  if (iniIn) iniText << iniIn.rdbuf();
  if (!WriteReplacing(directory + "TAVENL.HLP", helpText.str()) ||
      !WriteReplacing(directory + "TAVENL.INI", IniWithLanguage(iniText.str(), code))) {
    err << "tavenadm: cannot write TAVENL.HLP and TAVENL.INI in " << directory << "\n";
    return 1;
  }
  out << "language " << code << ": TAVENL.INI and TAVENL.HLP written\n";
  return 0;
}
