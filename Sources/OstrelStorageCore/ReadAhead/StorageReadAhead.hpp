#pragma once

// Internal to the scan engine: the helper threads of a parallel walk, which read folders ahead of
// it.

#include "OstrelPlatform/FolderReader.hpp"
#include "OstrelPlatform/Mutex.hpp"
#include "OstrelPlatform/UniqueFd.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"
#include "OstrelStorageCore/StorageWorkers.hpp"
#include "ReadAhead/StorageAheadFolder.hpp"
#include "ReadAhead/StorageAheadMutex.hpp"
#include "Walk/StorageListing.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

/// The helpers of one parallel walk and the folders they read ahead of it: tasks on the process's
/// workers (`StorageWorkers`), posted as folders are queued and joined when the read-ahead is
/// destroyed (or finished). Helpers take the queued folder that comes first in depth-first order,
/// so the walk rarely waits and little is read beyond where it stops. What is read ahead is
/// bounded: 4096 folders, 65536 entries the walk has not reached yet, and the descriptors the scan
/// holds stay within half of the process's limit (see `descriptorBudget`). Besides reading,
/// helpers destroy the folders the walk is done with, making their after-listing checks, and fault
/// in the walk's node array ahead of it.
///
/// Locking: the walk's thread and the helpers share one mutex. It guards the queue, the helper
/// counts, the retired folders and the late changes (`GUARDED_BY`); it is let go while a folder is
/// read. What is read per entry or per folder is atomic instead, and a folder's own entries are
/// published to the walk through its atomics (`StorageAheadFolder`).
///
/// Its parts, each in a file of its own: the lifetime, descriptors and chores handed over; the
/// queue order and the starting of helpers; the helper loop; the listing of one folder; the chunks
/// of a streamed one; the facts of one entry; and the walk's waits.
class StorageReadAhead {
public:
    StorageReadAhead(const StorageScanOptions& options, const StorageCancellation& cancellation,
                     const StorageScanner::Inspect& inspect, double began, std::uint64_t rootDevice,
                     std::size_t helpers = 0);
    StorageReadAhead(const StorageReadAhead&) = delete;
    StorageReadAhead& operator=(const StorageReadAhead&) = delete;
    /// Stops the helpers and waits for them.
    ~StorageReadAhead();

    /// Queues the scanned root, already opened and checked.
    std::shared_ptr<StorageAheadFolder> queueRoot(platform::UniqueFd fd, Url url,
                                                  const StorageMetadata& facts);

    /// Returns once the folder is listed (its open outcome known, its entries' count fixed unless
    /// it is streamed, when its first entries are): waits for the helper reading it, or reads it on
    /// the calling thread when no helper has taken it (with a hook, only when no helper is free: the
    /// walk then follows the helper's entries).
    void await(const std::shared_ptr<StorageAheadFolder>& folder);

    /// Inspects entry `index` on the calling thread when the folder's helper left it because the
    /// token was set; false when the folder has no such entry (its listing ended before).
    bool resume(const std::shared_ptr<StorageAheadFolder>& folder, std::size_t index);

    /// True once entry `index` of a listed folder is published; false when the folder has no such
    /// entry, or its reader stopped before it.
    bool awaitEntry(StorageAheadFolder& folder, std::size_t index) {
        if (index < folder.published.load(std::memory_order_acquire)) {
            return true;
        }
        if (!folder.streamed() && index >= folder.listing.entries.size()) {
            return false; // fixed once listed: nothing to wait for
        }
        return awaitEntrySlowly(folder, index);
    }

    /// Whether the token is set by something other than an inspect hook. A hook that set it did so
    /// at its entry, which the walk may not have reached yet (hooks run ahead of it); the walk
    /// counts the token from there, as the entry's `cancelsScan` tells. While a hook runs, whether
    /// it set the token is not known yet, and this answers false until the next test.
    bool cancelledFromOutside() const {
        if (!cancellation_.isCancelled()) {
            return false;
        }
        if (!inspects_) {
            return true;
        }
        // In this order: a hook that set the token is counted as running until it is recorded.
        return hooksRunning_.load() == 0 && !cancelledByHook_.load();
    }

