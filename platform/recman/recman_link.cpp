#include "recman_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "recman.h"
#include "recman_cause.h"
#include "recman_create.h"

namespace recman {

namespace {

constexpr size_t kLinkLimit = 8192;

// Reads at most `limit` + 1 bytes of a regular file.
bool ReadSmallFile(const std::string& path, std::string& out, int& err, size_t limit = kLinkLimit) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    err = EINVAL;
    return false;
  }
  char buf[1024];
  while (out.size() <= limit) {
    ssize_t n = read(fd, buf, std::min(sizeof buf, limit + 1 - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool StartsWithMarker(const std::string& text) {
  std::string marker = std::string(kLinkMarker) + "\n";
  return text.compare(0, marker.size(), marker) == 0 ||
         text.compare(0, marker.size() + 1, std::string(kLinkMarker) + "\r\n") == 0;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

bool IsLinkFile(const std::string& path) {
  if (path.empty()) return false;
  std::string text;
  int err = 0;
  // The marker line is all it takes; record files of SQLite are not read further.
  return ReadSmallFile(path, text, err, std::strlen(kLinkMarker) + 2) && StartsWithMarker(text);
}

bool ValidServerName(const std::string& name, std::string& error) {
  bool ok = !name.empty() && name.size() <= 40 &&
            ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  for (char c : name)
    ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  std::string lower = SchemaFor(name);
  if (ok && (lower.compare(0, 3, "pg_") == 0 || lower == "information_schema" || lower == "public")) {
    error = "record file name '" + name + "' is reserved on the server";
    return false;
  }
  if (!ok) {
    error = "record file name on the server must be a letter followed by letters, digits or '_' "
            "(at most 40)";
    return false;
  }
  return true;
}

std::string SchemaFor(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

// Options libpq itself marks as secrets (shown as "*" in its option table): password,
// sslpassword, and whatever a later libpq adds.
bool IsSecretOption(const char* keyword) {
  static const std::vector<std::string> secrets = [] {
    std::vector<std::string> names;
    if (PQconninfoOption* all = PQconndefaults()) {
      for (PQconninfoOption* o = all; o->keyword; ++o)
        if (o->dispchar && std::strchr(o->dispchar, '*')) names.emplace_back(o->keyword);
      PQconninfoFree(all);
    }
    if (names.empty()) names = {"password", "sslpassword"};
    return names;
  }();
  return std::find(secrets.begin(), secrets.end(), keyword) != secrets.end();
}

bool IsLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// A socket directory ("/..."), an abstract socket ("@..."), the default socket (an empty
// entry of a list), localhost or a loopback address: nothing that leaves this machine.
bool IsLocalHost(const std::string& host) {
  if (host.empty() || host[0] == '/' || host[0] == '@' || IsLoopbackAddress(host)) return true;
  std::string lower = host;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "localhost";
}

// The first entry of a comma-separated host list that leaves this machine, if any.
bool FindRemoteHost(const char* list, std::string& remote) {
  if (!list) return false;
  std::string all = list;
  for (size_t at = 0;;) {
    size_t comma = all.find(',', at);
    std::string host = Trim(all.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (!IsLocalHost(host)) {
      remote = host;
      return true;
    }
    if (comma == std::string::npos) return false;
    at = comma + 1;
  }
}

std::string Value(const PQconninfoOption* o) { return o->val ? o->val : ""; }

}  // namespace

bool ValidConninfo(const std::string& conninfo, std::string& error) {
  if (conninfo.find_first_of("\r\n") != std::string::npos || conninfo.find('\0') != std::string::npos) {
    error = "connection string must be one line";
    return false;
  }
  char* why = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &why);
  if (!options) {
    std::string w = why ? why : "out of memory";
    PQfreemem(why);
    while (!w.empty() && (w.back() == '\n' || w.back() == ' ')) w.pop_back();
    error = "connection string not understood: " + w;
    return false;
  }
  std::string secret, remote, sslmode, rootcert;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    std::string keyword = o->keyword;
    if (Value(o).empty()) continue;
    if (IsSecretOption(o->keyword) && secret.empty()) secret = keyword;
    if ((keyword == "host" || keyword == "hostaddr") && remote.empty()) FindRemoteHost(o->val, remote);
    if (keyword == "sslmode") sslmode = Value(o);
    if (keyword == "sslrootcert" || keyword == "sslcrl" || keyword == "sslcrldir")
      if (Value(o) != "system" && rootcert.empty()) rootcert = keyword;
  }
  PQconninfoFree(options);
  if (!secret.empty()) {
    // The link lies in the shared program directory, readable by every workstation.
    error = "connection string holds a password ('" + secret +
            "'); use a password file, a service file, peer or certificate authentication instead";
    return false;
  }
  if (!remote.empty() && sslmode != "verify-full" && sslmode != "verify-ca") {
    // Anything weaker talks in clear text to whoever answers (libpq's "prefer" falls back
    // silently), and anyone who can write the program directory can name the host.
    error = "a link to the server host '" + remote +
            "' needs sslmode=verify-full or sslmode=verify-ca in its connection string";
    return false;
  }
  if (!remote.empty() && !rootcert.empty()) {
    // Certificates to trust come from the workstation (~/.postgresql, PGSSLROOTCERT), not
    // from a file that every office user can write.
    error = "a link to the server host '" + remote + "' may not name '" + rootcert +
            "'; the workstation's own certificate settings are used";
    return false;
  }
  return true;
}

int16_t ReadLink(const std::string& path, Link& link, std::string& error) {
  std::string text;
  int err = 0;
  if (!ReadSmallFile(path, text, err)) {
    if (err == EACCES) {
      error = "permission denied";
      NoteCause(RecmanCause::PermissionDenied, path);
      return B_PERMISSION_ERROR;
    }
    error = err == ENOENT || err == ENOTDIR ? "no such file" : "cannot read the link";
    return err == ENOENT || err == ENOTDIR ? B_FILE_NOT_FOUND : B_NOT_A_RECORD_FILE;
  }
  if (!StartsWithMarker(text) || text.size() > kLinkLimit) {
    error = "not a link file";
    return B_NOT_A_RECORD_FILE;
  }
  std::string lines[3];
  size_t at = 0;
  int count = 0;
  while (at < text.size() && count < 4) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;  // blank lines and comments
    if (count < 3) lines[count] = line;
    ++count;
  }
  if (count != 3) {
    error = "a link file has three lines: the marker, a connection string, a record file name";
    return B_NOT_A_RECORD_FILE;
  }
  Link l{lines[1], lines[2]};
  if (!ValidConninfo(l.conninfo, error) || !ValidServerName(l.name, error)) return B_NOT_A_RECORD_FILE;
  link = l;
  return B_OK;
}

int16_t WriteLink(const std::string& path, const Link& link, std::string& error) {
  if (!ValidConninfo(link.conninfo, error) || !ValidServerName(link.name, error))
    return B_CREATE_ERROR;
  // Readable by every workstation, writable by its maker only: a link decides which server
  // every workstation talks to.
  NewFile file;
  int16_t st = file.Make(path, 0644, error);
  if (st != B_OK) return st;
  std::string text = std::string(kLinkMarker) + "\n" + link.conninfo + "\n" + link.name + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(file.Descriptor(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != text.size()) {
    error = "cannot write the link";
    return B_CREATE_ERROR;
  }
  return file.Publish(error);
}

}  // namespace recman
