#include "recman_pg_wire.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "recman.h"
#include "recman_schema.h"
#include "recman_wait.h"

namespace recman {

namespace {
void IgnoreNotice(void*, const char*) {}
}  // namespace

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


// Opens a session with the settings every connection uses. Defaults come first, so the
// link's own connection string can override them (e.g. its connect_timeout).
std::string LockWaitSettings(int lockWaitMs) {
  // lock_timeout 0 would mean "wait for ever". The server ends a lock wait up to a few
  // milliseconds before the time has passed on the caller's clock (996 ms for 1000 here),
  // and a caller told 85 must have waited the whole lock wait.
  int lock = std::max(lockWaitMs, 1) + 10;
  return "SET lock_timeout = " + std::to_string(lock) +
         "; SET statement_timeout = " + std::to_string(lock + 30000);
}

int NetworkWaitMs(int lockWaitMs) { return std::max(lockWaitMs, 0) + 4000; }

PGresult* Await(PGconn* pg, bool sent, int lockWaitMs, bool& broken) {
  using Clock = WaitClock;
  broken = true;
  if (!sent) return nullptr;
  auto started = Clock::now();
  auto deadline = started + std::chrono::milliseconds(NetworkWaitMs(lockWaitMs));
  // Waits until the socket is ready for `events`, within the deadline.
  auto ready = [&](short events) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Looked at once more when the time is up: after a stop (SIGSTOP) the answer may
      // have come long since.
      pollfd p{PQsocket(pg), events, 0};
      int n = poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 100)));
      if (n > 0) return true;
      if ((n < 0 && errno != EINTR) || left <= 0) return false;
      if (Clock::now() - started >= std::chrono::milliseconds(100)) WaitBegan(started, lockWaitMs);
      WaitTick(started);
    }
  };
  for (int f; (f = PQflush(pg)) != 0;)
    if (f < 0 || !ready(POLLOUT)) return nullptr;
  PGresult* kept = nullptr;
  for (;;) {
    while (PQisBusy(pg)) {
      if (!ready(POLLIN) || !PQconsumeInput(pg)) {
        PQclear(kept);
        return nullptr;
      }
    }
    PGresult* r = PQgetResult(pg);
    if (!r) break;
    // As PQexec: the last result, unless one failed before it.
    if (kept && !Result::Succeeded(kept)) {
      PQclear(r);
      continue;
    }
    PQclear(kept);
    kept = r;
  }
  broken = PQstatus(pg) != CONNECTION_OK;
  return kept;
}

PGconn* Connect(const std::string& conninfo, int lockWaitMs, std::string& error) {
  const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"10", "1", "5", "2", "3", "12000", "TavenNote", conninfo.c_str(), nullptr};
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
  std::string setup = "SET search_path = pg_catalog; " + LockWaitSettings(lockWaitMs) +
                      "; SET idle_in_transaction_session_timeout = 60000";
  Result r(PQexec(pg, setup.c_str()));
  if (!r.Ok()) {
    error = "cannot set up the session: " + ErrorText(pg, r.r);
    PQfinish(pg);
    return nullptr;
  }
  return pg;
}

RecmanCause CauseOfConnectError(const std::string& error, std::string& detail) {
  detail = error;
  auto has = [&](const char* words) { return error.find(words) != std::string::npos; };
  // libpq: server certificate for "NAME" does not match host name "HOST"
  if (has("does not match host name")) {
    size_t at = error.rfind("host name \"");
    if (at != std::string::npos) {
      at += 11;
      detail = error.substr(at, error.find('"', at) - at);
    }
    return RecmanCause::CertificateWrongHost;
  }
  if (has("certificate verify failed") || (has("root certificate file") && has("does not exist")))
    return RecmanCause::CertificateUntrusted;
  if (has("certificate")) return RecmanCause::CertificateUnverified;
  return RecmanCause::ServerGone;
}

std::string Quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

std::string Table(const std::string& schema, const char* table) {
  return Quoted(schema) + "." + table;
}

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


}  // namespace recman
