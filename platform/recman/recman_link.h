// Link files: a record file that lives on a PostgreSQL server is opened through a small
// text file at the path the program knows, naming the server and the file there.
//
//     TAVENNOTE-RECORD-LINK 1
//     host=db.office port=5432 dbname=taven user=taven sslmode=verify-full
//     STATUS
//
// Line 2 is a libpq connection string, line 3 the record file's name on the server. A
// link never holds a password: libpq authenticates on its own (password file, service
// file, peer, GSSAPI, client certificates).
#pragma once

#include <cstdint>
#include <string>

#include "recman_api.h"

namespace recman {

constexpr const char* kLinkMarker = "TAVENNOTE-RECORD-LINK 1";

struct Link {
  std::string conninfo;
  std::string name;
};

// True when the file at `path` is a regular file that starts with the marker line.
RECMAN_API bool IsLinkFile(const std::string& path);

// Reads and checks a link file. Returns 0, 12 (missing) or 30 (not a valid link).
RECMAN_API int16_t ReadLink(const std::string& path, Link& link, std::string& error);

// Writes a new link file (never over an existing file). Returns 0, 59 or 25.
int16_t WriteLink(const std::string& path, const Link& link, std::string& error);

// A record file name on the server: a letter, then letters, digits or '_', at most 40
// characters. It names a schema (folded to lower case).
bool ValidServerName(const std::string& name, std::string& error);
RECMAN_API std::string SchemaFor(const std::string& name);

// A connection string libpq accepts, on one line, without a password.
bool ValidConninfo(const std::string& conninfo, std::string& error);

}  // namespace recman
