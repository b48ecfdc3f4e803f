/*
 * Lists folder entries straight from getdents64 into a buffer that serves one folder after
 * another. A caller opens a folder without following a final link, passes the descriptor to start,
 * and calls next until it returns false.
 */
#include "OstrelPlatform/FolderReader.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace ostrel::platform {

namespace {

constexpr int folderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

} // namespace

int openFolderNoFollow(const std::string& path, UniqueFd& out) {
    int fd = ::open(path.c_str(), folderFlags);
    if (fd < 0) {
        return errno;
    }
    out.reset(fd);
    return 0;
}

int openFolderAtNoFollow(int dirFd, const char* name, UniqueFd& out) {
    // Opening a folder for listing would trigger an automount; callers test the entry's device
    // with fstatAtNoFollow (which never triggers one) before they open it.
    int fd = ::openat(dirFd, name, folderFlags);
    if (fd < 0) {
        return errno;
    }
    out.reset(fd);
    return 0;
}

// Rounds up to whole 64-bit words, which keeps the records aligned: 1001 bytes become 126 words,
// or 1008 bytes.
FolderReader::FolderReader(std::size_t bufferSize)
    : buffer_(new std::uint64_t[(bufferSize + 7) / 8]), capacity_((bufferSize + 7) / 8 * 8) {}

void FolderReader::start(int fd) {
    fd_ = fd;
    filled_ = 0;
    offset_ = 0;
    error_ = 0;
    ended_ = false;
}

// The name points into the buffer, so copy it before the next call, which may refill that buffer.
// The entries "." and ".." are delivered too. After false, error_ is 0 at the end of the folder
// and an errno value on failure.
bool FolderReader::next(std::string_view& name) {
    while (!ended_) {
        if (offset_ >= filled_) {
            ssize_t got = ::getdents64(fd_, buffer_.get(), capacity_);
            if (got <= 0) {
                error_ = got < 0 ? errno : 0;
                ended_ = true;
                return false;
            }
            filled_ = static_cast<std::size_t>(got);
            offset_ = 0;
        }
        const auto* bytes = reinterpret_cast<const char*>(buffer_.get());
        const auto* entry = reinterpret_cast<const struct dirent64*>(bytes + offset_);
        offset_ += entry->d_reclen;
        name = std::string_view(entry->d_name, std::strlen(entry->d_name));
        return true;
    }
    return false;
}

} // namespace ostrel::platform
