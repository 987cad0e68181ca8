#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

#include "user/remote_windows.h"
#include "windows.h"

namespace platform::display {

namespace {

constexpr int kIoTimeoutMs = 2000;
// How long a start waits for another start to finish. A copy stopped or hung while it
// starts holds the lock; after this the copy is taken to be running.
constexpr int kStartLockWaitMs = 2000;
constexpr size_t kMaxRequest = 1024;
// The listening copy gives each client this long for its line, and keeps at most this many
// at once, so idle connections cannot keep a later copy waiting past its own time limit.
constexpr int kClientTimeLimitMs = 500;
constexpr size_t kMaxClients = 32;

// The commands of ShowWindow a hand-over may ask for: showing and restoring only.
bool IsShowingCommand(long command) {
  return command == SW_SHOWNORMAL || command == SW_SHOWNOACTIVATE || command == SW_SHOW ||
         command == SW_SHOWNA || command == SW_RESTORE;
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

bool Unhex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(char(hi * 16 + lo));
  }
  return true;
}

std::string HandleText(WORD h) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", unsigned(h));
  return buf;
}

bool ParseHandle(const std::string& s, WORD& out) {
  if (s.size() != 6 || s[0] != '0' || s[1] != 'x') return false;
  unsigned v = 0;
  for (size_t i = 2; i < 6; ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + unsigned(d);
  }
  out = WORD(v);
  return true;
}

// A folder for the socket must be this user's own, a real directory (no link) that only
// this user may enter. Missing, it is made so when `create`.
bool PrivateDirectory(const std::string& dir, bool create, std::string& error) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) {
      error = dir + ": " + std::strerror(errno);
      return false;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make " + dir + ": " + std::strerror(errno);
      return false;
    }
    if (::lstat(dir.c_str(), &st) != 0) {
      error = dir + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    error = dir + " is not a directory of this user";
    return false;
  }
  if ((st.st_mode & 0777) != 0700) {
    error = dir + " is not private to this user (mode 0700)";
    return false;
  }
  return true;
}

void SetTimeouts(int fd) {
  timeval tv{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c;
  while (line.size() < kMaxRequest) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line.push_back(c);
  }
  return false;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

enum class Ask { Answered, Refused, Silent, Stranger };

// One request on a connection of its own. Refused: nobody listens there; Stranger: the
// listener is another user's process, which is told nothing; Silent: a listener gives no
// answer in time (a copy that is stopped or hung: its queue of connections may be full
// too, and then the connect itself runs out of time).
Ask Request(const std::string& path, const std::string& request, std::string& reply) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return Ask::Refused;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Ask::Refused;
  SetTimeouts(fd);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const bool full = errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT;
    ::close(fd);
    return full ? Ask::Silent : Ask::Refused;
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    ::close(fd);
    return Ask::Stranger;
  }
  Ask result = Ask::Silent;
  if (WriteAll(fd, request + "\n") && ReadLine(fd, reply)) result = Ask::Answered;
  ::close(fd);
  return result;
}

// ---- The later copy: remote window hooks ---------------------------------------------------

struct Client {
  std::string path;
  std::vector<WORD> remote;  // proxy i stands for remote[i]
};

Client& TheClient() {
  static Client client;
  return client;
}

WORD RemoteOf(HWND proxy) {
  const WORD v = WORD(proxy);
  const size_t i = (v - 0xFF01u) / 2;
  return i < TheClient().remote.size() ? TheClient().remote[i] : 0;
}

HWND ClientFind(LPCSTR className, LPCSTR windowName) {
  // The other copy answers about its main window by class only; it tells no titles. A copy
  // that did not answer at the start is not asked again: it has no window to be found.
  if (windowName || !className || TheClient().path.empty()) return HWND();
  std::string reply;
  const std::string request = "find " + Hex(className);
  if (Request(TheClient().path, request, reply) != Ask::Answered) return HWND();
  WORD remote = 0;
  if (reply.rfind("window ", 0) != 0 || !ParseHandle(reply.substr(7), remote)) return HWND();
  auto& list = TheClient().remote;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == remote) return HWND(WORD(0xFF01 + 2 * i));
  if (list.size() >= 127) return HWND();
  list.push_back(remote);
  return HWND(WORD(0xFF01 + 2 * (list.size() - 1)));
}

