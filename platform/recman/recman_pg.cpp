// BTRCALL on PostgreSQL. A record file on the server is a schema with the same tables as
// an SQLite record file: records as bytea with one memcmp-comparable bytea column per
// key (bytea compares bytewise, whatever the collation), an index on (key, id) for each
// key, a change counter per record and the auto-increment counters. Every operation is
// one transaction; every value is a parameter; identifiers are validated names, quoted.
#include "recman_pg.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "recman.h"
#include "recman_check.h"
#include "recman_position.h"
#include "recman_schema.h"

namespace recman {

namespace {

constexpr uint32_t kServerMagic = 0x4750564Eu;  // "NVPG"

constexpr unsigned kByteaOid = 17, kInt8Oid = 20, kInt4Oid = 23;

// ---------------------------------------------------------------------------------------
// Values in libpq's binary format

struct Be8 {
  char b[8];
  explicit Be8(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 7; i >= 0; --i, u >>= 8) b[i] = static_cast<char>(u & 0xFF);
  }
};

struct Be4 {
  char b[4];
  explicit Be4(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 3; i >= 0; --i, u >>= 8) b[i] = static_cast<char>(u & 0xFF);
  }
};

bool GetInt(const PGresult* r, int row, int col, int64_t& v) {
  int n = PQgetlength(r, row, col);
  if (PQgetisnull(r, row, col) || (n != 8 && n != 4)) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r, row, col));
  uint64_t u = 0;
  for (int i = 0; i < n; ++i) u = (u << 8) | p[i];
  v = n == 8 ? static_cast<int64_t>(u) : static_cast<int64_t>(static_cast<int32_t>(u));
  return true;
}

struct Params {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  std::vector<unsigned> types;
  void Add(const void* p, size_t n, unsigned type) {
    values.push_back(static_cast<const char*>(p));
    lengths.push_back(static_cast<int>(n));
    formats.push_back(1);
    types.push_back(type);
  }
  void Bytes(const void* p, size_t n) {
    // A zero-length bytea still needs a non-null pointer: null means SQL NULL.
    static const char none = 0;
    Add(n ? p : &none, n, kByteaOid);
  }
  int Count() const { return static_cast<int>(values.size()); }
};

