/*
 * Converts between the platform's file status and a stamp of an item's identity, mode, size, flags
 * and times, and takes stamps from disk. Reading goes through lstat, so a link is stamped itself,
 * not its target.
 */
#include "OstrelKeltoCore/KeltoStamp.hpp"

#include "OstrelKeltoCore/KeltoFailure.hpp"

#include <cerrno>

namespace ostrel {

KeltoStamp KeltoStamp::from(const platform::FileStatus& status) {
    KeltoStamp stamp;
    stamp.device = status.device;
    stamp.inode = status.inode;
    stamp.mode = static_cast<std::uint16_t>(status.mode);
    stamp.size = status.size;
    // The stamp has no separate dataless field, so that state is folded into the flags; fileStatus
    // takes it out again.
    stamp.flags = status.flags | (status.dataless ? platform::datalessFlag : 0U);
    stamp.msec = status.modified.seconds;
    stamp.mnsec = status.modified.nanoseconds;
    stamp.csec = status.changed.seconds;
    stamp.cnsec = status.changed.nanoseconds;
    return stamp;
}

platform::FileStatus KeltoStamp::fileStatus() const {
    platform::FileStatus status;
    status.device = device;
    status.inode = inode;
    status.mode = mode;
    status.size = size;
    status.flags = flags & ~platform::datalessFlag;
    status.dataless = isDataless();
    status.modified = {msec, mnsec};
    status.changed = {csec, cnsec};
    return status;
}

// The error output, if given, is written on success too, as 0. A URL that is refused before the
// system call reports EINVAL.
std::optional<KeltoStamp> KeltoStamp::lookup(const Url& url, const platform::SystemCalls& calls, int* error) {
    const std::string& path = url.path();
    int code = EINVAL;
    platform::FileStatus status;
    // A NUL byte would silently cut the path short at the system call.
    if (url.isFile() && !path.empty() && path.find('\0') == std::string::npos) {
        code = platform::lstatAt(calls, path, status);
    }
    if (error != nullptr) {
        *error = code;
    }
    if (code != 0) {
        return std::nullopt;
    }
    return from(status);
}

// Throwing form of lookup, which drops the error code.
KeltoStamp KeltoStamp::read(const Url& url) {
    if (auto stamp = lookup(url, *platform::SystemCalls::system())) {
        return *stamp;
    }
    throw KeltoFailure(KeltoFailureKind::itemUnavailable);
}

} // namespace ostrel
