// Talking to the PostgreSQL server: values in libpq's binary format, results, statuses,
// sessions with the settings every connection uses, and a server file's definitions.
// Shared by the server engine, the tools' readers and writers and the creator.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recman_keys.h"

namespace recman {

constexpr unsigned kByteaOid = 17, kInt8Oid = 20, kInt4Oid = 23;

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
  bool Ok() const {
    ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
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
// Opens a session with the settings every connection uses; null with `error` set.
PGconn* Connect(const std::string& conninfo, int lockWaitMs, std::string& error);

std::string Quoted(const std::string& identifier);
std::string Table(const std::string& schema, const char* table);

// Reads the definitions of the record file in `schema`. Returns 0, 12 (no such file on the
// server), 30 or 2.
int16_t LoadServerLayout(PGconn* pg, const std::string& schema, FileLayout& layout,
                         std::string& error);
// The same, with `noticed` set when the file's writes send change notices; `listen`: the
// session starts hearing them in the same round trip.
int16_t LoadServerFile(PGconn* pg, const std::string& schema, bool listen, FileLayout& layout, bool& noticed,
                       std::string& error);

// Encoded key columns of a record, appended to `p` after its other parameters.
void AddKeys(const FileLayout& layout, const uint8_t* record, size_t length,
             std::vector<uint8_t>& storage, Params& p);
std::string InsertSql(const std::string& schema, const FileLayout& layout, bool returning);

}  // namespace recman
