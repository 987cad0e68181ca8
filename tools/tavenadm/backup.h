// tavenadm backup and restore.
#pragma once

#include <ostream>
#include <string>

#include "tavenadm.h"

// A new folder `destination` with a copy of the directory's record files (as SQLite files,
// also from a server office) and its office value, each record file read at one moment
// while workstations go on working. All or nothing: the folder appears when it is whole.
int AdminBackup(const std::string& directory, const std::string& destination, std::ostream& out,
                std::ostream& err);
// Puts a backup back into `directory`: refused while a process of this host holds the
// record files open. On a server office the backup goes into new server files and the
// links are pointed at them. The files' group and modes stay.
int AdminRestore(const std::string& backup, const std::string& directory, std::ostream& out,
                 std::ostream& err);
