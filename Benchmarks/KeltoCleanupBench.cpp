// The App Cleanup review must cost at most 1.5 times fingerprinting the folders it lists: beyond
// the scans, its own work (the inventory walk, the bundle inspections, classification and the
// overlap rule) stays small. The fixture holds 200 applications, each with one cache folder of
// 1,000 small files. The review lists at most 120 items, so besides fingerprinting all 200
// folders the benchmark also fingerprints exactly the 120 folders the review reaches.
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ostrel;

constexpr int applicationCount = 200;
constexpr int filesPerCache = 1000;

void writeFile(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure too, so the fixture never continues with a truncated file.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write " + path);
    }
    ::close(fd);
}

class Fixture {
public:
    Fixture() {
        // Resolves symbolic links in the temporary folder's path, so the URLs built from `root_`
        // are real paths from the start.
        std::string base = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
        std::string pattern = base + "/ostrel-cleanup-bench-XXXXXX";
        // `mkdtemp` replaces the X characters in place, so afterwards `pattern` holds the name of
        // the folder it created.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        std::filesystem::create_directories(root_ + "/Applications");
        std::filesystem::create_directories(root_ + "/home/Library/Caches");
        for (int i = 0; i < applicationCount; ++i) {
            // 1000 to 1199: always four digits, so the names sort in the order they were created.
            std::string number = std::to_string(1000 + i);
            std::string identifier = "com.example.app" + number;
            std::string bundle = root_ + "/Applications/App " + number + ".app";
            std::filesystem::create_directories(bundle + "/Contents");
            writeFile(bundle + "/Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>" +
                          identifier +
                          "</string>"
                          "<key>CFBundleName</key><string>App " +
                          number + "</string></dict></plist>\n");
            // Named after the identifier written to the Info.plist above, which is what ties the
            // cache folder to its application. Both must keep using the same string.
            std::string cache = root_ + "/home/Library/Caches/" + identifier;
            std::filesystem::create_directory(cache);
            for (int file = 0; file < filesPerCache; ++file) {
                writeFile(cache + "/entry-" + std::to_string(file) + ".cache", "cached bytes");
            }
            caches_.push_back(Url::file(cache));
        }
    }
    ~Fixture() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing; an exception leaving a
        // destructor would end the process.
        std::filesystem::remove_all(root_, ignored);
    }

    // Every path lies under `root_`, so the review is pointed at the fixture and not at the user's
    // own folders. The constructor creates only `Applications` and `home/Library/Caches` of these;
    // the other paths are just named.
    KeltoScope scope() const {
        return KeltoScope(Url::file(root_ + "/home"), {Url::file(root_ + "/Applications")},
                          Url::file(root_ + "/home/Library/Application Support/OstrelKelto"),
                          Url::file(root_ + "/Applications/Ostrel Kelto.app"),
                          Url::file(root_ + "/home/.local/share/Trash"));
    }
    const std::vector<Url>& caches() const { return caches_; }

private:
    std::string root_;
    std::vector<Url> caches_;
};

const Fixture& fixture() {
    // Built on the first call and shared by both benchmarks, so the 200,000 cache files are
    // written once per process. The destructor removes them at normal exit.
    static Fixture shared;
    return shared;
}

/// Signed applications and a quiet, readable process list, so that every cache folder is
/// fingerprinted.
std::unique_ptr<KeltoService> service() {
    return std::make_unique<KeltoService>(
        fixture().scope(),
        [] {
            return KeltoActivity{{}, {}, {}, true};
        },
        [](const Url&, const std::string&) -> std::optional<std::string> { return "c2lnbmF0dXJl"; },
        [](const Url&, const std::string&) { return std::vector<std::string>{}; },
        [](const Url&, const Url&) -> std::optional<Url> { return std::nullopt; });
}

void reviewCleanup(benchmark::State& state) {
    // Also builds the fixture if nothing has yet, which keeps writing the files out of the timed
    // loop.
    auto kelto = service();
    for (auto _ : state) {
        KeltoReview review = kelto->reviewCleanup(StorageCancellation::never());
        std::size_t selectable = 0;
        for (const KeltoCandidate& item : review.items) {
            selectable += item.selectable ? 1 : 0;
        }
        // A review that listed fewer items, or left some unselectable, would do less work than the
        // 120 captures it is compared with, and its time would mean little. The range-based loop
        // has to be left explicitly after `SkipWithError`.
        if (review.items.size() != KeltoService::cleanupItems || selectable != review.items.size()) {
            state.SkipWithError("the review did not fingerprint 120 folders");
            break;
        }
        benchmark::DoNotOptimize(review);
    }
}

void fingerprint(benchmark::State& state) {
    // Comes from `Arg` and must not exceed `applicationCount`, because it indexes `caches()`
    // unchecked. The folders are taken in the order they were created.
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            KeltoTree tree = KeltoTree::capture(fixture().caches()[i], StorageCancellation::never());
            benchmark::DoNotOptimize(tree);
        }
    }
}

} // namespace

// Real time is used for both benchmarks because CPU time, by default that of the main thread,
// would miss work done on other threads.
BENCHMARK(reviewCleanup)
    ->Name("KeltoService.reviewCleanup/200 apps")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(fingerprint)
    ->Name("KeltoTree.capture/caches")
    ->Arg(120)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