struct Result {
  PGresult* r = nullptr;
  Result() = default;
  explicit Result(PGresult* p) : r(p) {}
  Result(const Result&) = delete;
  Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
  Result& operator=(Result&& o) noexcept {
    if (this != &o) {
      PQclear(r);
      r = o.r;
      o.r = nullptr;
    }
    return *this;
  }
  ~Result() { PQclear(r); }
  bool Ok() const {
    ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  int Rows() const { return r ? PQntuples(r) : 0; }
};

std::string SqlState(const PGresult* r) {
  const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string ErrorText(PGconn* pg, const PGresult* r) {
  const char* m = r ? PQresultErrorMessage(r) : nullptr;
  if ((!m || !*m) && pg) m = PQerrorMessage(pg);
  return OneLine(m && *m ? m : "no answer from the server");
}

// Status for a failed statement.
int16_t StatusFor(PGconn* pg, const PGresult* r) {
  if (!pg || PQstatus(pg) != CONNECTION_OK) return B_IO_ERROR;
  std::string state = SqlState(r);
  if (state == "23505") return B_DUPLICATE_KEY;                   // unique violation
  if (state == "55P03" || state == "57014" || state == "40P01" ||  // lock / statement timeout,
      state == "40001" || state == "55006")                        // deadlock, serialization
    return B_LOCKED;
  if (state == "42P01" || state == "3F000" || state == "42703" || state == "26000" ||
      state == "0A000" || state == "42804")
    return B_NOT_A_RECORD_FILE;  // tables gone or not ours
  return B_IO_ERROR;
}

void IgnoreNotice(void*, const char*) {}

// Opens a session with the settings every connection uses. Defaults come first, so the
// link's own connection string can override them (e.g. its connect_timeout).
PGconn* Connect(const std::string& conninfo, int lockWaitMs, std::string& error) {
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"10", "TavenNote", conninfo.c_str(), nullptr};
  PGconn* pg = PQconnectdbParams(keys, values, 1);
  if (!pg) {
    error = "out of memory";
    return nullptr;
  }
  if (PQstatus(pg) != CONNECTION_OK) {
    error = "cannot reach the server: " + OneLine(PQerrorMessage(pg));
    PQfinish(pg);
    return nullptr;
  }
  PQsetNoticeProcessor(pg, IgnoreNotice, nullptr);
  // lock_timeout 0 would mean "wait for ever".
  int lock = std::max(lockWaitMs, 1);
  std::string setup =
      "SET search_path = pg_catalog; SET lock_timeout = " + std::to_string(lock) +
      "; SET statement_timeout = " + std::to_string(lock + 30000) +
      "; SET idle_in_transaction_session_timeout = 60000";
  Result r(PQexec(pg, setup.c_str()));
  if (!r.Ok()) {
    error = "cannot set up the session: " + ErrorText(pg, r.r);
    PQfinish(pg);
    return nullptr;
  }
  return pg;
}

std::string Quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

std::string Table(const std::string& schema, const char* table) {
  return Quoted(schema) + "." + table;
}

// Reads the definitions of the record file in `schema`. Returns 0, 12 (no such file on the
// server), 30 or 2.
int16_t LoadServerLayout(PGconn* pg, const std::string& schema, FileLayout& layout,
                         std::string& error) {
  layout = FileLayout{};
  Result meta(PQexecParams(pg, ("SELECT name, value FROM " + Table(schema, "recman_file")).c_str(),
                           0, nullptr, nullptr, nullptr, nullptr, 0));
  if (!meta.Ok()) {
    int16_t st = StatusFor(pg, meta.r);
    std::string state = SqlState(meta.r);
    error = ErrorText(pg, meta.r);
    if (state == "42P01" || state == "3F000") {
      error = "no record file '" + schema + "' on the server";
      return B_FILE_NOT_FOUND;
    }
    return st;
  }
  StoredHeader header;
  for (int i = 0; i < meta.Rows(); ++i) {
    std::string name = PQgetvalue(meta.r, i, 0);
    std::string value = PQgetvalue(meta.r, i, 1);
    auto number = [&](long long& out) {
      char* end = nullptr;
      long long v = std::strtoll(value.c_str(), &end, 10);
      if (end && *end == 0 && !value.empty()) out = v;
    };
    if (name == "format") header.format = value;
    else if (name == "version") number(header.version);
    else if (name == "fixed") number(header.fixed);
    else if (name == "minLength") number(header.minLength);
    else if (name == "maxLength") number(header.maxLength);
  }
  if (!LayoutFromHeader(header, layout, error)) return B_NOT_A_RECORD_FILE;
  Result segs(PQexecParams(
      pg,
      ("SELECT keynumber, segment, unique_::int4, fieldoffset, length, type, descending::int4,"
       " nocase::int4 FROM " + Table(schema, "recman_segments") + " ORDER BY keynumber, segment")
          .c_str(),
      0, nullptr, nullptr, nullptr, nullptr, 1));
  if (!segs.Ok()) {
    error = ErrorText(pg, segs.r);
    int16_t st = StatusFor(pg, segs.r);
    return st == B_IO_ERROR ? st : static_cast<int16_t>(B_NOT_A_RECORD_FILE);
  }
  for (int i = 0; i < segs.Rows(); ++i) {
    int64_t v[8];
    for (int c = 0; c < 8; ++c)
      if (!GetInt(segs.r, i, c, v[c])) {
        error = "damaged key definitions";
        return B_NOT_A_RECORD_FILE;
      }
    StoredSegment s;
    s.keyNumber = v[0];
    s.unique = v[2] != 0;
    s.offset = v[3];
    s.length = v[4];
    s.type = v[5];
    s.descending = v[6] != 0;
    s.nocase = v[7] != 0;
    if (!AddStoredSegment(s, layout, error)) return B_NOT_A_RECORD_FILE;
  }
  return CheckStoredLayout(layout, error) ? B_OK : B_NOT_A_RECORD_FILE;
}

// Encoded key columns of a record, appended to `p` after its other parameters.
void AddKeys(const FileLayout& layout, const uint8_t* record, size_t length,
             std::vector<uint8_t>& storage, Params& p) {
  storage.assign(layout.keys.size() * kMaxEncodedKey, 0);
  uint8_t raw[256];
  for (size_t i = 0; i < layout.keys.size(); ++i) {
    ExtractKey(layout.keys[i], record, length, raw);
    uint8_t* out = storage.data() + i * kMaxEncodedKey;
    p.Bytes(out, EncodeKey(layout.keys[i], raw, out));
  }
}

std::string InsertSql(const std::string& schema, const FileLayout& layout, bool returning) {
  std::string columns, values;
  int n = 2;
  for (const KeyDef& k : layout.keys) {
    columns += ", " + KeyColumn(k.number);
    values += ", $" + std::to_string(n++);
  }
  return "INSERT INTO " + Table(schema, "records") + "(changes, data" + columns +
         ") VALUES (0, $1" + values + ")" + (returning ? " RETURNING id" : "");
}

// ---------------------------------------------------------------------------------------
// Connections of this process, one per connection string, shared by its open files
// (calls are serialised). Prepared statements belong to one session of a connection.

struct Conn {
  std::string conninfo;
  pid_t pid = 0;
  PGconn* pg = nullptr;
  std::set<std::string> prepared;
  int lockWaitMs = -1;  // the lock_timeout this session runs with
};

struct OpenFile {
  std::shared_ptr<Conn> conn;
  Link link;
  std::string schema;
  FileLayout layout;
  std::vector<AutoIncField> autoinc;
  FoundRow row;  // the row of the read in progress
  uint32_t generation = 0;
  pid_t ownerPid = 0;
  int lockWaitMs = 10000;
};

// Never destroyed: at exit, a forked child must not close its parent's sessions, and the
// parent's end with the process anyway.
std::mutex& Mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<std::unique_ptr<OpenFile>>& Slots() {
  static auto* slots = new std::vector<std::unique_ptr<OpenFile>>;
  return *slots;
}
std::vector<std::shared_ptr<Conn>>& Conns() {
  static auto* conns = new std::vector<std::shared_ptr<Conn>>;
  return *conns;
}
uint32_t gGeneration = 0;

std::shared_ptr<Conn> ConnFor(const std::string& conninfo) {
  pid_t pid = getpid();
  auto& conns = Conns();
  // Entries inherited from a parent process are dropped unclosed: closing would end the
  // parent's sessions.
  conns.erase(std::remove_if(conns.begin(), conns.end(),
                             [&](const std::shared_ptr<Conn>& c) {
                               if (c->pid == pid) return false;
                               c->pg = nullptr;
                               return true;
                             }),
              conns.end());
  for (const auto& c : conns)
    if (c->conninfo == conninfo) return c;
  auto c = std::make_shared<Conn>();
  c->conninfo = conninfo;
  c->pid = pid;
  conns.push_back(c);
  return c;
}

void Drop(Conn& c) {
  if (c.pg) PQfinish(c.pg);
  c.pg = nullptr;
  c.prepared.clear();
  c.lockWaitMs = -1;
}

// A session that works, connecting again after one was lost.
int16_t Ready(Conn& c, int lockWaitMs) {
  if (c.pg && PQstatus(c.pg) != CONNECTION_OK) Drop(c);
  if (!c.pg) {
    std::string error;
    c.pg = Connect(c.conninfo, lockWaitMs, error);
    if (!c.pg) return B_IO_ERROR;
    c.lockWaitMs = lockWaitMs;
  }
  if (c.lockWaitMs != lockWaitMs) {
    int lock = std::max(lockWaitMs, 1);
    std::string sql = "SET lock_timeout = " + std::to_string(lock) +
                      "; SET statement_timeout = " + std::to_string(lock + 30000);
    Result r(PQexec(c.pg, sql.c_str()));
    if (!r.Ok()) {
      int16_t st = StatusFor(c.pg, r.r);
      if (st == B_IO_ERROR) Drop(c);
      return st;
    }
    c.lockWaitMs = lockWaitMs;
  }
  return B_OK;
}

// Runs a statement of `f`'s file, preparing it once per session.
Result Run(OpenFile& f, const std::string& kind, const std::string& sql, const Params& p) {
  Conn& c = *f.conn;
  std::string name = f.schema + "/" + kind;
  if (!c.prepared.count(name)) {
    Result r(PQprepare(c.pg, name.c_str(), sql.c_str(), p.Count(), p.types.data()));
    if (!r.Ok()) return r;
    c.prepared.insert(name);
  }
  return Result(PQexecPrepared(c.pg, name.c_str(), p.Count(), p.values.data(), p.lengths.data(),
                               p.formats.data(), 1));
}

// Ends whatever a failed statement left open; a lost session is dropped.
int16_t Fail(OpenFile& f, const Result& r) {
  Conn& c = *f.conn;
  int16_t st = StatusFor(c.pg, r.r);
  if (c.pg && PQstatus(c.pg) == CONNECTION_OK && PQtransactionStatus(c.pg) != PQTRANS_IDLE) {
    Result rb(PQexec(c.pg, "ROLLBACK"));
  }
  if (!c.pg || PQstatus(c.pg) != CONNECTION_OK) Drop(c);
  return st;
}

int16_t Simple(OpenFile& f, const char* sql) {
  Result r(PQexec(f.conn->pg, sql));
  return r.Ok() ? static_cast<int16_t>(B_OK) : Fail(f, r);
}

int16_t Abort(OpenFile& f, int16_t status) {
  Conn& c = *f.conn;
  if (c.pg && PQstatus(c.pg) == CONNECTION_OK && PQtransactionStatus(c.pg) != PQTRANS_IDLE) {
    Result rb(PQexec(c.pg, "ROLLBACK"));
  }
  return status;
}

OpenFile* Lookup(const PositionBlock& b) { return FindOpenFile(b, kServerMagic, Slots(), getpid()); }

// Auto-increment fields, as on SQLite: a 0 gets the next number when `assign`; a number
// above the counter moves it. The counter row is locked until the transaction ends, and
// it is always taken before any record, so writers cannot deadlock on it.
int16_t AssignNumbers(OpenFile& f, std::vector<uint8_t>& record, bool assign) {
  for (const AutoIncField& a : f.autoinc) {
    uint8_t* p = record.data() + a.offset;
    uint64_t value = ReadLE(p, a.length);
    Be4 offset(a.offset);
    if (value == 0 && assign) {
      Be8 max(static_cast<int64_t>(MaxFor(a.length)));
      Params q;
      q.Add(offset.b, 4, kInt4Oid);
      q.Add(max.b, 8, kInt8Oid);
      Result r = Run(f, "cnext",
                     "UPDATE " + Table(f.schema, "recman_autoinc") +
                         " SET last = last + 1 WHERE fieldoffset = $1 AND last < $2 RETURNING last",
                     q);
      if (!r.Ok()) return Fail(f, r);
      int64_t next = 0;
      if (r.Rows() != 1 || !GetInt(r.r, 0, 0, next)) {
        // Numbers used up, or the counter is missing from a damaged file.
        Params e;
        e.Add(offset.b, 4, kInt4Oid);
        Result x = Run(f, "cthere",
                       "SELECT 1 FROM " + Table(f.schema, "recman_autoinc") + " WHERE fieldoffset = $1", e);
        if (!x.Ok()) return Fail(f, x);
        return x.Rows() ? static_cast<int16_t>(B_DUPLICATE_KEY) : static_cast<int16_t>(B_NOT_A_RECORD_FILE);
      }
      WriteLE(p, a.length, static_cast<uint64_t>(next));
    } else if (value != 0) {
      Be8 v(static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)));
      Params q;
      q.Add(offset.b, 4, kInt4Oid);
      q.Add(v.b, 8, kInt8Oid);
      Result r = Run(f, "cmove",
                     "UPDATE " + Table(f.schema, "recman_autoinc") +
                         " SET last = $2 WHERE fieldoffset = $1 AND last < $2",
                     q);
      if (!r.Ok()) return Fail(f, r);
    }
  }
  return B_OK;
}

