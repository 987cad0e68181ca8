/*
 * Describes and checks record files by path, without a position block. A link file is passed on to
 * the server's functions; any other is opened as an SQLite database, its layout loaded and the
 * rest read by SQL. The check goes through SQLite's own integrity test, then the records with
 * their key columns, then the auto-increment counters that pass needs, and last the text index.
 * What it finds wrong goes into the list of problems, while a status other than B_OK means that
 * the check could not be carried out.
 */
#include "recman_tools.h"

#include <algorithm>
#include <memory>
#include <span>

#include "recman.h"
#include "recman_check.h"
#include "recman_keys.h"
#include "recman_link.h"
#include "recman_pg.h"
#include "recman_schema.h"

using namespace recman;

namespace {

// Closes the connection on every way out. It has to be declared before any Stmt on it, so that the
// statements are finalized first: sqlite3_close refuses a connection that still has some.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
};

// Finalizes its statement at the end of the scope; one that was never prepared is null, which
// SQLite ignores.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// The connection belongs to the caller's Db from the start, so it is closed there even when the
// layout cannot be loaded.
int16_t OpenForTools(const std::string& path, Db& d, FileLayout& layout, std::string& error) {
  int16_t st = OpenDatabase(path, &d.db, error);
  if (st != B_OK) return st;
  return LoadLayout(d.db, layout, error);
}

// The text index's marks into `info` (nothing for a file without one).
int16_t TextMarks(sqlite3* db, const FileLayout& layout, RecmanFileInfo& info, std::string& error) {
  info.textIndex = !layout.texts.empty();
  info.textBuilt = info.textTotal = 0;
  if (!info.textIndex) return B_OK;
  Stmt q;
  if (sqlite3_prepare_v2(db, "SELECT name, value FROM recman_file WHERE name IN (?1, ?2)", -1, &q.s, nullptr) !=
      SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return B_NOT_A_RECORD_FILE;
  }
  sqlite3_bind_text(q.s, 1, kTextBuilt, -1, SQLITE_STATIC);
  sqlite3_bind_text(q.s, 2, kTextHighest, -1, SQLITE_STATIC);
  int rc;
  // The query can only return the two names bound above, so a name that is not the build mark is
  // the highest id. A mark without a row stays 0, and a negative one is raised to 0 before it
  // becomes unsigned.
  while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
    (name == kTextBuilt ? info.textBuilt : info.textTotal) =
        static_cast<unsigned long long>(std::max<sqlite3_int64>(0, sqlite3_column_int64(q.s, 1)));
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    return StatusFor(rc);
  }
  return B_OK;
}

