// The Uninstall list's orders over a large catalog: the list is ordered again on every change of
// the search text, the order or a measured size.
#include "OstrelKelto/KeltoUninstallState.hpp"
#include "OstrelPlatform/Text.hpp"

#include <benchmark/benchmark.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ostrel;

std::vector<KeltoApplication> catalog(int count) {
    std::mt19937 random(7);
    std::vector<KeltoApplication> apps;
    for (int i = 0; i < count; ++i) {
        KeltoApplication app;
        app.name = "App " + std::to_string(random() % 100000) + (i % 3 == 0 ? " Pro" : "");
        // Names are random and can repeat; the index keeps each URL distinct, which matters
        // because the sizes are keyed by URL.
        app.url = Url::file("/Applications/" + app.name + " " + std::to_string(i) + ".app");
        apps.push_back(std::move(app));
    }
    return apps;
}

void sortCatalog(benchmark::State& state, KeltoApplicationSort sort) {
    platform::setCollationLocale("en_US");
    const std::vector<KeltoApplication> apps = catalog(static_cast<int>(state.range(0)));
    std::map<Url, KeltoSizeEstimate> sizes;
    for (std::size_t i = 0; i < apps.size(); i += 2) {
        // Every second application gets a size and half of those get `true`: of 300, 150 have a
        // size and 75 the flag. The order by size thus also meets applications without one.
        sizes.insert_or_assign(apps[i].url, KeltoSizeEstimate(i * 4096, i % 4 == 0));
    }
    for (auto _ : state) {
        // `apps` is const, so each iteration sorts from the same unsorted order and not from the
        // previous result.
        benchmark::DoNotOptimize(keltoSorted(sort, apps, sizes));
    }
    // Lets the library report applications per second, comparable between 300 and 3,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void byName(benchmark::State& state) {
    sortCatalog(state, KeltoApplicationSort::nameAscending);
}
void bySize(benchmark::State& state) {
    sortCatalog(state, KeltoApplicationSort::sizeDescending);
}

} // namespace

BENCHMARK(byName)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(bySize)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