std::string SelectSql(const OpenFile& f, int key, const char* where) {
  std::string c = KeyColumn(key);
  std::string w = where;
  for (size_t at; (at = w.find("K")) != std::string::npos;) w.replace(at, 1, c);
  // The stored key columns too: the position is taken from the entry walked, and a record
  // that disagrees with them is damage.
  std::string columns;
  for (const KeyDef& k : f.layout.keys) columns += ", " + KeyColumn(k.number);
  return "SELECT id, changes, data" + columns + " FROM " + Table(f.schema, "records") + w +
         " ORDER BY " + c + ", id LIMIT 1";
}

int16_t DoOpen(void* block, const void* keyBuffer, uint8_t keyLength) {
  if (!keyBuffer) return B_INVALID_OPERATION;
  const char* k = static_cast<const char*>(keyBuffer);
  std::string path(k, strnlen(k, keyLength));
  PositionBlock old = ReadBlock(block);
  if (Lookup(old)) Slots()[old.slot].reset();  // the block is reused
  auto f = std::make_unique<OpenFile>();
  std::string error;
  int16_t st = ReadLink(path, f->link, error);
  if (st != B_OK) return st;
  f->schema = SchemaFor(f->link.name);
  f->lockWaitMs = LockWaitMs();
  f->conn = ConnFor(f->link.conninfo);
  st = Ready(*f->conn, f->lockWaitMs);
  if (st != B_OK) return st;
  st = LoadServerLayout(f->conn->pg, f->schema, f->layout, error);
  if (st != B_OK) {
    if (PQstatus(f->conn->pg) != CONNECTION_OK) Drop(*f->conn);
    return st;
  }
  f->autoinc = AutoIncFields(f->layout);
  f->generation = ++gGeneration;
  f->ownerPid = getpid();
  AddOpenFile(Slots(), std::move(f), kServerMagic, block);
  return B_OK;
}

