// The cost of one preference change (the whole file written again, flushed with its folder) and
// of opening a store, for a store of a typical size.
#include "OstrelDesktop/UserDefaults.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Two costs are timed against stores of 10 and 200 keys: changing one value, and opening the store
// with a first read. Each benchmark call works in a temporary folder of its own, fills it before
// the timed loop and deletes it afterwards, so neither setup nor cleanup is measured.
std::string makeFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/ostrel-defaults-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

void fill(ostrel::UserDefaults& defaults, int keys) {
    for (int i = 0; i < keys; ++i) {
        defaults.set("key." + std::to_string(i),
                     i % 2 == 0 ? ostrel::DefaultsValue(true) : ostrel::DefaultsValue("text"));
    }
}

void setOneValue(benchmark::State& state) {
    std::string folder = makeFolder();
    ostrel::UserDefaults defaults(folder, "com.example.bench");
    fill(defaults, static_cast<int>(state.range(0)));
    bool value = false;
    for (auto _ : state) {
        // The value flips on each pass, so every set differs from the one before it.
        benchmark::DoNotOptimize(defaults.set("ostrel.usageConsent.v1", value = !value));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(setOneValue)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

void openStore(benchmark::State& state) {
    std::string folder = makeFolder();
    {
        // The inner block destroys the filling store before the loop opens new ones on the same
        // folder.
        ostrel::UserDefaults defaults(folder, "com.example.bench");
        fill(defaults, static_cast<int>(state.range(0)));
    }
    for (auto _ : state) {
        ostrel::UserDefaults defaults(folder, "com.example.bench");
        benchmark::DoNotOptimize(defaults.boolValue("key.0"));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(openStore)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
