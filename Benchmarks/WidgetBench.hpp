#pragma once

// What the benchmarks that drive widgets share: the clock they time with and the way they start.

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace ostrel::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Chooses the offscreen platform unless QT_QPA_PLATFORM names another; call before the application
/// is made.
inline void useOffscreenPlatformByDefault() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

/// The number of rounds given as the first argument, or `fallback`.
inline int roundsFrom(int argc, char** argv, int fallback) {
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback;
}

/// The median, the 95th percentile and the worst of some timings.
struct Spread {
    double median;
    double p95;
    double worst;
};

inline Spread spreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 95 / 100], samples.back()};
}

} // namespace ostrel::bench
