#pragma once

// Internal to the scan engine: the state of one scan.

#include "OstrelPlatform/FolderReader.hpp"
#include "OstrelPlatform/UniqueFd.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"
#include "Walk/StorageListing.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

class StorageAheadFolder;
class StorageReadAhead;
struct StorageLateChange;

/// The file objects already counted in one scan. Only files and links on the root's device are
/// counted, so their inodes alone tell them apart. Open addressing over one flat table: a scan
/// inserts one inode per file, and a node-based set would cost an allocation each.
class StorageInodeSet {
public:
    /// True when the inode was not in the set yet.
    bool insert(std::uint64_t inode);
    std::size_t size() const { return size_; }
    /// Fetches the slot an insert of `inode` would look at first, ahead of the insert.
    void prefetch(std::uint64_t inode) const {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[slotOf(inode, slots_.size() - 1)]);
        }
    }

private:
    std::size_t slotOf(std::uint64_t inode, std::size_t mask) const;
    void grow();

    std::vector<std::uint64_t> slots_; // 0 marks a free slot; inode 0 itself is kept apart
    std::size_t size_ = 0;
    bool hasZero_ = false;
};

/// One scan from start to end: created for it, run by one thread, dropped when the inventory is
/// returned. In parallel mode that thread is helped by a `StorageReadAhead`, whose helpers read
/// folders ahead; everything that depends on order (indexes, first sightings of hard links, limits,
/// stop tests, issues, progress) stays on the walk's thread, in depth-first order.
class StorageWalk {
public:
    /// The folder extensions (compared lower-cased) that make a folder a package.
    static const std::array<std::string_view, 29> packages;

    /// `helpers` bounds the helper threads of parallel mode; 0 sizes them to the machine.
    StorageWalk(const StorageScanOptions& options, const StorageCancellation& cancellation,
                const StorageScanner::Progress& progress, const StorageScanner::Inspect& inspect,
                StorageScanner::Mode mode = StorageScanner::Mode::sequential, std::size_t helpers = 0);
    StorageWalk(const StorageWalk&) = delete;
    StorageWalk& operator=(const StorageWalk&) = delete;

    /// Checks the root, walks it and assembles the inventory. Throws `StorageScanError` only while
    /// the root is checked.
    StorageInventory run(const Url& root, std::optional<StorageIdentity> expectedIdentity);

    /// The kind of an entry named `name` (the last component of its path) with facts.
    static StorageKind kindOf(std::string_view name, const StorageMetadata& metadata);
    /// Whether the hook returns the facts as they were read, so that it need not be called.
    static bool passesFactsThrough(const StorageScanner::Inspect& inspect);

    /// Whether the walk goes into an entry `depth` levels below the root: a folder on the root's
    /// device, not cloud-only and above the depth limit; `reason` says why it stays out of a folder
    /// or of an entry on another device.
    struct Entering {
        bool enters = false;
        std::optional<StorageIssueReason> reason;
    };
    static Entering entering(const StorageMetadata& facts, std::uint64_t rootDevice, std::int64_t depth,
                             std::int64_t maxDepth);
    /// The error number behind a failed inspection, or 0 when the failure was not a system error.
    static int inspectionErrno(const std::exception_ptr& failure);

    /// The issue of a folder the walk goes into, opened from its parent with `error` (0 when it
    /// opened, on `fd`): none while it is still the entry listed with `expected`.
    static std::optional<StorageIssueReason> openedIssue(int error, int fd, const StorageMetadata& expected);
    /// Whether the folder open on `fd`, found with `listed`, changed since (or can no longer be
    /// read): its after-listing check.
    static bool changedSince(int fd, const StorageMetadata& listed);

private:
    // The rules both walks apply to each entry of a folder, in listing order (see the rules).
    enum class Turn : std::uint8_t { skip, stop, take };
    /// Whether the walk takes the next entry of `folder`: an invalid name is an issue of the folder
    /// and is skipped; once the entry limit is reached the walk stops there.
    Turn admit(std::int64_t folder, bool validName) {
        if (!validName) {
            mark(folder, StorageIssueReason::invalidName);
            return Turn::skip;
        }
        if (static_cast<std::int64_t>(nodes_.size()) >= options_.maxEntries()) {
            state_ = StorageScanState::limited;
            mark(folder, StorageIssueReason::entryLimit);
            return Turn::stop;
        }
        return Turn::take;
    }
    void listingEnded(std::int64_t folder, const StorageFolderListing& listing);
    bool endFolder(std::int64_t folder);
    bool stopped() const {
        return state_ == StorageScanState::cancelled || state_ == StorageScanState::limited;
    }

    std::int64_t append(std::string_view name, std::optional<std::int64_t> parent, std::int64_t depth,
                        const StorageMetadata* metadata, StorageKind kind);
    void keepChildren(std::int64_t folder, std::int64_t depth);
    void walk(platform::UniqueFd fd, std::int64_t folder, const StorageMetadata& metadata,
              std::int64_t depth);
    void walkAhead(StorageReadAhead& ahead, const std::shared_ptr<StorageAheadFolder>& listed,
                   std::int64_t folder, std::int64_t depth);
    bool tokenSet(const StorageReadAhead& ahead) const;
    void recordLateChanges(std::vector<StorageLateChange> changes);
    void prefault(StorageReadAhead& ahead);
    void addChild(std::int64_t folder, std::int64_t child);
    void unreadableEntry(std::string_view name, std::int64_t folder, std::int64_t depth, int error);
    void enter(int parentFd, const char* name, std::int64_t child, const StorageMetadata& metadata,
               std::int64_t depth);
    bool entersFolder(std::int64_t child, const StorageMetadata& facts, std::int64_t depth);
    void mark(std::int64_t node, StorageIssueReason reason);
    bool shouldStop(std::int64_t folder, bool cancelled);
    bool stopIsCertain() const;
    void emit(bool force);
    double elapsed() const;
    double sharedReading();
    static bool isPackage(std::string_view name);
    StorageFolderListing& listingAt(std::int64_t depth);

    StorageScanOptions options_;
    const StorageCancellation& cancellation_;
    const StorageScanner::Progress& progress_;
    const StorageScanner::Inspect& inspect_;
    StorageScanner::Mode mode_;
    std::size_t helpers_;
    Date started_;
    double began_;
    double lastProgress_;
    double reading_ = 0;         // the clock as the last throttled report read it
    bool readingShared_ = false; // and not yet taken by a stop test
    unsigned coarseClock_ = 0;   // read the clock only for every this many entries (0: every one)
    unsigned clockSkipped_ = 0;
    StorageNodes nodes_;
    // The indexes of the entries of each open folder level so far, kept with the nodes once the
    // folder is done (a folder's entries are not next to each other in the node array).
    std::vector<std::vector<std::int32_t>> children_;
    StorageInodeSet identities_;
    std::vector<StorageIssue> issues_;
    std::int64_t issueCount_ = 0;
    std::uint64_t logicalBytes_ = 0;
    StorageScanState state_ = StorageScanState::complete;
    std::uint64_t rootDevice_ = 0;
    bool passedCancellingHook_ = false; // parallel mode: the walk went past the entry whose hook canceled
    std::int64_t lateChecks_ = 0;       // parallel mode: folders whose after-listing check was handed over

    platform::FolderReader reader_;
    std::vector<StorageFolderListing> listings_; // one per open folder level, reused
};

} // namespace ostrel
