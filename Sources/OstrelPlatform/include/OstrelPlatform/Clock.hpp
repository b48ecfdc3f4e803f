#pragma once

#include "OstrelPlatform/FileStatus.hpp"

namespace ostrel::platform {

/// Seconds on a monotonic clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME).
/// Only differences of its readings mean anything.
double continuousSeconds();

/// The wall-clock time at which this process started (from its start in /proc/self/stat, within a
/// clock tick; the moment this library was loaded where that cannot be read).
Timespec processStartTime();

} // namespace ostrel::platform
