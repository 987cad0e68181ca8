// backup and restore: a copy of an office's records and its value, taken while the
// workstations go on working, and put back while none works.
#include "backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "admin_files.h"
#include "password.h"
#include "recman_link.h"
#include "recman_server.h"
#include "recman_tools.h"
#include "record_store.h"

namespace fs = std::filesystem;

namespace {

// The store first: a user added while the copy runs is then in the backup, or his
// messages are not; only a user deleted meanwhile leaves messages without their owner,
// which check names and repair removes.
const char* const kRecordFiles[] = {"STATUS.DBD", "ADR.DBD"};
const char* const kValueFiles[] = {kOfficeValueFile, kOfficeFingerprintFile};

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// `from` copied to `to` under a temporary name and renamed over it, read-only.
bool CopyValueFile(const std::string& from, const std::string& toDirectory, const std::string& name,
                   std::ostream& err) {
  std::string temporary = toDirectory + "." + name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  std::error_code ec;
  bool done = fd >= 0;
  if (fd >= 0) close(fd);
  done = done && fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec) &&
         chmod(temporary.c_str(), 0444) == 0 && rename(temporary.c_str(), (toDirectory + name).c_str()) == 0;
  if (!done) {
    err << "tavenadm: cannot copy " << from << " to " << toDirectory << name << ": "
        << (ec ? ec.message() : std::strerror(errno)) << "\n";
    if (fd >= 0) fs::remove(temporary, ec);
  }
  return done;
}

struct Holder {
  pid_t pid;
  std::string program;
};

// Processes of this host that hold one of `paths` open; `unseen` counts those this user may
// not look into.
std::vector<Holder> ProcessesHolding(const std::set<std::string>& paths, int& unseen) {
  std::vector<Holder> holders;
  unseen = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return holders;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
    const std::string fds = std::string("/proc/") + entry->d_name + "/fd";
    std::error_code ec;
    fs::directory_iterator it(fds, ec);
    if (ec) {
      if (ec == std::errc::permission_denied) ++unseen;
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path target = fs::read_symlink(it->path(), ec);
      if (ec || paths.count(target.string()) == 0) continue;
      std::string program = fs::read_symlink(std::string("/proc/") + entry->d_name + "/exe", ec).string();
      holders.push_back({static_cast<pid_t>(pid), program});
      break;
    }
  }
  closedir(proc);
  return holders;
}

// A new server file beside the link's, filled from `from`, and the link then pointing at
// it: the old tables stay on the server, untouched, until the administrator drops them.
bool RestoreServerFile(const std::string& from, const std::string& live, const std::string& definitions,
                       std::ostream& out, std::ostream& err) {
  recman::Link link;
  std::string error;
  if (recman::ReadLink(live, link, error) != B_OK) {
    err << "tavenadm: cannot read the link " << live << ": " << error << "\n";
    return false;
  }
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "_R%Y%m%d%H%M%S", &utc);
  const std::string name = link.name.substr(0, 40 - std::strlen(stamp)) + stamp;
  const std::string temporary = live + ".restore";
  fs::remove(temporary);
  long long copied = 0;
  if (RecmanCreateServerFile(temporary, definitions, link.conninfo, name, error) != B_OK ||
      RecmanCopyFile(from, temporary, copied, error) != B_OK) {
    err << "tavenadm: cannot restore " << live << " on the server: " << error << "\n";
    return false;
  }
  if (rename(temporary.c_str(), live.c_str()) != 0) {
    err << "tavenadm: cannot put the link " << live << " in place: " << std::strerror(errno) << "\n";
    return false;
  }
  out << "restored " << copied << " records into " << name << " on the server; " << live
      << " links to it now, and the tables of " << link.name << " stay there until you drop them\n";
  return true;
}

bool RestoreSqliteFile(const std::string& from, const std::string& live, std::ostream& out,
                       std::ostream& err) {
  const std::string temporary = live + ".restore";
  fs::remove(temporary);
  long long copied = 0;
  std::string error;
  if (RecmanCopyFile(from, temporary, copied, error) != B_OK) {
    err << "tavenadm: cannot restore " << live << ": " << error << "\n";
    fs::remove(temporary);
    return false;
  }
  // The office's group and modes stay; a journal left beside the old file belongs to it
  // and would be played into the new one.
  struct stat before {};
  if (stat(live.c_str(), &before) == 0 &&
      (chown(temporary.c_str(), static_cast<uid_t>(-1), before.st_gid) != 0 ||
       chmod(temporary.c_str(), before.st_mode & 07777) != 0)) {
    err << "tavenadm: cannot give " << temporary << " the modes of " << live << ": " << std::strerror(errno) << "\n";
    fs::remove(temporary);
    return false;
  }
  std::error_code ec;
  fs::remove(live + "-journal", ec);
  if (rename(temporary.c_str(), live.c_str()) != 0) {
    err << "tavenadm: cannot put " << live << " in place: " << std::strerror(errno) << "\n";
    fs::remove(temporary);
    return false;
  }
  out << "restored " << copied << " records into " << live << "\n";
  return true;
}

}  // namespace

