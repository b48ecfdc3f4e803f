#pragma once

// Internal to the scan engine: one folder of a parallel walk as a helper reads it ahead of the
// walk, and what it publishes entry by entry. The reader writes the folder's fields before it sets
// the atomic that says they are ready (`listed`, `published`, `finished`); the walk reads them
// after it has seen that atomic set. No lock guards a folder's own fields but `failure`, which
// the readers of its chunks record under the read-ahead's lock.

#include "OstrelPlatform/UniqueFd.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"
#include "ReadAhead/StorageSegments.hpp"
#include "Walk/StorageListing.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

class StorageAheadFolder;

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

} // namespace ostrel
