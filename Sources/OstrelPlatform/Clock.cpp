#include "OstrelPlatform/Clock.hpp"

#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>

namespace ostrel::platform {

double continuousSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {

Timespec wallNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {ts.tv_sec, ts.tv_nsec};
}

/// Taken while the library is loaded, before any code of ours can write a file.
const Timespec loadedAt = wallNow();

/// The start of this process from /proc/self/stat (field 22, clock ticks since boot) carried over
/// to the wall clock; nothing when it cannot be read.
bool startFromProc(Timespec& out) {
    std::ifstream in("/proc/self/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    // The command name (field 2) is in parentheses and may hold spaces: count after its end.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int number = 3; number <= 22 && (fields >> field); ++number) {
        if (number == 22) {
            ticks = std::stoull(field);
        }
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (ticks == 0 || perSecond <= 0) {
        return false;
    }
    timespec boot{};
    timespec real{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_REALTIME, &real);
    const long double sinceBoot = static_cast<long double>(boot.tv_sec) + boot.tv_nsec / 1e9L;
    const long double started = static_cast<long double>(ticks) / static_cast<long double>(perSecond);
    const long double wall =
        static_cast<long double>(real.tv_sec) + real.tv_nsec / 1e9L - (sinceBoot - started);
    if (wall <= 0) {
        return false;
    }
    out.seconds = static_cast<std::int64_t>(wall);
    out.nanoseconds = static_cast<std::int64_t>((wall - static_cast<long double>(out.seconds)) * 1e9L);
    return true;
}

} // namespace

Timespec processStartTime() {
    static const Timespec started = [] {
        Timespec fromProc;
        try {
            if (startFromProc(fromProc) &&
                (fromProc.seconds < loadedAt.seconds ||
                 (fromProc.seconds == loadedAt.seconds && fromProc.nanoseconds <= loadedAt.nanoseconds))) {
                return fromProc;
            }
        } catch (const std::exception&) {
        }
        return loadedAt;
    }();
    return started;
}

} // namespace ostrel::platform
