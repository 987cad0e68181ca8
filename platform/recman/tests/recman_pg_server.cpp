/*
 * Runs a throwaway PostgreSQL server for tests and provides helpers that disturb access to a
 * database. The first call to Get or WithTls drives Init: find the server programs, run initdb in
 * a fresh directory under /tmp, write the configuration, fork a watchdog, start the server and
 * probe it. Shutdown, or the death of the test program, closes a pipe, on which the watchdog stops
 * the server and deletes the directory. Beside the server, ExclusiveHold keeps a SQLite file or a
 * linked PostgreSQL schema locked, and LinkProxy relays loopback connections that it can cut or
 * stall around a COMMIT.
 */
#include "recman_pg_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "recman_link.h"

namespace recman_test {

namespace {

bool IsExecutable(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

// Debian keeps the server programs in /usr/lib/postgresql/<version>/bin, off the PATH.
std::string FindBinDir() {
  // An override without an executable initdb is ignored and the search goes on.
  if (const char* env = std::getenv("TAVEN_PG_BINDIR"))
    if (IsExecutable(std::string(env) + "/initdb")) return env;
  int best = -1;
  std::string found;
  if (DIR* d = opendir("/usr/lib/postgresql")) {
    while (dirent* e = readdir(d)) {
      // Versions are compared as numbers, since readdir gives no useful order and as text "9"
      // would beat "16".
      int version = std::atoi(e->d_name);
      std::string bin = std::string("/usr/lib/postgresql/") + e->d_name + "/bin";
      if (version > best && IsExecutable(bin + "/initdb") && IsExecutable(bin + "/pg_ctl")) {
        best = version;
        found = bin;
      }
    }
    closedir(d);
  }
  if (!found.empty()) return found;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream in(path);
    std::string dir;
    while (std::getline(in, dir, ':'))
      if (!dir.empty() && IsExecutable(dir + "/initdb") && IsExecutable(dir + "/pg_ctl")) return dir;
  }
  return "";
}

// Process that created the servers; Shutdown compares it with getpid, because forked children
// inherit the exit handlers too. Zero until the first server is made.
pid_t gOwner = 0;
// Read once per server, while Init writes postgresql.conf.
bool gDurable = false;

// A loopback port nobody listens on right now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // The port stays zero, so bind lets the kernel pick one and getsockname reads it back. It is
  // free again after close, which is why Init retries. Zero is returned on failure.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

}  // namespace

// Call it before the first Get or WithTls; a server already configured keeps its settings.
void PgServer::SetDurable(bool durable) { gDurable = durable; }

// Creates the server once and returns the same object from then on, even if Init failed: ready_ is
// then false and error_ holds the reason.
PgServer& PgServer::Get() {
  static PgServer* server = [] {
    auto* s = new PgServer;
    gOwner = getpid();
    s->ready_ = s->Init();
    if (!s->ready_ && s->watchdogPipe_ < 0 && !s->dir_.empty()) {  // nobody else will clean up
      std::error_code ec;
      std::filesystem::remove_all(s->dir_, ec);
    }
    // The object is never deleted, so the exit handler can still reach it through the static.
    std::atexit([] { Get().Shutdown(); });
    return s;
  }();
  return *server;
}

// A second, separate server with its own directory, port and watchdog, beside the one from Get.
PgServer& PgServer::WithTls() {
  static PgServer* server = [] {
    auto* s = new PgServer;
    // Must come before Init, which reads it to decide whether to make certificates.
    s->tls_ = true;
    if (!gOwner) gOwner = getpid();
    s->ready_ = s->Init();
    if (!s->ready_ && s->watchdogPipe_ < 0 && !s->dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(s->dir_, ec);
    }
    std::atexit([] { WithTls().Shutdown(); });
    return s;
  }();
  return *server;
}

// A test authority, a certificate for "localhost" it signs, and an authority that signs
// nothing here; the server's key belongs to the server's user.
bool PgServer::MakeCertificates() {
  // Needs a finished initdb: it writes into data/ and appends to the postgresql.conf there.
  const std::string d = dir_ + "/";
  const std::string quiet = " >>'" + d + "openssl.log' 2>&1";
  // Order matters: the last step signs server.csr with the ca.crt and ca.key of the first. -nodes
  // leaves the keys unencrypted, so the server can start without a passphrase.
  const std::vector<std::string> steps = {
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestAuthority -keyout '" + d +
          "ca.key' -out '" + d + "ca.crt'",
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=OtherAuthority -keyout '" + d +
          "other-ca.key' -out '" + d + "other-ca.crt'",
      "openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout '" + d + "data/server.key' -out '" + d +
          "server.csr'",
      "printf 'subjectAltName=DNS:localhost\n' >'" + d + "server.ext'",
      "openssl x509 -req -in '" + d + "server.csr' -CA '" + d + "ca.crt' -CAkey '" + d +
          "ca.key' -CAcreateserial -days 2 -extfile '" + d + "server.ext' -out '" + d + "data/server.crt'",
  };
  for (const std::string& step : steps)
    if (std::system((step + quiet).c_str()) != 0) {
      error_ = "cannot make the test certificates: " + step + ": " + LogTail(d + "openssl.log");
      return false;
    }
  // The server refuses a private key that other users can read. When running as root, openssl has
  // created the files as root, so they must also change owner.
  const std::string key = d + "data/server.key";
  if (chmod(key.c_str(), 0600) != 0 || (switchUser_ && chown(key.c_str(), uid_, gid_) != 0) ||
      (switchUser_ && chown((d + "data/server.crt").c_str(), uid_, gid_) != 0)) {
    error_ = "cannot hand the server's key over";
    return false;
  }
  // The relative names are resolved against the data directory.
  std::ofstream conf(d + "data/postgresql.conf", std::ios::app);
  conf << "ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n";
  return static_cast<bool>(conf);
}

// Keeps the last 1500 bytes: a log of 2000 bytes becomes "..." and bytes 500 to 1999. A log that
// cannot be opened gives an empty string.
std::string PgServer::LogTail(const std::string& log) {
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (all.size() > 1500) all = "..." + all.substr(all.size() - 1500);
  return all;
}

// Runs a server program, as the server's user when we are root (initdb and the server
// refuse to run as root), its output into `log`. Returns the exit status.
int PgServer::Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& log) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  // argv points into the strings of `all`, so it is filled only once `all` has stopped growing;
  // execv needs the closing null.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Nothing of ours may stay open in the server: least of all the pipe ctest reads.
    int in = open("/dev/null", O_RDONLY);
    // Opened before the user is switched, so the log need not be writable for the server's user.
    // Appending keeps the output of earlier runs.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    close_range(3, ~0U, 0);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    // Groups go first: after setuid the process no longer has the right to change them.
    if (switchUser_ && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
      _exit(126);
    // Exit codes tell the stages apart: 126 if preparing the child failed, 127 if the program
    // could not be executed.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported the shell's way: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each step relies on the one before; the first failure puts its reason in error_ and ends the
// sequence.
bool PgServer::Init() {
  bin_ = FindBinDir();
  if (bin_.empty()) {
    error_ = "no PostgreSQL server programs (initdb, pg_ctl) found: install the postgresql "
             "package (scripts/bootstrap does) or set TAVEN_PG_BINDIR";
    return false;
  }
  // mkdtemp replaces the X's in place and creates the directory for the current user only, hence
  // the chown below when the server runs as another user.
  char name[] = "/tmp/recman-pg-XXXXXX";
  if (!mkdtemp(name)) {
    error_ = std::string("cannot make a temporary directory: ") + std::strerror(errno);
    return false;
  }
  dir_ = name;
  if (geteuid() == 0) {
    // The server will not run as root: it runs as an unprivileged user that owns its
    // directory (TAVEN_PG_USER, default nobody).
    const char* user = std::getenv("TAVEN_PG_USER");
    if (!user) user = "nobody";
    passwd* pw = getpwnam(user);
    if (!pw) {
      error_ = std::string("running as root and no user '") + user + "' to run the server as";
      return false;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    switchUser_ = true;
    if (chown(dir_.c_str(), uid_, gid_) != 0) {
      error_ = std::string("cannot hand the server directory over: ") + std::strerror(errno);
      return false;
    }
  }
  // Trust authentication and the superuser "recman" match the connection strings built here, which
  // carry no password.
  std::string log = dir_ + "/initdb.log";
  int rc = Run(bin_ + "/initdb", {"-D", dir_ + "/data", "-U", "recman", "--auth=trust", "-E", "UTF8",
                                  "--no-locale", "--no-sync"},
               log);
  if (rc != 0) {
    error_ = "initdb failed (exit " + std::to_string(rc) + "): " + LogTail(log);
    return false;
  }
  {
    // The inner block closes the file, so these lines are on disk before MakeCertificates appends
    // its own and the server reads them. A later line overrides an earlier one.
    std::ofstream conf(dir_ + "/data/postgresql.conf", std::ios::app);
    conf << "\n# test server: the socket in its own directory, TCP on the loopback only\n"
         << "listen_addresses = '127.0.0.1'\n"
         << "unix_socket_directories = '" << dir_ << "'\n"
         << "max_connections = 120\n"
         << "shared_buffers = 32MB\n"
         << "fsync = " << (gDurable ? "on" : "off") << "\n"
         << "synchronous_commit = " << (gDurable ? "on" : "off") << "\n"
         << "full_page_writes = " << (gDurable ? "on" : "off") << "\n";
    if (!conf) {
      error_ = "cannot write the server configuration";
      return false;
    }
  }
  if (tls_ && !MakeCertificates()) return false;
  // The watchdog: stops the server and removes its directory as soon as the write end of
  // its pipe closes, i.e. when this program ends in any way.
  int fds[2];
  // The watchdog sees the end of the pipe only when the last copy of the write end is closed;
  // O_CLOEXEC keeps programs executed by the tests from holding one.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "cannot make a pipe";
    return false;
  }
  std::string pgctl = bin_ + "/pg_ctl";
  std::string data = dir_ + "/data";
  watchdog_ = fork();
  if (watchdog_ == 0) {
    // A session of its own keeps the watchdog out of the terminal's Ctrl-C. The ignored signals
    // stay ignored in the programs it executes, so the cleanup is not interrupted either.
    setsid();
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    dup2(fds[0], 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // This also closes the watchdog's own copy of the write end; with it open, the read below
    // would never end.
    close_range(3, ~0U, 0);
    char c;
    // Nothing is written to this pipe: read blocks until it returns 0 at the end, and an
    // interrupted read is repeated.
    while (read(0, &c, 1) != 0 && errno == EINTR) {
    }
    // An immediate stop skips the checkpoint, as the data is deleted next. The status is ignored,
    // so the directory goes even if no server was running.
    Run(pgctl, {"-D", data, "-m", "immediate", "-w", "stop"}, "/dev/null");
    pid_t rm = fork();
    if (rm == 0) {
      execl("/bin/rm", "rm", "-rf", dir_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status;
    waitpid(rm, &status, 0);
    _exit(0);
  }
  close(fds[0]);
  // From here on the watchdog does the cleanup, also when a later step of Init fails.
  watchdogPipe_ = fds[1];
  if (watchdog_ < 0) {
    error_ = "cannot start the watchdog";
    return false;
  }
  std::string why;
  // Another test program may take the port between choosing and starting: choose again.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    port_ = FreePort();
    // A host that begins with a slash makes libpq use the Unix socket in that directory; the port
    // is part of the socket's name, so the string is rebuilt for each attempt.
    conninfo_ = "host=" + dir_ + " port=" + std::to_string(port_) + " dbname=postgres user=recman";
    started = port_ != 0 && Start(why);
  }
  if (!started) {
    error_ = why;
    return false;
  }
  if (!Exec("SELECT 1", why)) {
    error_ = "server started but does not answer: " + why;
    return false;
  }
  return true;
}

// Uses the port_ chosen by Init, so after Stop it brings the server back on the same data and
// conninfo_ stays valid. -w waits, for at most 60 seconds, until the server accepts connections.
bool PgServer::Start(std::string& error) {
  std::string log = dir_ + "/pg_ctl.log";
  int rc = Run(bin_ + "/pg_ctl",
               {"-D", dir_ + "/data", "-l", dir_ + "/server.log", "-o", "-p " + std::to_string(port_), "-w",
                "-t", "60", "start"},
               log);
  if (rc != 0) {
    error = "pg_ctl start failed (exit " + std::to_string(rc) + "): " + LogTail(log) + LogTail(dir_ + "/server.log");
    return false;
  }
  return true;
}

std::string PgServer::TcpConninfo() const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres user=recman";
}

// A fast stop disconnects the clients, rolls back their open transactions and shuts down in order.
// The directory and the watchdog remain, so Start can follow.
bool PgServer::Stop(std::string& error) {
  std::string log = dir_ + "/pg_ctl.log";
  int rc = Run(bin_ + "/pg_ctl", {"-D", dir_ + "/data", "-m", "fast", "-w", "-t", "60", "stop"}, log);
  if (rc != 0) {
    error = "pg_ctl stop failed (exit " + std::to_string(rc) + "): " + LogTail(log);
    return false;
  }
  return true;
}

void PgServer::Shutdown() {
  if (getpid() != gOwner || watchdogPipe_ < 0) return;  // a forked child: not ours to stop
  close(watchdogPipe_);
  watchdogPipe_ = -1;
  int status;
  // The watchdog exits after the directory is removed, so waiting here means the cleanup has run
  // when Shutdown returns.
  if (watchdog_ > 0) waitpid(watchdog_, &status, 0);
  ready_ = false;
}

// Opens a connection for this call alone, so transactions, temporary tables and settings do not
// carry over; PgSession keeps them. `error` is written only on failure.
bool PgServer::Exec(const std::string& sql, std::string& error) {
  PGconn* pg = PQconnectdb(conninfo_.c_str());
  bool ok = PQstatus(pg) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(pg, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error = PQerrorMessage(pg);
  }
  // libpq requires this for a failed connection as well.
  PQfinish(pg);
  return ok;
}

// A failed connection is not reported here but by the first Exec.
PgSession::PgSession(const std::string& conninfo) : pg_(PQconnectdb(conninfo.c_str())) {}

PgSession::~PgSession() { PQfinish(static_cast<PGconn*>(pg_)); }

bool PgSession::Exec(const std::string& sql, std::string& error) {
  PGconn* pg = static_cast<PGconn*>(pg_);
  if (PQstatus(pg) != CONNECTION_OK) {
    error = PQerrorMessage(pg);
    return false;
  }
  PGresult* r = PQexec(pg, sql.c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) error = PQresultErrorMessage(r);
  PQclear(r);
  return ok;
}

ExclusiveHold::~ExclusiveHold() { Release(); }

// Drops an earlier hold first, then locks what `path` leads to: the linked PostgreSQL schema for a
// link file, otherwise the SQLite database itself. On success the open transaction keeps the lock
// until Release.
bool ExclusiveHold::Take(const std::string& path, std::string& error) {
  Release();
  if (recman::IsLinkFile(path)) {
    recman::Link link;
    if (recman::ReadLink(path, link, error) != 0) return false;
    PGconn* pg = PQconnectdb(link.conninfo.c_str());
    if (PQstatus(pg) != CONNECTION_OK) {
      error = PQerrorMessage(pg);
      PQfinish(pg);
      return false;
    }
    std::string schema = "\"" + recman::SchemaFor(link.name) + "\"";
    // ACCESS EXCLUSIVE blocks even plain SELECTs. NOWAIT makes the call fail at once if somebody
    // else is using a table. No COMMIT follows, as the locks last only as long as the transaction.
    std::string sql = "BEGIN; LOCK TABLE " + schema + ".records, " + schema +
                      ".recman_autoinc IN ACCESS EXCLUSIVE MODE NOWAIT";
    PGresult* r = PQexec(pg, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) {
      PQfinish(pg);
      return false;
    }
    pg_ = pg;
    return true;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails; the message belongs to it, so it
    // is copied before the close.
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  }
  // No busy timeout is set, so a database locked by another connection fails here at once.
  if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  }
  sqlite_ = db;
  return true;
}

// Does nothing when no lock is held, so Take and the destructor can call it in any state.
void ExclusiveHold::Release() {
  if (sqlite_) {
    sqlite3* db = static_cast<sqlite3*>(sqlite_);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    sqlite_ = nullptr;
  }
  if (pg_) {
    PGconn* pg = static_cast<PGconn*>(pg_);
    PQclear(PQexec(pg, "ROLLBACK"));
    PQfinish(pg);
    pg_ = nullptr;
  }
}

LinkProxy::LinkProxy(int serverPort) : serverPort_(serverPort) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0 || pipe2(stop_, O_CLOEXEC) != 0)
    return;
  // Reached only if the sockets and the stop pipe are ready; the thread starts last because Run
  // uses them from its first turn.
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

