// TAVENL.INI beside the program: the language code, the poll cycle, whether new mail is
// notified on the desktop and whether the record files may be shared on a network file
// system. Never written.
#pragma once

#include <cstdint>
#include <string>

struct Configuration {
  char language[4];  // at most three characters count
  int16_t pollCycle;
  bool notify;  // "Notify": a desktop notification of new mail, unless 0
  bool networkLocks;  // "NetworkLocks": the office's network file system carries locks
};

Configuration ReadConfiguration(const char* programDirectory);

// The language library's path, or empty when the code is not plain letters and digits
// (a code such as "../x" must not name a file elsewhere).
std::string LanguageLibraryPath(const char* programDirectory, const char* code);

// The module path cut after its last separator; empty when it has none.
void ProgramDirectoryFromModulePath(const char* modulePath, char* directory, int size);
