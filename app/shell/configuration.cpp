/*
 * Reads the program's settings from an INI file, with a default for each missing key, and builds
 * paths from the program directory. File names are appended directly, so the directory must end in
 * its separator, as ProgramDirectoryFromModulePath leaves it.
 */
#include "configuration.h"

#include <cctype>
#include <cstring>

#include "record_file_system.h"
#include "windows.h"

Configuration ReadConfiguration(const char* programDirectory) {
  const std::string ini = std::string(programDirectory) + "TAVENL.INI";
  Configuration config{};
  GetPrivateProfileString("Options", "Language", "DEU", config.language, sizeof config.language,
                          ini.c_str());
  config.pollCycle = static_cast<int16_t>(GetPrivateProfileInt("Options", "Cycle", 60, ini.c_str()));
  config.notify = GetPrivateProfileInt("Options", "Notify", 1, ini.c_str()) != 0;
  config.networkLocks = GetPrivateProfileInt("Options", kNetworkLocksKey, 0, ini.c_str()) == 1;
  return config;
}

std::string LanguageLibraryPath(const char* programDirectory, const char* code) {
  if (code[0] == '\0') return {};
  for (const char* p = code; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return {};
  return std::string(programDirectory) + "TAVENLL." + code;
}

void ProgramDirectoryFromModulePath(const char* modulePath, char* directory, int size) {
  const char* last = std::strrchr(modulePath, '/');
  // The separator is kept: "/opt/x/prog" has its last one at offset 6, giving length 7 and
  // "/opt/x/"; `size` must then be at least 8.
  const size_t length = last ? static_cast<size_t>(last - modulePath + 1) : 0;
  if (length + 1 > static_cast<size_t>(size)) {
    directory[0] = '\0';
    return;
  }
  std::memcpy(directory, modulePath, length);
  directory[length] = '\0';
}
