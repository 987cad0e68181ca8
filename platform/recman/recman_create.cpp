#include "recman_create.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "recman.h"
#include "recman_keys.h"
#include "recman_schema.h"

using namespace recman;

bool RecmanCheckKeyDefinitions(const std::string& keyDefinitions, std::string& error) {
  FileLayout layout;
  return ParseKeyDefinitions(keyDefinitions, layout, error);
}

namespace {

int16_t Fail(sqlite3* db, const std::string& path, std::string& error, const std::string& why) {
  error = why;
  sqlite3_close(db);
  unlink(path.c_str());
  return B_CREATE_ERROR;
}

}  // namespace

int16_t RecmanCreateFile(const std::string& path, const std::string& keyDefinitions,
                         std::string& error) {
  FileLayout layout;
  if (!ParseKeyDefinitions(keyDefinitions, layout, error)) return B_BAD_KEY_DEFINITION;
  if (path.empty()) {
    error = "empty file name";
    return B_FILE_NOT_FOUND;
  }
  // O_EXCL: two tools racing for the same name cannot both win, and nothing is overwritten.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd < 0) {
    if (errno == EEXIST) {
      error = "file exists already; not overwritten";
      return B_FILE_EXISTS;
    }
    error = std::string("cannot create the file: ") + std::strerror(errno);
    return B_CREATE_ERROR;
  }
  close(fd);
  sqlite3* db = nullptr;
  std::string why;
  int16_t status = OpenDatabase(path, &db, why);
  if (status != B_OK) return Fail(db, path, error, "cannot create the file: " + why);
  std::string sql = "PRAGMA journal_mode=DELETE; BEGIN IMMEDIATE;" + CreateSchemaSql(layout);
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(db, path, error, std::string("cannot create the file: ") + sqlite3_errmsg(db));

  sqlite3_stmt* s = nullptr;
  auto exec = [&](const char* q, auto bind) {
    if (sqlite3_prepare_v2(db, q, -1, &s, nullptr) != SQLITE_OK) return false;
    bind(s);
    bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    s = nullptr;
    return ok;
  };
  bool ok = true;
  auto meta = [&](const char* name, sqlite3_int64 number, const char* text) {
    ok = ok && exec("INSERT INTO recman_file(name, value) VALUES (?1, ?2)", [&](sqlite3_stmt* q) {
      sqlite3_bind_text(q, 1, name, -1, SQLITE_STATIC);
      if (text) sqlite3_bind_text(q, 2, text, -1, SQLITE_STATIC);
      else sqlite3_bind_int64(q, 2, number);
    });
  };
  meta("format", 0, kFormatName);
  meta("version", kFormatVersion, nullptr);
  meta("fixed", layout.fixed ? 1 : 0, nullptr);
  meta("minLength", layout.minLength, nullptr);
  meta("maxLength", layout.maxLength, nullptr);
  std::set<int> counters;
  for (const KeyDef& k : layout.keys) {
    int n = 0;
    for (const Segment& seg : k.segments) {
      ok = ok && exec("INSERT INTO recman_segments VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                      [&](sqlite3_stmt* q) {
                        sqlite3_bind_int(q, 1, k.number);
                        sqlite3_bind_int(q, 2, n);
                        sqlite3_bind_int(q, 3, k.unique ? 1 : 0);
                        sqlite3_bind_int(q, 4, seg.offset);
                        sqlite3_bind_int(q, 5, seg.length);
                        sqlite3_bind_int(q, 6, static_cast<int>(seg.type));
                        sqlite3_bind_int(q, 7, seg.descending ? 1 : 0);
                        sqlite3_bind_int(q, 8, seg.nocase ? 1 : 0);
                      });
      ++n;
      if (seg.type == SegmentType::AutoInc && counters.insert(seg.offset).second)
        ok = ok && exec("INSERT INTO recman_autoinc(offset, length, last) VALUES (?1, ?2, 0)",
                        [&](sqlite3_stmt* q) {
                          sqlite3_bind_int(q, 1, seg.offset);
                          sqlite3_bind_int(q, 2, seg.length);
                        });
    }
  }
  if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail(db, path, error, std::string("cannot create the file: ") + sqlite3_errmsg(db));
  if (sqlite3_close(db) != SQLITE_OK) {
    error = "cannot close the new file";
    return B_CREATE_ERROR;
  }
  error.clear();
  return B_OK;
}
