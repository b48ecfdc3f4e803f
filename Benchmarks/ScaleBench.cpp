// scale-bench: the scan engine on a generated tree of 1,000,000 entries, side by side with gdu.
//
//   scale-bench [--parent DIR] [--rounds N] [--reference DIR] [--keep]
//
// Makes a tree in a new folder under DIR (/dev/shm by default, a file system in memory): 50 top
// folders holding 50,000 folders, 20 of them with 10,000 entries each, the others about 15; one
// file in 50 is a hard link to an earlier one, one in 40 a symbolic link, one in 100 holds 4 KiB.
// With the root that is exactly 1,000,000 entries, the most a scan takes. Then, for each round, it
// scans the tree (parallel walk, as the disk map does) and runs `gdu -npx` on it when gdu is on the
// PATH; it scans the reference folder (/usr by default) a few times for its time per entry, and
// projects the tree's root. Prints the medians, the ratios, the bytes per node and the peak memory,
// then removes the tree (unless --keep).

#include "OstrelStorageCore/StorageProjection.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A run goes through fixed stages: build the tree, measure it round by round, remove it, then scan
// the reference folder and print. Building and removing both spread their work through runOn,
// while the measured scans and gdu runs follow one another on the main thread. Results collect in
// vectors local to main, and the statistics helpers sort copies of them. A scan that misses an
// entry ends the run with status 1 and no summary, because its times would describe a different
// tree.
extern char** environ;

namespace {

using namespace ostrel;
using Clock = std::chrono::steady_clock;

constexpr int topFolders = 50;
constexpr int foldersPerTop = 1000;
constexpr int largeFolders = 20;
constexpr int largeEntries = 10'000;
// The fixed parts take 1 root + 50 top folders + 50,000 folders + 20 * 10,000 entries = 250,051,
// which leaves 749,949 entries for the 49,980 small folders. Changing one of these constants
// shifts that remainder, which must not go negative.
constexpr long totalEntries = 1'000'000;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Takes the vector by value, so sorting leaves the caller's order alone; main still reads the
// first round's time from scans.front(). An even count gives the upper of the two middle values:
// {1, 2, 3, 4} gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The value a `fraction` of the way through the sorted values (0.25 and 0.75 for the quartiles).
double quantile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // The position is rounded down, with no interpolation: of five values, 0.25 picks index 1 and
    // 0.75 picks index 3; of four, 0.75 * 3 = 2.25 picks index 2.
    return values.empty()
               ? 0
               : values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Calls `each` once for every number from 0 to count - 1, from several threads at once and in no
// fixed order, so `each` must cope with concurrent calls. An exception leaving it would end the
// process, as nothing in the worker catches it.
void runOn(int threads, long count, const std::function<void(long)>& each) {
    std::atomic<long> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // Workers claim the next number as they become free instead of taking fixed ranges, so
            // a thread busy with a 10,000-entry folder does not hold up the small ones. Each
            // worker stops at its first number past the end.
            for (long i; (i = next.fetch_add(1)) < count;) {
                each(i);
            }
        });
    }
    // The workers hold references to this call's locals, so they must be joined before it returns.
    for (std::thread& worker : workers) {
        worker.join();
    }
}

// Maps a running folder number to its place: 2,507 becomes /t02/d507. The two-digit top name must
// match the ones makeTree creates and removeTree deletes.
std::string folderPath(const std::string& root, long folder) {
    char name[64];
    std::snprintf(name, sizeof name, "/t%02ld/d%03ld", folder / foldersPerTop, folder % foldersPerTop);
    return root + name;
}

// Entries each folder holds besides itself, so that the whole tree has `totalEntries` with its root.
std::vector<long> entriesPerFolder() {
    const long folders = long{topFolders} * foldersPerTop;
    long rest = totalEntries - 1 - topFolders - folders - long{largeFolders} * largeEntries;
    std::vector<long> entries(static_cast<std::size_t>(folders));
    const long small = folders - largeFolders;
    for (long f = 0; f < folders; ++f) {
        // The large folders are spread over the tree, every 2,500th.
        if (f % (folders / largeFolders) == 7) {
            // 50,000 / 20 = 2,500, so the numbers 7, 2,507, up to 47,507 are chosen, exactly 20 of
            // them.
            entries[static_cast<std::size_t>(f)] = largeEntries;
        }
    }
    long given = 0;
    long index = 0;
    for (long f = 0; f < folders; ++f) {
        if (entries[static_cast<std::size_t>(f)] == largeEntries) {
            continue;
        }
        // Each share is the rounded running total minus what has been given, so rounding never
        // accumulates and the last small folder brings the sum to exactly `rest`. Here 749,949 /
        // 49,980 is just over 15: the first 200 small folders get 15, the 201st gets 16 (3,016 -
        // 3,000). The product reaches about 37 billion, so long must have 64 bits.
        long share = rest * (index + 1) / small - given;
        entries[static_cast<std::size_t>(f)] = share;
        given += share;
        ++index;
    }
    return entries;
}

