// A PostgreSQL server of the test program's own: initdb into a temporary directory,
// listening only on a Unix socket there, started on first use and stopped when the test
// program ends (also when it dies: a watchdog process stops it then).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace recman_test {

class PgServer {
 public:
  // The one server of this test program, started on first call.
  static PgServer& Get();
  // A second server of the test program's own that speaks TLS only over TCP, with a
  // certificate for "localhost" from a test authority (CaFile); OtherCaFile is an
  // authority that did not sign it.
  static PgServer& WithTls();
  std::string CaFile() const { return dir_ + "/ca.crt"; }
  std::string OtherCaFile() const { return dir_ + "/other-ca.crt"; }
  // Before the first Get: commits wait for the disk, as a real server's do (benchmarks).
  // Tests run without, for speed.
  static void SetDurable(bool durable);

  bool Ready() const { return ready_; }
  // Why the server could not be started (with the tail of its log).
  const std::string& Error() const { return error_; }
  // libpq connection string of the test database (no password: trust on the socket).
  const std::string& Conninfo() const { return conninfo_; }
  const std::string& Directory() const { return dir_; }
  // The same server over TCP on the loopback address (for what libpq does only over TCP,
  // such as TLS).
  std::string TcpConninfo() const;
  int Port() const { return port_; }

  // For tests of a server going away under the workstations.
  bool Stop(std::string& error);
  bool Start(std::string& error);
  void Shutdown();  // stops it for good and removes its directory

  // Runs SQL on a connection of its own; false with the error text on failure.
  bool Exec(const std::string& sql, std::string& error);

 private:
  PgServer() = default;
  bool Init();
  bool MakeCertificates();
  bool tls_ = false;
  int Run(const std::string& program, const std::vector<std::string>& args, const std::string& log);
  std::string LogTail(const std::string& log);

  bool ready_ = false;
  std::string error_;
  std::string conninfo_;
  std::string dir_;
  std::string bin_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  int watchdogPipe_ = -1;
  pid_t watchdog_ = -1;
  int port_ = 0;
};

// A forwarding process of the test's own between libpq and the test server over TCP on
// the loopback: it passes bytes both ways until told to stop passing them without closing
// anything (a link dropped silently), or to cut the connection that sends a COMMIT just
// before or just after the COMMIT reaches the server, or to keep the server's answer to it
// until Release (then it passes again).
class LinkProxy {
 public:
  enum class Mode { Pass, Silent, CutBeforeCommit, CutAfterCommit, HoldAfterCommit };
  explicit LinkProxy(int serverPort);
  ~LinkProxy();
  LinkProxy(const LinkProxy&) = delete;
  LinkProxy& operator=(const LinkProxy&) = delete;
  // The test server's database, through the proxy.
  std::string Conninfo() const;
  void Set(Mode mode) { mode_ = mode; }
  // How many COMMITs it has cut or held.
  int Cuts() const { return cuts_; }
  void Release() { release_ = true; }

 private:
  void Run();
  int listener_ = -1;
  int port_ = 0;
  int serverPort_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<Mode> mode_{Mode::Pass};
  std::atomic<int> cuts_{0};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

// A session of its own on the test server, for holding locks across calls.
class PgSession {
 public:
  explicit PgSession(const std::string& conninfo);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;
  bool Exec(const std::string& sql, std::string& error);

 private:
  void* pg_ = nullptr;
};

// Holds a lock on a record file that keeps every workstation out until Release: an
// exclusive SQLite lock, or an exclusive table lock on the server.
class ExclusiveHold {
 public:
  ExclusiveHold() = default;
  ~ExclusiveHold();
  // Tries once, without waiting: false when anyone holds any lock on the file.
  bool Take(const std::string& path, std::string& error);
  void Release();

 private:
  void* sqlite_ = nullptr;
  void* pg_ = nullptr;
};

}  // namespace recman_test