int16_t Call(uint16_t operation, void* block, void* dataBuffer, uint16_t* dataLength,
             void* keyBuffer, uint8_t keyLength, int8_t keyNumber) {
  if (operation == B_OPEN) return DoOpen(block, keyBuffer, keyLength);
  PositionBlock b = ReadBlock(block);
  OpenFile* f = Lookup(b);
  if (!f) return B_FILE_NOT_OPEN;
  uint8_t* data = static_cast<uint8_t*>(dataBuffer);

  if (operation == B_CLOSE) {
    Slots()[b.slot].reset();
    std::memset(block, 0, kPositionBlockSize);
    return B_OK;
  }
  const KeyDef* key = nullptr;
  int16_t st = CheckCall(operation, b, f->layout, data, dataLength, keyBuffer, keyLength,
                         keyNumber, key);
  if (st != B_OK) return st;
  if ((st = Ready(*f->conn, f->lockWaitMs)) != B_OK) return st;

  switch (operation) {
    case B_INSERT: {
      std::vector<uint8_t> record(data, data + *dataLength);
      bool transaction = !f->autoinc.empty();
      if (transaction && (st = Simple(*f, "BEGIN")) != B_OK) return st;
      if ((st = AssignNumbers(*f, record, true)) != B_OK) return Abort(*f, st);
      Params p;
      p.Bytes(record.data(), record.size());
      std::vector<uint8_t> keys;
      AddKeys(f->layout, record.data(), record.size(), keys, p);
      Result r = Run(*f, "insert", InsertSql(f->schema, f->layout, true), p);
      if (!r.Ok()) return Fail(*f, r);
      int64_t id = 0;
      if (r.Rows() != 1 || !GetInt(r.r, 0, 0, id)) return Abort(*f, B_IO_ERROR);
      if (transaction && (st = Simple(*f, "COMMIT")) != B_OK) return st;
      HandOverInserted(f->autoinc, *key, record, id, b, data, keyBuffer);
      WriteBlock(block, b);
      return B_OK;
    }
    case B_UPDATE:
    case B_DELETE: {
      bool update = operation == B_UPDATE;
      std::vector<uint8_t> record;
      if (update) record.assign(data, data + *dataLength);
      Be8 id(b.recordId), changes(b.changes);
      int64_t now = b.changes + 1;
      if (update) {
        bool transaction = !f->autoinc.empty();
        if (transaction && (st = Simple(*f, "BEGIN")) != B_OK) return st;
        if ((st = AssignNumbers(*f, record, false)) != B_OK) return Abort(*f, st);
        Params p;
        p.Bytes(record.data(), record.size());
        std::vector<uint8_t> keys;
        AddKeys(f->layout, record.data(), record.size(), keys, p);
        int n = p.Count();
        p.Add(id.b, 8, kInt8Oid);
        p.Add(changes.b, 8, kInt8Oid);
        std::string set;
        int i = 2;
        for (const KeyDef& k : f->layout.keys) set += ", " + KeyColumn(k.number) + " = $" + std::to_string(i++);
        Result r = Run(*f, "update",
                       "UPDATE " + Table(f->schema, "records") + " SET changes = changes + 1, data = $1" +
                           set + " WHERE id = $" + std::to_string(n + 1) + " AND changes = $" +
                           std::to_string(n + 2) + " RETURNING changes",
                       p);
        if (!r.Ok()) return Fail(*f, r);
        // Gone or changed since this block read it: someone else got there first.
        if (r.Rows() != 1 || !GetInt(r.r, 0, 0, now)) return Abort(*f, B_CONFLICT);
        if (transaction && (st = Simple(*f, "COMMIT")) != B_OK) return st;
        SetPosition(b, *key, record.data(), record.size(), b.recordId, now);
      } else {
        Params p;
        p.Add(id.b, 8, kInt8Oid);
        p.Add(changes.b, 8, kInt8Oid);
        Result r = Run(*f, "delete",
                       "DELETE FROM " + Table(f->schema, "records") + " WHERE id = $1 AND changes = $2", p);
        if (!r.Ok()) return Fail(*f, r);
        if (std::strcmp(PQcmdTuples(r.r), "1") != 0) return B_CONFLICT;
        b.flags = kPositioned;  // get next still continues from here
      }
      WriteBlock(block, b);
      return B_OK;
    }
    case B_GET_EQUAL:
    case B_GET_GE:
    case B_GET_FIRST:
    case B_GET_NEXT: {
      uint8_t search[kMaxEncodedKey];
      size_t searchLength = 0;
      Be8 after(b.recordId);
      Params p;
      std::string kind = std::to_string(key->number);
      std::string sql;
      int16_t notFound = B_END_OF_FILE;
      Seek seek = Seek::After;
      switch (operation) {
        case B_GET_EQUAL:
        case B_GET_GE: {
          searchLength = EncodeKey(*key, static_cast<const uint8_t*>(keyBuffer), search);
          p.Bytes(search, searchLength);
          if (operation == B_GET_EQUAL) {
            notFound = B_KEY_NOT_FOUND;
            seek = Seek::Equal;
            kind = "equal" + kind;
            sql = SelectSql(*f, key->number, " WHERE K = $1");
          } else {
            seek = Seek::AtOrAfter;
            kind = "ge" + kind;
            sql = SelectSql(*f, key->number, " WHERE K >= $1");
          }
          break;
        }
        case B_GET_FIRST:
          seek = Seek::First;
          kind = "first" + kind;
          sql = SelectSql(*f, key->number, "");
          break;
        default:
          // Strictly after (value, id): one index seek on (key, id).
          searchLength = b.encodedLength;
          std::memcpy(search, b.encoded, searchLength);
          p.Bytes(search, searchLength);
          p.Add(after.b, 8, kInt8Oid);
          kind = "next" + kind;
          sql = SelectSql(*f, key->number, " WHERE (K, id) > ($1, $2)");
          break;
      }
      Result r = Run(*f, kind, sql, p);
      if (!r.Ok()) {
        st = Fail(*f, r);
        if (st == B_NOT_A_RECORD_FILE) {  // damage: get next must not meet it again
          b.flags = 0;
          WriteBlock(block, b);
        }
        return st;
      }
      if (r.Rows() == 0) return notFound;
      FoundRow& row = f->row;
      if (!GetInt(r.r, 0, 0, row.id) || !GetInt(r.r, 0, 1, row.changes)) return B_IO_ERROR;
      auto bytes = [&](int c) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(PQgetvalue(r.r, 0, c)),
                                        static_cast<size_t>(PQgetlength(r.r, 0, c)));
      };
      std::span<const uint8_t> record = bytes(2);
      row.data = record.data();
      row.length = record.size();
      row.keys.resize(f->layout.keys.size());
      for (size_t i = 0; i < row.keys.size(); ++i) row.keys[i] = bytes(3 + static_cast<int>(i));
      st = HandOver(f->layout, *key, seek, search, searchLength, row, b, data, dataLength, keyBuffer);
      WriteBlock(block, b);
      return st;
    }
    default: return B_INVALID_OPERATION;
  }
}

