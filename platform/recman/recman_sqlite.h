// The statements with which the SQLite engine reads one key of a record file.
#pragma once

#include <string>

#include "recman_keys.h"

namespace recman {

// Get equal, get greater or equal and get first read one row (?1 the search value); next
// reads up to ?3 rows strictly after the entry (?1, ?2), and so do equalAfter (the rest of
// the entries equal to ?1) and greater (those after ?1) together. A whole row is the id, the change
// counter, the record and every key column; a key-only row is the id and the key's column
// alone, which its index (column, id) holds, so the table is never read.
struct ReadSql {
  std::string equal, ge, first, next, equalAfter, greater;
};
ReadSql SqliteReadSql(const FileLayout& layout, const KeyDef& key, bool keyOnly);

}  // namespace recman
