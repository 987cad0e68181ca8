// Preloaded into a tool under test: counts the calls that put bytes or names on disk and
// kills the process with SIGKILL just before the one numbered $TAVEN_KILL_AT, as a power
// cut or `kill -9` would. With $TAVEN_KILL_COUNT, a run that ends writes its count there.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};

long KillAt() {
  static const long at = [] {
    const char* text = getenv("TAVEN_KILL_AT");
    return text ? atol(text) : 0L;
  }();
  return at;
}

void Point() {
  const long n = ++calls;
  if (n == KillAt()) raise(SIGKILL);
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Report {
  ~Report() {
    const char* path = getenv("TAVEN_KILL_COUNT");
    if (path == nullptr) return;
    using OpenFn = int (*)(const char*, int, ...);
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    const int fd = Next<OpenFn>("open")(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char text[32];
    const int n = snprintf(text, sizeof text, "%ld\n", calls.load());
    Next<WriteFn>("write")(fd, text, static_cast<size_t>(n));
    close(fd);
  }
} report;

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  Point();
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  Point();
  return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, data, size, at);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  Point();
  return Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, data, size, at);
}
int fsync(int fd) {
  Point();
  return Next<int (*)(int)>("fsync")(fd);
}
int fdatasync(int fd) {
  Point();
  return Next<int (*)(int)>("fdatasync")(fd);
}
int rename(const char* from, const char* to) {
  Point();
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  Point();
  return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir,
                                                                                  to, flags);
}
int link(const char* from, const char* to) {
  Point();
  return Next<int (*)(const char*, const char*)>("link")(from, to);
}
int unlink(const char* path) {
  Point();
  return Next<int (*)(const char*)>("unlink")(path);
}

}  // extern "C"