// ---------------------------------------------------------------------------------------
// Sessions of the tools: their own connection, one transaction.

struct Session {
  PGconn* pg = nullptr;
  std::string schema;
  FileLayout layout;
  bool committed = false;
  ~Session() {
    if (pg && !committed && PQstatus(pg) == CONNECTION_OK &&
        PQtransactionStatus(pg) != PQTRANS_IDLE) {
      Result r(PQexec(pg, "ROLLBACK"));
    }
    if (pg) PQfinish(pg);
  }
  int16_t Open(const Link& link, const char* begin, std::string& error) {
    schema = SchemaFor(link.name);
    pg = Connect(link.conninfo, LockWaitMs(), error);
    if (!pg) return B_IO_ERROR;
    Result r(PQexec(pg, begin));
    if (!r.Ok()) {
      error = ErrorText(pg, r.r);
      return StatusFor(pg, r.r);
    }
    return LoadServerLayout(pg, schema, layout, error);
  }
  int16_t Failed(const Result& r, std::string& error) {
    error = ErrorText(pg, r.r);
    return StatusFor(pg, r.r);
  }
};

class ServerReader : public RowReader {
 public:
  Session s;
  std::vector<StoredRow> batch;
  size_t at = 0;
  int64_t lastId = 0;
  bool done = false;

