// Listing one folder, on a helper or on the walk's thread: opened from its parent's descriptor
// with the identity check, its names listed, then its entries read and published one by one. A
// folder that proves large is streamed instead: its entries go where they do not move and are read
// in chunks (see the chunks). Only the thread that claimed the folder writes it; the lock is taken
// to record a failure that the chunks' readers may record too.

#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/FileStatus.hpp"
#include "ReadAhead/StorageReadAhead.hpp"
#include "Walk/StorageWalk.hpp"

#include <cerrno>
#include <cstring>

namespace ostrel {

namespace {

constexpr std::size_t batchSize = 32; // sub-folders queued at once
constexpr std::size_t interruptionInterval = 256;

} // namespace

// The token does not end a listing: a hook ahead may have set it, and then the walk needs the
// whole folder. When it was set from elsewhere the walk stops at its next test, and so do listings.
bool StorageReadAhead::interrupted() const {
    return stopping_.load(std::memory_order_relaxed) ||
           platform::continuousSeconds() - began_ >= options_.maxDuration();
}

// Where a reader lists a folder: into its scratch listing, and once the folder proves large (when
// streaming is allowed), into the folder's own streamed listing, chunks handed out as they fill.
class StorageReadAhead::Lister {
public:
    Lister(StorageReadAhead& ahead, const FolderPtr& folder, StorageFolderListing& scratch, bool streams)
        : ahead_(ahead), folder_(folder), scratch_(scratch), streams_(streams) {}

    // What `listStorageNamesInto` fills in.
    bool cut = false;
    int readError = 0;
    std::size_t validCount = 0;

    StorageFolderListing::Entry& add(std::string_view name, StorageFolderListing::Read read) {
        if (folder_->streamed_) {
            StorageFolderListing::Entry& entry = place(*folder_->streamed_, name, read);
            if (folder_->streamed_->count % chunkSize == 0) {
                ahead_.offerChunks(folder_, false);
            }
            return entry;
        }
        StorageFolderListing::Entry& entry = scratch_.add(name, read);
        if (!streams_ || scratch_.entries.size() < chunkedFrom) {
            return entry;
        }
        // Large: from here on the walk and the helpers use the entries while more are listed.
        auto streamed = std::make_unique<StorageAheadFolder::Streamed>();
        for (const StorageFolderListing::Entry& listed : scratch_.entries) {
            place(*streamed, scratch_.name(listed), listed.read);
        }
        StorageAheadFolder& folder = *folder_;
        folder.chunksLeft_.store(1); // held by the listing until it ends
        folder.streamed_ = std::move(streamed);
        ahead_.markListed(folder, chunkedFrom);
        ahead_.offerChunks(folder_, true);
        return folder.streamed_->listing[folder.streamed_->count - 1];
    }

    // Something went wrong while a streamed folder was listed: the entries listed before are read
    // and the walk then finds the failure.
    void fail(std::exception_ptr failure) {
        StorageAheadLock lock(ahead_.mutex_);
        if (!folder_->failure) {
            folder_->failure = std::move(failure);
        }
        folder_->chunkSkipped_.store(true);
    }

    // The streamed folder is listed: its last chunk is handed out.
    void end() {
        StorageAheadFolder& folder = *folder_;
        folder.listing.cut = cut;
        folder.listing.readError = readError;
        folder.listing.validCount = validCount;
        try {
            ahead_.offerChunks(folder_, false);
        } catch (...) {
            fail(std::current_exception());
        }
        folder.streamed_->namesDone.store(true);
        ahead_.endChunk(folder);
    }

private:
    static StorageFolderListing::Entry& place(StorageAheadFolder::Streamed& streamed, std::string_view name,
                                              StorageFolderListing::Read read) {
        using Names = decltype(streamed.names);
        std::size_t offset = streamed.namesEnd;
        if (!Names::together(offset, offset + name.size())) {
            offset = Names::nextSegment(offset); // a name and its NUL are never split
        }
        char* at = streamed.names.storage(offset);
        std::memcpy(at, name.data(), name.size());
        at[name.size()] = '\0';
        StorageFolderListing::Entry& entry = streamed.listing.place(streamed.count);
        streamed.entries.place(streamed.count);
        streamed.namesEnd = offset + name.size() + 1;
        ++streamed.count;
        entry.nameOffset = static_cast<std::uint32_t>(offset);
        entry.nameLength = static_cast<std::uint32_t>(name.size());
        entry.read = read;
        return entry;
    }

