/*
 * Replaces files atomically, reads them within a size bound and clears away temporaries left by
 * interrupted writes. A write goes to a random hidden name in the target's folder, is flushed, and
 * is then renamed over the target. temporaryName builds that name and isTemporaryNameOf recognises
 * it, so the two must change together. A read checks the status by name, opens the file, checks
 * the descriptor again and then counts the bytes against the bound. Reads and writes report
 * failure as a FileStoreError that carries the step and an errno code.
 */
#include "OstrelPlatform/FileStore.hpp"

#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/Uuid.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace ostrel::platform {
namespace {

std::string describe(FileStep step, int code) {
    switch (step) {
    case FileStep::link:
        return "The operation couldn’t be completed. The file is a symbolic link.";
    case FileStep::notRegular:
        return "The operation couldn’t be completed. The file is not a regular file.";
    case FileStep::tooLarge:
        return "The operation couldn’t be completed. The file is too large.";
    case FileStep::changed:
        return "The operation couldn’t be completed. The file changed while it was read.";
    default:
        return describeErrno(code);
    }
}

// Accepts a single path component only: a slash or a dot name would lead out of the folder, and
// c_str() would cut the name at an embedded NUL.
bool validName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() <= NAME_MAX;
}

// Must be called only once the type is known not to be regular. The code tells the cases apart:
// ELOOP for a link, EISDIR for a folder, EINVAL for the rest.
[[noreturn]] void refuseType(const FileStatus& status) {
    if (status.isLink()) {
        throw FileStoreError(FileStep::link, ELOOP, status.fileType());
    }
    throw FileStoreError(FileStep::notRegular, status.isDirectory() ? EISDIR : EINVAL, status.fileType());
}

constexpr std::size_t temporaryRandom = 32;                         // hexadecimal digits of a UUID
// Comes to 38, so with a NAME_MAX of 255 up to 217 bytes of the target's name are kept.
constexpr std::size_t temporaryFixed = 1 + 1 + temporaryRandom + 4; // "." name "." random ".tmp"

/// A hidden name beside the target, unique by a random part, within NAME_MAX.
std::string temporaryName(const std::string& name) {
    std::string random = Uuid::random().string();
    // Dropping the dashes leaves the 32 digits that temporaryRandom counts on.
    random.erase(std::remove(random.begin(), random.end(), '-'), random.end());
    std::string out(1, '.');
    out.append(name, 0, NAME_MAX - temporaryFixed);
    out += '.';
    out += random;
    out += ".tmp";
    return out;
}

void checkReadable(const FileStatus& status, std::size_t maxBytes) {
    if (!status.isRegular()) {
        refuseType(status);
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one. A size
    // equal to maxBytes passes.
    if (status.size < 0 || static_cast<std::uint64_t>(status.size) > maxBytes) {
        throw FileStoreError(FileStep::tooLarge, EFBIG);
    }
}

} // namespace

// Takes the candidate apart at fixed positions. For the name "a.txt" it must be 5 + 38 = 43
// characters long, with the second dot at index 6, the random digits at 7 to 38 and ".tmp" at the
// end.
bool isTemporaryNameOf(std::string_view candidate, std::string_view name) {
    const std::string_view kept = name.substr(0, std::min(name.size(), NAME_MAX - temporaryFixed));
    // The length is tested before front() and the indexing, which rely on it to stay inside the
    // candidate.
    if (name.empty() || candidate.size() != kept.size() + temporaryFixed || candidate.front() != '.' ||
        candidate.substr(1, kept.size()) != kept || candidate[1 + kept.size()] != '.' ||
        !candidate.ends_with(".tmp")) {
        return false;
    }
    const std::string_view random = candidate.substr(2 + kept.size(), temporaryRandom);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Works as far as it can: an entry whose status or removal fails is skipped and not counted, and a
// folder that cannot be listed gives 0.
std::size_t removeStaleTemporaries(const SystemCalls& calls, int folderFd,
                                   const std::vector<std::string>& names, uid_t owner, Timespec before) {
    std::vector<std::string> entries;
    if (calls.listFolder(folderFd, entries) != 0) {
        return 0;
    }
    auto older = [&](const Timespec& time) {
        // The comparison is strict, so a file stamped exactly at before is kept.
        return time.seconds < before.seconds ||
               (time.seconds == before.seconds && time.nanoseconds < before.nanoseconds);
    };
    std::size_t removed = 0;
    for (const std::string& entry : entries) {
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& name) { return isTemporaryNameOf(entry, name); })) {
            continue;
        }
        FileStatus status;
        // A matching name is not enough. The age test is what spares a write still in progress, so
        // before must lie earlier than the last modification of any temporary in use.
        if (calls.fstatat(folderFd, entry.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, status) != 0 ||
            !status.isRegular() || status.owner != owner || !older(status.modified)) {
            continue;
        }
        if (calls.unlinkat(folderFd, entry.c_str(), 0) == 0) {
            ++removed;
        }
    }
    // One flush covers the whole batch, and its result does not change the count.
    if (removed > 0) {
        (void)calls.fsync(folderFd);
    }
    return removed;
}

