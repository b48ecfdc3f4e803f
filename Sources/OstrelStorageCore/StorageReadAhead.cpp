#include "OstrelStorageCore/StorageReadAhead.hpp"

#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelStorageCore/StorageWalk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr std::size_t mostAheadEntries = std::size_t{1} << 16;
constexpr int spins = 64;
constexpr std::size_t batchSize = 32;   // sub-folders queued at once
constexpr std::size_t mostRetired = 64; // folders the walk is done with, handed over at once
constexpr std::size_t interruptionInterval = 256;
constexpr std::size_t worthHelpers = 16;  // folders or chunks waiting before the first helper starts
constexpr std::size_t worthHelper = 2;    // folders or chunks waiting per free helper worth one more
constexpr std::size_t chunkSize = 256;    // entries of a large folder read at once
constexpr std::size_t chunkedFrom = 1024; // entries that make a folder large
// A folder whose own size (its entry's st_size) is at least this holds thousands of entries, and
// listing it takes long: it is read as soon as it is found, before its turn.
constexpr std::uint64_t longListing = 256 * 1024;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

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

StorageReadAhead::~StorageReadAhead() {
    shutDown();
}

void StorageReadAhead::shutDown() {
    {
        platform::MutexLock lock(mutex_);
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

std::vector<StorageLateChange> StorageReadAhead::finish() {
    shutDown();
    for (FolderPtr& folder : walkRetired_) {
        retired_.push_back(std::move(folder));
    }
    walkRetired_.clear();
    destroy(retired_);
    return std::move(changes_);
}

// Makes the after-listing checks of folders the walk is done with, then destroys them.
void StorageReadAhead::destroy(Batch& done) {
    std::vector<StorageLateChange> changes;
    for (const FolderPtr& folder : done) {
        if (!folder->check) {
            continue;
        }
        platform::FileStatus after;
        if (platform::fstatFd(folder->fd.get(), after) != 0 || after.modified != folder->expected.modified ||
            after.changed != folder->expected.changed) {
            changes.push_back(*folder->check);
        }
    }
    done.clear();
    if (!changes.empty()) {
        platform::MutexLock lock(mutex_);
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
    platform::MutexLock lock(mutex_);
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
        if (!hasRoom(heap_.front().position.get())) {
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

// Whether the read-ahead may grow by one more folder: the one queued at `queued`, or (without one)
// the first sub-folder of a folder just read, which comes next in the walk's order.
bool StorageReadAhead::hasRoom(const std::vector<std::uint32_t>* queued) const {
    std::size_t entries = aheadEntries_.load();
    if (open_.load() >= descriptors_ || entries >= maxAheadEntries_ ||
        walked_.load(std::memory_order_relaxed) + entries >=
            static_cast<std::size_t>(options_.maxEntries())) {
        return false;
    }
    std::size_t folders = ahead_.load();
    if (folders < window_) {
        return true;
    }
    // Beyond the window, only folders that come before the furthest one taken: folders found late
    // deep down are needed before those read far ahead.
    return folders < hardWindow_ && (queued == nullptr || *queued < frontier_);
}

void StorageReadAhead::help() {
    platform::MutexLock lock(mutex_);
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
                         chores_.load(std::memory_order_relaxed) || !hasRoom(nullptr))) {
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

void StorageReadAhead::await(const FolderPtr& folder) {
    if (!folder->listed.load(std::memory_order_acquire)) {
        platform::MutexLock lock(mutex_);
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
        relax();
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
            platform::MutexLock lock(mutex_);
            held_.store(false);
        }
        helpersWake_.notify_all();
    }
}

// At most `retiredBatch_` folders wait here and eight times as many with the helpers, queued or
// being destroyed; past that the walk destroys them itself.
void StorageReadAhead::retire(FolderPtr folder) {
    walkRetired_.push_back(std::move(folder));
    if (walkRetired_.size() < retiredBatch_) {
        return;
    }
    platform::MutexLock lock(mutex_);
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
    platform::MutexLock lock(mutex_);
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
        platform::MutexLock lock(mutex_);
        helpersWake_.notify_all();
    }
}

// The token does not end a listing: a hook ahead may have set it, and then the walk needs the
// whole folder. When it was set from elsewhere the walk stops at its next test, and so do listings.
bool StorageReadAhead::interrupted() const {
    return stopping_.load(std::memory_order_relaxed) ||
           platform::continuousSeconds() - began_ >= options_.maxDuration();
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

void StorageReadAhead::markFinished(StorageAheadFolder& folder) {
    folder.finished.store(true);
    notifyWalk(folder);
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
        platform::MutexLock lock(ahead_.mutex_);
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
        if (error != 0) {
            current.openIssue = error == EACCES || error == EPERM ? StorageIssueReason::permission
                                                                  : StorageIssueReason::changed;
            return;
        }
        platform::FileStatus opened;
        if (platform::fstatFd(fd.get(), opened) != 0 || opened.device != current.expected.device ||
            opened.inode != current.expected.inode) {
            current.openIssue = StorageIssueReason::changed;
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
        platform::MutexLock lock(mutex_);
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
            platform::MutexLock lock(mutex_);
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
