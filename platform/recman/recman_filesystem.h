// Whether SQLite record files may be shared on the file system that holds them. SQLite keeps
// workstations apart with byte-range locks; on a file system that does not carry them
// between hosts (FUSE, NFS without its lock service, SMB without byte-range locks, ...) two
// hosts write over each other and the files are lost. Such a directory is refused before
// anything is opened; a network file system that can carry them is refused unless the office
// says it does (TAVENL.INI, [Options] NetworkLocks=1).
#pragma once

#include <string>

#include "recman_api.h"

enum class RecmanSharing {
  Local,    // a local file system: every workstation on this host shares its locks
  Network,  // a network file system that can carry locks between hosts, if set up so
  NoLocks,  // locks stay on each host (or are not kept at all): never shared safely
};

struct RecmanFileSystem {
  RecmanSharing sharing = RecmanSharing::Local;
  // The file system's type and, for a mount without locks, the option that says so
  // ("fuse.sshfs", "nfs4", "nfs (nolock)", "cifs (nobrl)"); language-neutral.
  std::string description;
};

// Judged from statfs's f_type for the path, the text of /proc/self/mountinfo and the path
// made absolute without links (its mount is the longest mount point above it).
RecmanFileSystem RecmanJudgeFileSystem(unsigned long statfsType, const std::string& mountinfo,
                                       const std::string& realPath);

// The file system of the record file at `path` as the program would use it: Local for a link
// file (its records live on a server); otherwise that of the file, or of the nearest folder
// above it that exists while the file does not.
RECMAN_API RecmanFileSystem RecmanRecordFileSystem(const std::string& path);

// True when SQLite record files must not be opened there: NoLocks always, Network unless
// the office has said that its network file system carries locks.
inline bool RecmanSharingRefused(const RecmanFileSystem& fs, bool networkLocksAllowed) {
  return fs.sharing == RecmanSharing::NoLocks ||
         (fs.sharing == RecmanSharing::Network && !networkLocksAllowed);
}
