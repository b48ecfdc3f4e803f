/*
 * Reads the wall clock, which can jump when system time is set, as fractional seconds.
 */
#include "OstrelPlatform/Date.hpp"

#include <time.h>

namespace ostrel {

Date Date::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Date::since1970(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

} // namespace ostrel
