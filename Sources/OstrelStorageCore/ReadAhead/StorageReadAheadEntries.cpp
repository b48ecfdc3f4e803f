// One entry of a folder read ahead: its facts read, passed through the inspect hook, its kind
// found and, when the walk goes into it, its folder made and queued. Runs on the folder's reader,
// without the lock; the walk runs it itself for entries a helper left once the token was set.

#include "ReadAhead/StorageReadAhead.hpp"
#include "Walk/StorageWalk.hpp"

namespace ostrel {

bool StorageReadAhead::resume(const FolderPtr& folder, std::size_t index) {
    if (!folder->stoppedByToken || index >= folder->listing.entries.size()) {
        return false;
    }
    inspectEntry(folder, index, walkBatch_, nullptr);
    folder->published.store(index + 1);
    queue(walkBatch_);
    return true;
}

// Passes the facts read through the hook, which replaces them with its own; false when it threw.
bool StorageReadAhead::inspect(StorageMetadata& facts, StorageAheadEntry& out) {
    if (!inspects_) {
        return true;
    }
    hooksRunning_.fetch_add(1);
    bool before = cancellation_.isCancelled();
    bool passed = true;
    try {
        facts = inspect_(facts, *out.url);
    } catch (...) {
        out.error = StorageWalk::inspectionErrno(std::current_exception());
        passed = false;
    }
    if (!before && cancellation_.isCancelled() && cancellation_.wasCancelledOnThisThread()) {
        out.cancelsScan = true;
        cancelledByHook_.store(true);
    }
    hooksRunning_.fetch_sub(1);
    return passed;
}

void StorageReadAhead::inspectEntry(const FolderPtr& folder, std::size_t index, Batch& batch,
                                    FolderPtr* first) {
    StorageAheadFolder& current = *folder;
    StorageFolderListing::Entry& entry = current.listingEntry(index);
    StorageAheadEntry& out = current.entry(index);
    const char* name = current.nameAt(entry.nameOffset);
    if (entry.read == StorageFolderListing::Read::pending) {
        statStorageEntry(current.fd.get(), name, entry);
    }
    if (entry.read == StorageFolderListing::Read::invalidName) {
        out.outcome = StorageAheadEntry::Outcome::invalidName;
        return;
    }
    const std::string_view entryName(name, entry.nameLength);
    if (inspects_) {
        out.url = std::make_unique<Url>(current.url.appending(entryName)); // for the hook, and its entries
    }
    if (entry.read == StorageFolderListing::Read::notRead) {
        out.outcome = StorageAheadEntry::Outcome::notRead;
        return;
    }
    if (entry.read == StorageFolderListing::Read::failed) {
        out.outcome = StorageAheadEntry::Outcome::statFailed;
        out.error = entry.error;
        return;
    }
    if (!inspect(entry.metadata, out)) {
        out.outcome = StorageAheadEntry::Outcome::inspectFailed;
        return;
    }
    out.outcome = StorageAheadEntry::Outcome::facts;
    const StorageMetadata& facts = entry.metadata;
    out.kind = StorageWalk::kindOf(entryName, facts);
    // The walk goes into the same folders, and takes this one from here.
    if (StorageWalk::entering(facts, rootDevice_, current.depth, options_.maxDepth()).enters) {
        auto child = std::make_shared<StorageAheadFolder>();
        if (out.url) {
            child->url = *out.url;
        }
        child->expected = facts;
        child->depth = current.depth + 1;
        child->parent_ = folder;
        child->nameOffset_ = entry.nameOffset;
        auto position = std::make_shared<std::vector<std::uint32_t>>();
        position->reserve(current.position_->size() + 1);
        *position = *current.position_;
        position->push_back(static_cast<std::uint32_t>(index));
        child->position_ = std::move(position);
        out.folder = child;
        if (first != nullptr && !*first) {
            *first = std::move(child);
        } else {
            batch.push_back(std::move(child));
        }
    }
}

} // namespace ostrel
