// Record files on a PostgreSQL server, reached through link files (recman_link.h), and
// copying between record files of either kind: for recutil, tavenadm and tests.
#pragma once

#include <cstdint>
#include <string>

#include "recman_api.h"

// Creates the record file `name` on the server that `conninfo` reaches (its tables, keys
// and counters) and then the link file at `linkPath`. Refuses a connection string with a
// password, an existing link path and a name already in use on the server. Returns 0 or
// a status (27 bad definitions, 59 exists, 25 cannot create, 2 server not reached); on
// failure `error` says why in one line.
RECMAN_API int16_t RecmanCreateServerFile(const std::string& linkPath, const std::string& keyDefinitions,
                               const std::string& conninfo, const std::string& name,
                               std::string& error);

// Copies every record of `source` into `destination`, either of them an SQLite record
// file or a link. The destination is a new path (an SQLite file with the source's keys is
// created) or an empty record file with the same keys. Records keep their bytes (so their
// numbers) and their insertion order; auto-increment counters are carried over, so numbers
// freed before the copy stay used. All or nothing: a new destination appears only when it is
// complete. Returns 0 or a status.
RECMAN_API int16_t RecmanCopyFile(const std::string& source, const std::string& destination,
                       long long& copied, std::string& error);