FileStoreError::FileStoreError(FileStep step, int code, std::uint32_t foundType)
    : SystemError(code, describe(step, code)), step_(step), foundType_(foundType) {}

// Identity alone would miss a file rewritten in place or an inode number used again, so size and
// both times must match too. The mode bits are left out, but a chmod still shows through the
// change time.
bool sameFileObject(const FileStatus& a, const FileStatus& b) {
    return a.device == b.device && a.inode == b.inode && a.fileType() == b.fileType() && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

void writeFileAtomically(const SystemCalls& calls, int folderFd, const std::string& name,
                         std::string_view data, mode_t mode) {
    if (!validName(name)) {
        throw FileStoreError(FileStep::inspect, EINVAL);
    }
    FileStatus existing;
    int error = calls.fstatat(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, existing);
    if (error == 0) {
        // A missing target is fine, but a link or special file is refused here because the rename
        // would silently replace it.
        if (!existing.isRegular()) {
            refuseType(existing);
        }
    } else if (error != ENOENT) {
        throw FileStoreError(FileStep::inspect, error);
    }

    std::string temporary;
    Descriptor file;
    // O_EXCL turns a name already in use into EEXIST, and a new random name is drawn, for eight
    // tries at most.
    for (int attempt = 0;; ++attempt) {
        temporary = temporaryName(name);
        // The file starts as 0600, so other users cannot open it before fchmod sets the final
        // mode.
        error = openAt(calls, folderFd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600,
                       file);
        if (error != EEXIST || attempt >= 7) {
            break;
        }
    }
    if (error != 0) {
        throw FileStoreError(FileStep::create, error);
    }

    // Serves the steps from here to the rename, while the temporary exists and has to be removed.
    // It always throws, so the code after a call to it runs only on success.
    auto fail = [&](FileStep step, int code) {
        file.reset();
        (void)calls.unlinkat(folderFd, temporary.c_str(), 0);
        throw FileStoreError(step, code);
    };
    // Unlike the mode given to open, the mode given to fchmod is not reduced by the umask.
    if ((error = calls.fchmod(file.get(), mode)) != 0) {
        fail(FileStep::setMode, error);
    }
    if ((error = writeAll(calls, file.get(), data.data(), data.size())) != 0) {
        fail(FileStep::write, error);
    }
    // The data reaches the disk before the rename publishes it: a crash leaves the old file or the
    // whole new one, never an empty or partial file under the name.
    if ((error = calls.fsync(file.get())) != 0) {
        fail(FileStep::flushFile, error);
    }
    // Closing can still report a write error, so it is checked before the new file is published.
    if ((error = file.close()) != 0) {
        fail(FileStep::flushFile, error);
    }
    if ((error = calls.renameat(folderFd, temporary.c_str(), folderFd, name.c_str())) != 0) {
        fail(FileStep::publish, error);
    }
    // Flushing the folder makes the rename itself durable. The temporary name is gone by now, so
    // this throws directly; after such an error the new contents already stand under the name.
    if ((error = calls.fsync(folderFd)) != 0) {
        throw FileStoreError(FileStep::flushFolder, error);
    }
}

void writeFileAtomically(const SystemCalls& calls, const Url& file, std::string_view data, mode_t mode) {
    if (!file.isFile() || file.path().empty() || file.path().front() != '/') {
        throw FileStoreError(FileStep::inspect, EINVAL);
    }
    Descriptor folder;
    if (int error = openFolder(calls, file.deletingLastPathComponent(), folder); error != 0) {
        throw FileStoreError(FileStep::openFolder, error);
    }
    writeFileAtomically(calls, folder.get(), file.lastPathComponent(), data, mode);
}

OpenFile openFileBounded(const SystemCalls& calls, int folderFd, const std::string& name,
                         std::size_t maxBytes, const std::optional<FileStatus>& expected) {
    // Slashes are allowed, unlike in validName, because the Url overload passes a whole path with
    // AT_FDCWD.
    if (name.empty() || name.find('\0') != std::string::npos) {
        throw FileStoreError(FileStep::inspect, EINVAL);
    }
    // Look before opening: a FIFO, socket or device is refused without ever being opened.
    FileStatus before;
    int error = calls.fstatat(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, before);
    if (error != 0) {
        throw FileStoreError(error == ENOENT ? FileStep::missing : FileStep::inspect, error);
    }
    checkReadable(before, maxBytes);
    if (expected && !sameFileObject(*expected, before)) {
        throw FileStoreError(FileStep::changed, ESTALE);
    }

    OpenFile file;
    if ((error = openAt(calls, folderFd, name, boundedReadFlags, 0, file.fd)) != 0) {
        // The look above found a regular file, so ELOOP is reported as a link that has since taken
        // its place.
        if (error == ELOOP) {
            throw FileStoreError(FileStep::link, error, S_IFLNK);
        }
        throw FileStoreError(FileStep::open, error);
    }
    if ((error = calls.fstat(file.fd.get(), file.status)) != 0) {
        throw FileStoreError(FileStep::inspect, error);
    }
    checkReadable(file.status, maxBytes);
    // The name may have been given to another file between the look and the open. Without expected
    // only device and inode must agree, so a file that grew in between passes while it stays
    // within the bound.
    if (file.status.device != before.device || file.status.inode != before.inode ||
        (expected && !sameFileObject(*expected, file.status))) {
        throw FileStoreError(FileStep::changed, ESTALE);
    }
    return file;
}

FileContents readFileBounded(const SystemCalls& calls, int folderFd, const std::string& name,
                             std::size_t maxBytes, const std::optional<FileStatus>& expected) {
    OpenFile file = openFileBounded(calls, folderFd, name, maxBytes, expected);
    FileContents contents;
    contents.status = file.status;

    // One byte more than the bound tells a file that grew since fstat from one that fits.
    const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    // A 100-byte file with a bound of 1000 gets 101 bytes: the first read can take 100, and the
    // spare byte lets the next one return 0 without growing the buffer. A file that reports size 0
    // starts with one byte and grows from there.
    std::size_t capacity = std::min(limit, static_cast<std::size_t>(contents.status.size) + 1);
    contents.data.resize(capacity);
    std::size_t total = 0;
    for (;;) {
        if (total == contents.data.size()) {
            if (total >= limit) {
                break;
            }
            contents.data.resize(std::min(limit, std::max<std::size_t>(total * 2, 4096)));
        }
        std::size_t got = 0;
        int error =
            calls.read(file.fd.get(), contents.data.data() + total, contents.data.size() - total, got);
        if (error == EINTR) {
            continue;
        }
        if (error != 0) {
            throw FileStoreError(FileStep::read, error);
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    contents.data.resize(total);
    // Reaching the extra byte proves the file is over the bound; exactly maxBytes is accepted.
    if (total > maxBytes) {
        throw FileStoreError(FileStep::tooLarge, EFBIG);
    }
    // Catches a file that was shortened or extended after its status was checked.
    if (expected && total != static_cast<std::size_t>(expected->size)) {
        throw FileStoreError(FileStep::changed, ESTALE);
    }
    return contents;
}

FileContents readFileBounded(const SystemCalls& calls, const Url& file, std::size_t maxBytes,
                             const std::optional<FileStatus>& expected) {
    if (!file.isFile() || file.path().empty()) {
        throw FileStoreError(FileStep::inspect, EINVAL);
    }
    return readFileBounded(calls, AT_FDCWD, file.path(), maxBytes, expected);
}

} // namespace ostrel::platform
