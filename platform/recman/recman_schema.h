// How a record file sits in SQLite: shared by the call, the creator and the tools.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "recman_keys.h"

namespace recman {

// Written into every record file; a database without it is not one of ours.
constexpr const char* kFormatName = "TavenNote record file";
constexpr int kFormatVersion = 1;

std::string KeyColumn(int keyNumber);  // "k<number>"
std::string CreateSchemaSql(const FileLayout& layout);

// Opens an existing file as a plain path (never as a URI, never creating it), with the
// pragmas every connection uses. Returns a status (0, 12, 30, 2).
int16_t OpenDatabase(const std::string& path, sqlite3** db, std::string& error);
// Reads and checks the stored definitions and the schema. Returns 0 or 30 (2 on I/O).
int16_t LoadLayout(sqlite3* db, FileLayout& layout, std::string& error);
// What a file stores about itself, the same on both engines: the header's values and the
// key segments, read back row by row.
struct StoredHeader {
  std::string format;
  long long version = 0, fixed = -1, minLength = -1, maxLength = -1;
  std::vector<TextField> texts;
  bool textsDamaged = false;
};
// A row of recman_file (its name and value as text) taken into the header; unknown names
// are left alone.
void AddHeaderRow(const std::string& name, const std::string& value, StoredHeader& header);

// The text index in recman_file: one row "text OFFSET" (its value the length) per field,
// and the marks of its build: the highest record id when it was added, and the id up to
// which the records before it are indexed (complete when built >= highest).
constexpr const char* kTextBuilt = "textBuilt";
constexpr const char* kTextHighest = "textHighest";
std::string TextRowName(const TextField& t);  // "text OFFSET"
// The SQLite file's index of words: rowid the record's id, its words as RecordWords gives them.
constexpr const char* kWordsTable = "recman_words";
std::string CreateWordsSql();
struct StoredSegment {
  long long keyNumber = 0, offset = 0, length = 0, type = 0;
  bool unique = false, descending = false, nocase = false;
};
// Each returns false, with `error` set, for a file that is not a record file of this
// version or whose definitions are damaged (status 30).
bool LayoutFromHeader(const StoredHeader& header, FileLayout& layout, std::string& error);
bool AddStoredSegment(const StoredSegment& segment, FileLayout& layout, std::string& error);
bool CheckStoredLayout(const FileLayout& layout, std::string& error);

// How long to wait for other workstations' locks (RecmanSetLockWait), in ms.
int LockWaitMs();
// Status for an SQLite result code.
int16_t StatusFor(int sqliteResult);

}  // namespace recman
