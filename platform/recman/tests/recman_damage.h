// Damage done to record files behind the record manager's back, as a database tool or a
// failing disk would do it: for the tests of damaged files and the fuzz loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recman_test {

// Runs SQL on the file itself (SQLite) or on its schema on the server (a link):
// "{records}" in `sql` stands for the records table. False with the error text on failure.
bool ExecOnFile(const std::string& path, const std::string& sql, std::string& error);
// A byte string as an SQL literal of the file's engine.
std::string BytesLiteral(const std::string& path, const std::vector<uint8_t>& bytes);
// Replaces the stored bytes of record `id`, its key columns left as they were.
bool SetStoredRecord(const std::string& path, int64_t id, const std::vector<uint8_t>& data,
                     std::string& error);
// SQLite only: the entry of record `from` in `index` names record `to` instead (both ids
// 2 to 127, keys shorter than 58 bytes), written into the file's pages.
bool RenumberIndexEntry(const std::string& path, const std::string& index, int64_t from,
                        int64_t to, std::string& error);

}  // namespace recman_test
