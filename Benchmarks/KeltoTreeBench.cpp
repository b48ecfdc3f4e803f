// Fingerprinting a folder must cost at most 1.8 times a bare parallel scan of the same folder, measured
// interleaved (scan, capture, scan, …) so that both see the same state of the process's memory:
// `Interleaved` reports the two medians and their ratio. Both run over one folder of 40,000 entries
// (199 folders of 200 empty files, and the folder itself), the most a fingerprint accepts. The
// separate loops of `StorageScanner.scan` and `KeltoTree.capture` are kept for comparison.
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ostrel;

class Fixture {
public:
    Fixture() {
        std::string base = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
        std::string pattern = base + "/ostrel-tree-bench-XXXXXX";
        // Fills in the X characters within `pattern` itself, which then names the new folder.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        // 199 * 200 files + 199 folders + the root = 40,000 nodes. The scan options and the checks
        // after each scan repeat that total, so changing either loop bound means changing them as
        // well.
        for (int folder = 0; folder < 199; ++folder) {
            std::string path = root_ + "/folder-" + std::to_string(folder);
            std::filesystem::create_directory(path);
            for (int file = 0; file < 200; ++file) {
                int fd = ::open((path + "/file-" + std::to_string(file) + ".dat").c_str(),
                                O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                // A file that could not be created is not reported here; it shows when a scan
                // counts fewer than 40,000 nodes and its benchmark stops with an error.
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    Url url() const { return Url::file(root_); }

private:
    std::string root_;
};

const Fixture& fixture() {
    // Created on first use and shared by the three benchmarks. Each of them asks for the URL
    // before its loop, so building the folder is never timed.
    static Fixture shared;
    return shared;
}

void bareScan(benchmark::State& state) {
    const Url url = fixture().url();
    // Read once outside the loop: the scan takes the folder's device and inode along with its URL,
    // and fetching them is not part of what is measured.
    const KeltoStamp stamp = KeltoStamp::read(url);
    StorageScanner scanner;
    for (auto _ : state) {
        StorageInventory inventory =
            scanner.scan(url, StorageIdentity{stamp.device, stamp.inode}, StorageScanOptions(40000, 96, 30),
                         StorageCancellation::never());
        // Both conditions are needed: the count shows that nothing of the fixture is absent, the
        // state that the scan itself regards its result as whole.
        if (inventory.nodes.size() != 40000 || inventory.state != StorageScanState::complete) {
            state.SkipWithError("the scan did not see the whole folder");
            break;
        }
        benchmark::DoNotOptimize(inventory);
    }
}

void capture(benchmark::State& state) {
    const Url url = fixture().url();
    for (auto _ : state) {
        KeltoTree tree = KeltoTree::capture(url, StorageCancellation::never());
        benchmark::DoNotOptimize(tree);
    }
}

// Takes a copy, so sorting leaves the caller's samples in order. An even count yields the upper of
// the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One scan and one capture per iteration, each timed on its own.
void interleaved(benchmark::State& state) {
    const Url url = fixture().url();
    const KeltoStamp stamp = KeltoStamp::read(url);
    StorageScanner scanner;
    std::vector<double> scans;
    std::vector<double> captures;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys the inventory before `scanned` is read, so freeing its
            // 40,000 nodes counts towards the scan. Without the block it would live on through the
            // capture and be freed after it, changing both the scan's time and the memory the
            // capture starts with.
            StorageInventory inventory =
                scanner.scan(url, StorageIdentity{stamp.device, stamp.inode},
                             StorageScanOptions(40000, 96, 30), StorageCancellation::never());
            if (inventory.nodes.size() != 40000 || inventory.state != StorageScanState::complete) {
                state.SkipWithError("the scan did not see the whole folder");
                break;
            }
            benchmark::DoNotOptimize(inventory);
        }
        // One reading ends the scan and starts the capture, so no time between them is lost or
        // counted twice.
        auto scanned = std::chrono::steady_clock::now();
        KeltoTree tree = KeltoTree::capture(url, StorageCancellation::never());
        benchmark::DoNotOptimize(tree);
        auto captured = std::chrono::steady_clock::now();
        scans.push_back(std::chrono::duration<double, std::milli>(scanned - start).count());
        captures.push_back(std::chrono::duration<double, std::milli>(captured - scanned).count());
    }
    // After an early stop these cover the iterations completed so far; with none, both medians are
    // 0.
    const double scan = median(scans);
    const double capture = median(captures);
    state.counters["scan_ms"] = scan;
    state.counters["capture_ms"] = capture;
    // A scan of 10 ms and a capture of 15 ms give 1.5. The check avoids dividing by zero when no
    // scan was recorded.
    state.counters["ratio"] = scan > 0 ? capture / scan : 0;
}

} // namespace

// The time the library prints for this benchmark covers scan and capture together; the separate
// figures are in its counters. Real time matches the steady clock used inside the loop and
// includes work on other threads.
BENCHMARK(interleaved)->Name("Interleaved/40000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareScan)->Name("StorageScanner.scan/40000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(capture)->Name("KeltoTree.capture/40000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
