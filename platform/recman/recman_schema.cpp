/*
 * Builds the SQL for a new record file and reads an existing SQLite file back into a checked
 * layout. Opening takes two steps: OpenDatabase returns a configured connection, then LoadLayout
 * refuses foreign schema objects before it reads the header rows and key segments. The row-level
 * functions touch no database: header rows are gathered first, LayoutFromHeader checks them,
 * segments are appended, and CheckStoredLayout judges the result. Failures return a status or
 * false with the reason in `error`. The lock wait is the only state shared between calls.
 */
#include "recman_schema.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <set>

#include "recman.h"
#include "recman_cause.h"
#include "recman_tools.h"

namespace recman {

namespace {
// OpenDatabase hands this value to the connection once, so a later change does not reach
// connections it has already opened.
std::atomic<int> gLockWaitMs{10000};
}

int LockWaitMs() { return gLockWaitMs; }

std::string KeyColumn(int keyNumber) { return "k" + std::to_string(keyNumber); }

// Returns several statements in one string, with no BEGIN of its own: a caller that wants all or
// nothing must supply the transaction. Header, segment and counter rows are not inserted here.
std::string CreateSchemaSql(const FileLayout& layout) {
  std::string sql =
      "CREATE TABLE recman_file(name TEXT PRIMARY KEY, value NOT NULL);"
      "CREATE TABLE recman_segments(keyNumber INTEGER NOT NULL, segment INTEGER NOT NULL,"
      " unique_ INTEGER NOT NULL, offset INTEGER NOT NULL, length INTEGER NOT NULL,"
      " type INTEGER NOT NULL, descending INTEGER NOT NULL, nocase INTEGER NOT NULL,"
      " PRIMARY KEY(keyNumber, segment));"
      "CREATE TABLE recman_autoinc(offset INTEGER PRIMARY KEY, length INTEGER NOT NULL,"
      " last INTEGER NOT NULL);";
  // AUTOINCREMENT: a record id is never handed out twice, so a position or a change
  // counter kept by another workstation can never name a newer record by mistake.
  sql += "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, changes INTEGER NOT NULL,"
         " data BLOB NOT NULL";
  for (const KeyDef& k : layout.keys) sql += ", " + KeyColumn(k.number) + " BLOB NOT NULL";
  sql += ");";
  if (!layout.texts.empty()) sql += CreateWordsSql() + ";";
  for (const KeyDef& k : layout.keys) {
    std::string c = KeyColumn(k.number);
    // A unique index must hold the key column alone: with id added, no two entries would ever be
    // equal and duplicates would pass. In the other indexes id orders equal keys, which is the
    // (key, id) order that walks ask for.
    if (k.unique)
      sql += "CREATE UNIQUE INDEX records_" + c + " ON records(" + c + ");";
    else
      sql += "CREATE INDEX records_" + c + " ON records(" + c + ", id);";
  }
  return sql;
}

// AddHeaderRow parses this name back, so the two must change together: offset 40 gives "text 40".
std::string TextRowName(const TextField& t) { return "text " + std::to_string(t.offset); }

// LoadLayout compares the stored SQL with this string character by character, so even a changed
// space makes existing files with a text index unreadable. There is no closing semicolon because
// the schema table stores the statement without one.
std::string CreateWordsSql() {
  // The words are [a-z0-9] already; no positions are kept (no phrases are asked for).
  return std::string("CREATE VIRTUAL TABLE ") + kWordsTable +
         " USING fts5(words, tokenize = 'ascii', detail = 'none', columnsize = 0)";
}

// Takes rows in any order and reports no error itself: a bad value is kept as -1 or as
// textsDamaged, and LayoutFromHeader refuses the file later.
void AddHeaderRow(const std::string& name, const std::string& value, StoredHeader& h) {
  auto number = [&](long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(value.c_str(), &end, 10);
    // The whole value must be a number: "12x" and "" both become -1. An overflowing value is
    // clamped by strtoll to a huge number, which the later range checks refuse.
    if (!value.empty() && end && *end == 0) out = v;
    else out = -1;
  };
  if (name == "format") h.format = value;
  else if (name == "version") number(h.version);
  else if (name == "fixed") number(h.fixed);
  else if (name == "minLength") number(h.minLength);
  else if (name == "maxLength") number(h.maxLength);
  else if (name.rfind("text ", 0) == 0) {
    long long offset = -1, length = -1;
    char* end = nullptr;
    offset = std::strtoll(name.c_str() + 5, &end, 10);
    // For a bare "text " strtoll finds no digits and returns 0 with `end` at the terminator, so
    // only the size check keeps it from passing as offset 0.
    if (!end || *end != 0 || name.size() == 5) offset = -1;
    number(length);
    if (offset < 0 || offset > 65535 || length < 1 || length > 65535) h.textsDamaged = true;
    else h.texts.push_back({static_cast<uint16_t>(offset), static_cast<uint16_t>(length)});
  }
}

// Leaves layout.keys alone. The layout may be half filled when this returns false, so use it only
// after true.
bool LayoutFromHeader(const StoredHeader& h, FileLayout& layout, std::string& error) {
  // A missing row fails here through its default: 0 for the version, -1 for the other numbers. The
  // bounds also make the casts to uint16_t below lossless.
  if (h.format != kFormatName || h.version != kFormatVersion || (h.fixed != 0 && h.fixed != 1) ||
      h.minLength < 1 || h.maxLength > 65535 || h.minLength > h.maxLength) {
    error = "not a record file of this version";
    return false;
  }
  layout.fixed = h.fixed == 1;
  layout.minLength = static_cast<uint16_t>(h.minLength);
  layout.maxLength = static_cast<uint16_t>(h.maxLength);
  if (h.textsDamaged) {
    error = "damaged text index definitions";
    return false;
  }
  layout.texts = h.texts;
  // Header rows are read without an ORDER BY. Sorting gives equal definitions the same order, so
  // the engine can compare the texts of two loads directly.
  std::sort(layout.texts.begin(), layout.texts.end(),
            [](const TextField& x, const TextField& y) { return x.offset < y.offset; });
  return true;
}

// Rows must arrive grouped by key number, because a new key starts whenever the number differs
// from the last one. Rows for keys 0, 0, 1 give two keys with two and one segments; in the order
// 0, 1, 0 key 0 would appear twice. The first row of a key decides whether it is unique.
bool AddStoredSegment(const StoredSegment& stored, FileLayout& layout, std::string& error) {
  if (stored.keyNumber < 0 || stored.keyNumber > 127 || stored.offset < 0 || stored.offset > 65535 ||
      stored.length < 1 || stored.length > 65535 || stored.type < 0 || stored.type > 4) {
    error = "damaged key definitions";
    return false;
  }
  if (layout.keys.empty() || layout.keys.back().number != stored.keyNumber) {
    KeyDef k;
    k.number = static_cast<int>(stored.keyNumber);
    k.unique = stored.unique;
    layout.keys.push_back(k);
  }
  Segment s;
  s.offset = static_cast<uint16_t>(stored.offset);
  s.length = static_cast<uint16_t>(stored.length);
  s.type = static_cast<SegmentType>(stored.type);
  s.descending = stored.descending;
  s.nocase = stored.nocase;
  layout.keys.back().segments.push_back(s);
  return true;
}

// Call this after the last segment is added, since it judges the layout as a whole.
bool CheckStoredLayout(const FileLayout& layout, std::string& error) {
  std::string why;
  if (ValidateLayout(layout, why)) return true;
  error = "damaged key definitions: " + why;
  return false;
}

int16_t StatusFor(int rc) {
  // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
  // 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return B_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return B_LOCKED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR: return B_NOT_A_RECORD_FILE;
    case SQLITE_CONSTRAINT: return B_DUPLICATE_KEY;
    case SQLITE_CANTOPEN: return B_FILE_NOT_FOUND;
    default: return B_IO_ERROR;
  }
}

