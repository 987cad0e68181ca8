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
// Without a processor of its own libpq prints server notices to stderr.
void IgnoreNotice(void*, const char*) {}
}  // namespace

// Gives an empty string for a null result or one without a state. That matches none of the codes
// in StatusFor, which then falls through to B_IO_ERROR.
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

// The result's own message comes first; the connection's is the fallback when there is no result
// or its text is empty.
std::string ErrorText(PGconn* pg, const PGresult* r) {
  const char* m = r ? PQresultErrorMessage(r) : nullptr;
  if ((!m || !*m) && pg) m = PQerrorMessage(pg);
  return OneLine(m && *m ? m : "no answer from the server");
}

int16_t StatusFor(PGconn* pg, const PGresult* r) {
  // Tested before the SQLSTATE: once the connection is lost, the state of a single statement no
  // longer matters.
  if (!pg || PQstatus(pg) != CONNECTION_OK) return B_IO_ERROR;
  std::string state = SqlState(r);
  if (state == "23505") return B_DUPLICATE_KEY;                   // unique violation
  if (state == "55P03" || state == "57014" || state == "40P01" ||  // lock / statement timeout,
      state == "40001" || state == "55006")                        // deadlock, serialization
    return B_LOCKED;
  // Missing table, schema, column or prepared statement, an unsupported feature, or a wrong data
  // type. LoadServerLayout treats the first two differently, as a file that isn't there.
  if (state == "42P01" || state == "3F000" || state == "42703" || state == "26000" ||
      state == "0A000" || state == "42804")
    return B_NOT_A_RECORD_FILE;  // tables gone or not ours
  return B_IO_ERROR;
}


namespace {

// lock_timeout 0 would mean "wait for ever". The server ends a lock wait up to a few
// milliseconds before the time has passed on the caller's clock (996 ms for 1000 here),
// and a caller told 85 must have waited the whole lock wait.
int LockTimeoutMs(int lockWaitMs) { return std::max(lockWaitMs, 1) + 10; }
int StatementTimeoutMs(int lockWaitMs) { return LockTimeoutMs(lockWaitMs) + 30000; }

// The settings of a new session, sent with its startup rather than as a statement of their
// own, after whatever options the link's connection string gives.
std::string StartupOptions(const std::string& conninfo, int lockWaitMs) {
  std::string options;
  char* error = nullptr;
  if (PQconninfoOption* given = PQconninfoParse(conninfo.c_str(), &error)) {
    for (PQconninfoOption* o = given; o->keyword; ++o)
      if (std::string(o->keyword) == "options" && o->val) options = std::string(o->val) + " ";
    PQconninfoFree(given);
  }
  PQfreemem(error);
  return options + "-c search_path=pg_catalog -c lock_timeout=" + std::to_string(LockTimeoutMs(lockWaitMs)) +
         " -c statement_timeout=" + std::to_string(StatementTimeoutMs(lockWaitMs)) +
         " -c idle_in_transaction_session_timeout=60000";
}

}  // namespace

std::string LockWaitSettings(int lockWaitMs) {
  return "SET lock_timeout = " + std::to_string(LockTimeoutMs(lockWaitMs)) +
         "; SET statement_timeout = " + std::to_string(StatementTimeoutMs(lockWaitMs));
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

// Defaults come first, so the link's own connection string can override them (e.g. its
// connect_timeout); the session's settings come last.
PGconn* Connect(const std::string& conninfo, int lockWaitMs, std::string& error) {
  const std::string options = StartupOptions(conninfo, lockWaitMs);
  const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout", "application_name", "dbname", "options", nullptr};
  const char* values[] = {"10", "1", "5", "2", "3", "12000", "TavenNote", conninfo.c_str(), options.c_str(), nullptr};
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
  bool noticed = false;
  Result all(PQexec(pg, ServerFileSql(schema, false).c_str()));
  return ReadServerFile(pg, schema, all.r, layout, noticed, error);
}

namespace {

// Why the definitions could not be read: 12 when the file's first table is not there, 30
// when another one is missing or not ours. Asked only after a failure.
int16_t LayoutFailure(PGconn* pg, const std::string& schema, const PGresult* failed, std::string& error) {
  error = ErrorText(pg, failed);
  int16_t st = StatusFor(pg, failed);
  if (st == B_IO_ERROR) return st;
  Result probe(PQexec(pg, ("SELECT 1 FROM " + Table(schema, "recman_file") + " LIMIT 0").c_str()));
  std::string state = SqlState(probe.r);
  if (!probe.Ok() && (state == "42P01" || state == "3F000")) {
    error = "no record file '" + schema + "' on the server";
    return B_FILE_NOT_FOUND;
  }
  if (!probe.Ok() && StatusFor(pg, probe.r) == B_IO_ERROR) return B_IO_ERROR;
  return B_NOT_A_RECORD_FILE;
}

long long Number(const char* text, bool& ok) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  ok = ok && end && *end == 0 && *text;
  return v;
}

}  // namespace

