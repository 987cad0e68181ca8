/*
 * Opens a record file's SQLite database, loads its layout and then either describes the file or
 * checks it; a link file goes to the server counterparts before any local database is opened. The
 * layout has to be loaded first, because the check builds its query from the key list in it.
 * Trouble that stops the work comes back as a status with an error text, while faults found in the
 * contents are gathered as lines of text and leave the status at B_OK.
 */
#include "recman_tools.h"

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

// Declare it before any Stmt on the same connection: locals are destroyed in reverse order, and
// sqlite3_close refuses to close while a statement is still unfinalized.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
};

// Finalizing a null statement does nothing, so a failed prepare needs no case of its own.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// The handle goes straight into the caller's Db, which closes it also when LoadLayout fails.
int16_t OpenForTools(const std::string& path, Db& d, FileLayout& layout, std::string& error) {
  int16_t st = OpenDatabase(path, &d.db, error);
  if (st != B_OK) return st;
  return LoadLayout(d.db, layout, error);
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
  int rc = sqlite3_step(q.s);
  // count(*) gives one row even for an empty table, so anything but a row is an error.
  if (rc != SQLITE_ROW) {
    error = sqlite3_errmsg(d.db);
    return StatusFor(rc);
  }
  info.recordCount = sqlite3_column_int64(q.s, 0);
  info.definitions = LayoutToText(layout);
  info.fixed = layout.fixed;
  info.minLength = layout.minLength;
  info.maxLength = layout.maxLength;
  // A caller may pass an info it has used before; without this the key numbers would pile up.
  info.keyNumbers.clear();
  for (const KeyDef& k : layout.keys) info.keyNumbers.push_back(k.number);
  return B_OK;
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
    Stmt q;
    if (sqlite3_prepare_v2(d.db, "PRAGMA integrity_check", -1, &q.s, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(d.db);
      // Leaving without COMMIT is enough here, since closing the connection ends the transaction.
      return B_NOT_A_RECORD_FILE;
    }
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(q.s, 0);
      std::string line = t ? reinterpret_cast<const char*>(t) : "";
      if (line != "ok") problems.push_back("integrity: " + line);
    }
    if (rc != SQLITE_DONE) problems.push_back(std::string("integrity: ") + sqlite3_errmsg(d.db));
  }
  // Key columns follow the three fixed ones, so keys 2, 4 and 9 arrive in result columns 3, 4 and
  // 5.
  std::string sql = "SELECT id, changes, data";
  for (const KeyDef& k : layout.keys) sql += ", " + KeyColumn(k.number);
  sql += " FROM records ORDER BY id";
  RecordCheck check(layout);
  {
    Stmt q;
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &q.s, nullptr) != SQLITE_OK) {
      problems.push_back(std::string("records: ") + sqlite3_errmsg(d.db));
    } else {
      int rc;
      // The spans point into SQLite's own row memory, which is valid only until the next step.
      std::vector<std::span<const uint8_t>> keyColumns(layout.keys.size());
      while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
        long long id = sqlite3_column_int64(q.s, 0);
        const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, 2));
        size_t length = static_cast<size_t>(sqlite3_column_bytes(q.s, 2));
        if (sqlite3_column_type(q.s, 2) != SQLITE_BLOB) {
          problems.push_back("record id " + std::to_string(id) + ": record is not a byte string");
          continue;
        }
        for (size_t i = 0; i < keyColumns.size(); ++i) {
          int c = static_cast<int>(i) + 3;
          const uint8_t* stored = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, c));
          keyColumns[i] = {stored, static_cast<size_t>(sqlite3_column_bytes(q.s, c))};
        }
        check.Record(id, sqlite3_column_int64(q.s, 1), data, length, keyColumns, problems);
      }
      if (rc != SQLITE_DONE) problems.push_back(std::string("records: ") + sqlite3_errmsg(d.db));
    }
  }
  for (size_t i = 0; i < check.Counters().size(); ++i) {
    Stmt q;
    if (sqlite3_prepare_v2(d.db, "SELECT last FROM recman_autoinc WHERE offset = ?1", -1, &q.s,
                           nullptr) != SQLITE_OK) {
      problems.push_back("auto-increment counters missing");
      // The same statement would fail for the remaining counters too, so one line is reported.
      break;
    }
    sqlite3_bind_int(q.s, 1, check.Counters()[i].offset);
    bool found = sqlite3_step(q.s) == SQLITE_ROW;
    check.Counter(i, found, found ? static_cast<uint64_t>(sqlite3_column_int64(q.s, 0)) : 0, problems);
  }
  sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr);
  return B_OK;
}

std::string RecmanLinkProblem(const std::string& path) {
  Link link;
  std::string error;
  if (!IsLinkFile(path) || ReadLink(path, link, error) == B_OK) return "";
  return error;
}
