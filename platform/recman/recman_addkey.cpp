// A key added to an existing record file: its column filled from every record and its
// index built, in one transaction, on either engine. The file's other definitions must be
// the ones the text gives, so that a key file kept with the program stays the truth.
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "recman.h"
#include "recman_create.h"
#include "recman_keys.h"
#include "recman_link.h"
#include "recman_pg_wire.h"
#include "recman_schema.h"

using namespace recman;

namespace {

// The text's definitions against the file's: everything but the new key the same. Returns
// 0, 59 (the key is there already) or 27.
int16_t CheckAgainstFile(const FileLayout& given, const KeyDef& added, const FileLayout& stored,
                         std::string& error) {
  std::string n = std::to_string(added.number);
  if (const KeyDef* there = stored.Find(added.number)) {
    error = "key " + n + " exists already" + (SameKey(*there, added) ? "" : " with another definition") +
            "; nothing changed";
    return B_FILE_EXISTS;
  }
  if (given.fixed != stored.fixed || given.minLength != stored.minLength || given.maxLength != stored.maxLength) {
    error = "the record line differs from the file's; nothing changed";
    return B_BAD_KEY_DEFINITION;
  }
  size_t matched = 0;
  for (const KeyDef& k : given.keys) {
    if (k.number == added.number) continue;
    const KeyDef* there = stored.Find(k.number);
    if (!there || !SameKey(*there, k)) {
      error = "key " + std::to_string(k.number) + " differs from the file's; nothing changed";
      return B_BAD_KEY_DEFINITION;
    }
    ++matched;
  }
  if (matched != stored.keys.size()) {
    error = "the definitions lack a key of the file; nothing changed";
    return B_BAD_KEY_DEFINITION;
  }
  // Numbering records that exist already has no sound meaning: their fields hold what
  // they hold. A field another key numbers already is fine (its counter is there).
  for (const Segment& s : added.segments) {
    if (s.type != SegmentType::AutoInc) continue;
    bool counted = false;
    for (const AutoIncField& a : AutoIncFields(stored)) counted = counted || a.offset == s.offset;
    if (!counted) {
      error = "an added key cannot number the records (autoinc at " + std::to_string(s.offset) +
              "); nothing changed";
      return B_BAD_KEY_DEFINITION;
    }
  }
  return B_OK;
}

// ---------------------------------------------------------------------------------------
// SQLite: ALTER TABLE, the column filled by one UPDATE through a function of this
// connection that encodes the record, then the index and the definitions.

void EncodeRecordKey(sqlite3_context* context, int, sqlite3_value** values) {
  const KeyDef* key = static_cast<const KeyDef*>(sqlite3_user_data(context));
  const uint8_t* record = static_cast<const uint8_t*>(sqlite3_value_blob(values[0]));
  size_t length = static_cast<size_t>(sqlite3_value_bytes(values[0]));
  uint8_t out[kMaxEncodedKey];
  size_t n = RecordKey(*key, record, record ? length : 0, out);
  sqlite3_result_blob(context, out, static_cast<int>(n), SQLITE_TRANSIENT);
}

int16_t AddSqliteKey(const std::string& path, const FileLayout& given, const KeyDef& added,
                     std::string& error) {
  sqlite3* db = nullptr;
  int16_t st = OpenDatabase(path, &db, error);
  if (st != B_OK) return st;
  struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close(db); }  // rolls back whatever is not committed
  } closer{db};
  auto exec = [&](const std::string& sql) {
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return static_cast<int16_t>(B_OK);
    error = sqlite3_errmsg(db);
    return StatusFor(rc);
  };
  if ((st = exec("BEGIN IMMEDIATE")) != B_OK) {
    if (st == B_LOCKED) error = "the file is being written by another workstation; try again";
    return st;
  }
  FileLayout stored;
  if ((st = LoadLayout(db, stored, error)) != B_OK) return st;
  if ((st = CheckAgainstFile(given, added, stored, error)) != B_OK) return st;
  if (sqlite3_create_function_v2(db, "recman_record_key", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                 const_cast<KeyDef*>(&added), EncodeRecordKey, nullptr, nullptr,
                                 nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return B_IO_ERROR;
  }
  std::string c = KeyColumn(added.number);
  // NOT NULL needs a default on ALTER; every row gets its value before the commit.
  st = exec("ALTER TABLE records ADD COLUMN " + c + " BLOB NOT NULL DEFAULT x''");
  if (st == B_OK) st = exec("UPDATE records SET " + c + " = recman_record_key(data)");
  if (st == B_OK)
    st = exec(added.unique ? "CREATE UNIQUE INDEX records_" + c + " ON records(" + c + ")"
                           : "CREATE INDEX records_" + c + " ON records(" + c + ", id)");
  if (st == B_DUPLICATE_KEY) {
    error = "records share a value of unique key " + std::to_string(added.number) + "; nothing changed";
    return st;
  }
  for (size_t i = 0; st == B_OK && i < added.segments.size(); ++i) {
    const Segment& s = added.segments[i];
    st = exec("INSERT INTO recman_segments VALUES (" + std::to_string(added.number) + ", " + std::to_string(i) +
              ", " + (added.unique ? "1" : "0") + ", " + std::to_string(s.offset) + ", " +
              std::to_string(s.length) + ", " + std::to_string(static_cast<int>(s.type)) + ", " +
              (s.descending ? "1" : "0") + ", " + (s.nocase ? "1" : "0") + ")");
  }
  if (st == B_OK) st = exec("COMMIT");
  if (st == B_LOCKED) error = "other workstations kept reading the file; nothing changed, try again";
  return st;
}