  const FileLayout& Layout() const override { return s.layout; }
  int16_t Next(StoredRow& row, bool& end, std::string& error) override {
    end = false;
    if (at == batch.size()) {
      batch.clear();
      at = 0;
      if (!done) {
        std::string sql = "SELECT id, changes, data";
        for (const KeyDef& k : s.layout.keys) sql += ", " + KeyColumn(k.number);
        sql += " FROM " + Table(s.schema, "records") + " WHERE id > $1 ORDER BY id LIMIT 500";
        Be8 after(lastId);
        Params p;
        p.Add(after.b, 8, kInt8Oid);
        Result r(PQexecParams(s.pg, sql.c_str(), 1, p.types.data(), p.values.data(),
                              p.lengths.data(), p.formats.data(), 1));
        if (!r.Ok()) return s.Failed(r, error);
        for (int i = 0; i < r.Rows(); ++i) {
          StoredRow row;
          GetInt(r.r, i, 0, row.id);
          GetInt(r.r, i, 1, row.changes);
          auto bytes = [&](int c) {
            const uint8_t* v = reinterpret_cast<const uint8_t*>(PQgetvalue(r.r, i, c));
            return std::vector<uint8_t>(v, v + PQgetlength(r.r, i, c));
          };
          row.data = bytes(2);
          for (size_t k = 0; k < s.layout.keys.size(); ++k) row.keys.push_back(bytes(3 + static_cast<int>(k)));
          lastId = row.id;
          batch.push_back(std::move(row));
        }
        done = r.Rows() < 500;
      }
      if (batch.empty()) {
        end = true;
        return B_OK;
      }
    }
    row = std::move(batch[at++]);
    return B_OK;
  }
  int16_t Counters(std::vector<std::pair<uint16_t, uint64_t>>& out, std::string& error) override {
    out.clear();
    Result r(PQexecParams(s.pg,
                          ("SELECT fieldoffset, last FROM " + Table(s.schema, "recman_autoinc") +
                           " ORDER BY fieldoffset").c_str(),
                          0, nullptr, nullptr, nullptr, nullptr, 1));
    if (!r.Ok()) return s.Failed(r, error);
    for (int i = 0; i < r.Rows(); ++i) {
      int64_t offset = 0, last = 0;
      GetInt(r.r, i, 0, offset);
      GetInt(r.r, i, 1, last);
      out.emplace_back(static_cast<uint16_t>(offset), static_cast<uint64_t>(last));
    }
    return B_OK;
  }
};

class ServerWriter : public RowWriter {
 public:
  Session s;
  bool prepared = false;

