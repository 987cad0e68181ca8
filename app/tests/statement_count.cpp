// The calls librecman makes to send statements, wrapped: the program's own symbols come
// before libpq's, so each call is counted and handed on to libpq.
#include "statement_count.h"

#include <dlfcn.h>
#include <libpq-fe.h>

namespace {

long gStatements = 0;

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Every way librecman talks to the server goes through one of these.
extern "C" PGresult* PQexec(PGconn* conn, const char* query) {
  static auto real = Real<PGresult* (*)(PGconn*, const char*)>("PQexec");
  ++gStatements;
  return real(conn, query);
}

extern "C" PGresult* PQexecParams(PGconn* conn, const char* command, int n, const Oid* types,
                                  const char* const* values, const int* lengths, const int* formats,
                                  int resultFormat) {
  static auto real = Real<PGresult* (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                                        const int*, int)>("PQexecParams");
  ++gStatements;
  return real(conn, command, n, types, values, lengths, formats, resultFormat);
}

// The engine sends and waits for the answer itself; each send is one round trip.
extern "C" int PQsendQuery(PGconn* conn, const char* query) {
  static auto real = Real<int (*)(PGconn*, const char*)>("PQsendQuery");
  ++gStatements;
  return real(conn, query);
}

extern "C" int PQsendQueryParams(PGconn* conn, const char* command, int n, const Oid* types,
                                 const char* const* values, const int* lengths, const int* formats,
                                 int resultFormat) {
  static auto real = Real<int (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                                  const int*, int)>("PQsendQueryParams");
  ++gStatements;
  return real(conn, command, n, types, values, lengths, formats, resultFormat);
}

extern "C" int PQsendPrepare(PGconn* conn, const char* name, const char* query, int n, const Oid* types) {
  static auto real = Real<int (*)(PGconn*, const char*, const char*, int, const Oid*)>("PQsendPrepare");
  ++gStatements;
  return real(conn, name, query, n, types);
}

extern "C" int PQsendQueryPrepared(PGconn* conn, const char* name, int n, const char* const* values,
                                   const int* lengths, const int* formats, int resultFormat) {
  static auto real = Real<int (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int)>(
      "PQsendQueryPrepared");
  ++gStatements;
  return real(conn, name, n, values, lengths, formats, resultFormat);
}

long StatementsSent() { return gStatements; }
