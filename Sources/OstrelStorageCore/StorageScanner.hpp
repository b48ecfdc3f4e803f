#pragma once

#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"

#include <functional>
#include <optional>

namespace ostrel {

/// The facts of one entry as `lstat`, `fstatat` or `fstat` read them.
struct StorageMetadata {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint16_t mode = 0;
    std::uint64_t logical = 0;   // st_size, negative as 0
    std::uint64_t allocated = 0; // st_blocks × 512, negative as 0
    bool dataless = false;       // contents only in the cloud; never on Linux
    platform::Timespec modified;
    platform::Timespec changed;

    static StorageMetadata from(const platform::FileStatus& status);
    friend bool operator==(const StorageMetadata&, const StorageMetadata&) = default;
};

/// Walks one folder or local volume into a `StorageInventory`.
class StorageScanner {
public:
    /// Receives the facts read for one entry and its URL and returns the facts the walk is to use,
    /// or throws to make the entry unreadable (a `SystemError` with EACCES or EPERM reads as a
    /// refused permission). May be called from any thread.
    using Inspect = std::function<StorageMetadata(const StorageMetadata&, const Url&)>;
    using Progress = std::function<void(const StorageProgress&)>;

    /// A scanner whose hook returns the facts unchanged.
    StorageScanner();

    Inspect inspect;

    /// Scans `root` on the calling thread and blocks until the walk ends. With an expected identity
    /// the root must still be exactly that object; without one the root path is resolved through
    /// links first. Setting the token is the only way to cancel: a canceled scan returns an
    /// inventory whose state is `cancelled`. Throws `StorageScanError` only while the root is
    /// checked. `progress` is called on the scanning thread.
    StorageInventory scan(const Url& root, std::optional<StorageIdentity> expectedIdentity,
                          const StorageScanOptions& options, const StorageCancellation& cancellation,
                          const Progress& progress = {}) const;
};

} // namespace ostrel
