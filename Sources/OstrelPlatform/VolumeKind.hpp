#pragma once

#include <string_view>

namespace ostrel::platform {

/// Whether the file system holding an open descriptor is a network file system (NFS, SMB/CIFS,
/// 9P, AFS, Coda, Ceph, Lustre, …, or a FUSE file system whose type names a network client).
/// Returns 0 and sets `remote`, or the error number of `fstatfs`.
int isNetworkVolume(int fd, bool& remote);

/// Whether a FUSE subtype ("sshfs", "rclone", …) names a network client.
bool isNetworkFuseSubtype(std::string_view subtype);

} // namespace ostrel::platform
