// The walk of parallel mode: the same steps as `StorageWalk::walk`, in the same order, over folders
// that helpers have read ahead. Only what a helper can do without knowing the walk's position
// happens there (opening with the identity check, listing, stat, the inspect hook, URLs and kinds);
// indexes, hard links, limits, stop tests, issues and progress are decided here.

#include "ReadAhead/StorageReadAhead.hpp"
#include "Walk/StorageWalk.hpp"

#include <algorithm>

namespace ostrel {

namespace {

constexpr std::size_t prefetchDistance = 4;

void prefetchLines(const void* start, std::size_t bytes) {
    const char* begin = static_cast<const char*>(start);
    for (std::size_t line = 0; line < bytes + 63; line += 64) {
        __builtin_prefetch(begin + line);
    }
}

} // namespace

// Whether the stop test counts the token as set here. Hooks run ahead of the walk, so a token that
// a hook set counts from that hook's entry on, as if the hook had run right before this thread's
// test after it; a token set from elsewhere counts at once.
bool StorageWalk::tokenSet(const StorageReadAhead& ahead) const {
    return passedCancellingHook_ || ahead.cancelledFromOutside();
}

// `folder` is the node of `folderRead`, which `ahead.await` has opened and listed.
void StorageWalk::walkAhead(StorageReadAhead& ahead, const std::shared_ptr<StorageAheadFolder>& folderRead,
                            std::int64_t folder, std::int64_t depth) {
    StorageAheadFolder& listed = *folderRead;
    // What went wrong on a helper is known once the folder is finished.
    auto rethrowFailure = [&] {
        if (listed.finished.load(std::memory_order_acquire) && listed.failure) {
            std::rethrow_exception(listed.failure);
        }
    };
    rethrowFailure();
    if (shouldStop(folder, tokenSet(ahead))) {
        ahead.stop();
        return;
    }
    // A streamed folder's count of valid names is known once it is listed to its end.
    std::vector<std::int32_t>& children = children_[static_cast<std::size_t>(depth)];
    bool reserved = !listed.streamed();
    if (reserved) {
        children.reserve(listed.listing.validCount);
    }

    std::size_t next = 0;
    for (;;) {
        bool available = ahead.awaitEntry(listed, next);
        if (!reserved && listed.namesListed()) {
            reserved = true;
            children.reserve(listed.listing.validCount);
        }
        if (shouldStop(folder, tokenSet(ahead))) {
            break;
        }
        if (!available && !ahead.resume(folderRead, next)) {
            rethrowFailure();
            if (listed.listing.cut) {
                // A helper ended the listing because the time limit passed while the walk waited,
                // so the test above may have taken a reading from before: this folder's own test
                // reads the clock and records the limit.
                readingShared_ = false;
                shouldStop(folder, tokenSet(ahead));
            } else {
                listingEnded(folder, listed.listing);
            }
            break;
        }
        // Entries were written by a helper on another core, nodes go to memory not touched yet and
        // the set of counted files is probed at random: fetch what the next entries need early.
        std::size_t published = listed.published.load(std::memory_order_acquire);
        if (next + 2 * prefetchDistance < published) {
            prefetchLines(&listed.entry(next + 2 * prefetchDistance), sizeof(StorageAheadEntry));
            prefetchLines(&listed.listingEntry(next + 2 * prefetchDistance),
                          sizeof(StorageFolderListing::Entry));
        }
        if (next + prefetchDistance < published) {
            const StorageFolderListing::Entry& soon = listed.listingEntry(next + prefetchDistance);
            if (soon.read == StorageFolderListing::Read::facts) {
                identities_.prefetch(soon.metadata.inode);
            }
            // A sub-folder was written by the helper that found it: what tells whether it is read
            // yet is fetched before the walk looks at it below.
            if (const StorageAheadFolder* sub = listed.entry(next + prefetchDistance).folder.get()) {
                __builtin_prefetch(&sub->listed);
                __builtin_prefetch(&sub->published);
                sub->prefetchEntries();
            }
        }
        if (next + 1 < published) {
            // The walk enters a sub-folder next: its first entries are the ones it needs after.
            const StorageAheadFolder* sub = listed.entry(next + 1).folder.get();
            if (sub != nullptr && sub->listed.load(std::memory_order_acquire) && sub->hasEntries()) {
                std::size_t count = std::min<std::size_t>(sub->published.load(std::memory_order_acquire), 2);
                for (std::size_t i = 0; i < count; ++i) {
                    prefetchLines(&sub->entry(i), sizeof(StorageAheadEntry));
                    prefetchLines(&sub->listingEntry(i), sizeof(StorageFolderListing::Entry));
                }
            }
        }
        if (nodes_.size() + prefetchDistance < nodes_.capacity()) {
            const char* node = reinterpret_cast<const char*>(&nodes_[nodes_.size() + prefetchDistance]);
            for (std::size_t line = 0; line < sizeof(StorageNode); line += 64) {
                __builtin_prefetch(node + line, 1);
            }
        }
        const StorageFolderListing::Entry& listingEntry = listed.listingEntry(next);
        StorageAheadEntry& entry = listed.entry(next++);
        const Turn turn = admit(folder, entry.outcome != StorageAheadEntry::Outcome::invalidName);
        if (turn == Turn::stop) {
            break;
        }
        if (turn == Turn::skip) {
            continue;
        }
        passedCancellingHook_ = passedCancellingHook_ || entry.cancelsScan;
        const std::string_view name(listed.nameAt(listingEntry.nameOffset), listingEntry.nameLength);
        // The helper read the facts and passed them through the hook; `error` tells why it could
        // not (0 for an entry beyond the listing's budget).
        const StorageMetadata& facts = listingEntry.metadata;
        std::optional<std::int64_t> child;
        if (entry.outcome == StorageAheadEntry::Outcome::facts) {
            child = append(name, folder, depth, &facts, entry.kind);
        } else {
            unreadableEntry(name, folder, depth, entry.error);
        }
        ahead.walked(nodes_.size());
        if (!child) {
            continue;
        }
        prefault(ahead);
        if (entersFolder(*child, facts, depth)) {
            // The helper queued the sub-folder when it inspected the entry.
            std::shared_ptr<StorageAheadFolder> sub = std::move(entry.folder);
            ahead.await(sub);
            if (sub->openIssue) {
                mark(*child, *sub->openIssue);
            } else {
                walkAhead(ahead, sub, *child, depth + 1);
            }
            ahead.retire(std::move(sub));
        }
        addChild(folder, *child);
    }

    // The after-listing check is made by the helper that destroys the folder, later than here, so
    // it covers at least as much; its issue takes the place it would have had here.
    listed.check = StorageLateChange{folder, issueCount_, lateChecks_++};
    if (endFolder(folder)) {
        ahead.stop();
    }
    keepChildren(folder, depth);
}

// Blocks for the nodes, their paths and indexes are taken ahead of their use, and a helper makes
// the fresh ones among them resident, so that the walk does not take their page faults itself.
// Blocks that an earlier inventory gave back are resident already.
void StorageWalk::prefault(StorageReadAhead& ahead) {
    constexpr std::size_t low = 4;
    constexpr std::size_t taken = 16;
    if (nodes_.stocked() >= low) {
        return;
    }
    void* fresh = nullptr;
    std::size_t bytes = 0;
    nodes_.stock(taken, fresh, bytes);
    if (bytes > 0) {
        ahead.prefault(fresh, bytes);
    }
}

// Records the `changed` issues of folders found changed after the walk was done with them, each
// where the walk would have recorded it, and makes them and their ancestors incomplete.
void StorageWalk::recordLateChanges(std::vector<StorageLateChange> changes) {
    if (changes.empty()) {
        return;
    }
    std::sort(changes.begin(), changes.end(), [](const StorageLateChange& a, const StorageLateChange& b) {
        return a.issuesBefore != b.issuesBefore ? a.issuesBefore < b.issuesBefore : a.order < b.order;
    });
    std::vector<StorageIssue> issues;
    issues.reserve(StorageInventory::keptIssues);
    std::size_t recorded = 0;
    auto keepRecorded = [&](std::int64_t upTo) {
        while (issues.size() < StorageInventory::keptIssues && recorded < issues_.size() &&
               static_cast<std::int64_t>(recorded) < upTo) {
            issues.push_back(issues_[recorded++]);
        }
    };
    for (const StorageLateChange& change : changes) {
        keepRecorded(change.issuesBefore);
        if (issues.size() < StorageInventory::keptIssues) {
            issues.push_back({change.node, StorageIssueReason::changed});
        }
        for (auto node = std::optional<std::int64_t>(change.node); node;
             node = nodes_[static_cast<std::size_t>(*node)].parentID) {
            nodes_[static_cast<std::size_t>(*node)].complete = false;
        }
    }
    keepRecorded(issueCount_);
    issues_ = std::move(issues);
    issueCount_ += static_cast<std::int64_t>(changes.size());
}

} // namespace ostrel
