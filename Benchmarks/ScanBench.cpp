// scan-bench: scans one folder and prints what it found.
//
//   scan-bench [--sequential] [--max-entries N] [--max-depth N] [--max-duration SECONDS] ROOT
//
// The limits default to the widest the scanner allows (1000000 entries, depth 256, 900 seconds).
// The scanner's default (parallel) walk is used unless --sequential asks for the sequential one.
// Prints one line:
// entries=N logical=N allocated=N issues=N state=S elapsed=SECONDS
//
// Like any command-line tool it exits without freeing the inventory: what it measures is the scan.

#include "OstrelStorageCore/StorageScanner.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(
        stderr, "usage: scan-bench [--sequential] [--max-entries N] [--max-depth N] [--max-duration SECONDS] "
                "ROOT\n");
    return 2;
}

bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    double maxEntries = 1'000'000;
    double maxDepth = 256;
    double maxDuration = 900;
    const char* root = nullptr;
    ostrel::StorageScanner scanner;
    for (int i = 1; i < argc; ++i) {
        double* target = nullptr;
        if (std::strcmp(argv[i], "--sequential") == 0) {
            scanner.mode = ostrel::StorageScanner::Mode::sequential;
            continue;
        }
        if (std::strcmp(argv[i], "--max-entries") == 0) {
            target = &maxEntries;
        } else if (std::strcmp(argv[i], "--max-depth") == 0) {
            target = &maxDepth;
        } else if (std::strcmp(argv[i], "--max-duration") == 0) {
            target = &maxDuration;
        } else if (argv[i][0] == '-' || root != nullptr) {
            return usage();
        } else {
            root = argv[i];
            continue;
        }
        if (i + 1 >= argc || !parseNumber(argv[++i], *target)) {
            return usage();
        }
    }
    if (root == nullptr) {
        return usage();
    }

    ostrel::StorageScanOptions options(static_cast<std::int64_t>(maxEntries),
                                       static_cast<std::int64_t>(maxDepth), maxDuration);
    ostrel::StorageCancellation cancellation;
    auto start = std::chrono::steady_clock::now();
    try {
        auto inventory = scanner.scan(ostrel::Url::file(root), std::nullopt, options, cancellation);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const auto& top = inventory.root();
        std::printf("entries=%zu logical=%llu allocated=%llu issues=%lld state=%s elapsed=%.3f\n",
                    inventory.nodes.size(), static_cast<unsigned long long>(top.logicalBytes),
                    static_cast<unsigned long long>(top.allocatedBytes),
                    static_cast<long long>(inventory.issueCount),
                    std::string(ostrel::rawValue(inventory.state)).c_str(), elapsed.count());
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const ostrel::StorageScanError& error) {
        std::fprintf(stderr, "scan-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
