/*
 * Wraps Linux file calls in plain functions, gathers them in a table, and builds small helpers on
 * that table. The wrappers for calls that can fail return 0 or the error number and hand results
 * back through a reference, so callers don't have to read errno. The helpers make their calls
 * through the table they are given, so another set of functions can stand in for the real ones.
 */
#include "OstrelPlatform/SystemCalls.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::platform {
namespace {

// `fd` is written only on success; after an error the caller's value is unchanged.
int realOpenat(int dirFd, const char* name, int flags, mode_t mode, int& fd) {
    int result = ::openat(dirFd, name, flags, mode);
    if (result < 0) {
        return errno;
    }
    fd = result;
    return 0;
}

int realClose(int fd) {
    // Linux releases the descriptor even when close reports EINTR; retrying could close another.
    if (::close(fd) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

int realMkdirat(int dirFd, const char* name, mode_t mode) {
    return ::mkdirat(dirFd, name, mode) == 0 ? 0 : errno;
}

int realRenameat(int fromDirFd, const char* fromName, int toDirFd, const char* toName) {
    return ::renameat(fromDirFd, fromName, toDirFd, toName) == 0 ? 0 : errno;
}

// The flags reach the kernel unchanged. A file system that doesn't support one of them fails the
// call with EINVAL.
int realRenameat2(int fromDirFd, const char* fromName, int toDirFd, const char* toName, unsigned flags) {
    return ::renameat2(fromDirFd, fromName, toDirFd, toName, flags) == 0 ? 0 : errno;
}

int realUnlinkat(int dirFd, const char* name, int flags) {
    return ::unlinkat(dirFd, name, flags) == 0 ? 0 : errno;
}

int realFsync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

// A transfer's result: the error number of a failure, or 0 with the count of bytes moved.
int transferred(ssize_t result, std::size_t& count) {
    if (result < 0) {
        return errno;
    }
    count = static_cast<std::size_t>(result);
    return 0;
}

int realWrite(int fd, const void* data, std::size_t size, std::size_t& written) {
    return transferred(::write(fd, data, size), written);
}

// Success with a count of 0 for a nonzero size means end of file; a count below `size` is not an
// error.
int realRead(int fd, void* buffer, std::size_t size, std::size_t& got) {
    return transferred(::read(fd, buffer, size), got);
}

// Reads at an absolute position and leaves the descriptor's own offset where it was.
int realPread(int fd, void* buffer, std::size_t size, std::int64_t offset, std::size_t& got) {
    return transferred(::pread(fd, buffer, size, static_cast<off_t>(offset)), got);
}

int realFchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// readlinkat cuts a long target without an error and adds no terminator, so only a result shorter
// than the buffer is known to be whole. A target of exactly 256 bytes fills the first buffer and
// is read again with 512.
int realReadlinkat(int dirFd, const char* name, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = ::readlinkat(dirFd, name, buffer.data(), buffer.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            target = std::move(buffer);
            return 0;
        }
        // The target may have been cut; try again with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

int realListFolder(int dirFd, std::vector<std::string>& names) {
    // fdopendir takes ownership of its descriptor, so it gets a duplicate. The duplicate shares
    // the offset with the caller's descriptor, hence the rewind before and after.
    int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return errno;
    }
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        int error = errno;
        ::close(copy);
        return error;
    }
    ::rewinddir(dir);
    std::vector<std::string> found;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // has to be cleared before each call.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            // Saved at once, since the rewind and close below can change errno.
            error = errno;
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            found.push_back(std::move(name));
        }
    }
    ::rewinddir(dir);
    ::closedir(dir);
    if (error != 0) {
        return error;
    }
    // The caller's list is replaced only after a complete read, so an error never leaves it half
    // filled. The order is whatever the file system gave.
    names = std::move(found);
    return 0;
}

uid_t realGeteuid() {
    return ::geteuid();
}

} // namespace

SystemCalls SystemCalls::real() {
    SystemCalls calls;
    calls.openat = realOpenat;
    calls.close = realClose;
    calls.fstat = fstatFd;
    calls.fstatat = fstatAt;
    calls.mkdirat = realMkdirat;
    calls.renameat = realRenameat;
    calls.renameat2 = realRenameat2;
    calls.unlinkat = realUnlinkat;
    calls.fsync = realFsync;
    calls.write = realWrite;
    calls.read = realRead;
    calls.pread = realPread;
    calls.fchmod = realFchmod;
    calls.readlinkat = realReadlinkat;
    calls.listFolder = realListFolder;
    calls.geteuid = realGeteuid;
    return calls;
}

// The table is built on the first call; C++ makes that initialization happen once even when
// several threads arrive together.
const std::shared_ptr<const SystemCalls>& SystemCalls::system() {
    static const std::shared_ptr<const SystemCalls> instance = std::make_shared<const SystemCalls>(real());
    return instance;
}

// `out` is assigned only on success, and the new Descriptor is built with the same table that
// opened the file.
int openAt(const SystemCalls& calls, int dirFd, const std::string& name, int flags, mode_t mode,
           Descriptor& out) {
    int fd = -1;
    int error = calls.openat(dirFd, name.c_str(), flags, mode, fd);
    if (error != 0) {
        return error;
    }
    out = Descriptor(calls, fd);
    return 0;
}

// Reports on a link itself, not its target, and doesn't trigger an automount. A relative path
// counts from the current folder.
int lstatAt(const SystemCalls& calls, const std::string& path, FileStatus& out) {
    return calls.fstatat(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, out);
}

// Repeats until everything is written, since one write may take only part: of 10 bytes, a write of
// 4 leaves `next` 4 further on and 6 to go. After an error, part of the data may already be in the
// file.
int writeAll(const SystemCalls& calls, int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        std::size_t written = 0;
        int error = calls.write(fd, next, size, written);
        // EINTR means nothing was moved by this call, so the same bytes are tried again.
        if (error == EINTR) {
            continue;
        }
        if (error != 0) {
            return error;
        }
        // A count of 0 could repeat forever, and one above `size` would make the unsigned
        // subtraction below wrap around.
        if (written == 0 || written > size) {
            return EIO;
        }
        next += written;
        size -= written;
    }
    return 0;
}

} // namespace ostrel::platform
