// The read-ahead's lifetime and the resources it holds: the helpers are posted to the workers as
// folders are queued (see the queue) and joined by `shutDown`; descriptors are counted for every
// parallel scan of the process; and the chores the walk hands over (folders it is done with,
// memory to fault in) wait here, under the lock, for a helper free to take them.

#include "ReadAhead/StorageReadAhead.hpp"

#include "Walk/StorageWalk.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr std::size_t mostAheadEntries = std::size_t{1} << 16;
constexpr std::size_t mostRetired = 64; // folders the walk is done with, handed over at once

} // namespace

StorageReadAhead::StorageReadAhead(const StorageScanOptions& options, const StorageCancellation& cancellation,
                                   const StorageScanner::Inspect& inspect, double began,
                                   std::uint64_t rootDevice, std::size_t helpers)
    : options_(options), cancellation_(cancellation), inspect_(inspect), began_(began),
      rootDevice_(rootDevice), inspects_(!StorageWalk::passesFactsThrough(inspect)),
      maxHelpers_(helpers == 0 ? defaultHelpers() : helpers), window_(1024), hardWindow_(4096),
      descriptors_(descriptorBudget(options, maxHelpers_)),
      retiredBatch_(std::clamp<std::size_t>(descriptors_ / 64, 1, mostRetired)),
      maxAheadEntries_(descriptors_ > 0 ? mostAheadEntries : 0) {}

alignas(64) std::atomic<std::size_t> StorageReadAhead::open_{0};

StorageReadAhead::~StorageReadAhead() {
    shutDown();
}

void StorageReadAhead::shutDown() {
    {
        StorageAheadLock lock(mutex_);
        if (shutdown_) {
            return;
        }
        shutdown_ = true;
        stopping_.store(true);
        heap_.clear();
        early_.clear();
        chunked_.clear();
        wanted_.reset();
    }
    helpersWake_.notify_all();
    team_.join();
}

// Every helper has ended once `shutDown` returns, so nothing contends for the lock here; it is
// still taken around what it guards, which keeps the rule one that the analysis checks.
std::vector<StorageLateChange> StorageReadAhead::finish() {
    shutDown();
    Batch done;
    {
        StorageAheadLock lock(mutex_);
        done = std::move(retired_);
        retired_.clear();
    }
    for (FolderPtr& folder : walkRetired_) {
        done.push_back(std::move(folder));
    }
    walkRetired_.clear();
    destroy(done);
    StorageAheadLock lock(mutex_);
    return std::move(changes_);
}

// Makes the after-listing checks of folders the walk is done with, then destroys them.
void StorageReadAhead::destroy(Batch& done) {
    std::vector<StorageLateChange> changes;
    for (const FolderPtr& folder : done) {
        if (!folder->check) {
            continue;
        }
        if (StorageWalk::changedSince(folder->fd.get(), folder->expected)) {
            changes.push_back(*folder->check);
        }
    }
    done.clear();
    if (!changes.empty()) {
        StorageAheadLock lock(mutex_);
        changes_.insert(changes_.end(), changes.begin(), changes.end());
    }
}

std::size_t StorageReadAhead::defaultHelpers() {
    // One core is left to the walk, which every helper works for.
    return StorageWorkers::defaultSize();
}

// Every folder read ahead keeps its descriptor until the walk is done with it. Helpers open no
// more once the process's parallel scans hold this many; with one more per helper at work and one
// per level the walk may be in, a scan keeps within half of what the process may open, which
// leaves the rest of the program plenty. Under a low limit helpers read nothing ahead and the walk
// reads every folder.
std::size_t StorageReadAhead::descriptorBudget(const StorageScanOptions& options, std::size_t helpers) {
    rlimit limit{};
    std::size_t open = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        open = std::min<std::size_t>(open, static_cast<std::size_t>(limit.rlim_cur));
    }
    std::size_t others = static_cast<std::size_t>(options.maxDepth()) + 1 + helpers;
    return open / 2 > others ? open / 2 - others : 0;
}

void StorageReadAhead::holdDescriptor(StorageAheadFolder& folder, platform::UniqueFd fd) {
    folder.fd = std::move(fd);
    folder.openCount_ = &open_;
    open_.fetch_add(1);
}

std::shared_ptr<StorageAheadFolder> StorageReadAhead::queueRoot(platform::UniqueFd fd, Url url,
                                                                const StorageMetadata& facts) {
    // The process's descriptor table grows as descriptors are opened, and each time it grows while
    // other threads share it, opening stalls in every thread for a grace period of the kernel (tens
    // of milliseconds). Growing it once to what the read-ahead may hold, before any helper starts,
    // costs nothing.
    std::size_t most = std::min(descriptors_, hardWindow_ + 9 * retiredBatch_) +
                       static_cast<std::size_t>(options_.maxDepth()) + 1 + maxHelpers_;
    if (descriptors_ > 0) {
        int highest = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, static_cast<int>(most));
        if (highest >= 0) {
            ::close(highest);
        }
    }
    auto root = std::make_shared<StorageAheadFolder>();
    holdDescriptor(*root, std::move(fd));
    root->url = std::move(url);
    root->expected = facts;
    root->position_ = std::make_shared<std::vector<std::uint32_t>>();
    Batch batch{root};
    queue(batch);
    return root;
}

// At most `retiredBatch_` folders wait here and eight times as many with the helpers, queued or
// being destroyed; past that the walk destroys them itself.
void StorageReadAhead::retire(FolderPtr folder) {
    walkRetired_.push_back(std::move(folder));
    if (walkRetired_.size() < retiredBatch_) {
        return;
    }
    StorageAheadLock lock(mutex_);
    if (retiredHeld_ + walkRetired_.size() > 8 * retiredBatch_) {
        lock.unlock();
        destroy(walkRetired_);
        return;
    }
    retiredHeld_ += walkRetired_.size();
    for (FolderPtr& done : walkRetired_) {
        retired_.push_back(std::move(done));
    }
    walkRetired_.clear();
    chores_.store(true);
    bool sleeping = sleeping_ > 0;
    lock.unlock();
    wake(sleeping ? 1 : 0);
}

void StorageReadAhead::prefault(void* begin, std::size_t bytes) {
    StorageAheadLock lock(mutex_);
    if (prefaultBytes_ > 0) {
        return; // the last request is still waiting for a helper
    }
    prefaultBegin_ = begin;
    prefaultBytes_ = bytes;
    chores_.store(true);
    bool sleeping = sleeping_ > 0;
    lock.unlock();
    wake(sleeping ? 1 : 0);
}

void StorageReadAhead::stop() {
    if (!stopping_.exchange(true)) {
        StorageAheadLock lock(mutex_);
        helpersWake_.notify_all();
    }
}

} // namespace ostrel