BOOL ClientIsIconic(HWND proxy) {
  WORD remote = RemoteOf(proxy);
  std::string reply;
  if (!remote || Request(TheClient().path, "iconic " + HandleText(remote), reply) != Ask::Answered)
    return FALSE;
  return reply == "yes" ? TRUE : FALSE;
}

BOOL ClientShowWindow(HWND proxy, int command) {
  WORD remote = RemoteOf(proxy);
  std::string reply;
  if (!remote || Request(TheClient().path, "show " + HandleText(remote) + " " + std::to_string(command),
                         reply) != Ask::Answered)
    return FALSE;
  return reply == "was visible" ? TRUE : FALSE;
}

void ClientBringToTop(HWND proxy) {
  WORD remote = RemoteOf(proxy);
  std::string reply;
  if (remote) Request(TheClient().path, "top " + HandleText(remote), reply);
}

const RemoteWindowHooks kClientHooks{&ClientFind, &ClientIsIconic, &ClientShowWindow,
                                     &ClientBringToTop};

// ---- The listening copy --------------------------------------------------------------------

// A window the socket answers about: a main window of the program, that is a top-level
// window without owner that the program itself made (not a dialog of a library, not the
// help viewer).
struct TopWindow {
  WORD handle;
  std::string className;
  bool iconic, visible;
};

struct Action {
  WORD handle;
  int show;  // -1: bring to top
};

}  // namespace

