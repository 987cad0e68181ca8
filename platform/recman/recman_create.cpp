/*
 * Turns key definition text into a new, empty SQLite record file that shows up under its final
 * name complete or not at all. RecmanCreateFile parses the text into a FileLayout, then takes one
 * NewFile through Make, WriteRecordFile and Publish in that order, stopping at the first status
 * that is not B_OK. NewFile holds the descriptor, device and inode of the temporary file for its
 * whole life; the later steps compare against them before they trust the name. When a step fails,
 * the destructor does the cleaning up.
 */
#include "recman_create.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "recman.h"
#include "recman_keys.h"
#include "recman_schema.h"

using namespace recman;

bool RecmanCheckKeyDefinitions(const std::string& keyDefinitions, std::string& error) {
  // The parsed layout is thrown away. RecmanCreateFile uses the same parser, so both accept the
  // same texts.
  FileLayout layout;
  return ParseKeyDefinitions(keyDefinitions, layout, error);
}

namespace recman {

namespace {

// Device and inode identify a file only while it exists. NewFile keeps fd_ open until its
// destructor, so the inode number cannot be given to another file in the meantime.
bool SameFile(const struct stat& a, dev_t device, ino_t inode) {
  return a.st_dev == device && a.st_ino == inode;
}

// "data/a.dat" gives "data", "a.dat" gives "." and "/a.dat" gives "/".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The umask can be read only by setting it, so it is set and put straight back.
mode_t CurrentUmask() {
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Renames without replacing. Where the file system knows no such rename, a hard link does
// the same; where it knows neither, a plain rename after a look is the best there is.
int PublishRename(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only errors that mean the flag is not supported go on to the hard link; EEXIST and the rest
  // are final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link at the destination counts as existing
  // too.
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

NewFile::~NewFile() {
  if (fd_ < 0) return;
  // Only the file made is removed: the name may have been taken over meanwhile.
  if (!published_ && StillOurs()) unlink(temporary_.c_str());
  close(fd_);
}

int16_t NewFile::Make(const std::string& destination, mode_t mode, std::string& error) {
  destination_ = destination;
  struct stat st {};
  if (lstat(destination.c_str(), &st) == 0) {
    error = "file exists already; not overwritten";
    return B_FILE_EXISTS;
  }
  size_t slash = destination.rfind('/');
  std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
  // The temporary name is hidden and in the same directory: "data/a.dat" becomes
  // "data/.a.dat-XXXXXX", whose X's mkostemp replaces in the buffer.
  std::string name = (slash == std::string::npos ? "" : destination.substr(0, slash + 1)) + "." + base +
                     "-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot create the file: ") + std::strerror(errno);
    return B_CREATE_ERROR;
  }
  fd_ = fd;
  temporary_ = buffer.data();
  // mkostemp creates the file with mode 0600, and fchmod ignores the umask, so the mask is applied
  // by hand: 0664 under umask 022 gives 0644.
  if (fstat(fd, &st) != 0 || fchmod(fd, mode & ~CurrentUmask()) != 0) {
    error = std::string("cannot create the file: ") + std::strerror(errno);
    return B_CREATE_ERROR;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return B_OK;
}

bool NewFile::StillOurs() const {
  struct stat st {};
  return fd_ >= 0 && lstat(temporary_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         SameFile(st, device_, inode_);
}

// Looks through this process's open descriptors in /proc/self/fd, leaving out fd_ and the one that
// reads the directory. If the listing cannot be opened the answer is false, which WriteRecordFile
// treats as a failure.
bool NewFile::OpenedElsewhere() const {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return false;
  bool found = false;
  while (dirent* e = readdir(fds)) {
    char* end = nullptr;
    long n = std::strtol(e->d_name, &end, 10);
    // "." and ".." are not numbers: strtol stops at their first character.
    if (end == e->d_name || *end || n == fd_ || n == dirfd(fds)) continue;
    struct stat st {};
    if (fstat(static_cast<int>(n), &st) == 0 && SameFile(st, device_, inode_)) found = true;
  }
  closedir(fds);
  return found;
}

int16_t NewFile::Publish(std::string& error) {
  struct stat st {};
  // The contents must reach the disk before the rename, or a crash could leave the final name on
  // an incomplete file.
  if (fsync(fd_) != 0 || fstat(fd_, &st) != 0) {
    error = std::string("cannot write the file: ") + std::strerror(errno);
    return B_CREATE_ERROR;
  }
  if (!StillOurs()) {
    error = "the new file was replaced under its temporary name " + temporary_ + "; nothing put in place";
    return B_CREATE_ERROR;
  }
  if (int e = PublishRename(temporary_, destination_); e != 0) {
    error = e == EEXIST ? "file exists already; not overwritten"
                        : std::string("cannot put the new file in place: ") + std::strerror(e);
    return e == EEXIST ? B_FILE_EXISTS : B_CREATE_ERROR;
  }
  published_ = true;
  // The rename itself is on the disk only once the directory is.
  int dir = open(DirectoryOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return B_OK;
}

int16_t WriteRecordFile(NewFile& file, const FileLayout& layout, std::string& error) {
  sqlite3* db = nullptr;
  // `why` is a std::string, so SQLite's message is copied before sqlite3_close frees it. Closing
  // also rolls back a transaction still open.
  auto fail = [&](const std::string& why) {
    error = "cannot create the file: " + why;
    sqlite3_close(db);
    return static_cast<int16_t>(B_CREATE_ERROR);
  };
  const std::string& path = file.TemporaryPath();
  // With "./" in front, SQLite cannot take a relative path such as "file:x/a" for a URI.
  std::string name = path[0] == '/' ? path : "./" + path;
  // Without SQLITE_OPEN_CREATE a vanished name is an error instead of a new file; NOFOLLOW refuses
  // a symbolic link.
  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK)
    return fail(db ? sqlite3_errmsg(db) : "out of memory");
  if (!file.OpenedElsewhere()) return fail("the temporary file " + path + " was replaced");
  std::string sql = "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE; BEGIN IMMEDIATE;" +
                    CreateSchemaSql(layout);
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));

  sqlite3_stmt* s = nullptr;
  // Finalizes the statement on failure too, since sqlite3_close refuses to close while one is
  // left.
  auto exec = [&](const char* q, auto bind) {
    if (sqlite3_prepare_v2(db, q, -1, &s, nullptr) != SQLITE_OK) return false;
    bind(s);
    bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    s = nullptr;
    return ok;
  };
  bool ok = true;
  auto meta = [&](const char* key, sqlite3_int64 number, const char* text) {
    // After a first failure `ok` skips the remaining statements, so sqlite3_errmsg still describes
    // that failure at the end.
    ok = ok && exec("INSERT INTO recman_file(name, value) VALUES (?1, ?2)", [&](sqlite3_stmt* q) {
      // SQLITE_STATIC makes no copy: the text must live until the step, as the temporary from
      // TextRowName does.
      sqlite3_bind_text(q, 1, key, -1, SQLITE_STATIC);
      if (text) sqlite3_bind_text(q, 2, text, -1, SQLITE_STATIC);
      else sqlite3_bind_int64(q, 2, number);
    });
  };
  meta("format", 0, kFormatName);
  meta("version", kFormatVersion, nullptr);
  meta("fixed", layout.fixed ? 1 : 0, nullptr);
  meta("minLength", layout.minLength, nullptr);
  meta("maxLength", layout.maxLength, nullptr);
  for (const TextField& t : layout.texts) meta(TextRowName(t).c_str(), t.length, nullptr);
  if (!layout.texts.empty()) {  // nothing to build: every record is indexed as it comes
    meta(kTextBuilt, 0, nullptr);
    meta(kTextHighest, 0, nullptr);
  }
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
      // A field used by several keys gets one counter. If keys 0 and 2 both have an autoinc
      // segment at offset 0, two segment rows are written but one recman_autoinc row.
      if (seg.type == SegmentType::AutoInc && counters.insert(seg.offset).second)
        ok = ok && exec("INSERT INTO recman_autoinc(offset, length, last) VALUES (?1, ?2, 0)",
                        [&](sqlite3_stmt* q) {
                          sqlite3_bind_int(q, 1, seg.offset);
                          sqlite3_bind_int(q, 2, seg.length);
                        });
    }
  }
  if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
  int rc = sqlite3_close(db);
  // Cleared so that the close inside `fail` has nothing left to act on.
  db = nullptr;
  if (rc != SQLITE_OK) return fail("cannot close the new file");
  return B_OK;
}

}  // namespace recman

int16_t RecmanCreateFile(const std::string& path, const std::string& keyDefinitions,
                         std::string& error) {
  FileLayout layout;
  // Parsed before the disk is touched, so a bad text creates nothing.
  if (!ParseKeyDefinitions(keyDefinitions, layout, error)) return B_BAD_KEY_DEFINITION;
  if (path.empty()) {
    error = "empty file name";
    return B_FILE_NOT_FOUND;
  }
  // Made under a temporary name and renamed at the end: a killed tool leaves no half-made
  // file at the name, and the rename replaces nothing, so two tools racing cannot both win.
  NewFile file;
  int16_t st = file.Make(path, 0664, error);
  if (st == B_OK) st = WriteRecordFile(file, layout, error);
  if (st == B_OK) st = file.Publish(error);
  if (st != B_OK) return st;
  error.clear();
  return B_OK;
}
