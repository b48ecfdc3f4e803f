#pragma once

#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <fcntl.h>
#include <string>
#include <sys/types.h>

namespace ostrel::platform {

/// The flags with which every folder of the journal, the moves and the Trash is opened: readable
/// (Linux has no search-only open that can still be flushed: O_PATH descriptors cannot fsync),
/// a folder, never through a link, closed on exec.
inline constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// Opens the folder `name` inside `dirFd` with `folderOpenFlags`. A link there is not followed and
/// fails like anything else that is not a folder (Linux reports ENOTDIR for O_DIRECTORY with
/// O_NOFOLLOW on a link; callers that must tell a link apart use `fstatat` first). Returns 0 or
/// the error number.
int openFolder(const SystemCalls& calls, int dirFd, const std::string& name, Descriptor& out);
/// Opens the folder at a path with `folderOpenFlags`. Only the last component is protected from
/// links; callers that must refuse a link anywhere on the path test the path first. Returns 0 or
/// the error number.
int openFolder(const SystemCalls& calls, const Url& folder, Descriptor& out);
/// Opens the folder at a path and flushes it; returns 0 or the error number.
int syncFolder(const SystemCalls& calls, const Url& folder);

/// Whether links met in a path that already exists are followed (the user's own layout of, say,
/// ~/.local/share) or refused.
enum class ExistingLinks { refuse, follow };

/// Makes sure the folder `name` exists inside `dirFd` and opens it. A folder that has to be created
/// gets exactly `mode` (whatever the umask) and its entry is flushed in `dirFd`. An existing entry
/// is opened as it is: a link or a non-folder fails (ENOTDIR), unless `links` is follow and the
/// link leads to a folder. `created`, when given, tells whether this call made the folder. Returns 0 or the
/// error number.
int ensureFolderAt(const SystemCalls& calls, int dirFd, const std::string& name, mode_t mode, Descriptor& out,
                   ExistingLinks links = ExistingLinks::refuse, bool* created = nullptr);

/// Creates an absolute folder path with all missing parents, each new folder with exactly `mode`
/// (0700 by default) and flushed into its parent, walking from "/" component by component through
/// descriptors. Existing folders are left as they are. The last folder is opened into `out` when
/// given. Returns 0 or the error number (EINVAL for a path that is not absolute).
int createPrivateFolders(const SystemCalls& calls, const Url& folder, Descriptor* out = nullptr,
                         mode_t mode = 0700, ExistingLinks links = ExistingLinks::refuse);

} // namespace ostrel::platform
