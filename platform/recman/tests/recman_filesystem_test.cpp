// Which file systems may hold shared SQLite record files: judged from statfs's type and the
// mount's options, for mounts as the kernel lists them.
#include "recman_filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recman_link.h"

namespace {

// Mounts as /proc/self/mountinfo lists them; the office directory is always /srv/taven/...
const char* const kRoot =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n";

// Puts the root mount first and the given text after it, as a mount table lists mounts in the
// order they were made. The text may hold several lines joined by a newline, as
// LaterMountHidesEarlier does; only the last newline is added here.
std::string WithMount(const std::string& line) { return std::string(kRoot) + line + "\n"; }

// One call of the judge: the type number statfs would give, the whole mount table as text, the
// path asked about, and the exact answer expected. As everything is passed in, no such mount has
// to exist on the test machine.
struct FileSystemCase {
  const char* name;
  unsigned long statfsType;
  std::string mountinfo;
  const char* path;
  RecmanSharing sharing;
  const char* description;
};

class FileSystemJudged : public testing::TestWithParam<FileSystemCase> {};

TEST_P(FileSystemJudged, SharingAndDescription) {
  const FileSystemCase& c = GetParam();
  const RecmanFileSystem fs = RecmanJudgeFileSystem(c.statfsType, c.mountinfo, c.path);
  // Compared as integers so that a failure prints readable numbers for the enum values.
  EXPECT_EQ(static_cast<int>(fs.sharing), static_cast<int>(c.sharing));
  EXPECT_EQ(fs.description, c.description);
}

// For NFS the options decide: nolock and local_lock=posix keep byte-range locks on the client, so
// other machines never see them. SQLite relies on those locks, whereas local_lock=flock concerns
// another kind and the mount stays Network. The option responsible appears in brackets in the
// description. Sshfs and Virtiofs have the same type number, so their names can only come from the
// mount table. In SiblingNameIsNoMount, "/srv/tav" is a prefix of "/srv/taven" as text but not as
// a directory, so the root's ext4 answers.
INSTANTIATE_TEST_SUITE_P(
    Mounts, FileSystemJudged,
    testing::Values(
        FileSystemCase{"Ext4", 0xEF53, kRoot, "/srv/taven", RecmanSharing::Local, "ext4"},
        FileSystemCase{"Tmpfs", 0x01021994,
                       WithMount("40 22 0:35 / /srv rw shared:5 - tmpfs tmpfs rw,size=100k"),
                       "/srv/taven", RecmanSharing::Local, "tmpfs"},
        FileSystemCase{"NfsV3WithoutLockd", 0x6969,
                       WithMount("41 22 0:50 / /srv/taven rw,relatime - nfs server:/export "
                                 "rw,vers=3,rsize=1048576,nolock,proto=tcp,local_lock=all"),
                       "/srv/taven", RecmanSharing::NoLocks, "nfs (nolock)"},
        FileSystemCase{"NfsLocksKeptOnTheClient", 0x6969,
                       WithMount("41 22 0:50 / /srv rw - nfs4 server:/ "
                                 "rw,vers=4.2,hard,proto=tcp,local_lock=posix,addr=10.0.0.2"),
                       "/srv/taven", RecmanSharing::NoLocks, "nfs4 (local_lock=posix)"},
        FileSystemCase{"NfsV4WithLocks", 0x6969,
                       WithMount("41 22 0:50 / /srv rw - nfs4 server:/ "
                                 "rw,vers=4.2,hard,proto=tcp,local_lock=none,addr=10.0.0.2"),
                       "/srv/taven/", RecmanSharing::Network, "nfs4"},
        FileSystemCase{"NfsFlocksOnlyKeptLocally", 0x6969,
                       WithMount("41 22 0:50 / /srv rw - nfs server:/ rw,vers=3,local_lock=flock"),
                       "/srv/taven", RecmanSharing::Network, "nfs"},
        FileSystemCase{"SmbWithoutByteRangeLocks", 0xFF534D42,
                       WithMount("42 22 0:60 / /srv/taven rw,relatime - cifs //nas/office "
                                 "rw,vers=3.1.1,cache=strict,nobrl,uid=0"),
                       "/srv/taven", RecmanSharing::NoLocks, "cifs (nobrl)"},
        FileSystemCase{"Smb3WithLocks", 0xFE534D42,
                       WithMount("42 22 0:60 / /srv/taven rw - smb3 //nas/office rw,vers=3.1.1"),
                       "/srv/taven", RecmanSharing::Network, "smb3"},
        FileSystemCase{"Sshfs", 0x65735546,
                       WithMount("43 22 0:70 / /srv/taven rw,nosuid,nodev - fuse.sshfs "
                                 "office@host:/srv rw,user_id=0,group_id=0"),
                       "/srv/taven", RecmanSharing::NoLocks, "fuse.sshfs"},
        FileSystemCase{"Virtiofs", 0x65735546,
                       WithMount("43 22 0:70 / /srv rw - virtiofs share rw"), "/srv/taven",
                       RecmanSharing::NoLocks, "virtiofs"},
        FileSystemCase{"NinePee", 0x01021997,
                       WithMount("44 22 0:80 / /srv rw - 9p hostshare rw,trans=virtio"),
                       "/srv/taven", RecmanSharing::NoLocks, "9p"},
        FileSystemCase{"VirtualBoxSharedFolder", 0x786F4256,
                       WithMount("45 22 0:81 / /srv rw - vboxsf office rw"), "/srv/taven",
                       RecmanSharing::NoLocks, "vboxsf"},
        // A mount point that only shares the beginning of the name is not above the path.
        FileSystemCase{"SiblingNameIsNoMount", 0xEF53,
                       WithMount("43 22 0:70 / /srv/tav rw - fuse.sshfs h:/ rw"), "/srv/taven",
                       RecmanSharing::Local, "ext4"},
        // Mounted over an earlier mount at the same point: the later one holds the files.
        FileSystemCase{"LaterMountHidesEarlier", 0x6969,
                       WithMount("43 22 0:70 / /srv rw - fuse.sshfs h:/ rw\n"
                                 "46 43 0:90 / /srv rw - nfs4 server:/ rw,vers=4.2"),
                       "/srv/taven", RecmanSharing::Network, "nfs4"},
        // Blanks in a mount point are written \040.
        FileSystemCase{"EscapedMountPoint", 0x65735546,
                       WithMount("43 22 0:70 / /srv/office\\040files rw - fuse.sshfs h:/ rw"),
                       "/srv/office files/taven", RecmanSharing::NoLocks, "fuse.sshfs"},
        // Without a readable mount table the type alone decides.
        FileSystemCase{"TypeAloneNfs", 0x6969, "", "/srv/taven", RecmanSharing::Network,
                       "type 0x6969"},
        FileSystemCase{"TypeAloneFuse", 0x65735546, "garbage line\n", "/srv/taven",
                       RecmanSharing::NoLocks, "type 0x65735546"}),
    [](const testing::TestParamInfo<FileSystemCase>& info) {
      // Test names may hold only letters, digits and underscores, so a new row's name must keep to
      // these and be unique.
      return std::string(info.param.name);
    });

// The second argument is the permission to use network file systems. It turns the answer for
// Network from refused to accepted, but has no effect on NoLocks, where permission cannot make up
// for missing locks.
TEST(FileSystemRefusal, NoLocksAlwaysNetworkUnlessAllowed) {
  EXPECT_FALSE(RecmanSharingRefused({RecmanSharing::Local, "ext4"}, false));
  EXPECT_TRUE(RecmanSharingRefused({RecmanSharing::Network, "nfs4"}, false));
  EXPECT_FALSE(RecmanSharingRefused({RecmanSharing::Network, "nfs4"}, true));
  EXPECT_TRUE(RecmanSharingRefused({RecmanSharing::NoLocks, "fuse.sshfs"}, true));
}

// This machine's own temporary directory is local; a link file is fine wherever it lies.
TEST(RecordFileSystem, LocalFilesLinksAndFilesStillToBeMade) {
  // mkdtemp writes the name it chose over the six X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char pattern[] = "/tmp/recman_fs_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ofstream(dir + "/STATUS.DBD") << "x";
  const RecmanFileSystem file = RecmanRecordFileSystem(dir + "/STATUS.DBD");
  const RecmanFileSystem missing = RecmanRecordFileSystem(dir + "/ADR.DBD");
  // Here two directory levels are missing as well as the file. The answer must still match that of
  // the existing file, so it has to come from a directory further up that does exist.
  const RecmanFileSystem deeper = RecmanRecordFileSystem(dir + "/new/office/ADR.DBD");
  // The marker on the first line is what makes this a link file. It lies in the same directory as
  // the others, so its different description can only come from its content.
  std::ofstream(dir + "/LINK.DBD") << recman::kLinkMarker << "\nhost=/tmp\nSTATUS\n";
  const RecmanFileSystem link = RecmanRecordFileSystem(dir + "/LINK.DBD");
  // The four answers are already held in local variables, so the directory can go before the
  // checks and nothing stays in /tmp when one of them fails.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(link.sharing, RecmanSharing::Local);
  EXPECT_EQ(link.description, "link");
  EXPECT_EQ(missing.description, file.description);
  EXPECT_EQ(deeper.description, file.description);
  // The test machine's /tmp is no network mount.
  EXPECT_NE(file.sharing, RecmanSharing::Network) << file.description;
}

}  // namespace