class SingleInstance::Impl {
 public:
  Impl(int listenFd, WORD instance) : listenFd_(listenFd), instance_(instance) {
    // Without a way to stop it the thread is not started, and nobody listens.
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
      stop_[0] = stop_[1] = -1;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  bool running() const { return thread_.joinable(); }
  ~Impl() {
    if (stop_[1] >= 0) {
      char c = 0;
      (void)!::write(stop_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : stop_)
      if (fd >= 0) ::close(fd);
  }

  bool Serve() {
    std::vector<Action> actions;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      actions.swap(actions_);
    }
    for (const Action& a : actions) {
      HWND h(a.handle);
      if (!IsMainWindow(h)) continue;
      if (a.show >= 0) ShowWindow(h, a.show);
      else BringWindowToTop(h);
      // The user started the program again: the running copy comes to the user's desktop.
      const bool away = a.show == SW_HIDE || a.show == SW_SHOWMINIMIZED || a.show == SW_MINIMIZE ||
                        a.show == SW_SHOWMINNOACTIVE;
      if (DisplayBackend* display = GetDisplayBackend(); display && !away) display->Raise(h);
    }
    Publish();
    return !actions.empty();
  }

 private:
  bool IsMainWindow(HWND h) const {
    return IsWindow(h) && !GetParent(h) && !GetWindow(h, GW_OWNER) &&
           GetWindowWord(h, GWW_HINSTANCE) == instance_;
  }

  void Publish() {
    struct Walk {
      const Impl* self;
      std::vector<TopWindow> found;
    } walk{this, {}};
    EnumWindows(
        [](HWND h, LPARAM data) -> BOOL {
          Walk& w = *reinterpret_cast<Walk*>(data);
          if (!w.self->IsMainWindow(h)) return TRUE;
          char cls[256] = {};
          GetClassName(h, cls, sizeof cls);
          w.found.push_back(TopWindow{WORD(h), cls, IsIconic(h) != FALSE, IsWindowVisible(h) != FALSE});
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.swap(walk.found);
  }

  struct Connection {
    int fd;
    std::string line;
    std::string reply;  // being sent once the line is complete
    std::chrono::steady_clock::time_point deadline;
  };

  // One thread serves every connection at once, each within its time limit.
  void Run() {
    std::vector<Connection> clients;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      for (auto it = clients.begin(); it != clients.end();) {
        if (it->deadline > now) {
          ++it;
          continue;
        }
        ::close(it->fd);
        it = clients.erase(it);
      }
      std::vector<pollfd> fds{{stop_[0], POLLIN, 0},
                              {listenFd_, short(clients.size() < kMaxClients ? POLLIN : 0), 0}};
      int timeout = -1;
      for (const Connection& c : clients) {
        fds.push_back({c.fd, short(c.reply.empty() ? POLLIN : POLLOUT), 0});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
        timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents) break;
      for (size_t i = clients.size(); i-- > 0;) {
        if (fds[i + 2].revents == 0) continue;
        if (!Progress(clients[i])) {
          ::close(clients[i].fd);
          clients.erase(clients.begin() + long(i));
        }
      }
      if (fds[1].revents & POLLIN) Accept(clients);
    }
    for (const Connection& c : clients) ::close(c.fd);
  }

  void Accept(std::vector<Connection>& clients) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred peer{};
    socklen_t len = sizeof peer;
    // Only this user's processes may ask (the directory already keeps others out).
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
      ::close(fd);
      return;
    }
    clients.push_back(Connection{
        fd, {}, {}, std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientTimeLimitMs)});
  }

  // Reads what arrived, or sends the answer; false when the connection is done with.
  bool Progress(Connection& c) {
    if (!c.reply.empty()) {
      const ssize_t n = ::send(c.fd, c.reply.data(), c.reply.size(), MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      c.reply.erase(0, size_t(n));
      return !c.reply.empty();
    }
    char buffer[256];
    const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) return false;
    c.line.append(buffer, size_t(n));
    const size_t end = c.line.find('\n');
    if (end == std::string::npos) return c.line.size() < kMaxRequest;
    if (end >= kMaxRequest) return false;
    c.reply = Answer(c.line.substr(0, end)) + "\n";
    return true;
  }

  // Questions are answered from the state of the last idle turn; changes wait for the next.
  std::string Answer(const std::string& line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos <= line.size() && words.size() < 4) {
      size_t sp = line.find(' ', pos);
      if (sp == std::string::npos) sp = line.size();
      words.push_back(line.substr(pos, sp - pos));
      pos = sp + 1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (words.size() == 1 && words[0] == "hello") return "taven " + HandleText(instance_);
    if (words[0] == "find" && words.size() == 2) {
      std::string cls;
      if (!Unhex(words[1], cls)) return "error";
      for (const TopWindow& w : windows_)
        if (strcasecmp(w.className.c_str(), cls.c_str()) == 0) return "window " + HandleText(w.handle);
      return "none";
    }
    WORD h = 0;
    if (words.size() < 2 || !ParseHandle(words[1], h)) return "error";
    const TopWindow* w = nullptr;
    for (const TopWindow& x : windows_)
      if (x.handle == h) w = &x;
    if (words[0] == "iconic" && words.size() == 2) return !w ? "gone" : w->iconic ? "yes" : "no";
    if (words[0] == "show" && words.size() == 3) {
      char* end = nullptr;
      long cmd = std::strtol(words[2].c_str(), &end, 10);
      if (*end || !IsShowingCommand(cmd)) return "error";
      if (!w) return "gone";
      actions_.push_back(Action{h, int(cmd)});
      return w->visible ? "was visible" : "was hidden";
    }
    if (words[0] == "top" && words.size() == 2) {
      if (!w) return "gone";
      actions_.push_back(Action{h, -1});
      return "ok";
    }
    return "error";
  }

  int listenFd_;
  WORD instance_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<TopWindow> windows_;
  std::vector<Action> actions_;
};

bool InstanceSocketPath(const std::string& programDirectory, const std::string& runtimeDir,
                        const std::string& session, std::string& path, std::string& error,
                        const std::string& temporaryRoot) {
  char name[64];
  std::snprintf(name, sizeof name, "taven-%016llx.sock",
                static_cast<unsigned long long>(Fnv1a(programDirectory + '\n' + session)));
  std::string why;
  if (!runtimeDir.empty() && runtimeDir[0] == '/' && PrivateDirectory(runtimeDir, false, why)) {
    std::string candidate = runtimeDir + (runtimeDir.back() == '/' ? "" : "/") + name;
    sockaddr_un probe;
    if (FillAddress(candidate, probe)) {
      path = candidate;
      return true;
    }
  }
  // The first of a fixed row of names that is, or can be made, this user's private folder:
  // every copy walks the same row, so they still meet when another user took a name first.
  const std::string base = temporaryRoot + "/taven-" + std::to_string(::getuid());
  for (int i = 0; i < kPrivateFolderTries; ++i) {
    const std::string dir = i == 0 ? base : base + "-" + std::to_string(i);
    if (!PrivateDirectory(dir, true, error)) continue;
    path = dir + "/" + name;
    return true;
  }
  return false;
}

