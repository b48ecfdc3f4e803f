/*
 * Stores nodes in fixed-size segments, and the texts and index lists they can view in two arenas,
 * all built on blocks from the process-wide `storageMemory`. Growing adds a segment or a block and
 * moves nothing, so node references and kept views stay valid until `release()`. Blocks pass
 * through `stock_`, which can be filled ahead with `stock` and is otherwise refilled one at a time
 * by `block()`. Clearing, destruction and move assignment all end in `release()`, which gives the
 * blocks back.
 */
#include "OstrelStorageCore/StorageNodes.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace ostrel {

// With no node per segment, adding a segment would make no room for the node that `emplace_back`
// builds next.
static_assert(StorageNodes::perSegment > 0);

StorageNodes::StorageNodes(const StorageNodes& other) {
    for (const StorageNode& node : other) {
        push_back(node);
    }
}

StorageNodes::StorageNodes(StorageNodes&& other) noexcept {
    *this = std::move(other);
}

StorageNodes& StorageNodes::operator=(const StorageNodes& other) {
    if (this != &other) {
        StorageNodes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

StorageNodes& StorageNodes::operator=(StorageNodes&& other) noexcept {
    if (this != &other) {
        // Emptying this container first means the swaps leave the source empty. The blocks
        // themselves stay where they are, so references and views into them remain valid under the
        // new owner.
        release();
        std::swap(segments_, other.segments_);
        std::swap(size_, other.size_);
        std::swap(text_, other.text_);
        std::swap(indexes_, other.indexes_);
        std::swap(stock_, other.stock_);
    }
    return *this;
}

StorageNodes::~StorageNodes() {
    release();
}

void StorageNodes::release() noexcept {
    // The nodes were built in place in raw blocks, so their destructors must be called by hand,
    // and before the segments are given away.
    for (std::size_t i = 0; i < size_; ++i) {
        (*this)[i].~StorageNode();
    }
    size_ = 0;
    for (StorageNode* segment : segments_) {
        storageMemory::give(segment);
    }
    segments_.clear();
    for (Arena* arena : {&text_, &indexes_}) {
        for (void* block : arena->blocks) {
            storageMemory::give(block);
        }
        // Large pieces came from `new char[]`, not from the block store, so they are deleted here
        // instead of given back.
        for (char* large : arena->large) {
            delete[] large;
        }
        *arena = Arena();
    }
    returnStock();
}

void StorageNodes::clear() {
    release();
}

StorageNode& StorageNodes::at(std::size_t index) {
    // An index equal to `size_` is refused too: a segment can have room there, but no node has
    // been built in it.
    if (index >= size_) {
        throw std::out_of_range("StorageNodes::at");
    }
    return (*this)[index];
}

const StorageNode& StorageNodes::at(std::size_t index) const {
    if (index >= size_) {
        throw std::out_of_range("StorageNodes::at");
    }
    return (*this)[index];
}

void* StorageNodes::block() {
    // Taking a block from the store can throw `std::bad_alloc`; the stock is then still empty.
    if (stock_.empty()) {
        storageMemory::take(1, stock_);
    }
    void* taken = stock_.back();
    stock_.pop_back();
    return taken;
}

StorageNode& StorageNodes::emplace_back() {
    if (size_ == capacity()) {
        // Room for the pointer is made before the block is taken, so the append cannot fail and
        // lose the block.
        segments_.reserve(segments_.size() + 1);
        segments_.push_back(static_cast<StorageNode*>(block()));
    }
    StorageNode* node = new (&(*this)[size_]) StorageNode();
    // Counted only once the node exists, so `release()` never destroys one whose constructor
    // threw. The segment stays and serves the next call.
    ++size_;
    return *node;
}

// Tops the stock up to `count` blocks and reports the newly mapped range. `fresh` stays null and
// `freshBytes` 0 when the stock suffices or the store's kept blocks cover the need.
void StorageNodes::stock(std::size_t count, void*& fresh, std::size_t& freshBytes) {
    fresh = nullptr;
    freshBytes = 0;
    if (stock_.size() >= count) {
        return;
    }
    std::size_t freshCount = 0;
    // Blocks are handed out from the back: the fresh ones go first, in order.
    std::vector<void*> taken;
    storageMemory::take(count - stock_.size(), taken, &fresh, &freshCount);
    stock_.reserve(stock_.size() + taken.size());
    // With s0 and s1 in stock and `count` 5, three blocks are taken, say the kept block k and the
    // fresh f0 and f1. The stock becomes f1, f0, k, s0, s1 and is handed out as s1, s0, k, f0, f1,
    // so the fresh blocks are used in ascending address order.
    stock_.insert(stock_.begin(), taken.rbegin(), taken.rend());
    freshBytes = freshCount * storageMemory::blockBytes;
}

void StorageNodes::returnStock() noexcept {
    for (void* block : stock_) {
        storageMemory::give(block);
    }
    stock_.clear();
}

void* StorageNodes::allocate(Arena& arena, std::size_t bytes, std::size_t alignment) {
    // Requests above a quarter of a block get their own allocation, which limits the space left
    // unused at the end of a block when a smaller request does not fit.
    if (bytes > storageMemory::blockBytes / 4) {
        arena.large.reserve(arena.large.size() + 1);
        char* large = new char[bytes];
        arena.large.push_back(large);
        arena.largeBytes += bytes;
        return large;
    }
    // Rounds the used size up to the alignment: 10 used bytes with alignment 4 give 12, and with
    // alignment 1 stay 10.
    std::size_t at = (arena.used + alignment - 1) / alignment * alignment;
    // A piece never spans two blocks, as separate blocks need not be adjacent. `used` is updated
    // only afterwards, so a failure to get a block leaves it as it was.
    if (at + bytes > storageMemory::blockBytes) {
        arena.blocks.reserve(arena.blocks.size() + 1);
        arena.blocks.push_back(block());
        at = 0;
    }
    arena.used = at + bytes;
    return static_cast<char*>(arena.blocks.back()) + at;
}

std::string_view StorageNodes::keepText(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    char* kept = static_cast<char*>(allocate(text_, text.size(), 1));
    std::memcpy(kept, text.data(), text.size());
    // The view carries its length and has no terminating zero.
    return {kept, text.size()};
}

std::string_view StorageNodes::keepPath(std::string_view folder, std::string_view name) {
    while (!name.empty() && name.front() == '/') {
        name.remove_prefix(1);
    }
    // "/a" with "b" gives "/a/b", and "/" with "b" gives "/b" without a second slash. An empty
    // folder also gets the slash.
    const bool slash = folder.empty() || folder.back() != '/';
    std::size_t size = folder.size() + (slash ? 1 : 0) + name.size();
    // A name never ends in "/"; the text is as `Url::file` would keep it.
    char* kept = static_cast<char*>(allocate(text_, size, 1));
    std::memcpy(kept, folder.data(), folder.size());
    if (slash) {
        kept[folder.size()] = '/';
    }
    std::memcpy(kept + size - name.size(), name.data(), name.size());
    return {kept, size};
}

const std::int32_t* StorageNodes::keepIndexes(const std::int32_t* indexes, std::size_t count) {
    if (count == 0) {
        return nullptr;
    }
    auto* kept =
        static_cast<std::int32_t*>(allocate(indexes_, count * sizeof(std::int32_t), alignof(std::int32_t)));
    std::memcpy(kept, indexes, count * sizeof(std::int32_t));
    return kept;
}

// Counts whole blocks even when partly filled, so 3 segments with 1 text and 1 index block count
// as 5. Blocks waiting in `stock_` are left out.
std::size_t StorageNodes::bytesUsed() const {
    std::size_t blocks = segments_.size() + text_.blocks.size() + indexes_.blocks.size();
    return blocks * storageMemory::blockBytes + text_.largeBytes + indexes_.largeBytes;
}

// The sizes must agree before the loop, which reads both containers at the same indexes; how the
// nodes are stored does not matter.
bool operator==(const StorageNodes& a, const StorageNodes& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace ostrel
