#include "recman_link.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recman.h"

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
  bool password = false;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
  PQconninfoFree(options);
  if (password) {
    // The link lies in the shared program directory, readable by every workstation.
    error = "connection string holds a password; use a password file, a service file, peer or "
            "certificate authentication instead";
    return false;
  }
  return true;
}

int16_t ReadLink(const std::string& path, Link& link, std::string& error) {
  std::string text;
  int err = 0;
  if (!ReadSmallFile(path, text, err)) {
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
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd < 0) {
    if (errno == EEXIST) {
      error = "file exists already; not overwritten";
      return B_FILE_EXISTS;
    }
    error = std::string("cannot create the link: ") + std::strerror(errno);
    return B_CREATE_ERROR;
  }
  std::string text = std::string(kLinkMarker) + "\n" + link.conninfo + "\n" + link.name + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == text.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(path.c_str());
    error = "cannot write the link";
    return B_CREATE_ERROR;
  }
  return B_OK;
}

}  // namespace recman