  const FileLayout& Layout() const override { return s.layout; }
  int16_t Count(long long& records, std::string& error) override {
    Result r(PQexec(s.pg, ("SELECT count(*) FROM " + Table(s.schema, "records")).c_str()));
    if (!r.Ok()) return s.Failed(r, error);
    records = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
    return B_OK;
  }
  int16_t Put(const std::vector<uint8_t>& record, std::string& error) override {
    Params p;
    p.Bytes(record.data(), record.size());
    std::vector<uint8_t> keys;
    AddKeys(s.layout, record.data(), record.size(), keys, p);
    if (!prepared) {
      Result r(PQprepare(s.pg, "copy_insert", InsertSql(s.schema, s.layout, false).c_str(),
                         p.Count(), p.types.data()));
      if (!r.Ok()) return s.Failed(r, error);
      prepared = true;
    }
    Result r(PQexecPrepared(s.pg, "copy_insert", p.Count(), p.values.data(), p.lengths.data(),
                            p.formats.data(), 1));
    if (!r.Ok()) return s.Failed(r, error);
    return B_OK;
  }
  int16_t SetCounter(uint16_t offset, uint64_t last, std::string& error) override {
    Be4 o(offset);
    Be8 v(static_cast<int64_t>(std::min<uint64_t>(last, INT64_MAX)));
    Params p;
    p.Add(o.b, 4, kInt4Oid);
    p.Add(v.b, 8, kInt8Oid);
    Result r(PQexecParams(s.pg,
                          ("UPDATE " + Table(s.schema, "recman_autoinc") +
                           " SET last = $2 WHERE fieldoffset = $1").c_str(),
                          2, p.types.data(), p.values.data(), p.lengths.data(), p.formats.data(), 1));
    if (!r.Ok()) return s.Failed(r, error);
    if (std::strcmp(PQcmdTuples(r.r), "1") != 0) {
      error = "no auto-increment counter at offset " + std::to_string(offset);
      return B_NOT_A_RECORD_FILE;
    }
    return B_OK;
  }
  int16_t Commit(std::string& error) override {
    Result r(PQexec(s.pg, "COMMIT"));
    if (!r.Ok()) return s.Failed(r, error);
    s.committed = true;
    return B_OK;
  }
};

}  // namespace

bool IsServerBlock(const void* block) {
  uint32_t magic = 0;
  std::memcpy(&magic, block, sizeof magic);
  return magic == kServerMagic;
}

int16_t ServerCall(uint16_t operation, void* block, void* dataBuffer, uint16_t* dataLength,
                   void* keyBuffer, uint8_t keyLength, int8_t keyNumber) {
  std::lock_guard<std::mutex> lock(Mutex());
  try {
    return Call(operation, block, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
  } catch (...) {  // out of memory: a status, never an exception into the caller
    return B_IO_ERROR;
  }
}

void ServerRelease(void* block) {
  std::lock_guard<std::mutex> lock(Mutex());
  PositionBlock b = ReadBlock(block);
  if (Lookup(b)) Slots()[b.slot].reset();
}

int16_t OpenServerReader(const Link& link, std::unique_ptr<RowReader>& out, std::string& error) {
  auto r = std::make_unique<ServerReader>();
  int16_t st = r->s.Open(link, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error);
  if (st != B_OK) return st;
  out = std::move(r);
  return B_OK;
}

int16_t OpenServerWriter(const Link& link, std::unique_ptr<RowWriter>& out, std::string& error) {
  auto w = std::make_unique<ServerWriter>();
  int16_t st = w->s.Open(link, "BEGIN", error);
  if (st != B_OK) return st;
  // The whole file to this writer until it commits: a copy is all or nothing, and no
  // workstation sees it half done.
  Result r(PQexec(w->s.pg, ("LOCK TABLE " + Table(w->s.schema, "records") + ", " +
                            Table(w->s.schema, "recman_autoinc") + " IN EXCLUSIVE MODE").c_str()));
  if (!r.Ok()) return w->s.Failed(r, error);
  out = std::move(w);
  return B_OK;
}

int16_t ServerDescribeFile(const std::string& linkPath, RecmanFileInfo& info, std::string& error) {
  Link link;
  int16_t st = ReadLink(linkPath, link, error);
  if (st != B_OK) return st;
  ServerWriter probe;  // read only: rolled back at the end
  st = probe.s.Open(link, "BEGIN READ ONLY", error);
  if (st != B_OK) return st;
  long long count = 0;
  if ((st = probe.Count(count, error)) != B_OK) return st;
  info.recordCount = count;
  info.definitions = LayoutToText(probe.s.layout);
  info.fixed = probe.s.layout.fixed;
  info.minLength = probe.s.layout.minLength;
  info.maxLength = probe.s.layout.maxLength;
  info.keyNumbers.clear();
  for (const KeyDef& k : probe.s.layout.keys) info.keyNumbers.push_back(k.number);
  return B_OK;
}

int16_t ServerCheckFile(const std::string& linkPath, std::vector<std::string>& problems,
                        std::string& error) {
  problems.clear();
  Link link;
  int16_t st = ReadLink(linkPath, link, error);
  if (st != B_OK) return st;
  std::unique_ptr<RowReader> reader;
  if ((st = OpenServerReader(link, reader, error)) != B_OK) return st;
  RecordCheck check(reader->Layout());
  for (;;) {
    StoredRow row;
    bool end = false;
    if ((st = reader->Next(row, end, error)) != B_OK) return st;
    if (end) break;
    std::vector<std::span<const uint8_t>> keyColumns(row.keys.begin(), row.keys.end());
    check.Record(row.id, row.changes, row.data.data(), row.data.size(), keyColumns, problems);
  }
  std::vector<std::pair<uint16_t, uint64_t>> stored;
  if ((st = reader->Counters(stored, error)) != B_OK) return st;
  for (size_t i = 0; i < check.Counters().size(); ++i) {
    auto it = std::find_if(stored.begin(), stored.end(),
                           [&](const auto& c) { return c.first == check.Counters()[i].offset; });
    check.Counter(i, it != stored.end(), it != stored.end() ? it->second : 0, problems);
  }
  return B_OK;
}

}  // namespace recman

