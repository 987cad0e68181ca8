/*
 * Walks the arguments after argv[0], converting and quoting each into a local string that reaches
 * the caller only when all of them converted.
 */
#include "command_line.h"

#include "cp1252.h"

namespace platform::display {

bool CommandLineFromArguments(int argc, const char* const* argv, std::string& commandLine,
                              std::string& error) {
  std::string result;
  for (int i = 1; i < argc; ++i) {
    std::string argument;
    std::string why;
    if (!Utf8ToCp1252(argv[i], argument, why)) {
      error = "command line argument " + std::to_string(i) + ": " + why;
      return false;
    }
    if (i > 1) result.push_back(' ');
    // The two arguments a b and c give "a b" c, while an empty one gives "".
    if (argument.empty() || argument.find_first_of(" \t") != std::string::npos) {
      result += '"' + argument + '"';
    } else {
      result += argument;
    }
  }
  commandLine = std::move(result);
  return true;
}

}  // namespace platform::display
