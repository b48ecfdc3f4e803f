#pragma once

// Internal to the scan engine: the helper threads of a parallel walk, which read folders ahead of
// it.

#include "OstrelPlatform/FolderReader.hpp"
#include "OstrelPlatform/Mutex.hpp"
#include "OstrelPlatform/UniqueFd.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"
#include "OstrelStorageCore/StorageListing.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"
#include "OstrelStorageCore/StorageWorkers.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel {

class StorageAheadFolder;

/// Elements that keep their address while more are added: segment k holds `First << k` of them and
/// is allocated when its first element is placed, so other threads may use the elements placed
/// before while the one writer goes on. The owner destroys the elements it placed (`destroy`).
template <typename T, std::size_t First> class StorageSegments {
    static_assert(std::has_single_bit(First));

public:
    StorageSegments() = default;
    StorageSegments(const StorageSegments&) = delete;
    StorageSegments& operator=(const StorageSegments&) = delete;
    ~StorageSegments() {
        for (T* segment : segments_) {
            ::operator delete(static_cast<void*>(segment));
        }
    }

    T& operator[](std::size_t index) {
        auto [segment, at] = locate(index);
        return segments_[segment][at];
    }
    const T& operator[](std::size_t index) const {
        auto [segment, at] = locate(index);
        return segments_[segment][at];
    }

    /// The storage of element `index`, its segment allocated if it is not yet.
    T* storage(std::size_t index) {
        auto [segment, at] = locate(index);
        if (segments_[segment] == nullptr) {
            segments_[segment] = static_cast<T*>(::operator new(sizeof(T) * (First << segment)));
        }
        return segments_[segment] + at;
    }
    T& place(std::size_t index) { return *new (storage(index)) T(); }
    void destroy(std::size_t placed) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::size_t i = 0; i < placed; ++i) {
                (*this)[i].~T();
            }
        }
    }

    /// Whether elements `from` to `to` lie in one segment, and the first index of the next one.
    static bool together(std::size_t from, std::size_t to) { return locate(from).first == locate(to).first; }
    static std::size_t nextSegment(std::size_t index) { return (First << (locate(index).first + 1)) - First; }

private:
    static std::pair<std::size_t, std::size_t> locate(std::size_t index) {
        std::size_t shifted = index + First;
        std::size_t segment = static_cast<std::size_t>(std::bit_width(shifted)) - 1 -
                              static_cast<std::size_t>(std::countr_zero(First));
        return {segment, shifted - (First << segment)};
    }

    std::array<T*, 48> segments_{};
};

/// A folder whose modification or status-change time moved after it was listed, found once the
/// walk was done with it: the walk records its `changed` issue after `issuesBefore` others, the
/// place it would have had, `order` telling apart folders done with the same number of issues.
struct StorageLateChange {
    std::int64_t node = 0;
    std::int64_t issuesBefore = 0;
    std::int64_t order = 0;
};

/// One entry of a folder that was read ahead, with everything the walk needs to make its node.
struct StorageAheadEntry {
    enum class Outcome : std::uint8_t {
        facts,         // the listing entry's `metadata` holds what the inspect hook returned
        statFailed,    // fstatat failed with `error`
        inspectFailed, // the hook threw; `error` is its system error number, or 0
        invalidName,   // the name is not valid UTF-8; no URL was made
        notRead,       // beyond the listing's entry budget; nothing was read
    };

    std::unique_ptr<Url> url;                   // only when there is a hook to call
    std::shared_ptr<StorageAheadFolder> folder; // the sub-folder the walk enters, when it enters one
    int error = 0;
    Outcome outcome = Outcome::notRead;
    StorageKind kind = StorageKind::unavailable;
    bool cancelsScan = false; // the hook set the cancellation token
};

/// One folder read by a helper (or by the walk itself when no helper is free): opened from its
/// parent's descriptor with the identity check, listed, every entry stat'd and passed through the
/// inspect hook in listing order. Its results are published entry by entry, so the walk can follow
/// a folder while it is still being read. When there is a hook, a helper stops inspecting once it
/// finds the token set, and the walk inspects the rest itself if it gets there without stopping.
class StorageAheadFolder {
public:
    StorageAheadFolder() = default;
    StorageAheadFolder(const StorageAheadFolder&) = delete;
    StorageAheadFolder& operator=(const StorageAheadFolder&) = delete;
    ~StorageAheadFolder() {
        if (fd.valid() && openCount_ != nullptr) {
            openCount_->fetch_sub(1);
        }
    }

    // Fixed when the folder is queued.
    Url url;                  // only when there is a hook to call
    StorageMetadata expected; // its entry's facts: the open and the after-listing check compare them
    std::int64_t depth = 0;

    // Written by the reader before `listed` is set, read by the walk after.
    platform::UniqueFd fd;                       // kept open until the walk is done with the folder
    std::optional<StorageIssueReason> openIssue; // not opened, or no longer the entry first seen
    // Its `names` and `entries` are left empty when the folder is streamed (see `streamed`); its
    // other fields are final once `finished` is set, or once the names are listed.
    StorageFolderListing listing;

