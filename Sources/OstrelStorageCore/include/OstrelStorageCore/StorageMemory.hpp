#pragma once

// Internal to the scan engine: the memory that inventories keep their nodes, paths and indexes in.

#include <cstddef>
#include <vector>

namespace ostrel::storageMemory {

/// Inventories take memory in blocks of this size.
inline constexpr std::size_t blockBytes = std::size_t{256} << 10;

/// The blocks given back and not yet taken again that the process keeps, at most: a scan that
/// follows one whose inventory is gone finds its memory resident instead of faulting it in anew.
/// Beyond it, blocks go back to the system.
inline constexpr std::size_t keptBlocks = 512; // 128 MiB

/// Adds `count` blocks to `out`: blocks given back first, then fresh ones, which the system makes
/// memory only as they are first touched. `fresh` receives where the fresh ones lie: one range of
/// `freshCount` blocks, or nothing. Throws `std::bad_alloc` when the system has no memory.
void take(std::size_t count, std::vector<void*>& out, void** fresh = nullptr,
          std::size_t* freshCount = nullptr);

/// Gives a block back.
void give(void* block) noexcept;

/// Blocks kept for the next scan now.
std::size_t kept();

} // namespace ostrel::storageMemory
