// The SQLite file's text index: an FTS5 table of each record's folded words (rowid the
// record's id), kept by the engine in the transaction of the record's write.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recman_keys.h"

namespace recman {

class SqliteWords {
 public:
  SqliteWords() = default;
  SqliteWords(const SqliteWords&) = delete;
  SqliteWords& operator=(const SqliteWords&) = delete;
  ~SqliteWords() { Finalize(); }

  // Prepares the statements on a file whose index exists. False when it cannot.
  bool Prepare(sqlite3* db);
  void Finalize();
  bool Prepared() const { return insert_ != nullptr; }

  // Record writes: an update whose words are those stored already writes nothing.
  int16_t Insert(int64_t id, const std::string& words);
  int16_t Update(int64_t id, const std::string& words);
  int16_t Delete(int64_t id);

  // The build marks (recman_schema.h), and a new build mark.
  int16_t Marks(uint64_t& built, uint64_t& highest);
  int16_t SetBuilt(uint64_t built);
  // The ids of the records whose words begin with each of `words` ([a-z0-9] each), ascending.
  int16_t Matching(const std::vector<std::string>& words, std::vector<int64_t>& ids);
  // Whether the stored words of the record `id` hold each of `words` as the beginning of
  // one, as Matching finds them: read by the rowid, since a query of a prefix reads the
  // whole list of every word it begins, however few rows it is limited to.
  int16_t Holds(const std::vector<std::string>& words, int64_t id, bool& holds);

 private:
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* stored_ = nullptr;
  sqlite3_stmt* replace_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* marks_ = nullptr;
  sqlite3_stmt* setBuilt_ = nullptr;
  sqlite3_stmt* match_ = nullptr;
};

// A query of the index for `words`: each a prefix, all of them needed.
std::string MatchExpression(const std::vector<std::string>& words);

}  // namespace recman
