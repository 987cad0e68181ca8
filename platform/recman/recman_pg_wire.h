// Talking to the PostgreSQL server: values in libpq's binary format, results, statuses,
// sessions with the settings every connection uses, and a server file's definitions.
// Shared by the server engine, the tools' readers and writers and the creator.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recman_cause.h"
#include "recman_keys.h"

namespace recman {

constexpr unsigned kByteaOid = 17, kInt8Oid = 20, kInt4Oid = 23, kTextOid = 25, kByteaArrayOid = 1001;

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

inline bool GetInt(const PGresult* r, int row, int col, int64_t& v) {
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
  static bool Succeeded(const PGresult* p) {
    ExecStatusType s = p ? PQresultStatus(p) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  bool Ok() const { return Succeeded(r); }
  int Rows() const { return r ? PQntuples(r) : 0; }
};


std::string SqlState(const PGresult* r);
std::string OneLine(std::string s);
std::string ErrorText(PGconn* pg, const PGresult* r);
// Status for a failed statement.
int16_t StatusFor(PGconn* pg, const PGresult* r);

// The session settings that make the server wait `lockWaitMs` for a lock, then end the
// statement (85).
std::string LockWaitSettings(int lockWaitMs);
// How long a statement may wait for the server's answer: the lock wait the server may
// spend on it, then a margin. Past it the link is taken for dead (a link that stops
// passing bytes silently is not seen by TCP for minutes).
int NetworkWaitMs(int lockWaitMs);

// Waits for the answer to what was just sent (a PQsend* call that returned `sent`), at
// most the network wait: the last result, or the first that failed; null when the session broke or
// no answer came in time (then `broken` is set: the session is of no further use).
// A wait that lasts counts for the caller's action, whose lock wait is `lockWaitMs`.
PGresult* Await(PGconn* pg, bool sent, int lockWaitMs, bool& broken);

// Opens a session with the settings every connection uses; null with `error` set.
// Dead links are noticed by TCP keepalives and a user timeout on the socket too.
PGconn* Connect(const std::string& conninfo, int lockWaitMs, std::string& error);

// Why a session could not be opened, from the server library's words: the server's
// certificate (from an authority not trusted here, for another host, not verifiable) or
// the server out of reach. `detail`: the host asked for, or the words themselves.
RecmanCause CauseOfConnectError(const std::string& error, std::string& detail);

std::string Quoted(const std::string& identifier);
std::string Table(const std::string& schema, const char* table);

// Reads the definitions of the record file in `schema`. Returns 0, 12 (no such file on the
// server), 30 or 2.
int16_t LoadServerLayout(PGconn* pg, const std::string& schema, FileLayout& layout,
                         std::string& error);
// The same in parts, for a caller that sends the statement itself: `listen` makes the
// session hear the file's change notices in the same round trip; the answer `all` (failed
// or not) gives the definitions, and `noticed`: the file's writes send those notices.
std::string ServerFileSql(const std::string& schema, bool listen);
int16_t ReadServerFile(PGconn* pg, const std::string& schema, const PGresult* all, FileLayout& layout, bool& noticed,
                       std::string& error);

// The text index of a server file: a column of each record's words (`words`, a tsvector
// of RecordWords with the 'simple' configuration, no positions) with a GIN index. Every
// record the file gets has them: a constraint refuses a record above `highest` (the highest
// id when the index was added) without them, so a workstation that has not heard of a new
// index yet cannot leave a hole in it.
std::string TextColumnSql(int64_t highest);
std::string TextConstraintSql(int64_t highest);
// The value of the column for the words in parameter `n` (text).
std::string WordsValueSql(int n);

// Encoded key columns of a record, appended to `p` after its other parameters.
void AddKeys(const FileLayout& layout, const uint8_t* record, size_t length,
             std::vector<uint8_t>& storage, Params& p);
// With a text index, the record's words are the parameter after its keys.
std::string InsertSql(const std::string& schema, const FileLayout& layout, bool returning);

}  // namespace recman