bool makeTree(const std::string& root) {
    // Half the hardware threads, but at least two; hardware_concurrency may return 0 when the
    // number is unknown.
    const int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency() / 2));
    // The top folders are made before the workers start, because mkdir does not create parents and
    // the workers take folders in no set order.
    for (int top = 0; top < topFolders; ++top) {
        char name[16];
        std::snprintf(name, sizeof name, "/t%02d", top);
        if (::mkdir((root + name).c_str(), 0755) != 0) {
            return false;
        }
    }
    const std::vector<long> entries = entriesPerFolder();
    std::atomic<bool> failed{false};
    const std::string block(4096, 'k');
    runOn(threads, static_cast<long>(entries.size()), [&](long folder) {
        const std::string path = folderPath(root, folder);
        if (::mkdir(path.c_str(), 0755) != 0) {
            failed = true;
            return;
        }
        // The first regular file of this folder, the target of its hard links. Keeping links
        // inside one folder means no worker depends on a file another one has yet to make.
        std::string first;
        for (long e = 0; e < entries[static_cast<std::size_t>(folder)]; ++e) {
            std::string entry = path + "/entry-" + std::to_string(e);
            // Entry 0 matches neither link test, so it is a regular file and `first` is set before
            // a link needs it. Where both tests match, as at 199, the hard link wins. Folders of
            // 15 or 16 entries never reach 39, so the links sit in the large folders, 200 hard and
            // 200 symbolic in each.
            if (e % 50 == 49 && !first.empty()) {
                failed = failed || ::link(first.c_str(), entry.c_str()) != 0;
            } else if (e % 40 == 39) {
                // The target is relative to the link's own folder, where entry-0 exists by then.
                failed = failed || ::symlink("entry-0", entry.c_str()) != 0;
            } else {
                int fd = ::open(entry.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd < 0) {
                    failed = true;
                    continue;
                }
                // Index 0 qualifies, so entry-0 of every folder holds a block, and the hard links
                // to it name a file with data. The other regular files stay empty, apart from
                // every hundredth.
                if (e % 100 == 0) {
                    failed = failed ||
                             ::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size());
                }
                ::close(fd);
                if (first.empty()) {
                    first = entry;
                }
            }
        }
    });
    return !failed;
}

