#include "OstrelPlatform/Clock.hpp"

#include <time.h>

namespace ostrel::platform {

double continuousSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace ostrel::platform
