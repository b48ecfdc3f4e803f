#include "OstrelStorageCore/StorageMemory.hpp"

#include <mutex>
#include <new>
#include <sys/mman.h>

namespace ostrel::storageMemory {

namespace {

struct Kept {
    std::mutex lock;
    std::vector<void*> blocks; // guarded by the lock
};

Kept& keptBlocksOfProcess() {
    // Never destroyed: inventories may be freed while the process ends.
    static Kept* const kept = new Kept();
    return *kept;
}

} // namespace

void take(std::size_t count, std::vector<void*>& out, void** fresh, std::size_t* freshCount) {
    if (fresh != nullptr) {
        *fresh = nullptr;
        *freshCount = 0;
    }
    out.reserve(out.size() + count);
    {
        Kept& kept = keptBlocksOfProcess();
        std::lock_guard guard(kept.lock);
        while (count > 0 && !kept.blocks.empty()) {
            out.push_back(kept.blocks.back());
            kept.blocks.pop_back();
            --count;
        }
    }
    if (count == 0) {
        return;
    }
    // One mapping for the fresh blocks: each can be given back on its own later.
    void* mapped =
        ::mmap(nullptr, count * blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<char*>(mapped) + i * blockBytes);
    }
    if (fresh != nullptr) {
        *fresh = mapped;
        *freshCount = count;
    }
}

void give(void* block) noexcept {
    Kept& kept = keptBlocksOfProcess();
    {
        std::lock_guard guard(kept.lock);
        if (kept.blocks.size() < keptBlocks) {
            try {
                kept.blocks.push_back(block);
                return;
            } catch (const std::bad_alloc&) {
                // no room to keep it: back to the system
            }
        }
    }
    ::munmap(block, blockBytes);
}

std::size_t kept() {
    Kept& kept = keptBlocksOfProcess();
    std::lock_guard guard(kept.lock);
    return kept.blocks.size();
}

} // namespace ostrel::storageMemory
