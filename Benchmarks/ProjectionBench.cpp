// projection-bench: the disk map's projection of a scanned folder's root (Google Benchmark).
// The folder is OSTREL_BENCH_ROOT, /usr when unset, scanned once with the disk map's limits.

#include "OstrelStorageCore/StorageProjection.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

// The disk map's root projection is timed here over one real folder, by logical and by allocated
// size. The inventory sits in a function-local static, so the first benchmark to ask for it pays
// for the scan, and later calls, including the library's repeated calls while it settles on an
// iteration count, get the same object. rootProjection fetches it before the state loop, which
// keeps the scan out of the measured time. The node count goes out as a counter, since a time
// means little without the tree's size.
const ostrel::StorageInventory& scanned() {
    static const ostrel::StorageInventory inventory = [] {
        const char* root = std::getenv("OSTREL_BENCH_ROOT");
        ostrel::StorageCancellation cancellation;
        auto result =
            ostrel::StorageScanner().scan(ostrel::Url::file(root != nullptr ? root : "/usr"), std::nullopt,
                                          ostrel::StorageScanOptions(250'000, 128, 180), cancellation);
        std::fprintf(stderr, "scanned %zu entries\n", result.nodes.size());
        return result;
    }();
    return inventory;
}

void rootProjection(benchmark::State& state, ostrel::StorageMetric metric) {
    const auto& inventory = scanned();
    ostrel::StorageCancellation cancellation;
    for (auto _ : state) {
        auto projection = inventory.projection(0, metric, 256, 500, 0, cancellation);
        benchmark::DoNotOptimize(projection);
    }
    state.counters["nodes"] = static_cast<double>(inventory.nodes.size());
}

void BM_RootProjectionLogical(benchmark::State& state) {
    rootProjection(state, ostrel::StorageMetric::logical);
}
void BM_RootProjectionAllocated(benchmark::State& state) {
    rootProjection(state, ostrel::StorageMetric::allocated);
}

BENCHMARK(BM_RootProjectionLogical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootProjectionAllocated)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