    /// The number of nodes the walk holds: no folder needs facts for more entries than are left.
    /// Told every so often, so the number helpers see is at most the walk's.
    void walked(std::size_t nodes) {
        if (nodes % 64 == 0) {
            walked_.store(nodes, std::memory_order_relaxed);
        }
    }

    /// The walk is done with a folder: a helper makes its after-listing check (when `check` is
    /// set) and destroys it, which closes its descriptor and frees its listing away from the walk's
    /// thread.
    void retire(std::shared_ptr<StorageAheadFolder> folder);

    /// Stops the helpers, makes the checks still due and returns the folders found changed, in
    /// no particular order.
    std::vector<StorageLateChange> finish();

    /// Asks a helper to make memory the walk is about to fill resident, so that the walk does not
    /// take the page faults itself. A request made while the last one waits is dropped.
    void prefault(void* begin, std::size_t bytes);

    /// The walk has stopped: nothing more is read.
    void stop();

    /// Whether the inspect hook is called (it is not when it passes facts through).
    bool inspects() const { return inspects_; }

    static std::size_t defaultHelpers();
    static std::size_t descriptorBudget(const StorageScanOptions& options, std::size_t helpers);

private:
    static constexpr std::size_t chunkSize = 256;    // entries of a large folder read at once
    static constexpr std::size_t chunkedFrom = 1024; // entries that make a folder large

    using FolderPtr = std::shared_ptr<StorageAheadFolder>;
    using Batch = std::vector<FolderPtr>;

    // What one thread reads folders with. Names are listed into `scratch`, which grows to the
    // largest folder the thread has read that is not streamed, and each folder keeps a copy made
    // at its size: listing into the folder's own would grow it step by step, allocating and copying
    // as it goes. A streamed folder's entries go to its own segments, which never move.
    struct Reader {
        platform::FolderReader folders;
        StorageFolderListing scratch;
    };

    // A queued folder, held weakly: one that the walk is done with goes away, descriptor and all.
    // The first levels of its position are kept here too, each plus one and zero past its end, so
    // that ordering the queue (under the lock) seldom follows the pointer.
    struct Queued {
        static constexpr std::size_t headLevels = 6;
        Queued(std::shared_ptr<const std::vector<std::uint32_t>> at,
               std::weak_ptr<StorageAheadFolder> queued);
        std::array<std::uint32_t, headLevels> head{};
        std::shared_ptr<const std::vector<std::uint32_t>> position;
        std::weak_ptr<StorageAheadFolder> folder;
    };
    static bool comesAfter(const Queued& a, const Queued& b);
    void queue(Batch& batch);
    void startHelpers(std::size_t waiting) REQUIRES(mutex_);
    void wake(std::size_t helpers);
    FolderPtr pruneQueue() REQUIRES(mutex_);
    static void drop(const FolderPtr& folder);
    FolderPtr take() REQUIRES(mutex_);
    enum class Room : std::uint8_t { none, window, beyondWindow };
    Room room() const;
    bool hasRoomForNext() const;
    bool hasRoomFor(const std::vector<std::uint32_t>& queued) const REQUIRES(mutex_);
    void help();
    FolderPtr read(const FolderPtr& folder, Reader& reader, Batch& batch, bool keepFirst);
    void readFolder(const FolderPtr& folder, Reader& reader, Batch& batch, FolderPtr* first);
    void holdDescriptor(StorageAheadFolder& folder, platform::UniqueFd fd);
    void inspectEntry(const FolderPtr& folder, std::size_t index, Batch& batch, FolderPtr* first);
    class Lister;
    void offerChunks(const FolderPtr& folder, bool first);
    static std::size_t listedChunks(const StorageAheadFolder& folder);
    void endChunk(StorageAheadFolder& folder);
    void readChunks(const FolderPtr& folder, Batch& batch);
    void readChunk(const FolderPtr& folder, std::size_t chunk, Batch& batch);
    void publishChunks(StorageAheadFolder& folder);
    void markFinished(StorageAheadFolder& folder);
    void shutDown();
    void destroy(Batch& done);
    bool inspect(StorageMetadata& facts, StorageAheadEntry& out);
    void markListed(StorageAheadFolder& folder, std::size_t entries);
    void notifyWalk(StorageAheadFolder& folder);
    template <typename Ready> void waitFor(StorageAheadFolder& folder, const Ready& ready);
    bool interrupted() const;
    bool awaitEntrySlowly(StorageAheadFolder& folder, std::size_t index);
    void uncount(StorageAheadFolder& folder);