// ---------------------------------------------------------------------------------------

int16_t RecmanCreateServerFile(const std::string& linkPath, const std::string& keyDefinitions,
                               const std::string& conninfo, const std::string& name,
                               std::string& error) {
  using namespace recman;
  FileLayout layout;
  if (!ParseKeyDefinitions(keyDefinitions, layout, error)) return B_BAD_KEY_DEFINITION;
  if (linkPath.empty()) {
    error = "empty file name";
    return B_FILE_NOT_FOUND;
  }
  if (!ValidConninfo(conninfo, error) || !ValidServerName(name, error)) return B_CREATE_ERROR;
  if (access(linkPath.c_str(), F_OK) == 0) {
    error = "file exists already; not overwritten";
    return B_FILE_EXISTS;
  }
  std::string schema = SchemaFor(name);
  PGconn* pg = Connect(conninfo, LockWaitMs(), error);
  if (!pg) return B_IO_ERROR;
  struct Closer {
    PGconn* pg;
    ~Closer() { PQfinish(pg); }
  } closer{pg};
  auto exec = [&](const std::string& sql, const std::vector<std::string>& values = {}) {
    std::vector<const char*> v;
    for (const std::string& s : values) v.push_back(s.c_str());
    Result r(PQexecParams(pg, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr,
                          nullptr, 0));
    if (r.Ok()) return true;
    if (SqlState(r.r) == "42P06") error = "a record file named '" + name + "' exists on the server already";
    else error = "cannot create the file on the server: " + ErrorText(pg, r.r);
    return false;
  };
  std::string s = Quoted(schema);
  std::string records = "CREATE TABLE " + s +
                        ".records(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                        " changes bigint NOT NULL, data bytea NOT NULL";
  for (const KeyDef& k : layout.keys) records += ", " + KeyColumn(k.number) + " bytea NOT NULL";
  records += ")";
  bool ok = exec("BEGIN") && exec("CREATE SCHEMA " + s) &&
            exec("CREATE TABLE " + s + ".recman_file(name text PRIMARY KEY, value text NOT NULL)") &&
            exec("CREATE TABLE " + s +
                 ".recman_segments(keynumber int4 NOT NULL, segment int4 NOT NULL,"
                 " unique_ boolean NOT NULL, fieldoffset int4 NOT NULL, length int4 NOT NULL,"
                 " type int4 NOT NULL, descending boolean NOT NULL, nocase boolean NOT NULL,"
                 " PRIMARY KEY(keynumber, segment))") &&
            exec("CREATE TABLE " + s +
                 ".recman_autoinc(fieldoffset int4 PRIMARY KEY, length int4 NOT NULL,"
                 " last int8 NOT NULL)") &&
            exec(records);
  for (const KeyDef& k : layout.keys) {
    std::string c = KeyColumn(k.number);
    // (key, id) for every key: get next seeks strictly after a (value, id) pair.
    ok = ok && exec("CREATE INDEX records_" + c + " ON " + s + ".records(" + c + ", id)");
    if (k.unique) ok = ok && exec("CREATE UNIQUE INDEX records_" + c + "_unique ON " + s + ".records(" + c + ")");
  }
  std::string insertMeta = "INSERT INTO " + s + ".recman_file(name, value) VALUES ($1, $2)";
  ok = ok && exec(insertMeta, {"format", kFormatName}) &&
       exec(insertMeta, {"version", std::to_string(kFormatVersion)}) &&
       exec(insertMeta, {"fixed", layout.fixed ? "1" : "0"}) &&
       exec(insertMeta, {"minLength", std::to_string(layout.minLength)}) &&
       exec(insertMeta, {"maxLength", std::to_string(layout.maxLength)});
  std::set<int> counters;
  for (const KeyDef& k : layout.keys) {
    int n = 0;
    for (const Segment& seg : k.segments) {
      ok = ok && exec("INSERT INTO " + s + ".recman_segments VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                      {std::to_string(k.number), std::to_string(n), k.unique ? "true" : "false",
                       std::to_string(seg.offset), std::to_string(seg.length),
                       std::to_string(static_cast<int>(seg.type)), seg.descending ? "true" : "false",
                       seg.nocase ? "true" : "false"});
      ++n;
      if (seg.type == SegmentType::AutoInc && counters.insert(seg.offset).second)
        ok = ok && exec("INSERT INTO " + s + ".recman_autoinc(fieldoffset, length, last) VALUES ($1, $2, 0)",
                        {std::to_string(seg.offset), std::to_string(seg.length)});
    }
  }
  if (!ok) return error.find("exists on the server") != std::string::npos ? B_FILE_EXISTS : B_CREATE_ERROR;
  if (!exec("COMMIT")) return B_CREATE_ERROR;
  int16_t st = WriteLink(linkPath, Link{conninfo, name}, error);
  if (st != B_OK) {
    // Without its link nobody can reach the new file: take it away again.
    Result r(PQexec(pg, ("DROP SCHEMA " + s + " CASCADE").c_str()));
    return st;
  }
  error.clear();
  return B_OK;
}
