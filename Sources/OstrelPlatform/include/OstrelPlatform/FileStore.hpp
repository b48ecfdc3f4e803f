#pragma once

#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ostrel::platform {

/// Where a durable read or write stopped, so that callers can give their own sentence for each.
enum class FileStep {
    missing,     ///< nothing at the name (ENOENT)
    inspect,     ///< the name could not be examined (fstatat/fstat failed, or the name is invalid)
    link,        ///< a symbolic link is at the name
    notRegular,  ///< a folder, FIFO, socket or device is at the name (`foundType` says which)
    tooLarge,    ///< the file is, or grew, larger than the bound
    changed,     ///< not the object of the caller's stamp, or replaced or resized while it was read
    open,        ///< the file could not be opened for reading
    read,        ///< a read failed
    create,      ///< the temporary file could not be created
    setMode,     ///< the temporary file's mode could not be set
    write,       ///< writing the temporary file failed (ENOSPC, EIO, …)
    flushFile,   ///< flushing (or closing) the temporary file failed; nothing was published
    publish,     ///< the rename over the target failed; nothing was published
    openFolder,  ///< the folder given by path could not be opened
    flushFolder, ///< the new file is in place, but flushing its folder failed
};

/// A durable read or write that did not complete. `code()` is the error number (ELOOP for a link,
/// EISDIR or EINVAL for another type, EFBIG for too large, ESTALE for changed).
class FileStoreError : public SystemError {
public:
    FileStoreError(FileStep step, int code, std::uint32_t foundType = 0);
    FileStep step() const noexcept { return step_; }
    /// The file type bits (S_IFMT) of the entry found at the name, for `link` and `notRegular`.
    std::uint32_t foundType() const noexcept { return foundType_; }
    /// Whether the new content replaced the old one although the step failed (only `flushFolder`).
    bool published() const noexcept { return step_ == FileStep::flushFolder; }

private:
    FileStep step_;
    std::uint32_t foundType_;
};

/// Replaces the file `name` inside the open folder `folderFd` with `data`, whole or not at all:
/// 1. the name must be absent or a regular file; a link or any other type is refused;
/// 2. a temporary file beside it is created with O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC and given
///    exactly `mode`;
/// 3. every byte is written (short writes and EINTR continue), the file is flushed and closed;
/// 4. only then is it renamed over the name, and the folder is flushed.
/// On a failure before the rename the temporary file is removed and the old file is untouched.
/// Throws `FileStoreError`.
void writeFileAtomically(const SystemCalls& calls, int folderFd, const std::string& name,
                         std::string_view data, mode_t mode = 0600);
/// The same for a file given by its absolute path; its folder is opened with `folderOpenFlags`
/// (a link as the folder's last component fails at `openFolder`).
void writeFileAtomically(const SystemCalls& calls, const Url& file, std::string_view data,
                         mode_t mode = 0600);

/// Whether `candidate` is a name `writeFileAtomically` gives the temporary file of a write of
/// `name`: "." + `name` (cut to fit NAME_MAX) + "." + 32 upper-case hexadecimal digits + ".tmp".
bool isTemporaryNameOf(std::string_view candidate, std::string_view name);

/// Removes, inside the open folder `folderFd`, what interrupted atomic writes of the files `names`
/// left behind: entries with a temporary name of one of them (`isTemporaryNameOf`) that are regular
/// files owned by `owner` and last modified before `before`. Anything else is left alone, and so
/// is an entry that cannot be examined or removed. Returns how many were removed; 0 when the folder
/// cannot be listed.
std::size_t removeStaleTemporaries(const SystemCalls& calls, int folderFd,
                                   const std::vector<std::string>& names, uid_t owner, Timespec before);

/// The flags with which a stored file is opened for reading: never through a link, and never
/// waiting for a writer should a FIFO take the file's place.
inline constexpr int boundedReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

struct FileContents {
    std::string data;
    FileStatus status; ///< `fstat` of the descriptor that was read
};

/// A regular file open for reading, as `openFileBounded` leaves it.
struct OpenFile {
    Descriptor fd;
    FileStatus status; ///< `fstat` of `fd`
};

/// Opens a regular file of at most `maxBytes` bytes inside the open folder `folderFd` for reading,
/// the way `readFileBounded` does before it reads: the entry is examined first and anything but a
/// regular file is refused before it is opened (so a FIFO, socket or device is never opened and
/// nothing can hang); it is opened with `boundedReadFlags` and `fstat` must show the same regular
/// file, still within the bound. With `expected`, the file must be the same object as that stamp
/// (`sameFileObject`). For callers that read the file their own way (at offsets, say); they must
/// still expect a file that changes while they read it. Throws `FileStoreError`.
OpenFile openFileBounded(const SystemCalls& calls, int folderFd, const std::string& name,
                         std::size_t maxBytes, const std::optional<FileStatus>& expected = std::nullopt);

/// Reads a whole regular file of at most `maxBytes` bytes inside the open folder `folderFd`,
/// opened as `openFileBounded` opens it (nothing but a regular file is ever opened). At most
/// `maxBytes` + 1 bytes are read; a file that grew past the bound is refused, and with `expected`
/// so is one whose length differs from the stamp's size. Throws `FileStoreError`.
FileContents readFileBounded(const SystemCalls& calls, int folderFd, const std::string& name,
                             std::size_t maxBytes, const std::optional<FileStatus>& expected = std::nullopt);
/// The same for a file given by its path (only its last component is protected from links).
FileContents readFileBounded(const SystemCalls& calls, const Url& file, std::size_t maxBytes,
                             const std::optional<FileStatus>& expected = std::nullopt);

/// Whether two statuses describe the same unchanged object: device, inode, file type, size,
/// modification and status-change times.
bool sameFileObject(const FileStatus& a, const FileStatus& b);

} // namespace ostrel::platform
