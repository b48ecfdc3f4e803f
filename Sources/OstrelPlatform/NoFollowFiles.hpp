#pragma once

#include "OstrelPlatform/UniqueFd.hpp"

#include <string_view>

namespace ostrel::platform {

/// Opens a folder, walking its path one component at a time from the root (or from the working
/// folder for a relative path) and following no link on the way. Empty and "." components are
/// skipped; a ".." component is refused. The result is a path handle (`O_PATH`): a base for
/// `openat` and `fstatat`, not for reading the folder (files below it are read with FileStore's
/// `readFileBounded` or opened with `openFileBounded`). An invalid descriptor (with `errno` set) on
/// failure.
UniqueFd openFolderHandleNoFollow(std::string_view path);

/// Opens a relative path below an open folder, following no link: every folder on the way with
/// `O_DIRECTORY | O_NOFOLLOW`, the last component with `flags | O_NOFOLLOW | O_CLOEXEC`. Empty, "."
/// and ".." components are refused, so the result always lies below the folder. An invalid
/// descriptor (with `errno` set) on failure.
UniqueFd openBeneathNoFollow(int folderFd, std::string_view relative, int flags);

} // namespace ostrel::platform
