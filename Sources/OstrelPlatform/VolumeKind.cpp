/*
 * Tells whether an open descriptor lies on a network volume. The file system's magic number
 * settles most cases; FUSE shares one number among its clients, so for it the descriptor's device
 * is looked up in the mount table and the subtype found there is compared with known network
 * clients.
 */
#include "OstrelPlatform/VolumeKind.hpp"

#include "OstrelPlatform/FileStatus.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace ostrel::platform {
namespace {

constexpr std::array<std::uint32_t, 14> networkMagics = {
    0x6969,     // NFS
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x01021997, // 9P
    0x5346414F, // AFS
    0x6B414653, // kAFS
    0x73757245, // Coda
    0x00C36400, // Ceph
    0x0BD00BD0, // Lustre
    0x564C,     // NCP
    0x01161970, // GFS2
    0x47504653, // GPFS
    0xAAD7AAEA, // PanFS
};

} // namespace

// Takes the first line whose third field is the device as "major:minor", and gives an empty text
// when none matches. "36 35 0:52 / /mnt rw - fuse.sshfs host: rw" gives "sshfs" for device 0:52.
std::string fuseSubtypeInMountInfo(std::string_view mountinfo, unsigned long devMajor,
                                   unsigned long devMinor) {
    std::istringstream lines{std::string(mountinfo)};
    std::string line;
    std::string wanted = std::to_string(devMajor) + ":" + std::to_string(devMinor);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device;
        fields >> id >> parent >> device;
        if (device != wanted) {
            continue;
        }
        // The number of optional fields before the lone hyphen varies, so the type and source are
        // found from the hyphen, not by counting.
        auto separator = line.find(" - ");
        if (separator == std::string::npos) {
            continue;
        }
        std::istringstream tail(line.substr(separator + 3));
        std::string fsType, source;
        tail >> fsType >> source;
        if (fsType.rfind("fuse.", 0) == 0) {
            return fsType.substr(5);
        }
        if (fsType.rfind("fuseblk.", 0) == 0) {
            return fsType.substr(8);
        }
        // Plain "fuse": the source often names the client ("sshfs#host:").
        return source.substr(0, source.find('#'));
    }
    return {};
}

bool isNetworkFuseSubtype(std::string_view subtype) {
    static constexpr std::array<std::string_view, 20> clients = {
        "sshfs",     "rclone",   "s3fs",      "gcsfuse",   "goofys",        "curlftpfs", "davfs",
        "davfs2",    "smbnetfs", "afpfs",     "glusterfs", "ceph",          "ceph-fuse", "httpfs",
        "httpdirfs", "blobfuse", "blobfuse2", "juicefs",   "mountpoint-s3", "gvfsd-fuse"};
    // Compares whole names with case, so an empty or longer subtype does not match.
    for (auto client : clients) {
        if (subtype == client) {
            return true;
        }
    }
    return false;
}

bool isNetworkFileSystemType(std::uint32_t type) {
    for (auto magic : networkMagics) {
        if (type == magic) {
            return true;
        }
    }
    return false;
}

// When fstatfs fails, remote keeps the caller's value, so it may be read only after a return of 0.
int isNetworkVolume(int fd, bool& remote) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        return errno;
    }
    // Narrowing to 32 bits matters for magics with the top bit set, which a signed f_type could
    // hold sign-extended.
    auto type = static_cast<std::uint32_t>(fs.f_type);
    remote = isNetworkFileSystemType(type);
    if (!remote && type == fuseFileSystemType) {
        FileStatus status;
        if (int error = fstatFd(fd, status); error != 0) {
            return error;
        }
        const auto device = static_cast<dev_t>(status.device);
        // If the mount table cannot be opened, the text stays empty, no subtype is found and the
        // volume counts as local.
        std::ifstream file("/proc/self/mountinfo");
        std::stringstream mountinfo;
        mountinfo << file.rdbuf();
        remote = isNetworkFuseSubtype(fuseSubtypeInMountInfo(mountinfo.str(), major(device), minor(device)));
    }
    return 0;
}

} // namespace ostrel::platform