// ---------------------------------------------------------------------------------------
// The server: the same in the file's schema. The values are worked out here and sent in
// one binary COPY into a temporary table, then set by one UPDATE.

void Put16(std::string& out, int16_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void Put32(std::string& out, int32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

int16_t AddServerKey(const std::string& linkPath, const FileLayout& given, const KeyDef& added,
                     std::string& error) {
  Link link;
  int16_t st = ReadLink(linkPath, link, error);
  if (st != B_OK) return st;
  PGconn* pg = Connect(link.conninfo, LockWaitMs(), error);
  if (!pg) return B_IO_ERROR;
  struct Closer {
    PGconn* pg;
    ~Closer() { PQfinish(pg); }  // an open transaction goes with the session
  } closer{pg};
  std::string schema = SchemaFor(link.name);
  std::string records = Table(schema, "records");
  auto failed = [&](const PGresult* r) {
    error = ErrorText(pg, r);
    return StatusFor(pg, r);
  };
  auto exec = [&](const std::string& sql) {
    Result r(PQexec(pg, sql.c_str()));
    return r.Ok() ? static_cast<int16_t>(B_OK) : failed(r.r);
  };
  // The table to this session from the start: no write can slip in between the values
  // read and the column made.
  if ((st = exec("BEGIN")) != B_OK || (st = exec("LOCK TABLE " + records + " IN EXCLUSIVE MODE")) != B_OK) {
    if (st == B_LOCKED) error = "the file is in use by another workstation's transaction; try again";
    return st;
  }
  FileLayout stored;
  if ((st = LoadServerLayout(pg, schema, stored, error)) != B_OK) return st;
  if ((st = CheckAgainstFile(given, added, stored, error)) != B_OK) return st;

  if ((st = exec("CREATE TEMPORARY TABLE recman_added(id int8 NOT NULL, k bytea NOT NULL) ON COMMIT DROP")) != B_OK)
    return st;
  // Batches in id order, each read, then copied (a session in COPY runs no statement).
  std::string sql = "SELECT id, data FROM " + records + " WHERE id > $1 ORDER BY id LIMIT 10000";
  for (int64_t after = 0;;) {
    Be8 from(after);
    Params p;
    p.Add(from.b, 8, kInt8Oid);
    Result rows(PQexecParams(pg, sql.c_str(), 1, p.types.data(), p.values.data(), p.lengths.data(),
                             p.formats.data(), 1));
    if (!rows.Ok()) return failed(rows.r);
    if (rows.Rows() == 0) break;
    std::string out("PGCOPY\n\377\r\n\0", 11);
    Put32(out, 0);
    Put32(out, 0);
    for (int i = 0; i < rows.Rows(); ++i) {
      if (!GetInt(rows.r, i, 0, after)) {
        error = "a record without its id";
        return B_NOT_A_RECORD_FILE;
      }
      uint8_t key[kMaxEncodedKey];
      size_t n = RecordKey(added, reinterpret_cast<const uint8_t*>(PQgetvalue(rows.r, i, 1)),
                           static_cast<size_t>(PQgetlength(rows.r, i, 1)), key);
      Put16(out, 2);
      Put32(out, 8);
      out.append(Be8(after).b, 8);
      Put32(out, static_cast<int32_t>(n));
      out.append(reinterpret_cast<const char*>(key), n);
    }
    Put16(out, -1);
    Result copy(PQexec(pg, "COPY recman_added FROM STDIN (FORMAT binary)"));
    if (PQresultStatus(copy.r) != PGRES_COPY_IN) return failed(copy.r);
    if (PQputCopyData(pg, out.data(), static_cast<int>(out.size())) != 1 || PQputCopyEnd(pg, nullptr) != 1) {
      error = PQerrorMessage(pg);
      return B_IO_ERROR;
    }
    Result done(PQgetResult(pg));
    while (PGresult* more = PQgetResult(pg)) PQclear(more);
    if (!done.Ok()) return failed(done.r);
  }
  std::string c = KeyColumn(added.number);
  st = exec("ALTER TABLE " + records + " ADD COLUMN " + c + " bytea");
  if (st == B_OK) st = exec("UPDATE " + records + " r SET " + c + " = a.k FROM recman_added a WHERE r.id = a.id");
  if (st == B_OK) st = exec("ALTER TABLE " + records + " ALTER COLUMN " + c + " SET NOT NULL");
  if (st == B_OK) st = exec("CREATE INDEX records_" + c + " ON " + records + "(" + c + ", id)");
  if (st == B_OK && added.unique)
    st = exec("CREATE UNIQUE INDEX records_" + c + "_unique ON " + records + "(" + c + ")");
  if (st == B_DUPLICATE_KEY) {
    error = "records share a value of unique key " + std::to_string(added.number) + "; nothing changed";
    return st;
  }
  for (size_t i = 0; st == B_OK && i < added.segments.size(); ++i) {
    const Segment& s = added.segments[i];
    st = exec("INSERT INTO " + Table(schema, "recman_segments") + " VALUES (" + std::to_string(added.number) +
              ", " + std::to_string(i) + ", " + (added.unique ? "true" : "false") + ", " +
              std::to_string(s.offset) + ", " + std::to_string(s.length) + ", " +
              std::to_string(static_cast<int>(s.type)) + ", " + (s.descending ? "true" : "false") + ", " +
              (s.nocase ? "true" : "false") + ")");
  }
  if (st == B_OK) st = exec("COMMIT");
  return st;
}

}  // namespace

int16_t RecmanAddKey(const char* path, const char* keyDefinitionText, int8_t keyNumber, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  why.clear();
  FileLayout given;
  if (!path || !*path) {
    why = "empty file name";
    return B_FILE_NOT_FOUND;
  }
  if (!keyDefinitionText || !ParseKeyDefinitions(keyDefinitionText, given, why)) return B_BAD_KEY_DEFINITION;
  const KeyDef* added = given.Find(keyNumber);
  if (!added) {
    why = "key " + std::to_string(keyNumber) + " is not in the definitions";
    return B_BAD_KEY_DEFINITION;
  }
  return IsLinkFile(path) ? AddServerKey(path, given, *added, why) : AddSqliteKey(path, given, *added, why);
}
