// Fingerprinting a folder must cost at most 1.5 times a bare scan of the same folder. Both run over
// one folder of 40,000 entries (199 folders of 200 empty files, and the folder itself), the most a
// fingerprint accepts.
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

using namespace ostrel;

class Fixture {
public:
    Fixture() {
        std::string base = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
        std::string pattern = base + "/ostrel-tree-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        for (int folder = 0; folder < 199; ++folder) {
            std::string path = root_ + "/folder-" + std::to_string(folder);
            std::filesystem::create_directory(path);
            for (int file = 0; file < 200; ++file) {
                int fd = ::open((path + "/file-" + std::to_string(file) + ".dat").c_str(),
                                O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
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
    static Fixture shared;
    return shared;
}

void bareScan(benchmark::State& state) {
    const Url url = fixture().url();
    const KeltoStamp stamp = KeltoStamp::read(url);
    StorageScanner scanner;
    for (auto _ : state) {
        StorageInventory inventory =
            scanner.scan(url, StorageIdentity{stamp.device, stamp.inode}, StorageScanOptions(40000, 96, 30),
                         StorageCancellation::never());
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

} // namespace

BENCHMARK(bareScan)->Name("StorageScanner.scan/40000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(capture)->Name("KeltoTree.capture/40000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