// The words kept for each record against its record (where the index is built: ids up to
// the build mark and after the highest id when it was added), then the index itself.
void CheckWords(sqlite3* db, const FileLayout& layout, const RecmanFileInfo& marks,
                std::vector<std::string>& problems) {
  // Both queries run in ascending id and are walked side by side, each once. With records 1, 2, 4
  // and words for 1, 3, 4: 1 pairs up, 2 is reported as having no words, 3 is a stray passed over
  // on the way to 4, and 4 pairs up. Without the ORDER BY on both, sound rows would be taken for
  // strays.
  Stmt records, words;
  if (sqlite3_prepare_v2(db, "SELECT id, data FROM records ORDER BY id", -1, &records.s, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "SELECT rowid, words FROM recman_words ORDER BY rowid", -1, &words.s, nullptr) !=
          SQLITE_OK) {
    problems.push_back(std::string("text index: ") + sqlite3_errmsg(db));
    return;
  }
  TextCheck check(marks.textBuilt, marks.textTotal);
  int rw = sqlite3_step(words.s);
  int rr;
  while ((rr = sqlite3_step(records.s)) == SQLITE_ROW) {
    int64_t id = sqlite3_column_int64(records.s, 0);
    for (; rw == SQLITE_ROW && sqlite3_column_int64(words.s, 0) < id; rw = sqlite3_step(words.s))
      check.Stray(sqlite3_column_int64(words.s, 0), problems);
    const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(records.s, 1));
    // The words are folded again from the record just as a write would do it. An empty record
    // comes as a null pointer with length 0, which RecordWords does not read because every field's
    // offset lies beyond it.
    std::string expected = RecordWords(layout, data, static_cast<size_t>(sqlite3_column_bytes(records.s, 1)));
    if (rw == SQLITE_ROW && sqlite3_column_int64(words.s, 0) == id) {
      const unsigned char* t = sqlite3_column_text(words.s, 1);
      check.Record(id, true, expected == (t ? reinterpret_cast<const char*>(t) : ""), problems);
      // Stepped only after the comparison, since the text pointer is valid just until the
      // statement moves on.
      rw = sqlite3_step(words.s);
    } else {
      check.Record(id, false, false, problems);
    }
  }
  // Words left after the last record have ids that no record bears.
  for (; rw == SQLITE_ROW; rw = sqlite3_step(words.s)) check.Stray(sqlite3_column_int64(words.s, 0), problems);
  if (rr != SQLITE_DONE || rw != SQLITE_DONE) problems.push_back(std::string("text index: ") + sqlite3_errmsg(db));
  // FTS5's own check of its index against the words kept.
  char* message = nullptr;
  // FTS5 takes its commands in the form of an INSERT into the column named like the table; no row
  // is added, and a mismatch comes back as an error.
  if (sqlite3_exec(db, "INSERT INTO recman_words(recman_words, rank) VALUES ('integrity-check', 0)", nullptr,
                   nullptr, &message) != SQLITE_OK)
    problems.push_back(std::string("text index: ") + (message ? message : sqlite3_errmsg(db)));
  // The message was allocated by sqlite3_exec and has to go back through SQLite's own free; null
  // is accepted.
  sqlite3_free(message);
}

}  // namespace