int AdminBackup(const std::string& directoryArgument, const std::string& destination, std::ostream& out,
                std::ostream& err) {
  const std::string directory = WithSeparator(directoryArgument);
  if (destination.empty() || Exists(destination)) {
    err << "tavenadm: " << destination << " already exists; a backup goes into a new folder\n";
    return kAdminFailed;
  }
  fs::path parent = fs::path(destination).parent_path();
  if (parent.empty()) parent = ".";
  std::string scratchName = (parent / ".tavenadm-backup-XXXXXX").string();
  if (mkdtemp(scratchName.data()) == nullptr) {
    err << "tavenadm: cannot write in " << parent.string() << ": " << std::strerror(errno) << "\n";
    return kAdminFailed;
  }
  const std::string scratch = scratchName + "/";
  std::error_code ec;
  auto fail = [&]() {
    fs::remove_all(scratchName, ec);
    return kAdminFailed;
  };
  // The value first: only repair changes it, and a backup without it cannot check any
  // password of the current form.
  for (const char* name : kValueFiles) {
    if (!Exists(directory + name)) {
      if (name == std::string(kOfficeValueFile))
        out << "warning: there is no " << directory << name
            << "; passwords stored with it cannot be checked from this backup either\n";
      continue;
    }
    if (!CopyValueFile(directory + name, scratch, name, err)) return fail();
  }
  // Each record file in one read of its own, a moment of it as a whole: messages
  // acknowledged before the backup began are in it, whatever the workstations do meanwhile.
  for (const char* name : kRecordFiles) {
    long long copied = 0;
    std::string error;
    const int16_t status = RecmanCopyFile(directory + name, scratch + name, copied, error);
    if (status != B_OK) {
      err << "tavenadm: cannot copy " << directory << name << ": " << error << "\n";
      return fail();
    }
    chmod((scratch + name).c_str(), 0600);
    out << "copied " << copied << " records of " << directory << name << "\n";
  }
  const int moved = MoveNoReplace(scratchName, destination);
  if (moved != 0) {
    err << "tavenadm: cannot put the backup at " << destination << ": " << std::strerror(moved) << "\n";
    return fail();
  }
  out << "backup of " << directoryArgument << " in " << destination
      << " (record files as SQLite files, readable by you alone)\n";
  return kAdminOk;
}

int AdminRestore(const std::string& backupArgument, const std::string& directoryArgument, std::ostream& out,
                 std::ostream& err) {
  const std::string backup = WithSeparator(backupArgument), directory = WithSeparator(directoryArgument);
  for (const char* name : kRecordFiles) {
    RecmanFileInfo info;
    std::string error;
    if (RecmanDescribeFile(backup + name, info, error) != B_OK) {
      err << "tavenadm: " << backup << name << " is no record file of a backup: " << error
          << "; nothing was changed\n";
      return kAdminFailed;
    }
  }
  if (!WritableOrReport(directoryArgument, err)) return kAdminFailed;

  // Workstations of this host hold the record files open while they run.
  std::set<std::string> paths;
  for (const char* name : kRecordFiles) {
    std::error_code ec;
    const fs::path real = fs::canonical(directory + name, ec);
    if (!ec) paths.insert(real.string()), paths.insert(real.string() + "-journal");
  }
  int unseen = 0;
  const std::vector<Holder> holders = ProcessesHolding(paths, unseen);
  if (!holders.empty()) {
    err << "tavenadm: workstations work in " << directoryArgument << "; nothing was changed:\n";
    for (const Holder& h : holders) err << "  process " << h.pid << " (" << h.program << ")\n";
    err << "ask their users to exit TavenNote (File, Exit), or end them with kill PID, then restore again\n";
    return kAdminFailed;
  }
  out << "no process of this host holds the record files open";
  if (unseen > 0) out << " (" << unseen << " processes of other users could not be looked into; as root, all are)";
  out << "; workstations of other hosts cannot be seen from here: they must all have exited\n";

  for (const char* name : kRecordFiles) {
    const std::string live = directory + name;
    bool restored;
    if (recman::IsLinkFile(live)) {
      RecmanFileInfo info;
      std::string error;
      RecmanDescribeFile(backup + name, info, error);
      restored = RestoreServerFile(backup + name, live, info.definitions, out, err);
    } else {
      restored = RestoreSqliteFile(backup + name, live, out, err);
    }
    if (!restored) return kAdminFailed;
  }
  for (const char* name : kValueFiles) {
    if (Exists(backup + name)) {
      if (!CopyValueFile(backup + name, directory, name, err)) return kAdminFailed;
      out << "restored " << directory << name << "\n";
    } else if (Exists(directory + name)) {
      // A fingerprint of another value would call the restored one foreign.
      std::error_code ec;
      fs::remove(directory + name, ec);
      out << "removed " << directory << name << ", which the backup does not hold\n";
    }
  }
  out << "restored " << directoryArgument << " from " << backupArgument << "; tavenadm check "
      << directoryArgument << " looks it over\n";
  return kAdminOk;
}