LinkProxy::~LinkProxy() {
  if (thread_.joinable()) {
    // The byte wakes poll in Run. The join comes before the closes, since the thread still uses
    // these descriptors.
    char c = 0;
    (void)!write(stop_[1], &c, 1);
    thread_.join();
  }
  for (int fd : {listener_, stop_[0], stop_[1]})
    if (fd >= 0) close(fd);
}

std::string LinkProxy::Conninfo() const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres user=recman";
}

// One thread relays everything, so `pairs` needs no lock; mode_ and release_ are looked at anew in
// each turn.
void LinkProxy::Run() {
  struct Pair {
    int client, server;
    bool held = false;  // the server's answers wait in the proxy
  };
  std::vector<Pair> pairs;
  // Erasing moves later pairs down one place, so after a cut the index i must not be used for the
  // same pair again.
  auto cut = [&](size_t i) {
    shutdown(pairs[i].server, SHUT_WR);
    close(pairs[i].client);
    close(pairs[i].server);
    pairs.erase(pairs.begin() + static_cast<long>(i));
  };
  // The terminating zero counts in sizeof, so "COMMIT" must end the query text: "COMMIT PREPARED"
  // does not match. The search covers one read at a time.
  static const char kCommit[] = "COMMIT";  // a simple query's text, with its terminator
  for (;;) {
    bool silent = mode_ == Mode::Silent;
    // exchange consumes the request, so it frees the pairs held now and not those held later.
    if (release_.exchange(false))
      for (Pair& p : pairs) p.held = false;
    // Slot 0 is the stop pipe and slot 1 the listener; pair i has its client at 2 + 2i and its
    // server at 3 + 2i, so pair 1 uses slots 4 and 5.
    std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    if (!silent)
      for (const Pair& p : pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, static_cast<short>(p.held ? 0 : POLLIN), 0});
      }
    // The 50 ms limit lets a changed mode_ or release_ take effect without any traffic.
    if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) return;
    if (fds[0].revents) {
      while (!pairs.empty()) cut(0);
      return;
    }
    if (fds[1].revents & POLLIN) {
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(serverPort_));
      if (client >= 0 && server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        pairs.push_back({client, server, false});
      } else {
        if (client >= 0) close(client);
        if (server >= 0) close(server);
      }
    }
    // In silent mode connections are still accepted, but no pair has a slot in `fds`; unread bytes
    // wait in the sockets.
    if (silent) continue;
    // Pairs are looked at from the last, so that a cut one leaves the others' places.
    for (size_t i = (fds.size() - 2) / 2; i-- > 0;) {
      // The count comes from `fds`, since a pair accepted in this turn has no slot yet: six
      // entries mean pairs 1 and 0.
      if (i >= pairs.size()) continue;
      for (int side = 0; side < 2; ++side) {
        if (!(fds[2 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        int from = side == 0 ? pairs[i].client : pairs[i].server;
        int to = side == 0 ? pairs[i].server : pairs[i].client;
        char buffer[65536];
        ssize_t n = read(from, buffer, sizeof buffer);
        // The end of either side, or an error on it, ends the whole pair.
        if (n <= 0) {
          cut(i);
          break;
        }
        Mode m = mode_;
        bool commit = side == 0 && m != Mode::Pass && m != Mode::Silent &&
                      std::search(buffer, buffer + n, kCommit, kCommit + sizeof kCommit) != buffer + n;
        // CutBeforeCommit drops the whole buffer, so the server never sees the COMMIT and rolls
        // back when the connection ends. Otherwise the bytes go on, in several writes if need be.
        if (!(commit && m == Mode::CutBeforeCommit)) {
          for (ssize_t at = 0; at < n;) {
            ssize_t w = write(to, buffer + at, static_cast<size_t>(n - at));
            if (w <= 0) break;
            at += w;
          }
        }
        if (commit) {
          // The fault happens once: later traffic passes, so a reconnecting client gets through.
          // cuts_ counts holds as well as cuts.
          mode_ = Mode::Pass;
          ++cuts_;
          if (m == Mode::HoldAfterCommit) {
            // The pair stays connected, but from the next turn the server's answers are not polled
            // for until release_ is set.
            pairs[i].held = true;
            continue;
          }
          // After a forwarded COMMIT the client loses the connection without the answer, so it
          // cannot tell whether the server committed.
          cut(i);
          break;
        }
      }
    }
  }
}

}  // namespace recman_test

