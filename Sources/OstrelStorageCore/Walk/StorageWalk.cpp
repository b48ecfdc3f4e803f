#include "Walk/StorageWalk.hpp"

#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/VolumeKind.hpp"
#include "ReadAhead/StorageReadAhead.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace ostrel {

namespace {

constexpr double progressInterval = 0.1;

std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ULL;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBULL;
    value ^= value >> 31;
    return value;
}

} // namespace

int StorageWalk::inspectionErrno(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SystemError& error) {
        return error.code();
    } catch (const std::system_error& error) {
        const auto& category = error.code().category();
        if (category == std::generic_category() || category == std::system_category()) {
            return error.code().value();
        }
    } catch (...) {
    }
    return 0;
}

// ---- StorageInodeSet

// Inodes of one folder are often close together. Runs of 8 neighbouring inodes share one stretch
// of the table, a cache line, which keeps a walk's inserts in few lines; the stretches themselves
// are spread by a hash. Longer stretches collide into long runs of taken slots, which every
// insert then probes (about 50 slots an insert for stretches of 64 on a system's /usr, 7 for 8).
std::size_t StorageInodeSet::slotOf(std::uint64_t inode, std::size_t mask) const {
    return static_cast<std::size_t>((mix(inode >> 3) << 3) | (inode & 7)) & mask;
}

bool StorageInodeSet::insert(std::uint64_t inode) {
    if (inode == 0) {
        bool added = !hasZero_;
        hasZero_ = true;
        size_ += added ? 1 : 0;
        return added;
    }
    if ((size_ + 1) * 2 > slots_.size()) {
        grow();
    }
    std::size_t mask = slots_.size() - 1;
    for (std::size_t index = slotOf(inode, mask);; index = (index + 1) & mask) {
        if (slots_[index] == inode) {
            return false;
        }
        if (slots_[index] == 0) {
            slots_[index] = inode;
            ++size_;
            return true;
        }
    }
}

void StorageInodeSet::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 4096 : old.size() * 2, 0);
    std::size_t mask = slots_.size() - 1;
    for (std::uint64_t inode : old) {
        if (inode == 0) {
            continue;
        }
        std::size_t index = slotOf(inode, mask);
        while (slots_[index] != 0) {
            index = (index + 1) & mask;
        }
        slots_[index] = inode;
    }
}

// ---- StorageWalk

StorageWalk::StorageWalk(const StorageScanOptions& options, const StorageCancellation& cancellation,
                         const StorageScanner::Progress& progress, const StorageScanner::Inspect& inspect,
                         StorageScanner::Mode mode, std::size_t helpers)
    : options_(options), cancellation_(cancellation), progress_(progress), inspect_(inspect), mode_(mode),
      helpers_(helpers), started_(Date::now()), began_(platform::continuousSeconds()), lastProgress_(began_),
      children_(static_cast<std::size_t>(options.maxDepth()) + 1),
      listings_(mode == StorageScanner::Mode::sequential ? static_cast<std::size_t>(options.maxDepth()) + 1
                                                         : 0) {}

bool StorageWalk::passesFactsThrough(const StorageScanner::Inspect& inspect) {
    using Function = StorageMetadata (*)(const StorageMetadata&, const Url&);
    if (!inspect) {
        return true;
    }
    const Function* function = inspect.target<Function>();
    return function != nullptr && *function == &StorageScanner::unchanged;
}

StorageInventory StorageWalk::run(const Url& root, std::optional<StorageIdentity> expectedIdentity) {
    if (!root.isFile()) {
        throw StorageScanError::notDirectory();
    }
    // On macOS the scanning thread is forbidden to download cloud-only contents here, and its
    // policy is restored on every exit. Linux has no cloud-only files: the step always succeeds
    // and there is nothing to restore.

    Url path = root.standardized();
    if (!expectedIdentity) {
        path = platform::resolvingSymlinks(path);
    }
    platform::FileStatus linkStatus;
    if (int error = platform::lstatPath(path.path(), linkStatus)) {
        throw StorageScanError::unavailable(error);
    }
    platform::UniqueFd fd;
    if (int error = platform::openFolderNoFollow(path.path(), fd)) {
        throw StorageScanError::unavailable(error);
    }
    bool remote = false;
    if (int error = platform::isNetworkVolume(fd.get(), remote)) {
        throw StorageScanError::unavailable(error);
    }
    if (remote) {
        throw StorageScanError::remoteVolume();
    }
    platform::FileStatus status;
    if (int error = platform::fstatFd(fd.get(), status)) {
        throw StorageScanError::unavailable(error);
    }
    StorageMetadata metadata = StorageMetadata::from(status);
    if (expectedIdentity &&
        (metadata.device != expectedIdentity->device || metadata.inode != expectedIdentity->inode)) {
        throw StorageScanError::unavailable(ESTALE);
    }
    if (metadata.device != linkStatus.device || metadata.inode != linkStatus.inode) {
        throw StorageScanError::unavailable(ESTALE);
    }
    if (!S_ISDIR(metadata.mode)) {
        throw StorageScanError::notDirectory();
    }

    rootDevice_ = metadata.device;
    append(path.path(), std::nullopt, 0, &metadata, kindOf(path.lastPathComponent(), metadata));
    emit(true);
    if (metadata.dataless) {
        fd.reset();
        nodes_[0].cloudOnly = true;
        mark(0, StorageIssueReason::cloudOnly);
    } else if (mode_ == StorageScanner::Mode::parallel) {
        StorageReadAhead ahead(options_, cancellation_, inspect_, began_, rootDevice_, helpers_);
        ahead.walked(nodes_.size());
        // Without a hook, nothing slows an entry down: the clock need not be read for each.
        coarseClock_ = ahead.inspects() ? 0 : 16;
        auto root = ahead.queueRoot(std::move(fd), path, metadata);
        ahead.await(root);
        walkAhead(ahead, root, 0, 0);
        ahead.retire(std::move(root));
        recordLateChanges(ahead.finish());
    } else {
        walk(std::move(fd), 0, metadata, 0);
    }
    if (!nodes_[0].complete && state_ == StorageScanState::complete) {
        state_ = StorageScanState::partial;
    }
    emit(true);

    nodes_.returnStock();
    StorageInventory inventory;
    inventory.id = Uuid::random();
    inventory.started = started_;
    inventory.finished = Date::now();
    inventory.nodes = std::move(nodes_);
    inventory.state = state_;
    inventory.issues = std::move(issues_);
    inventory.issueCount = issueCount_;
    return inventory;
}

