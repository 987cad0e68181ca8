// A FUSE file system of the tests' own: `fuse_passthrough SOURCE MOUNTPOINT` shows SOURCE at
// MOUNTPOINT until it is unmounted. It keeps no locks of its own, as sshfs keeps none: two
// mounts of one folder stand for two hosts whose locks never meet.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Set once in main before fuse_main starts to call the handlers, and only read after that.
std::string source;

// FUSE hands over paths that start with "/" at the mount's root, so joining needs no separator:
// "/data" and "/a.txt" give "/data/a.txt".
std::string Real(const char* path) { return source + path; }

// FUSE expects a failure as a negative errno. Counts from pread and pwrite are not negative and
// pass through unchanged.
int Result(int value) { return value < 0 ? -errno : value; }

// lstat describes a symbolic link itself; following it would hide from the kernel that there is a
// link to resolve through ReadLink.
int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  return Result(lstat(Real(path).c_str(), st));
}

// Offset 0 given to fill tells FUSE that the whole directory comes in one call, so the offset
// asked for can be ignored.
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  DIR* dir = opendir(Real(path).c_str());
  if (!dir) return -errno;
  while (dirent* entry = readdir(dir))
    fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
  closedir(dir);
  return 0;
}

// The descriptor travels in fi->fh to Read, Write, Fsync and Truncate until Release closes it.
int Open(const char* path, fuse_file_info* fi) {
  const int fd = open(Real(path).c_str(), fi->flags);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = open(Real(path).c_str(), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  return Result(static_cast<int>(pread(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  return Result(static_cast<int>(pwrite(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Release(const char*, fuse_file_info* fi) { return Result(close(static_cast<int>(fi->fh))); }
int Fsync(const char*, int, fuse_file_info* fi) { return Result(fsync(static_cast<int>(fi->fh))); }

// fi is null when the file is truncated by path and not through an open handle.
int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  return Result(fi ? ftruncate(static_cast<int>(fi->fh), size)
                   : truncate(Real(path).c_str(), size));
}

int Unlink(const char* path) { return Result(unlink(Real(path).c_str())); }
int MakeDir(const char* path, mode_t mode) { return Result(mkdir(Real(path).c_str(), mode)); }
int RemoveDir(const char* path) { return Result(rmdir(Real(path).c_str())); }
// Flags ask for an exchange or for no overwriting, which plain rename cannot promise, so they are
// refused.
int Rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  return Result(rename(Real(from).c_str(), Real(to).c_str()));
}
int Link(const char* from, const char* to) {
  return Result(link(Real(from).c_str(), Real(to).c_str()));
}
// The target is stored as given, without Real, because ReadLink must return the same text.
int Symlink(const char* target, const char* path) {
  return Result(symlink(target, Real(path).c_str()));
}
// readlink writes no terminator, hence the byte held back: with size 5, "abcdef" comes back as
// "abcd" and the zero.
int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t n = readlink(Real(path).c_str(), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}
int Chmod(const char* path, mode_t mode, fuse_file_info*) {
  return Result(chmod(Real(path).c_str(), mode));
}
int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  return Result(lchown(Real(path).c_str(), uid, gid));
}
// Sets the times of a link itself, as Chown changes the owner of the link and not of its target.
int Utimens(const char* path, const timespec times[2], fuse_file_info*) {
  return Result(utimensat(AT_FDCWD, Real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}
int StatFs(const char* path, struct statvfs* st) { return Result(statvfs(Real(path).c_str(), st)); }
int Access(const char* path, int mask) { return Result(access(Real(path).c_str(), mask)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuse_passthrough SOURCE MOUNTPOINT\n");
    return 2;
  }
  source = argv[1];
  // Operations not set stay null. With no lock handlers among them the kernel keeps locks within
  // each mount, which is what lets two mounts act as two hosts.
  fuse_operations ops{};
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.truncate = Truncate;
  ops.unlink = Unlink;
  ops.mkdir = MakeDir;
  ops.rmdir = RemoveDir;
  ops.rename = Rename;
  ops.link = Link;
  ops.symlink = Symlink;
  ops.readlink = ReadLink;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.utimens = Utimens;
  ops.statfs = StatFs;
  ops.access = Access;
  // Foreground, one thread; the subtype names it in the mount table as sshfs names itself.
  char name[] = "fuse_passthrough";
  char foreground[] = "-f";
  char single[] = "-s";
  char option[] = "-o";
  char subtype[] = "subtype=passthrough,fsname=taventest";
  char* args[] = {name, foreground, single, option, subtype, argv[2], nullptr};
  // The count of 6 leaves out the closing null. The call returns once the file system is
  // unmounted.
  return fuse_main(6, args, &ops, nullptr);
}
