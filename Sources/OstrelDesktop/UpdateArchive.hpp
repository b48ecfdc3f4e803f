#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

/// Unpacks a release archive: a POSIX tar file (ustar) of folders and regular files only. The
/// archive is read from `archiveFd` from its start; entries are created below the open folder
/// `targetFd`, never through a link, never over an existing entry. Links, devices, absolute names,
/// ".." and any other kind of entry refuse the whole archive; files keep only their executable
/// bits (0755 or 0644). Returns the sentence that tells why the archive was refused.
std::optional<std::string> unpackReleaseArchive(int archiveFd, int targetFd);

} // namespace ostrel
