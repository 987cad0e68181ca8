/*
 * Asks about STATUS.DBD, then ADR.DBD, and stops at the first refusal, so trouble with the second
 * goes unreported while the first is refused.
 */
#include "record_file_system.h"

#include "record_store.h"

std::optional<UnshareableFile> FindUnshareableRecordFile(const std::string& programDirectory,
                                                         bool networkLocksAllowed) {
  for (const std::string& path : {StorePath(programDirectory), DirectoryPath(programDirectory)}) {
    const RecmanFileSystem fs = RecmanRecordFileSystem(path);
    if (RecmanSharingRefused(fs, networkLocksAllowed)) return UnshareableFile{path, fs};
  }
  return std::nullopt;
}