std::unique_ptr<SingleInstance> SingleInstance::Start(const std::string& socketPath,
                                                      std::string& error) {
  std::unique_ptr<SingleInstance> self(new SingleInstance);
  self->path_ = socketPath;
  sockaddr_un addr;
  if (!FillAddress(socketPath, addr)) {
    error = socketPath + ": name too long for a socket";
    return nullptr;
  }
  // Two copies starting at once take turns here, so only one of them listens.
  const std::string lockPath = socketPath + ".lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) {
    error = lockPath + ": " + std::strerror(errno);
    return nullptr;
  }
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  const auto lockDeadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLockWaitMs);
  // Held by another start to the end of the wait (a lock that fails otherwise is gone
  // without, as before: the socket alone then decides).
  bool heldByOther = false;
  while ((heldByOther = ::flock(lock, LOCK_EX | LOCK_NB) != 0 &&
                        (errno == EWOULDBLOCK || errno == EINTR)) &&
         std::chrono::steady_clock::now() < lockDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // A copy that runs but cannot be reached: this one is a later copy all the same, and its
  // look for the other's window finds none (the program then says that a copy runs).
  auto unreachable = [&]() {
    self->previous_ = true;
    self->previousInstance_ = WORD(1);
    TheClient() = Client{};
    SetRemoteWindowHooks(&kClientHooks);
    return std::move(self);
  };
  std::string reply;
  Ask ask = Request(socketPath, "hello", reply);
  if (ask == Ask::Answered && reply.rfind("taven ", 0) == 0) {
    self->previous_ = true;
    WORD other = 0;
    self->previousInstance_ = ParseHandle(reply.substr(6), other) && other ? other : WORD(1);
    TheClient() = Client{socketPath, {}};
    SetRemoteWindowHooks(&kClientHooks);
    return self;
  }
  if (ask == Ask::Silent) return unreachable();
  // Another start holds the lock and has not listened yet: it is the first copy.
  if (heldByOther && ask == Ask::Refused) return unreachable();
  if (ask == Ask::Stranger) {
    error = socketPath + ": a process of another user listens there";
    return nullptr;
  }
  if (ask != Ask::Refused) {
    // Something listens but answers not as a copy of ours: leave it alone.
    error = socketPath + ": a process listens there but answers not as a copy of this program";
    return nullptr;
  }
  // Nobody listens: a socket left there is a crashed copy's.
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = socketPath + " exists and is not a socket";
      return nullptr;
    }
    ::unlink(socketPath.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  const mode_t old = ::umask(077);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    error = socketPath + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  struct stat bound_st {};
  if (::lstat(socketPath.c_str(), &bound_st) == 0) {
    self->boundInode_ = bound_st.st_ino;
    self->boundDevice_ = bound_st.st_dev;
  }
  self->listenFd_ = fd;
  self->impl_ = std::make_unique<Impl>(fd, WORD(GetModuleHandle(nullptr)));
  if (!self->impl_->running()) {
    error = "cannot start the service thread";
    return nullptr;  // the destructor closes and removes the socket
  }
  return self;
}

SingleInstance::~SingleInstance() {
  impl_.reset();  // the thread ends before its socket closes
  if (listenFd_ >= 0) {
    // Remove the name only while it is still ours (a later start may have replaced it).
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == boundInode_ && st.st_dev == boundDevice_)
      ::unlink(path_.c_str());
    ::close(listenFd_);
  }
  if (previous_) {
    SetRemoteWindowHooks(nullptr);
    TheClient() = Client{};
  }
}

bool SingleInstance::Serve() { return impl_ ? impl_->Serve() : false; }

void InstanceServingBackend::WaitForEvents(std::optional<DWORD> deadline) {
  if (instance_ && instance_->Serve()) return;
  if (realTime_ && instance_ && instance_->listening()) {
    const DWORD turn = ClockNow() + realTimeTurnMs;
    if (!deadline || int32_t(*deadline - turn) > 0) deadline = turn;
  }
  inner_.WaitForEvents(deadline);
  if (instance_) instance_->Serve();
}

std::string ProgramDirectoryOfThisProcess() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "";
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace platform::display
