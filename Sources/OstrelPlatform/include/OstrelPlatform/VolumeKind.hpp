#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::platform {

/// Whether the file system holding an open descriptor is a network file system (NFS, SMB/CIFS,
/// 9P, AFS, Coda, Ceph, Lustre, …, or a FUSE file system whose type names a network client).
/// Returns 0 and sets `remote`, or the error number of `fstatfs`.
int isNetworkVolume(int fd, bool& remote);

/// Whether a FUSE subtype ("sshfs", "rclone", …) names a network client.
bool isNetworkFuseSubtype(std::string_view subtype);

/// Whether a file-system type (`statfs` `f_type`) is one of the network file systems. FUSE is
/// not one by itself: its subtype decides.
bool isNetworkFileSystemType(std::uint32_t type);

/// The type that FUSE file systems report.
inline constexpr std::uint32_t fuseFileSystemType = 0x65735546;

/// The FUSE subtype of the mount of device `devMajor`:`devMinor` in the text of
/// /proc/self/mountinfo: "sshfs" for the type "fuse.sshfs" or "fuseblk.sshfs", and for a plain
/// "fuse" the client its source names ("sshfs#host:" gives "sshfs"). Empty when no line is that
/// device's.
std::string fuseSubtypeInMountInfo(std::string_view mountinfo, unsigned long devMajor,
                                   unsigned long devMinor);

} // namespace ostrel::platform
