// What tavenadm's commands share about the program directory's files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "record_store.h"

// `directory` with a trailing '/'.
std::string WithSeparator(const std::string& directory);
// A record manager status in words, with its number.
std::string Describe(int16_t status);
// Moves `from` to `to` unless `to` exists; 0 or the errno.
int MoveNoReplace(const std::string& from, const std::string& to);
// A directory the tool may change: the record files and the value live in it.
bool WritableOrReport(const std::string& directoryArgument, std::ostream& err);
// Record text as terminal text: control characters shown as \xNN, Windows-1252 as UTF-8.
std::string TerminalText(const std::string& text);
// A walk that a record file's damage stopped; recutil names the damaged records.
void ReportReadFailure(const std::string& path, int16_t status, std::ostream& err);
// Opens `path`, or says why not (for a link: what failed on the way to the server).
bool OpenOrReport(OwnRecordFile& file, const std::string& path, std::ostream& err);
// A user-id from the command line as stored: Windows-1252, upper case, 1 to 8 characters.
bool UserIdArgument(const std::string& argument, std::string& userId, std::ostream& err);