    const StorageScanOptions options_;
    const StorageCancellation& cancellation_;
    const StorageScanner::Inspect& inspect_;
    const double began_;
    const std::uint64_t rootDevice_;
    const bool inspects_; // the hook may change facts: it is called, and its cancellations tracked
    const std::size_t maxHelpers_;
    const std::size_t window_;       // folders read ahead freely
    const std::size_t hardWindow_;   // folders read ahead at most
    const std::size_t descriptors_;  // descriptors open at most when a helper opens one more
    const std::size_t retiredBatch_; // folders the walk is done with, handed over at once
    const std::size_t maxAheadEntries_;

    StorageAheadMutex mutex_;
    std::condition_variable helpersWake_; // a folder to read, or the end
    // Guarded by the lock.
    std::vector<Queued> heap_ GUARDED_BY(mutex_); // queued folders, first in depth-first order on top
    FolderPtr wanted_ GUARDED_BY(mutex_);         // the queued folder the walk waits for
    std::vector<std::uint32_t>
        frontier_ GUARDED_BY(mutex_); // position of the furthest folder taken from the queue
    std::vector<std::weak_ptr<StorageAheadFolder>>
        chunked_ GUARDED_BY(mutex_); // large folders with chunks left to read
    std::vector<std::weak_ptr<StorageAheadFolder>>
        early_ GUARDED_BY(mutex_); // queued, read before their turn (see `queue`)
    StorageTeam team_;             // started under the lock, joined once every helper is told to end
    std::size_t posted_ GUARDED_BY(mutex_) = 0;   // helpers posted to the workers
    std::size_t prompt_ GUARDED_BY(mutex_) = 0;   // of them, those a worker was free or started for
    std::size_t started_ GUARDED_BY(mutex_) = 0;  // helpers that a worker runs
    std::size_t busy_ GUARDED_BY(mutex_) = 0;     // helpers reading a folder
    std::size_t sleeping_ GUARDED_BY(mutex_) = 0; // helpers waiting for a folder
    bool shutdown_ GUARDED_BY(mutex_) = false;

    // Apart by how often and by whom they are written, so that a store does not take from every
    // helper a cache line it reads for every entry.
    static constexpr std::size_t line = 64;
    // Read for every entry, written seldom.
    alignas(line) std::atomic<bool> stopping_{false};
    std::atomic<const StorageAheadFolder*> awaited_{nullptr};
    std::atomic<bool> cancelledByHook_{false};
    // Written for every folder.
    alignas(line) std::atomic<std::size_t> ahead_{0}; // folders read by helpers that the walk has not reached
    std::atomic<std::size_t> aheadEntries_{0};        // and their entries
    std::atomic<bool> held_{false};                   // a helper sleeps because the read-ahead is full
    // Written by the walk.
    alignas(line) std::atomic<std::size_t> walked_{0};
    std::atomic<bool> chores_{false}; // folders to destroy or memory to fault in wait for a helper
    // Descriptors of folders open in every parallel scan of the process: scans running at the
    // same time share the budget.
    static std::atomic<std::size_t> open_;
    // Written for every entry inspected, when there is a hook.
    alignas(line) std::atomic<int> hooksRunning_{0};
    Batch retired_ GUARDED_BY(mutex_);                 // guarded by the lock
    std::size_t retiredHeld_ GUARDED_BY(mutex_) = 0;   // retired folders queued or being destroyed, guarded
    void* prefaultBegin_ GUARDED_BY(mutex_) = nullptr; // guarded by the lock
    std::size_t prefaultBytes_ GUARDED_BY(mutex_) = 0; // guarded by the lock
    std::vector<StorageLateChange> changes_ GUARDED_BY(mutex_); // guarded by the lock
    Reader walkReader_;                                         // for folders the walk reads itself
    Batch walkBatch_;
    Batch walkRetired_;
};

} // namespace ostrel
