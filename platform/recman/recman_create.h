// Creating record files, for the tools that prepare a program directory (recutil,
// tavenadm) and for tests. The program itself never creates its files.
#pragma once

#include <cstdint>
#include <string>

// Creates a new record file at `path` from key definition text. Returns 0 or a status;
// on failure `error` says what is wrong in one line. Refuses to overwrite an existing file.
//
// Key definition text, one statement a line, '#' starts a comment:
//     record fixed 128                 # or: record variable 101 4196 (min and max length)
//     key 0 unique                     # key NUMBER then one of: unique | duplicates
//       segment 0 4 autoinc            # segment OFFSET LENGTH TYPE [descending] [nocase]
// TYPE is zstring, uint, autoinc, date or time. Key segments lie within the shortest
// record the file admits.
int16_t RecmanCreateFile(const std::string& path, const std::string& keyDefinitions,
                         std::string& error);

// Checks key definition text without creating anything (true when it is valid).
bool RecmanCheckKeyDefinitions(const std::string& keyDefinitions, std::string& error);