    /// A large folder is streamed: the walk may follow its entries while it is still listed, and
    /// they are kept where they do not move as the listing grows.
    bool streamed() const { return streamed_ != nullptr; }
    /// Whether a streamed folder is listed to its end, so that `listing.validCount` is final.
    bool namesListed() const { return streamed_->namesDone.load(std::memory_order_acquire); }
    bool hasEntries() const { return streamed_ != nullptr || entries_ != nullptr; }
    void prefetchEntries() const {
        __builtin_prefetch(&entries_);
        __builtin_prefetch(&streamed_);
    }
    StorageFolderListing::Entry& listingEntry(std::size_t index) {
        return streamed_ ? streamed_->listing[index] : listing.entries[index];
    }
    const StorageFolderListing::Entry& listingEntry(std::size_t index) const {
        return streamed_ ? streamed_->listing[index] : listing.entries[index];
    }
    StorageAheadEntry& entry(std::size_t index) {
        return streamed_ ? streamed_->entries[index] : entries_[index];
    }
    const StorageAheadEntry& entry(std::size_t index) const {
        return streamed_ ? streamed_->entries[index] : entries_[index];
    }
    const char* nameAt(std::uint32_t offset) const {
        return streamed_ ? &streamed_->names[offset] : listing.names.data() + offset;
    }

    std::atomic<bool> listed{false};
    std::atomic<std::size_t> published{0}; // entries ready for the walk, from the first
    std::atomic<bool> finished{false};     // no more entries: `published` is final

    // Valid once `finished` is set.
    bool stoppedByToken = false; // entries from `published` on were left uninspected
    std::exception_ptr failure;  // what went wrong on the helper (memory, for instance)

    // Set by the walk when it is done with the folder and its after-listing check is due: the
    // helper that destroys the folder makes the check.
    std::optional<StorageLateChange> check;

private:
    friend class StorageReadAhead;
    enum class Claim : std::uint8_t { queued, helper, walk, dropped };

    // Its parent is alive while the walk has not gone past it, which holds it among its entries.
    std::weak_ptr<StorageAheadFolder> parent_;
    std::atomic<std::size_t>* openCount_ = nullptr; // counts `fd` while it is open
    bool outOfDescriptors_ = false;                 // a helper could not open it: the walk does
    std::uint32_t nameOffset_ = 0;                  // of its name in the parent's listing
    // Entry indexes from the root, depth-first order; shared with the queue, which holds no folder.
    std::shared_ptr<const std::vector<std::uint32_t>> position_;
    std::atomic<Claim> claim_{Claim::queued}; // who reads it: taken once, by compare-exchange
    bool claim(Claim by) {
        Claim expected = Claim::queued;
        return claim_.compare_exchange_strong(expected, by);
    }
    // Written by the helper that reads it before `listed`, read by the walk after.
    bool counted_ = false; // counted in the read-ahead window
    std::size_t countedEntries_ = 0;
    std::atomic<std::uint32_t> signal_{0};         // moved on by the reader while the walk waits for it
    std::unique_ptr<StorageAheadEntry[]> entries_; // one per listing entry, when not streamed
    // A large folder: its listing as it grows, written by the one thread that lists it. Entries up
    // to `available` are listed, in whole chunks until the listing ends; their facts are read in
    // chunks by every helper free (see `readChunks`).
    struct Streamed {
        StorageSegments<StorageFolderListing::Entry, 1024> listing;
        StorageSegments<StorageAheadEntry, 1024> entries;
        StorageSegments<char, 64 * 1024> names;
        StorageSegments<std::atomic<bool>, 4> chunkDone; // a chunk's entries are read
        std::size_t count = 0;                           // entries placed
        std::size_t namesEnd = 0;
        std::atomic<std::size_t> available{0};
        std::atomic<bool> namesDone{false};
        ~Streamed() { entries.destroy(count); }
    };
    std::unique_ptr<Streamed> streamed_;
    std::atomic<std::size_t> nextChunk_{0};
    std::atomic<std::size_t> chunksLeft_{0}; // chunks listed and not read, plus one while listing
    std::atomic<bool> chunkSkipped_{false};
};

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
    std::vector<StorageLateChange> finish() NO_THREAD_SAFETY_ANALYSIS; // the helpers have ended: no lock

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
    // Reads the counters alone for no `queued`, from any thread; the frontier as well for one, with
    // the lock held (queued folders are only handled under it): the analysis cannot tell the two.
    bool hasRoom(const std::vector<std::uint32_t>* queued) const NO_THREAD_SAFETY_ANALYSIS;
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

    platform::Mutex mutex_;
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
    std::size_t prefaultBytes_ = 0;
    std::vector<StorageLateChange> changes_ GUARDED_BY(mutex_); // guarded by the lock
    Reader walkReader_;                                         // for folders the walk reads itself
    Batch walkBatch_;
    Batch walkRetired_;
};

} // namespace ostrel
