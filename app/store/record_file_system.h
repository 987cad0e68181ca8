// Whether the program's record files may be shared where they lie: checked before anything
// is opened or written, by the program at start and by tavenadm (platform/recman's
// recman_filesystem.h judges the file system).
#pragma once

#include <optional>
#include <string>

#include "recman_filesystem.h"

// TAVENL.INI, [Options]: 1 says that the office's network file system carries byte-range
// locks between hosts, so SQLite record files may be shared on it.
inline constexpr char kNetworkLocksKey[] = "NetworkLocks";

struct UnshareableFile {
  std::string path;
  RecmanFileSystem fileSystem;
};

// The first of STATUS.DBD and ADR.DBD in programDirectory that must not be shared where it
// lies (a link file always may); none when both may.
std::optional<UnshareableFile> FindUnshareableRecordFile(const std::string& programDirectory,
                                                         bool networkLocksAllowed);
