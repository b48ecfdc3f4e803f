#pragma once

#include <cstddef>

namespace ostrel {

/// Writes `size` bytes to `fd`, continuing after short writes; false when a write fails or makes
/// no progress.
bool writeFully(int fd, const void* data, std::size_t size);

} // namespace ostrel