// On B_OK the caller owns the connection and must close it. On failure `*out` stays null and any
// handle opened here has been closed.
int16_t OpenDatabase(const std::string& path, sqlite3** out, std::string& error) {
  *out = nullptr;
  if (path.empty()) {
    error = "empty file name";
    return B_FILE_NOT_FOUND;
  }
  // A file this user may not open (or whose directory he may not enter) is not missing.
  auto refused = [&] {
    error = "permission denied";
    NoteCause(RecmanCause::PermissionDenied, path);
    return static_cast<int16_t>(B_PERMISSION_ERROR);
  };
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == EACCES) return refused();
    error = errno == ENOENT || errno == ENOTDIR ? "no such file" : "cannot reach the file";
    return errno == ENOENT || errno == ENOTDIR ? B_FILE_NOT_FOUND : B_IO_ERROR;
  }
  // stat follows symbolic links, so a link to a regular file passes, while a directory, device or
  // pipe does not.
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return B_NOT_A_RECORD_FILE;
  }
  // A relative name gets "./" so that names such as ":memory:" or "file:..." stay
  // plain file names whatever the library's URI setting.
  std::string name = path[0] == '/' ? path : "./" + path;
  sqlite3* db = nullptr;
  // Without the CREATE flag, a file that vanishes after the stat gives an error, not a new empty
  // database. NOMUTEX means that two threads must not use the connection at the same time.
  int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. The message belongs to it, so it is
    // copied before the close.
    error = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    // SQLITE_CANTOPEN does not tell a missing file from a forbidden one, so the system is asked.
    if (rc == SQLITE_CANTOPEN && access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
      return refused();
    return rc == SQLITE_CANTOPEN ? static_cast<int16_t>(B_FILE_NOT_FOUND) : StatusFor(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  // These settings come before the first statement, so that triggers, views and functions named in
  // a foreign schema are already restricted when LoadLayout examines it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_busy_timeout(db, LockWaitMs());
  // Rollback journal, not WAL: WAL's shared memory does not work across hosts sharing a
  // directory. FULL: a commit is on the disk before the caller hears 0.
  rc = sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA cell_size_check=ON;", nullptr, nullptr,
                    nullptr);
  if (rc != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return StatusFor(rc);
  }
  // A file someone switched to WAL is switched back (needs the file to ourselves once).
  sqlite3_stmt* mode = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=DELETE", -1, &mode, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(mode);
  bool rollbackJournal = rc == SQLITE_ROW && sqlite3_column_text(mode, 0) &&
                         std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0))) ==
                             "delete";
  sqlite3_finalize(mode);
  if (!rollbackJournal) {
    // A row naming another mode counts as locked, because the switch can succeed once other
    // connections have let go.
    int16_t st = rc == SQLITE_ROW || rc == SQLITE_DONE ? static_cast<int16_t>(B_LOCKED) : StatusFor(rc);
    error = rc == SQLITE_ROW ? "the file cannot be switched to a rollback journal now"
                             : sqlite3_errmsg(db);
    sqlite3_close(db);
    return st;
  }
  *out = db;
  return B_OK;
}

