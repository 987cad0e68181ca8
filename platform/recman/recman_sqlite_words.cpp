/*
 * Runs the SQL behind the text index: the table of folded words kept under each record's id, and
 * the two build marks in recman_file. Prepare compiles the statements once, and the calls after it
 * bind, step and reset them, so it has to succeed before any of them is used. Update and Holds
 * share the statement that reads one record's stored words, while Matching asks the index itself.
 * The engine's status codes are turned into the record manager's on the way out.
 */
#include "recman_sqlite_words.h"

#include <algorithm>
#include <cstring>

#include "recman.h"
#include "recman_schema.h"

namespace recman {

namespace {

// The persistent flag tells SQLite that the statement will be kept and reused for long, so it
// takes its memory accordingly.
bool PrepareOne(sqlite3* db, const std::string& sql, sqlite3_stmt** s) {
  return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) == SQLITE_OK;
}

// The status comes from the step; the reset ends the statement either way, so that it can be bound
// again and holds no lock.
int16_t Done(sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? static_cast<int16_t>(B_OK) : StatusFor(rc);
}

// SQLITE_STATIC makes SQLite keep the pointer without copying the bytes, so `words` must live
// until the statement has been stepped and reset.
void BindWords(sqlite3_stmt* s, int parameter, const std::string& words) {
  sqlite3_bind_text(s, parameter, words.data(), static_cast<int>(words.size()), SQLITE_STATIC);
}

}  // namespace

std::string MatchExpression(const std::vector<std::string>& words) {
  // Words are letters and digits only, so quoting cannot be broken out of.
  std::string q;
  // {"cafe", "meet"} becomes "cafe"* "meet"*; FTS5 reads phrases side by side as joined by AND. No
  // words give an empty expression.
  for (const std::string& w : words) q += (q.empty() ? "\"" : " \"") + w + "\"*";
  return q;
}

bool SqliteWords::Prepare(sqlite3* db) {
  // Statements of an earlier Prepare are released first, or their pointers would be overwritten
  // and lost.
  Finalize();
  const std::string t = kWordsTable;
  bool ok = PrepareOne(db, "INSERT INTO " + t + "(rowid, words) VALUES (?1, ?2)", &insert_) &&
            PrepareOne(db, "SELECT words FROM " + t + " WHERE rowid = ?1", &stored_) &&
            PrepareOne(db, "UPDATE " + t + " SET words = ?2 WHERE rowid = ?1", &replace_) &&
            PrepareOne(db, "DELETE FROM " + t + " WHERE rowid = ?1", &remove_) &&
            PrepareOne(db, std::string("SELECT name, value FROM recman_file WHERE name IN ('") + kTextBuilt +
                               "', '" + kTextHighest + "')", &marks_) &&
            PrepareOne(db, std::string("UPDATE recman_file SET value = ?1 WHERE name = '") + kTextBuilt + "'",
                       &setBuilt_) &&
            PrepareOne(db, "SELECT rowid FROM " + t + " WHERE " + t + " MATCH ?1 ORDER BY rowid", &match_);
  // The chain stops at the first failure, so some statements may exist already; dropping them
  // keeps Prepared() from reporting a half-made set.
  if (!ok) Finalize();
  return ok;
}

void SqliteWords::Finalize() {
  for (sqlite3_stmt** s : {&insert_, &stored_, &replace_, &remove_, &marks_, &setBuilt_, &match_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
}

int16_t SqliteWords::Insert(int64_t id, const std::string& words) {
  sqlite3_bind_int64(insert_, 1, id);
  BindWords(insert_, 2, words);
  return Done(insert_);
}

int16_t SqliteWords::Update(int64_t id, const std::string& words) {
  sqlite3_bind_int64(stored_, 1, id);
  int rc = sqlite3_step(stored_);
  bool found = rc == SQLITE_ROW;
  // The sizes are compared first so that memcmp stays within both texts, and all of it comes
  // before the reset, which ends the life of the column's memory.
  bool same = found && static_cast<size_t>(sqlite3_column_bytes(stored_, 0)) == words.size() &&
              std::memcmp(sqlite3_column_text(stored_, 0), words.data(), words.size()) == 0;
  sqlite3_reset(stored_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFor(rc);
  if (same) return B_OK;  // marking a message read leaves its words alone
  if (!found) return Insert(id, words);  // a record the build has not reached yet
  sqlite3_bind_int64(replace_, 1, id);
  BindWords(replace_, 2, words);
  return Done(replace_);
}

// Deleting an id without a row still ends in SQLITE_DONE, so a record the build has not reached
// gives B_OK.
int16_t SqliteWords::Delete(int64_t id) {
  sqlite3_bind_int64(remove_, 1, id);
  return Done(remove_);
}

int16_t SqliteWords::Marks(uint64_t& built, uint64_t& highest) {
  built = highest = 0;
  int found = 0;
  int rc;
  while ((rc = sqlite3_step(marks_)) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(marks_, 0));
    sqlite3_int64 v = sqlite3_column_int64(marks_, 1);
    // A skipped row is not counted, so a nameless or negative mark ends below as
    // B_NOT_A_RECORD_FILE, like a missing one.
    if (!name || v < 0) continue;
    (std::strcmp(name, kTextBuilt) == 0 ? built : highest) = static_cast<uint64_t>(v);
    ++found;
  }
  sqlite3_reset(marks_);
  if (rc != SQLITE_DONE) return StatusFor(rc);
  return found == 2 ? static_cast<int16_t>(B_OK) : static_cast<int16_t>(B_NOT_A_RECORD_FILE);
}

int16_t SqliteWords::SetBuilt(uint64_t built) {
  sqlite3_bind_int64(setBuilt_, 1, static_cast<sqlite3_int64>(built));
  return Done(setBuilt_);
}

int16_t SqliteWords::Matching(const std::vector<std::string>& words, std::vector<int64_t>& ids) {
  ids.clear();
  const std::string q = MatchExpression(words);
  BindWords(match_, 1, q);
  int rc;
  while ((rc = sqlite3_step(match_)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(match_, 0));
  // After a failed step `ids` still holds the rows read before it, so the status counts before the
  // list does.
  sqlite3_reset(match_);
  return rc == SQLITE_DONE ? static_cast<int16_t>(B_OK) : StatusFor(rc);
}

int16_t SqliteWords::Holds(const std::vector<std::string>& words, int64_t id, bool& holds) {
  holds = false;
  sqlite3_bind_int64(stored_, 1, id);
  const int rc = sqlite3_step(stored_);
  if (rc == SQLITE_ROW) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stored_, 0));
    // The space put in front lets the first word be found like the others: in " muller s cafe" the
    // search for " caf" succeeds, while " afe" fails because it begins no word.
    const std::string stored = " " + std::string(text ? text : "", sqlite3_column_bytes(stored_, 0));
    holds = std::all_of(words.begin(), words.end(),
                        [&](const std::string& w) { return stored.find(" " + w) != std::string::npos; });
  }
  sqlite3_reset(stored_);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? static_cast<int16_t>(B_OK) : StatusFor(rc);
}

}  // namespace recman
