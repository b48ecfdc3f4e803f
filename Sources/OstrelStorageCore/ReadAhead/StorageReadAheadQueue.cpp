// The queue of folders found and not read yet, first in depth-first order on top, and the helpers
// it starts. Everything here runs under the lock, on the thread that found the folders (a helper,
// or the walk) or on a helper taking its next folder; the counters of what is read ahead are
// atomics that helpers change without it.

#include "ReadAhead/StorageReadAhead.hpp"

#include <algorithm>

namespace ostrel {

namespace {

constexpr std::size_t worthHelpers = 16; // folders or chunks waiting before the first helper starts
constexpr std::size_t worthHelper = 2;   // folders or chunks waiting per free helper worth one more
// A folder whose own size (its entry's st_size) is at least this holds thousands of entries, and
// listing it takes long: it is read as soon as it is found, before its turn.
constexpr std::uint64_t longListing = 256 * 1024;

} // namespace

StorageReadAhead::Queued::Queued(std::shared_ptr<const std::vector<std::uint32_t>> at,
                                 std::weak_ptr<StorageAheadFolder> queued)
    : position(std::move(at)), folder(std::move(queued)) {
    std::size_t levels = std::min(headLevels, position->size());
    for (std::size_t level = 0; level < levels; ++level) {
        head[level] = (*position)[level] + 1; // entry indexes stay far below the largest number
    }
}

// Depth-first order of two queued folders: the one whose entry positions from the root come first
// is read first, so the heap's top is the smallest. A shorter position that the other begins with
// comes first, as its zeros past the end tell.
bool StorageReadAhead::comesAfter(const Queued& a, const Queued& b) {
    if (a.head != b.head) {
        return b.head < a.head;
    }
    if (a.head.back() == 0) {
        return false; // both end within the head: the same position
    }
    return *b.position < *a.position;
}

// A folder found after the walk stopped is not read.
void StorageReadAhead::drop(const FolderPtr& folder) {
    folder->claim(StorageAheadFolder::Claim::dropped);
}

// Queues the sub-folders a reader found and empties `batch`. Helpers are started while there are
// more folders queued than helpers free, and as many sleeping ones are woken as there are folders.
void StorageReadAhead::queue(Batch& batch) {
    if (batch.empty()) {
        return;
    }
    StorageAheadLock lock(mutex_);
    if (shutdown_ || stopping_.load(std::memory_order_relaxed)) {
        for (const FolderPtr& folder : batch) {
            drop(folder);
        }
        batch.clear();
        return;
    }
    for (FolderPtr& folder : batch) {
        if (folder->expected.logical >= longListing) {
            early_.push_back(folder);
            continue;
        }
        heap_.emplace_back(folder->position_, folder);
        std::push_heap(heap_.begin(), heap_.end(), comesAfter);
    }
    std::size_t queued = batch.size();
    batch.clear();
    pruneQueue();
    startHelpers(heap_.size() + early_.size());
    std::size_t woken = std::min(queued, sleeping_);
    lock.unlock();
    wake(woken);
}

// Wakes sleeping helpers after the lock is let go: one woken while it is held would only wait for
// it, and the lock would be held for the system calls that wake them.
void StorageReadAhead::wake(std::size_t helpers) {
    for (std::size_t i = 0; i < helpers; ++i) {
        helpersWake_.notify_one();
    }
}

// Under the lock: drops the folders at the queue's top that someone took meanwhile (the walk takes
// those it reaches first, which come first), and returns the first one still queued, if any.
std::shared_ptr<StorageAheadFolder> StorageReadAhead::pruneQueue() {
    while (!heap_.empty()) {
        FolderPtr top = heap_.front().folder.lock();
        if (top && top->claim_.load() == StorageAheadFolder::Claim::queued) {
            return top;
        }
        std::pop_heap(heap_.begin(), heap_.end(), comesAfter);
        heap_.pop_back();
    }
    return nullptr;
}

// Under the lock: starts helpers while more folders or chunks wait than helpers are free. Without
// a hook, the walk reads folders itself until many wait, and then until several wait for each free
// helper: starting a thread costs about what reading a few small folders does, so a small scan
// starts none.
void StorageReadAhead::startHelpers(std::size_t waiting) {
    if (!inspects_ && posted_ == 0 && waiting < worthHelpers) {
        return;
    }
    std::size_t perHelper = inspects_ ? 1 : worthHelper;
    while (waiting >= perHelper * (posted_ - std::min(posted_, busy_) + 1) && posted_ < maxHelpers_) {
        try {
            prompt_ += team_.post([this] { help(); }) ? 1 : 0;
        } catch (const std::bad_alloc&) {
            break; // the helpers there are, or the walk itself, read what is queued
        }
        ++posted_;
    }
}

// The folder a helper reads next, under the lock: the one the walk waits for, else the first
// queued in depth-first order while the read-ahead has room; null when there is none.
std::shared_ptr<StorageAheadFolder> StorageReadAhead::take() {
    if (stopping_.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    if (wanted_) {
        FolderPtr folder = std::move(wanted_); // its place in the queue is skipped later
        if (folder->claim(StorageAheadFolder::Claim::helper)) {
            return folder;
        }
    }
    while (!early_.empty() && ahead_.load() < hardWindow_ && open_.load() < descriptors_) {
        FolderPtr folder = early_.front().lock();
        early_.erase(early_.begin());
        if (folder && folder->claim(StorageAheadFolder::Claim::helper)) {
            return folder;
        }
    }
    for (;;) {
        FolderPtr top = pruneQueue();
        if (!top) {
            return nullptr;
        }
        if (!hasRoomFor(*heap_.front().position)) {
            held_.store(true);
            return nullptr;
        }
        std::pop_heap(heap_.begin(), heap_.end(), comesAfter);
        heap_.pop_back();
        if (top->claim(StorageAheadFolder::Claim::helper)) {
            if (frontier_ < *top->position_) {
                frontier_ = *top->position_;
            }
            return top;
        }
    }
}

// How much the read-ahead may grow, from its counters alone (atomics, read from any thread): not
// at all, freely within the window, or beyond it up to the hard window.
StorageReadAhead::Room StorageReadAhead::room() const {
    std::size_t entries = aheadEntries_.load();
    if (open_.load() >= descriptors_ || entries >= maxAheadEntries_ ||
        walked_.load(std::memory_order_relaxed) + entries >=
            static_cast<std::size_t>(options_.maxEntries())) {
        return Room::none;
    }
    std::size_t folders = ahead_.load();
    if (folders < window_) {
        return Room::window;
    }
    return folders < hardWindow_ ? Room::beyondWindow : Room::none;
}

// Whether a helper may go on with the first sub-folder of the folder it just read, which comes
// next in the walk's order: the counters alone tell, without the lock.
bool StorageReadAhead::hasRoomForNext() const {
    return room() != Room::none;
}

// Whether the folder queued at `queued` may be read now, under the lock that guards the frontier.
// Beyond the window, only folders that come before the furthest one taken: folders found late deep
// down are needed before those read far ahead.
bool StorageReadAhead::hasRoomFor(const std::vector<std::uint32_t>& queued) const {
    switch (room()) {
    case Room::none:
        return false;
    case Room::window:
        return true;
    case Room::beyondWindow:
        return queued < frontier_;
    }
    return false;
}

} // namespace ostrel