    StorageReadAhead& ahead_;
    const FolderPtr& folder_;
    StorageFolderListing& scratch_;
    const bool streams_;
};

void StorageReadAhead::readFolder(const FolderPtr& folder, Reader& reader, Batch& batch, FolderPtr* first) {
    StorageAheadFolder& current = *folder;
    if (!current.fd.valid()) {
        FolderPtr parentHeld = current.parent_.lock();
        if (!parentHeld) {
            return; // the walk is gone past it
        }
        const StorageAheadFolder& parent = *parentHeld;
        platform::UniqueFd fd;
        const char* name = parent.nameAt(current.nameOffset_);
        int error = platform::openFolderAtNoFollow(parent.fd.get(), name, fd);
        if (error == EMFILE || error == ENFILE) {
            if (&reader != &walkReader_) {
                current.outOfDescriptors_ = true; // not an issue: the walk opens it when it gets there
                return;
            }
            // The walk's own folders come first: let go of those it is done with, and try again.
            destroy(walkRetired_);
            error = platform::openFolderAtNoFollow(parent.fd.get(), name, fd);
        }
        current.openIssue = StorageWalk::openedIssue(error, fd.get(), current.expected);
        if (current.openIssue) {
            return;
        }
        holdDescriptor(current, std::move(fd));
        current.parent_.reset();
    }
    if (stopping_.load(std::memory_order_relaxed)) {
        return;
    }

    auto budget = options_.maxEntries() - static_cast<std::int64_t>(walked_.load(std::memory_order_relaxed));
    reader.scratch.clear();
    // No hook to call in order: a large folder's entries can be stat'd by several helpers at once,
    // and while it is still listed.
    Lister lister(*this, folder, reader.scratch, !inspects_);
    try {
        listStorageNamesInto(
            current.fd.get(), reader.folders, budget, [this] { return interrupted(); }, lister,
            [](StorageFolderListing::Entry&) {});
    } catch (...) {
        if (!current.streamed_) {
            throw;
        }
        lister.fail(std::current_exception());
    }
    if (current.streamed_) {
        lister.end();
        readChunks(folder, batch);
        return;
    }
    // A copy into the empty listing holds no more memory than its entries need; the scratch
    // listing keeps its room for the next folder.
    current.listing = reader.scratch;
    std::size_t count = current.listing.entries.size();
    current.entries_ = std::make_unique<StorageAheadEntry[]>(count);
    markListed(current, count);

    // Each entry is stat'd, inspected and published in turn, so the walk can follow a large folder
    // while it is read.
    for (std::size_t index = 0; index < count; ++index) {
        if (stopping_.load(std::memory_order_relaxed)) {
            break;
        }
        if ((index + 1) % interruptionInterval == 0 && interrupted()) {
            current.listing.cut = true; // the walk's stop test ends the folder here
            break;
        }
        // No hook is called once the token is set, so that a cancellation from elsewhere soon
        // finds no hook running; the walk inspects the rest itself if the setting came from a
        // hook further on.
        if (inspects_ && cancellation_.isCancelled()) {
            current.stoppedByToken = true;
            break;
        }
        inspectEntry(folder, index, batch, first);
        current.published.store(index + 1);
        notifyWalk(current);
        if (batch.size() >= batchSize) {
            queue(batch);
        }
    }
}

} // namespace ostrel
