/*
 * Reads exact byte ranges from memory or from a file descriptor. Both readers check the range
 * first and either fill the whole output or return false.
 */
#include "OstrelPlatform/ByteSource.hpp"

#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace ostrel::platform {

namespace {

bool withinSize(std::uint64_t size, std::uint64_t offset, std::size_t length) {
    // Subtracting after the first test avoids wraparound: size 10, offset 8, length 3 fails as 3 >
    // 2.
    return offset <= size && length <= size - offset;
}

} // namespace

bool MemoryByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!withinSize(bytes_.size(), offset, out.size())) {
        return false;
    }
    if (!out.empty()) {
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
    }
    return true;
}

bool FileByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!withinSize(size_, offset, out.size()) ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - out.size()) {
        return false;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        // pread leaves the descriptor's own position alone and may return fewer bytes than asked,
        // hence the loop.
        ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // an error, or the file became shorter
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace ostrel::platform
