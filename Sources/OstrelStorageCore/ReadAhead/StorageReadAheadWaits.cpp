// The walk's side of the read-ahead: waiting for a folder or an entry that a reader is moving on,
// and the signals readers give. The walk waits on the folder's own `signal_`, not on the lock, and
// a reader wakes it only while `awaited_` names that folder; the lock is taken here only to hand a
// folder to a helper or to wake the held ones.

#include "ReadAhead/StorageReadAhead.hpp"

#include <algorithm>
#include <thread>

namespace ostrel {

namespace {

constexpr int spins = 64;

} // namespace

void StorageReadAhead::await(const FolderPtr& folder) {
    if (!folder->listed.load(std::memory_order_acquire)) {
        StorageAheadLock lock(mutex_);
        if (folder->claim_.load() == StorageAheadFolder::Claim::queued) {
            if (inspects_ && std::max(started_, prompt_) > busy_) {
                // A helper is free, or is about to start: it takes this folder next and the walk follows its
                // entries as they come, which keeps the order of inspect calls and stop tests that a reader
                // on this thread would have. Without a hook to call, reading the folder here is
                // quicker than waking a helper.
                wanted_ = folder;
                helpersWake_.notify_one();
            } else if (folder->claim(StorageAheadFolder::Claim::walk)) {
                lock.unlock();
                read(folder, walkReader_, walkBatch_, false);
                return;
            }
        }
        lock.unlock();
        waitFor(*folder, [&] { return folder->listed.load(); });
    }
    uncount(*folder);
    if (folder->outOfDescriptors_) {
        // The helper is done with it (it finished before it was listed): read it again here.
        waitFor(*folder, [&] { return folder->finished.load(); });
        folder->outOfDescriptors_ = false;
        folder->listed.store(false);
        folder->finished.store(false);
        read(folder, walkReader_, walkBatch_, false);
    }
}

bool StorageReadAhead::awaitEntrySlowly(StorageAheadFolder& folder, std::size_t index) {
    waitFor(folder, [&] { return index < folder.published.load() || folder.finished.load(); });
    return index < folder.published.load(std::memory_order_acquire);
}

// Blocks the walk until `ready` holds for a folder that its reader is moving on. The reader wakes
// the walk only while the walk says, in `awaited_`, that it waits for that folder.
template <typename Ready> void StorageReadAhead::waitFor(StorageAheadFolder& folder, const Ready& ready) {
    for (int i = 0; i < spins && !ready(); ++i) {
        storageAheadPause();
    }
    while (!ready()) {
        std::uint32_t seen = folder.signal_.load();
        awaited_.store(&folder);
        if (!ready()) {
            folder.signal_.wait(seen);
        }
        awaited_.store(nullptr);
    }
}

// The walk has reached a folder a helper read: it no longer counts as read ahead.
void StorageReadAhead::uncount(StorageAheadFolder& folder) {
    if (!folder.counted_) {
        return;
    }
    folder.counted_ = false;
    std::size_t folders = ahead_.fetch_sub(1) - 1;
    std::size_t entries = aheadEntries_.fetch_sub(folder.countedEntries_) - folder.countedEntries_;
    // Held helpers are woken together once half of the read-ahead is used up, not one by one:
    // waking a thread costs more than reading a small folder.
    if (held_.load() && folders <= window_ / 2 && entries <= maxAheadEntries_ / 2 &&
        open_.load() <= descriptors_ / 4 * 3) {
        {
            StorageAheadLock lock(mutex_);
            held_.store(false);
        }
        helpersWake_.notify_all();
    }
}

void StorageReadAhead::notifyWalk(StorageAheadFolder& folder) {
    if (awaited_.load() == &folder) {
        folder.signal_.fetch_add(1);
        folder.signal_.notify_one();
    }
}

void StorageReadAhead::markListed(StorageAheadFolder& folder, std::size_t entries) {
    if (folder.counted_) {
        folder.countedEntries_ = entries;
        aheadEntries_.fetch_add(folder.countedEntries_);
    }
    folder.listed.store(true);
    notifyWalk(folder);
}

void StorageReadAhead::markFinished(StorageAheadFolder& folder) {
    folder.finished.store(true);
    notifyWalk(folder);
}

} // namespace ostrel
