#include "recman_filesystem.h"

#include <sys/statfs.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "recman_link.h"

namespace {

// statfs f_type values (the kernel's magic numbers).
constexpr unsigned long kFuse = 0x65735546;  // also virtiofs
constexpr unsigned long kNfs = 0x6969;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kSmb1 = 0x517B;
constexpr unsigned long k9p = 0x01021997;
constexpr unsigned long kVboxsf = 0x786F4256;
constexpr unsigned long kCoda = 0x73757245;
constexpr unsigned long kAfs = 0x5346414F;
constexpr unsigned long kKafs = 0x6B414653;
constexpr unsigned long kCeph = 0x00C36400;

struct Mount {
  std::string point, type;
  std::vector<std::string> options;  // the mount's and the super block's together
};

// Mount points in mountinfo escape blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    auto octal = [&](size_t j) { return field[j] >= '0' && field[j] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && octal(i + 1) &&
        octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

void SplitOptions(const std::string& text, std::vector<std::string>& into) {
  std::stringstream in(text);
  for (std::string option; std::getline(in, option, ',');) into.push_back(option);
}

// "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
bool ParseLine(const std::string& line, Mount& mount) {
  std::istringstream in(line);
  std::string id, parent, device, root, point, options;
  if (!(in >> id >> parent >> device >> root >> point >> options)) return false;
  std::string field;
  while (in >> field && field != "-") {
  }
  std::string type, source, super;
  if (field != "-" || !(in >> type >> source)) return false;
  in >> super;
  mount = Mount{Unescape(point), type, {}};
  SplitOptions(options, mount.options);
  SplitOptions(super, mount.options);
  return true;
}

bool Above(const std::string& point, const std::string& path) {
  if (point == "/") return true;
  return path.compare(0, point.size(), point) == 0 &&
         (path.size() == point.size() || path[point.size()] == '/');
}

// The mount that holds `path`: the longest mount point above it; of equal ones the last,
// which hides those mounted there before it.
bool MountOf(const std::string& mountinfo, const std::string& path, Mount& found) {
  bool any = false;
  std::istringstream in(mountinfo);
  for (std::string line; std::getline(in, line);) {
    Mount mount;
    if (!ParseLine(line, mount) || !Above(mount.point, path)) continue;
    if (!any || mount.point.size() >= found.point.size()) found = mount;
    any = true;
  }
  return any;
}

bool Has(const Mount& mount, const std::string& option) {
  for (const std::string& o : mount.options)
    if (o == option) return true;
  return false;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

RecmanFileSystem RecmanJudgeFileSystem(unsigned long statfsType, const std::string& mountinfo,
                                       const std::string& realPath) {
  Mount mount;
  const bool known = MountOf(mountinfo, realPath, mount);
  const std::string& t = mount.type;
  RecmanFileSystem fs;
  if (known) {
    fs.description = t;
  } else {
    std::ostringstream hex;
    hex << "type 0x" << std::hex << statfsType;
    fs.description = hex.str();
  }
  auto noLocks = [&](const std::string& option) {
    fs.sharing = RecmanSharing::NoLocks;
    fs.description += " (" + option + ")";
    return fs;
  };

  const bool nfs = statfsType == kNfs || t == "nfs" || t == "nfs4";
  const bool smb = statfsType == kCifs || statfsType == kSmb2 || t == "cifs" || t == "smb3";
  if (nfs) {
    // Without lockd (v2/v3 "nolock") or with locks kept on the client ("local_lock"), a
    // lock taken on one host is unknown to every other.
    for (const char* option : {"nolock", "local_lock=all", "local_lock=posix"})
      if (Has(mount, option)) return noLocks(option);
    fs.sharing = RecmanSharing::Network;
    return fs;
  }
  if (smb) {
    if (Has(mount, "nobrl")) return noLocks("nobrl");
    fs.sharing = RecmanSharing::Network;
    return fs;
  }
  if (statfsType == kCeph || t == "ceph") {
    fs.sharing = RecmanSharing::Network;
    return fs;
  }
  // FUSE (sshfs, virtiofs, ...) keeps locks in the kernel of each host unless the file
  // system happens to carry them, which cannot be told from here; the others never do.
  if (statfsType == kFuse || StartsWith(t, "fuse") || t == "virtiofs" || statfsType == k9p ||
      t == "9p" || statfsType == kVboxsf || t == "vboxsf" || statfsType == kSmb1 || t == "smbfs" ||
      statfsType == kCoda || t == "coda" || statfsType == kAfs || statfsType == kKafs ||
      t == "afs") {
    fs.sharing = RecmanSharing::NoLocks;
    return fs;
  }
  fs.sharing = RecmanSharing::Local;
  return fs;
}

RecmanFileSystem RecmanRecordFileSystem(const std::string& path) {
  if (recman::IsLinkFile(path)) return RecmanFileSystem{RecmanSharing::Local, "link"};
  // A file still to be made (in folders still to be made) goes where the nearest folder
  // above it that exists is.
  std::string target = path;
  struct statfs info {};
  while (statfs(target.c_str(), &info) != 0) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    const size_t slash = target.rfind('/');
    if (target == "/" || target == ".") return RecmanFileSystem{RecmanSharing::Local, "unknown"};
    target = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  }
  char resolved[PATH_MAX];
  const std::string real = realpath(target.c_str(), resolved) ? resolved : target;
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream mountinfo;
  mountinfo << in.rdbuf();
  return RecmanJudgeFileSystem(static_cast<unsigned long>(info.f_type), mountinfo.str(), real);
}