std::string ServerFileSql(const std::string& schema, bool listen) {
  // One round trip: the header's values, the key segments in order and whether the change
  // trigger is there (found by the schema of the file's own table, so no value is spelt
  // into the text; the schema is a validated name, quoted).
  return std::string(listen ? "LISTEN " + Quoted(schema) + "; " : "") +
      "SELECT 0, 0, 0, name, value FROM " + Table(schema, "recman_file") +
      " UNION ALL SELECT 1, keynumber, segment, concat_ws(' ', unique_::int4, fieldoffset, length, type,"
      " descending::int4, nocase::int4), NULL FROM " + Table(schema, "recman_segments") +
      " UNION ALL SELECT 2, 0, 0, NULL, NULL FROM pg_catalog.pg_trigger t"
      " JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid"
      " WHERE c.relname = 'records' AND t.tgname = 'recman_changed' AND t.tgenabled <> 'D'"
      " AND c.relnamespace = (SELECT f.relnamespace FROM pg_catalog.pg_class f WHERE f.oid ="
      " (SELECT tableoid FROM " + Table(schema, "recman_file") + " LIMIT 1))"
      " ORDER BY 1, 2, 3";
}

int16_t ReadServerFile(PGconn* pg, const std::string& schema, const PGresult* all, FileLayout& layout, bool& noticed,
                       std::string& error) {
  layout = FileLayout{};
  noticed = false;
  if (!Result::Succeeded(all)) return LayoutFailure(pg, schema, all, error);
  StoredHeader header;
  std::vector<StoredSegment> segments;
  for (int i = 0; i < PQntuples(all); ++i) {
    const std::string part = PQgetvalue(all, i, 0);
    if (part == "2") {
      noticed = true;
    } else if (part == "0") {
      AddHeaderRow(PQgetvalue(all, i, 3), PQgetvalue(all, i, 4), header);
    } else {
      bool ok = !PQgetisnull(all, i, 3);
      StoredSegment s;
      s.keyNumber = Number(PQgetvalue(all, i, 1), ok);
      long long v[6];
      std::string rest = PQgetvalue(all, i, 3);
      size_t at = 0;
      for (long long& x : v) {
        size_t space = rest.find(' ', at);
        std::string word = rest.substr(at, space == std::string::npos ? std::string::npos : space - at);
        x = Number(word.c_str(), ok);
        at = space == std::string::npos ? rest.size() : space + 1;
      }
      if (!ok || at != rest.size()) {
        error = "damaged key definitions";
        return B_NOT_A_RECORD_FILE;
      }
      s.unique = v[0] != 0;
      s.offset = v[1];
      s.length = v[2];
      s.type = v[3];
      s.descending = v[4] != 0;
      s.nocase = v[5] != 0;
      segments.push_back(s);
    }
  }
  if (!LayoutFromHeader(header, layout, error)) return B_NOT_A_RECORD_FILE;
  for (const StoredSegment& s : segments)
    if (!AddStoredSegment(s, layout, error)) return B_NOT_A_RECORD_FILE;
  return CheckStoredLayout(layout, error) ? B_OK : B_NOT_A_RECORD_FILE;
}

void AddKeys(const FileLayout& layout, const uint8_t* record, size_t length,
             std::vector<uint8_t>& storage, Params& p) {
  // Sized once before any pointer is taken, because growing it later would move the bytes that `p`
  // already points to. Key i has the slot starting at i * kMaxEncodedKey, and `storage` must
  // outlive the use of `p`.
  storage.assign(layout.keys.size() * kMaxEncodedKey, 0);
  uint8_t raw[256];
  for (size_t i = 0; i < layout.keys.size(); ++i) {
    ExtractKey(layout.keys[i], record, length, raw);
    uint8_t* out = storage.data() + i * kMaxEncodedKey;
    p.Bytes(out, EncodeKey(layout.keys[i], raw, out));
  }
}

std::string TextColumnSql(int64_t highest) { return "words tsvector, " + TextConstraintSql(highest); }

std::string TextConstraintSql(int64_t highest) {
  return "CONSTRAINT recman_words_kept CHECK (words IS NOT NULL OR id <= " + std::to_string(highest) + ")";
}

std::string WordsValueSql(int n) {
  return "pg_catalog.strip(pg_catalog.to_tsvector('simple'::regconfig, $" + std::to_string(n) + "::text))";
}

std::string InsertSql(const std::string& schema, const FileLayout& layout, bool returning) {
  std::string columns, values;
  int n = 2;
  for (const KeyDef& k : layout.keys) {
    columns += ", " + KeyColumn(k.number);
    values += ", $" + std::to_string(n++);
  }
  if (!layout.texts.empty()) {
    columns += ", words";
    values += ", " + WordsValueSql(n);
  }
  return "INSERT INTO " + Table(schema, "records") + "(changes, data" + columns +
         ") VALUES (0, $1" + values + ")" + (returning ? " RETURNING id" : "");
}


}  // namespace recman
