/*
 * Opens, flushes and creates folders through descriptors and returns 0 or an errno value.
 * createPrivateFolders walks down from the root, and ensureFolderAt opens or makes each component
 * relative to its parent's descriptor, so renaming a parent during the walk does not redirect the
 * later steps.
 */
#include "OstrelPlatform/Folders.hpp"

#include <cerrno>
#include <fcntl.h>

namespace ostrel::platform {

int openFolder(const SystemCalls& calls, int dirFd, const std::string& name, Descriptor& out) {
    return openAt(calls, dirFd, name, folderOpenFlags, 0, out);
}

int openFolder(const SystemCalls& calls, const Url& folder, Descriptor& out) {
    if (!folder.isFile() || folder.path().empty()) {
        return EINVAL;
    }
    return openAt(calls, AT_FDCWD, folder.path(), folderOpenFlags, 0, out);
}

int syncFolder(const SystemCalls& calls, const Url& folder) {
    Descriptor fd;
    if (int error = openFolder(calls, folder, fd); error != 0) {
        return error;
    }
    int error = calls.fsync(fd.get());
    int closed = fd.close();
    // The flush error comes first; a failed close is reported only when the flush succeeded.
    return error != 0 ? error : closed;
}

int ensureFolderAt(const SystemCalls& calls, int dirFd, const std::string& name, mode_t mode, Descriptor& out,
                   ExistingLinks links, bool* created) {
    if (created != nullptr) {
        *created = false;
    }
    // The choice to follow links covers only entries that exist already; a folder made below is
    // opened with folderOpenFlags unchanged.
    const int existingFlags =
        links == ExistingLinks::follow ? (folderOpenFlags & ~O_NOFOLLOW) : folderOpenFlags;
    int error = openAt(calls, dirFd, name, existingFlags, 0, out);
    // An existing folder returns here and keeps the mode it has, whatever mode was asked for.
    if (error != ENOENT) {
        return error;
    }
    error = calls.mkdirat(dirFd, name.c_str(), mode);
    if (error == EEXIST) {
        // Someone else made it in between: open what is there now, as any existing entry.
        return openAt(calls, dirFd, name, existingFlags, 0, out);
    }
    if (error != 0) {
        return error;
    }
    // Set before the last steps, so it stays true when one of them fails and the new folder
    // remains on disk.
    if (created != nullptr) {
        *created = true;
    }
    if ((error = openFolder(calls, dirFd, name, out)) != 0) {
        return error;
    }
    // mkdirat applied the umask; the folder gets exactly the asked mode.
    if ((error = calls.fchmod(out.get(), mode)) != 0) {
        out.reset();
        return error;
    }
    // Flushing the parent makes the new entry durable.
    if ((error = calls.fsync(dirFd)) != 0) {
        out.reset();
        return error;
    }
    return 0;
}

int createPrivateFolders(const SystemCalls& calls, const Url& folder, Descriptor* out, mode_t mode,
                         ExistingLinks links) {
    if (!folder.isFile() || folder.path().empty() || folder.path().front() != '/') {
        return EINVAL;
    }
    Descriptor current;
    if (int error = openAt(calls, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, current);
        error != 0) {
        return error;
    }
    auto components = folder.standardized().pathComponents();
    // Starts at 1 because current already holds the root. A failure midway leaves the folders made
    // so far.
    for (std::size_t i = 1; i < components.size(); ++i) {
        Descriptor next;
        if (int error = ensureFolderAt(calls, current.get(), components[i], mode, next, links); error != 0) {
            return error;
        }
        current = std::move(next);
    }
    if (out != nullptr) {
        *out = std::move(current);
    }
    return 0;
}

} // namespace ostrel::platform