StorageFolderListing& StorageWalk::listingAt(std::int64_t depth) {
    return listings_[static_cast<std::size_t>(depth)];
}

void StorageWalk::walk(platform::UniqueFd fd, std::int64_t folder, const StorageMetadata& metadata,
                       std::int64_t depth) {
    if (shouldStop(folder, cancellation_.isCancelled())) {
        return;
    }
    StorageFolderListing& listing = listingAt(depth);
    std::int64_t budget = options_.maxEntries() - static_cast<std::int64_t>(nodes_.size());
    listStorageFolder(
        fd.get(), reader_, budget, [this] { return stopIsCertain(); }, listing);
    children_[static_cast<std::size_t>(depth)].reserve(listing.validCount);
    const bool hook = !passesFactsThrough(inspect_);

    std::size_t next = 0;
    while (!shouldStop(folder, cancellation_.isCancelled())) {
        if (next == listing.entries.size()) {
            listingEnded(folder, listing);
            break;
        }
        const StorageFolderListing::Entry& entry = listing.entries[next++];
        const Turn turn = admit(folder, entry.read != StorageFolderListing::Read::invalidName);
        if (turn == Turn::stop) {
            break;
        }
        if (turn == Turn::skip) {
            continue;
        }
        const std::string_view name = listing.name(entry);
        // The hook sees only entries whose facts were read; one that throws makes the entry
        // unreadable as a failed read does.
        bool read = entry.read == StorageFolderListing::Read::facts;
        int error = entry.error;
        StorageMetadata facts = entry.metadata;
        if (read && hook) {
            try {
                facts =
                    inspect_(entry.metadata, nodes_[static_cast<std::size_t>(folder)].url.appending(name));
            } catch (...) {
                error = inspectionErrno(std::current_exception());
                read = false;
            }
        }
        if (!read) {
            unreadableEntry(name, folder, depth, error);
            continue;
        }
        const std::int64_t child = append(name, folder, depth, &facts, kindOf(name, facts));
        if (entersFolder(child, facts, depth)) {
            enter(fd.get(), listing.cName(entry), child, facts, depth);
        }
        addChild(folder, child);
    }

    if (changedSince(fd.get(), metadata)) {
        mark(folder, StorageIssueReason::changed);
    }
    endFolder(folder);
    keepChildren(folder, depth);
}

void StorageWalk::enter(int parentFd, const char* name, std::int64_t child, const StorageMetadata& metadata,
                        std::int64_t depth) {
    platform::UniqueFd fd;
    int error = platform::openFolderAtNoFollow(parentFd, name, fd);
    if (std::optional<StorageIssueReason> issue = openedIssue(error, fd.get(), metadata)) {
        mark(child, *issue);
        return;
    }
    walk(std::move(fd), child, metadata, depth + 1);
}

void StorageWalk::mark(std::int64_t node, StorageIssueReason reason) {
    nodes_[static_cast<std::size_t>(node)].complete = false;
    ++issueCount_;
    if (issues_.size() < StorageInventory::keptIssues) {
        issues_.push_back({node, reason});
    }
}

// `cancelled`: whether the token counts as set at this point; the sequential walk reads it here.
bool StorageWalk::shouldStop(std::int64_t folder, bool cancelled) {
    if (cancelled) {
        state_ = StorageScanState::cancelled;
        nodes_[static_cast<std::size_t>(folder)].complete = false;
        return true;
    }
    if (sharedReading() - began_ >= options_.maxDuration()) {
        state_ = StorageScanState::limited;
        mark(folder, StorageIssueReason::timeLimit);
        return true;
    }
    return stopped();
}

// Whether the next stop test is sure to stop the walk. Its conditions never clear once they hold,
// so a listing may end early on this and leave the rest to the stop test.
bool StorageWalk::stopIsCertain() const {
    return cancellation_.isCancelled() || elapsed() >= options_.maxDuration() || stopped();
}

void StorageWalk::emit(bool force) {
    if (!force && coarseClock_ != 0 && ++clockSkipped_ % coarseClock_ != 0 && !stopped()) {
        // Between readings the stop test takes the last one: entries go by in well under a
        // microsecond here, so the time limit and the progress throttle are hardly later. Once the
        // walk stops, every folder it leaves reads the clock for its own test.
        readingShared_ = true;
        return;
    }
    double now = platform::continuousSeconds();
    if (!force) {
        // The stop test that follows every throttled report takes this reading instead of its own.
        reading_ = now;
        readingShared_ = true;
        if (now - lastProgress_ < progressInterval) {
            return;
        }
    }
    lastProgress_ = now;
    if (progress_) {
        progress_(StorageProgress{static_cast<std::int64_t>(nodes_.size()), logicalBytes_, now - began_});
    }
}

double StorageWalk::elapsed() const {
    return platform::continuousSeconds() - began_;
}

double StorageWalk::sharedReading() {
    if (readingShared_) {
        readingShared_ = false;
        return reading_;
    }
    return platform::continuousSeconds();
}

} // namespace ostrel
