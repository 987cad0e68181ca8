// Another workstation in the middle of its commit, as readers see it: the commit byte of a
// SQLite record file held through a descriptor of its own (an open-file-description lock,
// so this process's own calls wait for it as well), until Release or the end of scope.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

class CommitByteHeld {
 public:
  explicit CommitByteHeld(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    if (fd_ < 0) return;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0x40000000 + 1028;  // the commit byte
    l.l_len = 1;
    if (fcntl(fd_, F_OFD_SETLK, &l) != 0) Release();
  }
  CommitByteHeld(const CommitByteHeld&) = delete;
  CommitByteHeld& operator=(const CommitByteHeld&) = delete;
  ~CommitByteHeld() { Release(); }

  bool held() const { return fd_ >= 0; }
  // Closing the descriptor gives the lock back.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};
