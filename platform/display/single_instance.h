// One copy of the program per user session and program directory: the first copy listens
// on a Unix socket; a later copy finds it there, is told so at WinMain (previousInstance),
// and reaches the first copy's windows through FindWindow, IsIconic, ShowWindow and
// BringWindowToTop (platform/user/remote_windows.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "user/display_link.h"

namespace platform::display {

// The socket of `programDirectory` for this user: in `runtimeDir` ($XDG_RUNTIME_DIR) when
// it is an absolute directory of the user's with mode 0700, else in the first of
// TEMP/taven-UID, TEMP/taven-UID-1, ... that is such a directory or can be made one
// (TEMP is `temporaryRoot`). The name is a hash of the directory and `session`. False,
// with `error`, when no safe place exists.
inline constexpr int kPrivateFolderTries = 16;
bool InstanceSocketPath(const std::string& programDirectory, const std::string& runtimeDir,
                        const std::string& session, std::string& path, std::string& error,
                        const std::string& temporaryRoot = "/tmp");

class SingleInstance {
 public:
  // Looks for a running copy at `socketPath`. When one answers, this process is the later
  // copy (previous() is true) and the remote window hooks are installed. A copy that is
  // stopped or hung (it listens but does not answer within 2 s, or holds the start for
  // more than 2 s) makes this one a later copy too, whose FindWindow finds nothing.
  // Otherwise this process listens there, after removing a socket a crashed copy left.
  static std::unique_ptr<SingleInstance> Start(const std::string& socketPath, std::string& error);
  ~SingleInstance();

  bool previous() const { return previous_; }
  // The other copy's instance handle (never 0 when previous() is true).
  WORD previousInstance() const { return previousInstance_; }
  bool listening() const { return listenFd_ >= 0; }

  // The listening copy, on its own thread of windows, at every idle turn: carries out the
  // requests the other copy made and records the state its questions are answered from.
  // Answers true when it changed something (the program has work then).
  bool Serve();

  class Impl;

 private:
  SingleInstance() = default;
  bool previous_ = false;
  WORD previousInstance_ = 0;
  int listenFd_ = -1;
  unsigned long boundInode_ = 0;
  unsigned long boundDevice_ = 0;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

// Wraps the display so the listening copy serves requests while it waits. On real time the
// wait is cut into turns of at most `realTimeTurnMs`, so a request is carried out soon even
// when no input comes; on the driver's virtual clock the wait is the driver's.
class InstanceServingBackend : public ForwardingBackend {
 public:
  InstanceServingBackend(DisplayBackend& inner, SingleInstance* instance, bool realTime)
      : ForwardingBackend(inner), instance_(instance), realTime_(realTime) {}
  void WaitForEvents(std::optional<DWORD> deadline) override;

  static constexpr DWORD realTimeTurnMs = 100;

 private:
  SingleInstance* instance_;
  bool realTime_;
};

// The program's directory: that of /proc/self/exe, ending in '/'.
std::string ProgramDirectoryOfThisProcess();

}  // namespace platform::display
