/*
 * Changes rows and index pages of a record store directly, around the layer that normally writes
 * them. SQL goes to the server when the path holds a readable link, otherwise to the SQLite file,
 * and replacing a record is one such statement. Renumbering an index entry has no SQL form, so the
 * key, page size and index pages are looked up through SQLite, the connection is closed, and two
 * bytes are patched in the file.
 */
#include "recman_damage.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>

#include "recman_link.h"
#include "recman_pg_server.h"

namespace recman_test {

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Closes the handle on every way out: SQLite usually hands one back even when opening fails, and
// closing null does nothing.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
};

bool SqliteExec(const std::string& path, const std::string& sql, std::string& error) {
  Db d;
  // Without the create flag a wrong path is an error, not a new empty database.
  if (sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = d.db ? sqlite3_errmsg(d.db) : "cannot open";
    return false;
  }
  char* message = nullptr;
  if (sqlite3_exec(d.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : "failed";
    sqlite3_free(message);
    return false;
  }
  return true;
}

}  // namespace

bool ExecOnFile(const std::string& path, const std::string& sql, std::string& error) {
  recman::Link link;
  bool server = recman::IsLinkFile(path) && recman::ReadLink(path, link, error) == 0;
  std::string table = server ? "\"" + recman::SchemaFor(link.name) + "\".records" : "records";
  std::string s = sql;
  const std::string mark = "{records}";
  for (size_t at = 0; (at = s.find(mark, at)) != std::string::npos;) {
    s.replace(at, mark.size(), table);
    // The search resumes past the inserted name, so replacement text is not scanned again.
    at += table.size();
  }
  return server ? PgServer::Get().Exec(s, error) : SqliteExec(path, s, error);
}

std::string BytesLiteral(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Bytes 42 00 become x'4200' for SQLite and '\x4200'::bytea for the server.
  return recman::IsLinkFile(path) ? "'\\x" + Hex(bytes) + "'::bytea" : "x'" + Hex(bytes) + "'";
}

bool SetStoredRecord(const std::string& path, int64_t id, const std::vector<uint8_t>& data,
                     std::string& error) {
  return ExecOnFile(path,
                    "UPDATE {records} SET data = " + BytesLiteral(path, data) + " WHERE id = " +
                        std::to_string(id),
                    error);
}

bool RenumberIndexEntry(const std::string& path, const std::string& index, int64_t from,
                        int64_t to, std::string& error) {
  std::vector<uint8_t> key;
  long long pageSize = 0;
  std::vector<long long> pages;
  {
    Db d;
    if (sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      error = "cannot open";
      return false;
    }
    sqlite3_stmt* s = nullptr;
    // The column is what follows the last underscore: records_k2 gives k2.
    std::string column = index.substr(index.rfind('_') + 1);
    std::string sql = "SELECT " + column + " FROM records WHERE id = " + std::to_string(from);
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
      key.assign(p, p + sqlite3_column_bytes(s, 0));
    }
    // A statement left open would keep sqlite3_close from closing; finalizing null after a failed
    // prepare does nothing.
    sqlite3_finalize(s);
    if (sqlite3_prepare_v2(d.db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      pageSize = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sql = "SELECT pageno FROM dbstat WHERE name = '" + index + "'";
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
  }
  // A 57-byte blob has type 2 * 57 + 12 = 126, which fits a one-byte varint; 58 bytes give 128,
  // which needs two and would break the pattern below.
  if (key.empty() || key.size() >= 58 || pageSize <= 0 || pages.empty()) {
    error = "no entry of record " + std::to_string(from) + " in " + index;
    return false;
  }
  // The entry's payload: header (its size, a blob, the id column and the row id as 8-bit
  // integers), the key, the id twice.
  std::vector<uint8_t> entry = {4, static_cast<uint8_t>(2 * key.size() + 12), 1, 1};
  // Key BOB with its NUL and id 3 give 4, 20, 1, 1, 'B', 'O', 'B', 0, 3, 3.
  entry.insert(entry.end(), key.begin(), key.end());
  entry.push_back(static_cast<uint8_t>(from));
  entry.push_back(static_cast<uint8_t>(from));
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  for (long long page : pages) {
    std::vector<uint8_t> bytes(static_cast<size_t>(pageSize));
    f.seekg((page - 1) * pageSize);
    f.read(reinterpret_cast<char*>(bytes.data()), pageSize);
    auto at = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
    if (at == bytes.end()) continue;
    // The ids are the entry's last two bytes, offsets 8 and 9 of that ten-byte example.
    // Overwriting them in place keeps the entry's length, so nothing else on the page moves.
    f.seekp((page - 1) * pageSize + (at - bytes.begin()) + static_cast<long long>(entry.size()) - 2);
    f.put(static_cast<char>(to));
    f.put(static_cast<char>(to));
    return static_cast<bool>(f);
  }
  error = "entry of record " + std::to_string(from) + " not found in the pages of " + index;
  return false;
}

}  // namespace recman_test
