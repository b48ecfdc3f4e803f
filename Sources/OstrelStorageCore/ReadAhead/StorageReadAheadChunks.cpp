// The chunks of a streamed folder: the thread listing it hands out whole chunks as they fill, every
// helper free takes the next one by compare-exchange on `nextChunk_` and reads its entries, and
// chunks are published to the walk in order as they are done. `chunksLeft_` counts the chunks not
// read yet, plus one while the folder is listed; whoever ends the last one finishes the folder.
// The lock is taken only to share the folder with the helpers and to record a failure.

#include "ReadAhead/StorageReadAhead.hpp"

#include <algorithm>

namespace ostrel {

// Chunks of a streamed folder whose entries are listed, the last one once the listing has ended.
std::size_t StorageReadAhead::listedChunks(const StorageAheadFolder& folder) {
    return (folder.streamed_->available.load() + chunkSize - 1) / chunkSize;
}

// By the thread listing a streamed folder: hands out the entries placed since the last time (whole
// chunks, or up to the end once the listing ended), and wakes helpers to read them.
void StorageReadAhead::offerChunks(const FolderPtr& folder, bool first) {
    StorageAheadFolder::Streamed& streamed = *folder->streamed_;
    std::size_t offered = listedChunks(*folder);
    std::size_t chunks = (streamed.count + chunkSize - 1) / chunkSize;
    for (std::size_t chunk = offered; chunk < chunks; ++chunk) {
        streamed.chunkDone.place(chunk);
    }
    folder->chunksLeft_.fetch_add(chunks - offered);
    streamed.available.store(streamed.count);
    try {
        StorageAheadLock lock(mutex_);
        if (shutdown_ || stopping_.load(std::memory_order_relaxed)) {
            return;
        }
        if (first) {
            chunked_.push_back(folder);
        }
        std::size_t waiting = chunks - std::min(chunks, folder->nextChunk_.load());
        startHelpers(waiting);
        std::size_t woken = std::min(waiting, sleeping_);
        lock.unlock();
        wake(woken);
    } catch (...) {
        // Not shared: the thread listing it reads the chunks once it is listed.
    }
}

// A chunk is read, or the listing has ended: whoever ends the last one ends the folder.
void StorageReadAhead::endChunk(StorageAheadFolder& folder) {
    if (folder.chunksLeft_.fetch_sub(1) == 1) {
        if (folder.chunkSkipped_.load()) {
            folder.listing.cut = true; // the walk's stop test ends the folder where it stops
        }
        markFinished(folder);
    }
}

// Reads the listed chunks of a streamed folder until none is left to take.
void StorageReadAhead::readChunks(const FolderPtr& folder, Batch& batch) {
    StorageAheadFolder& current = *folder;
    for (;;) {
        std::size_t chunk = current.nextChunk_.load();
        do {
            if (chunk >= listedChunks(current)) {
                return;
            }
        } while (!current.nextChunk_.compare_exchange_weak(chunk, chunk + 1));
        try {
            readChunk(folder, chunk, batch);
        } catch (...) {
            StorageAheadLock lock(mutex_);
            if (!current.failure) {
                current.failure = std::current_exception();
            }
            current.chunkSkipped_.store(true);
        }
        endChunk(current);
    }
}

void StorageReadAhead::readChunk(const FolderPtr& folder, std::size_t chunk, Batch& batch) {
    StorageAheadFolder& current = *folder;
    if (stopping_.load(std::memory_order_relaxed) || interrupted()) {
        current.chunkSkipped_.store(true);
        return;
    }
    std::size_t end = std::min(current.streamed_->available.load(), (chunk + 1) * chunkSize);
    for (std::size_t index = chunk * chunkSize; index < end; ++index) {
        inspectEntry(folder, index, batch, nullptr);
    }
    queue(batch);
    current.streamed_->chunkDone[chunk].store(true);
    publishChunks(current);
}

// Publishes the chunks done from the first one not published on.
void StorageReadAhead::publishChunks(StorageAheadFolder& folder) {
    StorageAheadFolder::Streamed& streamed = *folder.streamed_;
    std::size_t published = folder.published.load();
    for (;;) {
        std::size_t available = streamed.available.load();
        if (published >= available || !streamed.chunkDone[published / chunkSize].load()) {
            return;
        }
        std::size_t next = std::min(available, (published / chunkSize + 1) * chunkSize);
        if (folder.published.compare_exchange_weak(published, next)) {
            notifyWalk(folder);
            published = next;
        }
    }
}

} // namespace ostrel
