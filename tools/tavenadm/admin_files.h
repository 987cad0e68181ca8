// What tavenadm's commands share about the program directory's files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// `directory` with a trailing '/'.
std::string WithSeparator(const std::string& directory);
// A record manager status in words, with its number.
std::string Describe(int16_t status);
// Moves `from` to `to` unless `to` exists; 0 or the errno.
int MoveNoReplace(const std::string& from, const std::string& to);
// A directory the tool may change: the record files and the value live in it.
bool WritableOrReport(const std::string& directoryArgument, std::ostream& err);