int16_t RecmanDescribeFile(const std::string& path, RecmanFileInfo& info, std::string& error) {
  if (IsLinkFile(path)) return ServerDescribeFile(path, info, error);
  Db d;
  FileLayout layout;
  int16_t st = OpenForTools(path, d, layout, error);
  if (st != B_OK) return st;
  Stmt q;
  if (sqlite3_prepare_v2(d.db, "SELECT count(*) FROM records", -1, &q.s, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(d.db);
    return B_NOT_A_RECORD_FILE;
  }
  // A count gives one row even for an empty table, so anything other than a row is an error.
  int rc = sqlite3_step(q.s);
  if (rc != SQLITE_ROW) {
    error = sqlite3_errmsg(d.db);
    return StatusFor(rc);
  }
  info.recordCount = sqlite3_column_int64(q.s, 0);
  info.definitions = LayoutToText(layout);
  info.fixed = layout.fixed;
  info.minLength = layout.minLength;
  info.maxLength = layout.maxLength;
  // The caller may pass an `info` used before, whose key numbers would otherwise stay in front of
  // these.
  info.keyNumbers.clear();
  for (const KeyDef& k : layout.keys) info.keyNumbers.push_back(k.number);
  return TextMarks(d.db, layout, info, error);
}

int16_t RecmanCheckFile(const std::string& path, std::vector<std::string>& problems,
                        std::string& error) {
  problems.clear();
  if (IsLinkFile(path)) return ServerCheckFile(path, problems, error);
  Db d;
  FileLayout layout;
  int16_t st = OpenForTools(path, d, layout, error);
  if (st != B_OK) return st;
  // One read transaction: the records and the counters are seen at one moment.
  if (sqlite3_exec(d.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(d.db);
    return B_IO_ERROR;
  }
  {
    // The inner block finalizes this statement before the records are read and long before the
    // COMMIT.
    Stmt q;
    if (sqlite3_prepare_v2(d.db, "PRAGMA integrity_check", -1, &q.s, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(d.db);
      // Leaving here passes by the COMMIT; closing the connection ends the transaction, in which
      // nothing was written.
      return B_NOT_A_RECORD_FILE;
    }
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(q.s, 0);
      std::string line = t ? reinterpret_cast<const char*>(t) : "";
      // A sound file gives the single row "ok"; otherwise each row describes one finding.
      if (line != "ok") problems.push_back("integrity: " + line);
    }
    if (rc != SQLITE_DONE) problems.push_back(std::string("integrity: ") + sqlite3_errmsg(d.db));
  }
  std::string sql = "SELECT id, changes, data";
  // The key columns follow the three fixed ones in the order of layout.keys, which the reading
  // loop relies on to find them by position.
  for (const KeyDef& k : layout.keys) sql += ", " + KeyColumn(k.number);
  sql += " FROM records ORDER BY id";
  RecordCheck check(layout);
  {
    Stmt q;
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &q.s, nullptr) != SQLITE_OK) {
      problems.push_back(std::string("records: ") + sqlite3_errmsg(d.db));
    } else {
      int rc;
      // Sized once and refilled for each row. The spans point into SQLite's memory for the current
      // row, so they must be used before the next step.
      std::vector<std::span<const uint8_t>> keyColumns(layout.keys.size());
      while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
        long long id = sqlite3_column_int64(q.s, 0);
        const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, 2));
        size_t length = static_cast<size_t>(sqlite3_column_bytes(q.s, 2));
        if (sqlite3_column_type(q.s, 2) != SQLITE_BLOB) {
          problems.push_back("record id " + std::to_string(id) + ": record is not a byte string");
          // Only this record's check is skipped; the pass goes on so that one bad row does not
          // hide problems further down.
          continue;
        }
        for (size_t i = 0; i < keyColumns.size(); ++i) {
          // Columns 0 to 2 are id, changes and data, so the key at index 2 is read from column 5.
          int c = static_cast<int>(i) + 3;
          const uint8_t* stored = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, c));
          keyColumns[i] = {stored, static_cast<size_t>(sqlite3_column_bytes(q.s, c))};
        }
        check.Record(id, sqlite3_column_int64(q.s, 1), data, length, keyColumns, problems);
      }
      if (rc != SQLITE_DONE) problems.push_back(std::string("records: ") + sqlite3_errmsg(d.db));
    }
  }
  // Must follow the pass over the records, during which `check` has seen the values that the
  // stored counters are held against.
  for (size_t i = 0; i < check.Counters().size(); ++i) {
    Stmt q;
    if (sqlite3_prepare_v2(d.db, "SELECT last FROM recman_autoinc WHERE offset = ?1", -1, &q.s,
                           nullptr) != SQLITE_OK) {
      problems.push_back("auto-increment counters missing");
      // The statement is the same for every counter, so once it cannot be prepared one message is
      // enough.
      break;
    }
    sqlite3_bind_int(q.s, 1, check.Counters()[i].offset);
    // `found` keeps a counter that has no row apart from one whose stored value is 0.
    bool found = sqlite3_step(q.s) == SQLITE_ROW;
    check.Counter(i, found, found ? static_cast<uint64_t>(sqlite3_column_int64(q.s, 0)) : 0, problems);
  }
  if (!layout.texts.empty()) {
    RecmanFileInfo marks;
    // The words cannot be judged without the marks, which say which ids the build has covered, so
    // a failure here becomes a problem in their place.
    if (TextMarks(d.db, layout, marks, error) != B_OK) problems.push_back("text index: its marks: " + error);
    else CheckWords(d.db, layout, marks, problems);
  }
  sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr);
  // B_OK says that the check ran to its end; whether the file is sound is told by `problems` being
  // empty.
  return B_OK;
}

std::string RecmanLinkProblem(const std::string& path) {
  Link link;
  std::string error;
  // Empty text stands both for a path that is no link file and for a link that can be read, so it
  // does not tell the caller which of the two it was.
  if (!IsLinkFile(path) || ReadLink(path, link, error) == B_OK) return "";
  return error;
}
