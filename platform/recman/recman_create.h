// Creating record files, for the tools that prepare a program directory (recutil,
// tavenadm) and for tests. The program itself never creates its files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "recman_api.h"

// Creates a new record file at `path` from key definition text. Returns 0 or a status;
// on failure `error` says what is wrong in one line. Refuses to overwrite an existing file.
// The file appears at `path` only when it is complete (see NewFile).
//
// Key definition text, one statement a line, '#' starts a comment:
//     record fixed 128                 # or: record variable 101 4196 (min and max length)
//     key 0 unique                     # key NUMBER then one of: unique | duplicates
//       segment 0 4 autoinc            # segment OFFSET LENGTH TYPE [descending] [nocase]
// TYPE is zstring, uint, autoinc, date or time. Key segments lie within the shortest
// record the file admits.
RECMAN_API int16_t RecmanCreateFile(const std::string& path, const std::string& keyDefinitions,
                         std::string& error);

// Adds key `keyNumber`, as `keyDefinitionText` defines it, to the existing record file at
// `path` (an SQLite file or a link), its value filled from every record, all in one
// transaction: on any failure the file is as it was. The text's record line and other keys
// must be the file's own (a key definition file with the new key added), and the key obeys
// the rules a new file's keys do. Returns 0; 59 when the file has the key already (whatever
// its definition); 27 for a bad text, one that disagrees with the file or lacks the key, or
// a new auto-increment field; 5 when records share a value of a unique key; 85 when others
// hold the file past the lock wait; 12, 30, 94, 2 as an open gives them. `error` (if given)
// says what in one line. Processes that have the file open see the key once they open it
// again; their writes meanwhile fill it too.
RECMAN_API int16_t RecmanAddKey(const char* path, const char* keyDefinitionText, int8_t keyNumber,
                                std::string* error = nullptr);

// Checks key definition text without creating anything (true when it is valid).
RECMAN_API bool RecmanCheckKeyDefinitions(const std::string& keyDefinitions, std::string& error);

namespace recman {

// A new file made whole under a temporary name beside its destination (so on the same file
// system) and then put in place, so that the destination is either absent or complete,
// also when the tool is killed midway. The program directory is writable by every office
// user, so names there are not trusted: the temporary file comes from mkstemp, and before
// it is used, published or removed it is checked to be the very file made (device and inode).
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();  // removes the temporary file unless it was published

  // Makes the temporary file with `mode` (less the umask). Returns 0, 59 (the destination
  // exists) or 25.
  int16_t Make(const std::string& destination, mode_t mode, std::string& error);
  const std::string& TemporaryPath() const { return temporary_; }
  int Descriptor() const { return fd_; }
  // True when another descriptor of this process (the one SQLite opened by name) is the
  // file made, not something put under its name meanwhile.
  bool OpenedElsewhere() const;
  // Flushes the file, checks its name still names it, and renames it onto the destination
  // without replacing anything there. Returns 0, 59 or 25.
  int16_t Publish(std::string& error);

 private:
  bool StillOurs() const;
  std::string destination_, temporary_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool published_ = false;
};

struct FileLayout;
// Writes a new record file's tables and definitions into `file` (made, not published).
int16_t WriteRecordFile(NewFile& file, const FileLayout& layout, std::string& error);

}  // namespace recman
