/*
 * Checks the steps that tell a network volume from a local one, first apart and then together on a
 * real folder. The type number of FUSE counts as not network, since local and remote clients share
 * it. For those volumes there is a search of the mount information for the device's subtype, and a
 * separate test of which subtypes are network clients.
 */
#include "OstrelPlatform/VolumeKind.hpp"
#include "TestSupport/TempDir.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace platform = ostrel::platform;

TEST(VolumeKind, NetworkFileSystemTypes) {
    struct Case {
        const char* name;
        // Unsigned, because numbers such as 0xFF534D42 do not fit a signed 32-bit value.
        std::uint32_t type;
        bool network;
    };
    const Case cases[] = {
        {"NFS", 0x6969, true},          {"SMB", 0x517B, true},       {"CIFS", 0xFF534D42, true},
        {"SMB2", 0xFE534D42, true},     {"9P", 0x01021997, true},    {"AFS", 0x5346414F, true},
        {"kAFS", 0x6B414653, true},     {"Coda", 0x73757245, true},  {"Ceph", 0x00C36400, true},
        {"Lustre", 0x0BD00BD0, true},   {"NCP", 0x564C, true},       {"GFS2", 0x01161970, true},
        {"GPFS", 0x47504653, true},     {"PanFS", 0xAAD7AAEA, true}, {"ext4", 0xEF53, false},
        {"Btrfs", 0x9123683E, false},   {"XFS", 0x58465342, false},  {"tmpfs", 0x01021994, false},
        {"overlay", 0x794C7630, false}, {"FUSE", 0x65735546, false}, {"zero", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isNetworkFileSystemType(c.type), c.network) << c.name;
    }
    EXPECT_EQ(platform::fuseFileSystemType, 0x65735546u);
}

TEST(VolumeKind, FuseSubtypesOfNetworkClients) {
    struct Case {
        const char* subtype;
        bool network;
    };
    const Case cases[] = {
        {"sshfs", true},    {"rclone", true},    {"s3fs", true},          {"gcsfuse", true},
        {"davfs2", true},   {"ceph-fuse", true}, {"mountpoint-s3", true}, {"gvfsd-fuse", true},
        {"ntfs-3g", false}, {"exfat", false},    {"bindfs", false},       {"", false},
        {"SSHFS", false},   {"sshfs2", false},   {"ssh", false},
    };
    // Names match whole and by case: sshfs is a network client, while SSHFS, sshfs2 and ssh are
    // not. An empty subtype, which the mount search gives when it finds nothing, counts as not
    // network.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isNetworkFuseSubtype(c.subtype), c.network) << c.subtype;
    }
}

TEST(VolumeKind, TheMountInformationNamesTheFuseSubtypeOfADevice) {
    // In each line the third field is the device as major:minor, and the type, source and options
    // follow the lone dash. The number of optional fields before the dash varies (none for 0:46,
    // two for 0:47), so the type cannot be found by counting fields from the left.
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:45 / /home/u/remote rw,nosuid,nodev shared:20 - fuse.sshfs u@host:/srv rw,user_id=1000\n"
        "41 22 0:46 / /mnt/block rw - fuseblk.ntfs-3g /dev/sdb1 rw\n"
        "42 22 0:47 / /mnt/old rw master:3 unbindable - fuse sshfs#u@host:/data rw\n"
        "43 22 0:48 / /mnt/plain rw - fuse rclone-remote: rw\n"
        "44 22 0:49 / /mnt/with\\040space rw shared:7 master:8 - fuse.rclone drive: rw\n"
        "45 22 0:50 / /mnt/broken rw no-separator-here\n"
        "46 22 0:450 / /mnt/other rw - fuse.s3fs bucket rw\n";
    struct Case {
        unsigned long major;
        unsigned long minor;
        const char* subtype;
    };
    const Case cases[] = {
        {0, 45, "sshfs"},          // "fuse." and the subtype
        {0, 46, "ntfs-3g"},        // "fuseblk."
        {0, 47, "sshfs"},          // plain "fuse": the client in the source, before "#"
        {0, 48, "rclone-remote:"}, // plain "fuse" whose source names no client
        {0, 49, "rclone"},         // optional fields and an escaped space in the mount point
        {0, 50, ""},               // no " - " separator: not a mount line that can be read
        {0, 4, ""},                // "0:4" is not "0:45" or "0:450"
        {0, 450, "s3fs"},
        {9, 9, ""}, // no line of that device
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::fuseSubtypeInMountInfo(mountinfo, c.major, c.minor), c.subtype)
            << c.major << ":" << c.minor;
    }
    EXPECT_EQ(platform::fuseSubtypeInMountInfo("", 0, 45), "");
}

TEST(VolumeKind, ATemporaryFolderIsLocal) {
    ostrel::testing::TempDir dir;
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Starts as true, so the false expected below shows that the call wrote its answer.
    bool remote = true;
    EXPECT_EQ(platform::isNetworkVolume(fd, remote), 0);
    EXPECT_FALSE(remote);
    ::close(fd);
    // The error number is the return value itself, with 0 for success, so the test need not read
    // errno.
    EXPECT_EQ(platform::isNetworkVolume(-1, remote), EBADF);
}
