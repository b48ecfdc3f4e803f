/*
 * Unpacks a ustar archive from an open descriptor into an open folder. The main loop reads one
 * 512-byte header at a time, checks it, splits the name into components and creates the folder or
 * file below the target. Success returns nothing and failure returns a message. Entries are
 * written as they are read, so a failure leaves the earlier ones in place and the target
 * incomplete.
 */
#include "UpdateArchive.hpp"

#include "WriteFully.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

constexpr std::size_t blockSize = 512;
constexpr std::size_t maximumEntries = 200000;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // Swapping hands the old descriptor to the moved-from object, whose destructor closes it.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// End of file and a read error both give false; the buffer may then be partly filled.
bool readFully(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data + done, size - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Header fields end at a NUL or at their full width: a name of exactly 100 bytes has no
// terminator.
std::string_view field(const std::array<std::uint8_t, blockSize>& block, std::size_t offset,
                       std::size_t size) {
    const char* start = reinterpret_cast<const char*>(block.data() + offset);
    return std::string_view(start, strnlen(start, size));
}

// Strips padding, then reads base 8: "0000644 " gives 420. Twenty digits of three bits make at
// most 60 bits, so the value cannot overflow. An empty field or any other character gives nothing.
std::optional<std::uint64_t> octal(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '7') {
            return std::nullopt;
        }
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

bool checksumHolds(const std::array<std::uint8_t, blockSize>& block) {
    auto stored = octal(field(block, 148, 8));
    if (!stored) {
        return false;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < blockSize; ++i) {
        // The checksum field itself counts as eight spaces, 256 in total, because the sum is
        // formed before it is stored.
        sum += (i >= 148 && i < 156) ? ' ' : block[i];
    }
    return sum == *stored;
}

/// The components of an entry name, or nothing when one of them is unsafe.
std::optional<std::vector<std::string>> components(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty and "." parts vanish while ".." rejects the whole name: "./bin//tool" gives "bin" and
    // "tool", "a/../b" gives nothing.
    while (start <= name.size()) {
        std::size_t end = std::min(name.find('/', start), name.size());
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    return parts;
}

/// Opens (creating when missing) each folder of `parts` below `root`, never through a link.
std::optional<Fd> openFolders(int root, const std::vector<std::string>& parts, std::size_t count) {
    // Works on a duplicate, so the caller's root stays open. With a count of zero the duplicate
    // itself is returned, which serves files at the top level.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count && current.get() >= 0; ++i) {
        // An existing name passes here; the openat below then refuses it if it is a file or a
        // link.
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            return std::nullopt;
        }
        Fd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        current = std::move(next);
    }
    if (current.get() < 0) {
        return std::nullopt;
    }
    return current;
}

} // namespace

std::optional<std::string> unpackReleaseArchive(int archiveFd, int targetFd) {
    if (::lseek(archiveFd, 0, SEEK_SET) != 0) {
        return "The update archive could not be read.";
    }
    std::array<std::uint8_t, blockSize> block{};
    std::vector<std::uint8_t> buffer(64 * blockSize);
    std::size_t entries = 0;
    while (true) {
        if (!readFully(archiveFd, block.data(), blockSize)) {
            return "The update archive ends before its last entry.";
        }
        // A zero block marks the end. The format writes two, but the first is enough here.
        if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; })) {
            return std::nullopt;
        }
        if (++entries > maximumEntries) {
            return "The update archive holds too many entries.";
        }
        // The six bytes must be "ustar" and a NUL; the older GNU form has a space in the sixth
        // place and is refused.
        if (!checksumHolds(block) || field(block, 257, 6) != "ustar") {
            return "The update archive is not a tar archive this version reads.";
        }
        std::string name(field(block, 0, 100));
        std::string prefix(field(block, 345, 155));
        // Paths too long for the name field keep their leading folders in the prefix, without the
        // joining slash.
        if (!prefix.empty()) {
            name = prefix + "/" + name;
        }
        auto size = octal(field(block, 124, 12));
        auto mode = octal(field(block, 100, 8));
        char type = static_cast<char>(block[156]);
        auto parts = components(name);
        if (!size || !mode || !parts) {
            return "The update archive names an entry outside its own folder.";
        }
        if (type == '5') {
            if (*size != 0 || !openFolders(targetFd, *parts, parts->size())) {
                return "The update archive’s folder “" + name + "” could not be created.";
            }
            continue;
        }
        // A NUL type is the old mark for a regular file. Links, devices and extended headers end
        // the unpacking.
        if (type != '0' && type != '\0') {
            return "The update archive holds “" + name + "”, which is neither a file nor a folder.";
        }
        auto parent = openFolders(targetFd, *parts, parts->size() - 1);
        // Only executability survives from the stored mode: 0700 becomes 0755 and 0600 becomes
        // 0644.
        mode_t fileMode = (*mode & 0111) != 0 ? 0755 : 0644;
        // O_EXCL makes a name that already exists fail, so a repeated entry cannot overwrite an
        // earlier one.
        Fd file(parent ? ::openat(parent->get(), parts->back().c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode)
                       : -1);
        if (file.get() < 0) {
            return "The update archive’s file “" + name + "” could not be created.";
        }
        std::uint64_t left = *size;
        while (left > 0) {
            // File data fills whole blocks, so the padding is read too but not written. For 33000
            // bytes the first pass reads and writes 32768; the second reads 512 and writes the
            // remaining 232, leaving the descriptor at the next header.
            std::size_t padded = static_cast<std::size_t>(
                std::min<std::uint64_t>((left + blockSize - 1) / blockSize * blockSize, buffer.size()));
            if (!readFully(archiveFd, buffer.data(), padded)) {
                return "The update archive ends inside “" + name + "”.";
            }
            std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(left, padded));
            if (!writeFully(file.get(), buffer.data(), used)) {
                return "The update archive’s file “" + name + "” could not be written.";
            }
            left -= used;
        }
        // fchmod is needed because the umask may have cut the mode given to openat.
        if (::fchmod(file.get(), fileMode) != 0 || ::fsync(file.get()) != 0) {
            return "The update archive’s file “" + name + "” could not be written.";
        }
    }
}

} // namespace ostrel