// Deletes the top folders in parallel, then the root with whatever is left. It also serves after a
// makeTree that stopped early, when some of the folders may not exist.
void removeTree(const std::string& root) {
    const int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency() / 2));
    runOn(threads, topFolders, [&](long top) {
        char name[16];
        std::snprintf(name, sizeof name, "/t%02ld", top);
        // The error_code form reports failures without throwing, which inside a worker thread
        // would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(root + name, ignored);
    });
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// Runs `gdu -npx root` with its output thrown away: its wall time and peak memory in KiB, or a
// negative time when it cannot be run.
std::pair<double, long> runGdu(const std::string& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // argv wants writable strings, hence the copy of the path and the char arrays.
    std::string path = root;
    char gdu[] = "gdu";
    char flags[] = "-npx";
    char* argv[] = {gdu, flags, path.data(), nullptr};
    pid_t pid = 0;
    auto start = Clock::now();
    int error = posix_spawnp(&pid, "gdu", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself and does not report through errno.
    if (error != 0) {
        return {-1, 0};
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, so an earlier round's peak cannot leak into this
    // one. A run that was killed or exited with an error counts as no run, since its time would
    // cover partial work.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {-1, 0};
    }
    return {seconds(start, Clock::now()), usage.ru_maxrss};
}

// The high-water mark of this process over its whole life, without child processes; it never goes
// down, so the moment of reading matters. Linux reports it in KiB.
long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int usage() {
    std::fprintf(stderr, "usage: scale-bench [--parent DIR] [--rounds N] [--reference DIR] [--keep]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string parent = "/dev/shm";
    std::string reference = "/usr";
    int rounds = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        // Options with a value match only when another argument follows, so a trailing --rounds
        // falls through to the usage message.
        if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (i + 1 < argc && std::strcmp(argv[i], "--parent") == 0) {
            parent = argv[++i];
        } else if (i + 1 < argc && std::strcmp(argv[i], "--reference") == 0) {
            reference = argv[++i];
        } else if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0) {
            // atoi turns text that is no number into 0, which becomes one round.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            return usage();
        }
    }
    std::string root = parent + "/ostrel-scale-XXXXXX";
    // mkdtemp writes the final name over the X characters, so `root` is the real path from here
    // on.
    if (::mkdtemp(root.data()) == nullptr) {
        std::perror("scale-bench: mkdtemp");
        return 1;
    }
    auto made = Clock::now();
    if (!makeTree(root)) {
        std::fprintf(stderr, "scale-bench: could not make the tree in %s\n", root.c_str());
        removeTree(root);
        return 1;
    }
    std::printf("tree: %s, made in %.1f s\n", root.c_str(), seconds(made, Clock::now()));
    std::fflush(stdout);

    StorageScanner scanner;
    const StorageScanOptions options(1'000'000, 256, 900);
    std::vector<double> scans;
    std::vector<double> gdus;
    std::vector<double> ratios; // each round's scan over the gdu run right after it
    long gduPeak = 0;
    std::size_t entries = 0;
    double projection = 0;
    int status = 0;
    try {
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            StorageInventory inventory =
                scanner.scan(Url::file(root), std::nullopt, options, StorageCancellation::never());
            scans.push_back(seconds(start, Clock::now()));
            entries = inventory.nodes.size();
            // The tree sits exactly at the entry limit, so both the count and the complete state
            // are checked. Breaking out still reaches the cleanup below.
            if (entries != static_cast<std::size_t>(totalEntries) ||
                inventory.state != StorageScanState::complete) {
                std::fprintf(stderr, "scale-bench: the scan saw %zu entries, state %s\n", entries,
                             std::string(rawValue(inventory.state)).c_str());
                status = 1;
                break;
            }
            // Memory per node and the projection are measured once, as every round scans the same
            // tree.
            if (round == 0) {
                std::size_t text = 0;
                for (const StorageNode& node : inventory.nodes) {
                    text += node.url.pathView().size();
                }
                const double perNode =
                    static_cast<double>(inventory.nodes.bytesUsed()) / static_cast<double>(entries);
                const double textPerNode = static_cast<double>(text) / static_cast<double>(entries);
                std::printf("bytes per node: %.1f with the path text, %.1f without (%zu a node record), path "
                            "text %.1f\n",
                            perNode, perNode - textPerNode, sizeof(StorageNode), textPerNode);
                std::vector<double> projections;
                for (int i = 0; i < 5; ++i) {
                    auto from = Clock::now();
                    StorageProjection map = inventory.projection(0, StorageMetric::allocated, 256, 500, 0);
                    projections.push_back(seconds(from, Clock::now()));
                    // The root holds nothing but the 50 top folders, so the projection must report
                    // 50 rows.
                    if (map.rowCount != topFolders) {
                        status = 1;
                    }
                }
                projection = median(projections);
            }
            auto [gdu, gduKiB] = runGdu(root);
            // A failed gdu run adds neither a time nor a ratio, so the two lists stay the same
            // length.
            if (gdu >= 0) {
                gdus.push_back(gdu);
                ratios.push_back(scans.back() / gdu);
                gduPeak = std::max(gduPeak, gduKiB);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scale-bench: %s\n", error.what());
        status = 1;
    }
    // Read before the reference scans, which could otherwise raise the peak credited to this tree.
    const long ownPeak = peakKiB();
    if (!keep) {
        removeTree(root);
    }
    if (status != 0 || scans.empty()) {
        return 1;
    }

    std::vector<double> referenceScans;
    std::size_t referenceEntries = 0;
    // A reference folder that cannot be scanned costs just its own line of output; the exit status
    // stays 0.
    try {
        for (int i = 0; i < std::max(3, rounds); ++i) {
            auto start = Clock::now();
            StorageInventory inventory =
                scanner.scan(Url::file(reference), std::nullopt, options, StorageCancellation::never());
            referenceScans.push_back(seconds(start, Clock::now()));
            referenceEntries = inventory.nodes.size();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scale-bench: %s: %s\n", reference.c_str(), error.what());
    }

    const double scan = median(scans);
    // Nanoseconds per entry: 0.5 s over 1,000,000 entries gives 500.
    const double perEntry = scan / static_cast<double>(entries) * 1e9;
    std::printf("scan: first %.3f s, median %.3f s of %zu (%.0f ns an entry), peak memory %ld MiB\n",
                scans.front(), scan, scans.size(), perEntry, ownPeak / 1024);
    if (!gdus.empty()) {
        std::printf("gdu -npx: median %.3f s of %zu, peak memory %ld MiB; scan/gdu %.3f, memory %.3f\n",
                    median(gdus), gdus.size(), gduPeak / 1024, scan / median(gdus),
                    static_cast<double>(ownPeak) / static_cast<double>(std::max(1L, gduPeak)));
        std::printf("scan/gdu by round: median %.3f, quartiles %.3f-%.3f\n", median(ratios),
                    quantile(ratios, 0.25), quantile(ratios, 0.75));
    } else {
        std::printf("gdu -npx: not run (not on the PATH)\n");
    }
    if (!referenceScans.empty() && referenceEntries > 0) {
        const double referencePerEntry = median(referenceScans) / static_cast<double>(referenceEntries) * 1e9;
        std::printf("%s: median %.3f s for %zu entries (%.0f ns an entry); per entry here/there %.2f\n",
                    reference.c_str(), median(referenceScans), referenceEntries, referencePerEntry,
                    perEntry / referencePerEntry);
    }
    std::printf("root projection: %.2f ms\n", projection * 1e3);
    return 0;
}
