// The loop every helper runs on a worker, and the reading of one folder that it shares with the
// walk. A helper holds the lock while it looks for work (memory to fault in, folders to destroy,
// chunks of a large folder, then the queue) and lets it go while it does the work; it sleeps on
// `helpersWake_` when there is none.

#include "ReadAhead/StorageReadAhead.hpp"

#include <sys/mman.h>

namespace ostrel {

void StorageReadAhead::help() {
    StorageAheadLock lock(mutex_);
    if (shutdown_) {
        return; // run by `finish` because no worker took it
    }
    ++started_;
    Reader reader;
    Batch batch;
    while (!shutdown_) {
        if (prefaultBytes_ > 0) {
            void* begin = std::exchange(prefaultBegin_, nullptr);
            std::size_t bytes = std::exchange(prefaultBytes_, 0);
            chores_.store(!retired_.empty());
            ++busy_;
            lock.unlock();
#ifdef MADV_POPULATE_WRITE
            ::madvise(begin, bytes, MADV_POPULATE_WRITE);
#else
            (void)begin;
            (void)bytes;
#endif
            lock.lock();
            --busy_;
            continue;
        }
        if (!retired_.empty()) {
            Batch done = std::move(retired_);
            retired_.clear();
            chores_.store(prefaultBytes_ > 0);
            std::size_t count = done.size();
            ++busy_;
            lock.unlock();
            try {
                destroy(done);
            } catch (...) {
                done.clear(); // out of memory for the list of changed folders: they read as unchanged
            }
            lock.lock();
            retiredHeld_ -= count;
            --busy_;
            continue;
        }
        FolderPtr large;
        for (std::size_t i = chunked_.size(); i-- > 0 && !large;) {
            FolderPtr listed = chunked_[i].lock();
            std::size_t chunks = listed ? listedChunks(*listed) : 0;
            if (!listed || (listed->streamed_->namesDone.load() && listed->nextChunk_.load() >= chunks)) {
                chunked_.erase(chunked_.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (listed->nextChunk_.load() < chunks) {
                large = std::move(listed);
            }
        }
        if (large) {
            ++busy_;
            lock.unlock();
            readChunks(large, batch);
            large.reset();
            lock.lock();
            --busy_;
            continue;
        }
        FolderPtr folder = take();
        if (!folder) {
            ++sleeping_;
            lock.wait(helpersWake_);
            --sleeping_;
            continue;
        }
        ++busy_;
        lock.unlock();
        // A helper goes on depth first with the first sub-folder it found, which is the folder
        // after this one in the walk's order; the others were queued.
        while (folder) {
            folder->counted_ = true;
            ahead_.fetch_add(1);
            FolderPtr next = read(folder, reader, batch, true);
            folder.reset();
            // Chores for the walk (see `retire` and `prefault`) come before going on.
            if (next && (stopping_.load(std::memory_order_relaxed) ||
                         chores_.load(std::memory_order_relaxed) || !hasRoomForNext())) {
                batch.push_back(std::move(next));
                queue(batch);
            } else if (next && next->claim(StorageAheadFolder::Claim::helper)) {
                folder = std::move(next);
            }
        }
        lock.lock();
        --busy_;
    }
}

// Reads a folder and publishes it; with `keepFirst`, its first sub-folder is returned instead of
// queued.
std::shared_ptr<StorageAheadFolder> StorageReadAhead::read(const FolderPtr& folder, Reader& reader,
                                                           Batch& batch, bool keepFirst) {
    FolderPtr first;
    try {
        readFolder(folder, reader, batch, keepFirst ? &first : nullptr);
    } catch (...) {
        folder->failure = std::current_exception();
    }
    try {
        queue(batch);
    } catch (...) {
        batch.clear(); // not queued: the walk reads them itself
    }
    if (!folder->outOfDescriptors_) {
        folder->parent_.reset();
    }
    if (!folder->listed.load()) {
        markListed(*folder, folder->listing.entries.size());
    }
    if (!folder->streamed()) {
        markFinished(*folder); // a streamed folder is finished with its last chunk
    }
    return first;
}

} // namespace ostrel
