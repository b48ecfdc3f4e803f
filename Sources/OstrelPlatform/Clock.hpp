#pragma once

namespace ostrel::platform {

/// Seconds on a monotonic clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME).
/// Only differences of its readings mean anything.
double continuousSeconds();

} // namespace ostrel::platform