namespace {

// Finalizes on every return path, which also ends the statement's read. Finalizing null does
// nothing, so a failed prepare needs no special case. A copy would finalize the statement twice.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

}  // namespace

// Runs three separate reads: schema objects, header, segments. They show one moment of the file
// only if the caller already holds a transaction.
int16_t LoadLayout(sqlite3* db, FileLayout& layout, std::string& error) {
  // Segments are appended to the layout, so keys left from an earlier load would mix with the new
  // ones.
  layout = FileLayout{};
  bool haveWordsTable = false;
  // Only our own objects: a file with triggers, views or other tables is someone else's.
  {
    Stmt q;
    int rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema", -1, &q.s, nullptr);
    if (rc != SQLITE_OK) {
      error = sqlite3_errmsg(db);
      // Extended codes are on, hence the mask. A busy or failing disk is kept apart from a file
      // that is not ours.
      return (rc & 0xFF) == SQLITE_BUSY ? B_LOCKED : (rc & 0xFF) == SQLITE_IOERR ? B_IO_ERROR
                                                                                  : B_NOT_A_RECORD_FILE;
    }
    bool haveRecords = false;
    bool haveWords = false;
    std::vector<std::string> wordsParts;  // the word index's own tables, found before it perhaps
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(q.s, c);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
      };
      std::string type = text(0), name = text(1), sql = text(2);
      if (type != "table" && type != "index") {
        error = "unexpected " + type + " '" + name + "' in the file";
        return B_NOT_A_RECORD_FILE;
      }
      if (type == "index") continue;
      if (name == "records") haveRecords = true;
      if (name == kWordsTable) {
        // A virtual table runs a module's code: only the word index itself.
        if (sql != CreateWordsSql()) {
          error = "unexpected table '" + name + "' in the file";
          return B_NOT_A_RECORD_FILE;
        }
        haveWords = true;
        continue;
      }
      if (name.rfind(std::string(kWordsTable) + "_", 0) == 0) {
        wordsParts.push_back(name);
        continue;
      }
      // SQLite itself makes the sqlite_ tables: sqlite_sequence for AUTOINCREMENT, the stat tables
      // for ANALYZE.
      static const std::set<std::string> kOurs = {"records", "recman_file", "recman_segments",
                                                   "recman_autoinc", "sqlite_sequence", "sqlite_stat1",
                                                   "sqlite_stat4"};
      // A permitted name is not enough: a virtual table called "records" is refused too.
      if (!kOurs.count(name) || sql.rfind("CREATE VIRTUAL", 0) == 0) {
        error = "unexpected table '" + name + "' in the file";
        return B_NOT_A_RECORD_FILE;
      }
    }
    // FTS5 creates these tables itself. There is no "_docsize" table because the index is declared
    // with columnsize = 0.
    static const std::set<std::string> kWordsParts = {"recman_words_data", "recman_words_idx",
                                                      "recman_words_content", "recman_words_config"};
    for (const std::string& part : wordsParts)
      if (!haveWords || !kWordsParts.count(part)) {
        error = "unexpected table '" + part + "' in the file";
        return B_NOT_A_RECORD_FILE;
      }
    haveWordsTable = haveWords;
    // The loop also ends on an error, so only SQLITE_DONE proves that every object was seen.
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db);
      return StatusFor(rc) == B_LOCKED ? B_LOCKED
             : StatusFor(rc) == B_IO_ERROR ? B_IO_ERROR : B_NOT_A_RECORD_FILE;
    }
    if (!haveRecords) {
      error = "not a record file";
      return B_NOT_A_RECORD_FILE;
    }
  }
  StoredHeader header;
  {
    Stmt q;
    if (sqlite3_prepare_v2(db, "SELECT name, value FROM recman_file", -1, &q.s, nullptr) !=
        SQLITE_OK) {
      error = "not a record file";
      return B_NOT_A_RECORD_FILE;
    }
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      const unsigned char* n = sqlite3_column_text(q.s, 0);
      // SQLite converts a stored integer to text here, so 1 arrives as "1"; a NULL becomes "" and
      // then counts as a bad number.
      const unsigned char* v = sqlite3_column_text(q.s, 1);
      AddHeaderRow(n ? reinterpret_cast<const char*>(n) : "", v ? reinterpret_cast<const char*>(v) : "", header);
    }
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db);
      return StatusFor(rc) == B_IO_ERROR ? B_IO_ERROR : B_NOT_A_RECORD_FILE;
    }
  }
  if (!LayoutFromHeader(header, layout, error)) return B_NOT_A_RECORD_FILE;
  // The engine prepares its word statements whenever the layout has text fields, so the table must
  // exist.
  if (!layout.texts.empty() && !haveWordsTable) {
    error = "the text index is missing";
    return B_NOT_A_RECORD_FILE;
  }
  {
    Stmt q;
    // AddStoredSegment depends on this ORDER BY. The segment number serves only for the order and
    // is not read below.
    if (sqlite3_prepare_v2(db,
                           "SELECT keyNumber, segment, unique_, offset, length, type, descending,"
                           " nocase FROM recman_segments ORDER BY keyNumber, segment",
                           -1, &q.s, nullptr) != SQLITE_OK) {
      error = "key definitions missing";
      return B_NOT_A_RECORD_FILE;
    }
    int rc;
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
      StoredSegment s;
      // Values stay 64 bits wide until AddStoredSegment has checked them: cut to uint16_t here, an
      // offset of 65536 would become 0 and pass.
      s.keyNumber = sqlite3_column_int64(q.s, 0);
      s.unique = sqlite3_column_int64(q.s, 2) != 0;
      s.offset = sqlite3_column_int64(q.s, 3);
      s.length = sqlite3_column_int64(q.s, 4);
      s.type = sqlite3_column_int64(q.s, 5);
      s.descending = sqlite3_column_int64(q.s, 6) != 0;
      s.nocase = sqlite3_column_int64(q.s, 7) != 0;
      if (!AddStoredSegment(s, layout, error)) return B_NOT_A_RECORD_FILE;
    }
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db);
      return StatusFor(rc) == B_IO_ERROR ? B_IO_ERROR : B_NOT_A_RECORD_FILE;
    }
  }
  return CheckStoredLayout(layout, error) ? B_OK : B_NOT_A_RECORD_FILE;
}

}  // namespace recman

// A negative wait is stored as 0, with which SQLite's busy timeout reports a held lock at once.
void RecmanSetLockWait(int milliseconds) { recman::gLockWaitMs = milliseconds < 0 ? 0 : milliseconds; }
