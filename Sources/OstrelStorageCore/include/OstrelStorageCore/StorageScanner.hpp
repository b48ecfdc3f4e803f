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
    /// refused permission). May be called from any thread, for entries of several folders at once;
    /// in parallel mode also for entries that the walk then leaves out because it stopped first (at
    /// the entry limit, for instance). Within one folder it is called in listing order.
    using Inspect = std::function<StorageMetadata(const StorageMetadata&, const Url&)>;
    using Progress = std::function<void(const StorageProgress&)>;

    /// How the walk uses the machine. Both give the same inventory for a tree that does not change
    /// while it is scanned: the same nodes in the same order, the same issues, state and sums.
    enum class Mode {
        /// Helper threads open, list, stat and inspect folders ahead of the walk, which turns
        /// their results into nodes in depth-first order on the scanning thread.
        parallel,
        /// The scanning thread reads every folder itself, one after another.
        sequential,
    };

    /// A scanner whose hook is `unchanged`, in parallel mode.
    StorageScanner();

    /// The hook that returns the facts as they were read.
    static StorageMetadata unchanged(const StorageMetadata& metadata, const Url& url);

    Inspect inspect;
    Mode mode = Mode::parallel;

    /// Scans `root` on the calling thread and blocks until the walk ends. With an expected identity
    /// the root must still be exactly that object; without one the root path is resolved through
    /// links first. Setting the token is the only way to cancel: a canceled scan returns an
    /// inventory whose state is `cancelled`. Throws `StorageScanError` only while the root is
    /// checked. `progress` is called on the scanning thread. In parallel mode the hook runs on
    /// helper threads, each entry's before its folder is opened, and a scan holds at most a bounded
    /// number of folder descriptors beyond one per open level; the helpers end before it returns.
    StorageInventory scan(const Url& root, std::optional<StorageIdentity> expectedIdentity,
                          const StorageScanOptions& options, const StorageCancellation& cancellation,
                          const Progress& progress = {}) const;
};

} // namespace ostrel
