// The parallel walk must give exactly the sequential walk's inventory on a tree that does not
// change while it is scanned: generated trees, scanned both ways under many limits, compared field
// by field.

#include "StorageScanTestSupport.hpp"
#include "Walk/StorageWalk.hpp"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace ostrel;
using ostrel::testing::numbered;
using ostrel::testing::TempDir;
using Mode = StorageScanner::Mode;

namespace {

struct Shape {
    int depth;              // folder levels below the root
    int fanout;             // most entries per folder
    int wideFolder;         // entries of one extra flat folder (0: none)
    int manyIssues;         // entries that each raise an issue through the hook (0: none)
    bool mixedWide = false; // the wide folder also holds folders, hard links and names not UTF-8
};

// Builds a random tree: folders (some of them packages, some empty), files of various sizes, hard
// links to files anywhere in the tree, links (into the tree, out of it, dangling), pipes and names
// that are not UTF-8. Names tell the substituting hook below what to do with an entry.
class TreeMaker {
public:
    TreeMaker(const TempDir& dir, std::uint32_t seed) : dir_(dir), random_(seed) {}

    void make(const Shape& shape) {
        fill("", 0, shape);
        if (shape.wideFolder > 0) {
            dir_.mkdir("wide");
            for (int i = 0; i < shape.wideFolder; ++i) {
                std::string name = numbered("wide/w", static_cast<std::size_t>(i));
                if (!shape.mixedWide) {
                    dir_.write(name, std::string(roll(4), 'w'));
                    continue;
                }
                name += std::string(40, 'n'); // its names take more room than one read of the folder
                std::size_t kind = roll(16);
                if (kind == 0) {
                    dir_.write(name + "/inner", "i");
                } else if (kind < 3 && !files_.empty()) {
                    ASSERT_EQ(::link(files_[roll(files_.size())].c_str(), (dir_ / name).c_str()), 0);
                } else if (kind == 3) {
                    dir_.write(name + "\xFF", "bad name");
                } else {
                    files_.push_back(dir_.write(name, std::string(roll(3000), 'w')));
                }
            }
        }
        if (shape.manyIssues > 0) {
            for (int i = 0; i < shape.manyIssues; ++i) {
                dir_.write(numbered("issues/vol", static_cast<std::size_t>(i)), "v");
                if (i % 40 == 0) {
                    dir_.write(numbered("issues/touched", static_cast<std::size_t>(i)) + "/inside", "t");
                }
            }
        }
    }

private:
    std::size_t roll(std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
    }

    void fill(const std::string& folder, int depth, const Shape& shape) {
        std::size_t count = roll(static_cast<std::size_t>(shape.fanout) + 1);
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = folder + numbered("e", i);
            std::size_t kind = roll(100);
            if (kind < 30 && depth < shape.depth) {
                static const char* const suffixes[] = {"",        "",       "",       ".app",
                                                       ".bundle", "_touch", "_cloud", "_vol"};
                name += suffixes[roll(std::size(suffixes))];
                dir_.mkdir(name);
                fill(name + "/", depth + 1, shape);
            } else if (kind < 70) {
                static const char* const suffixes[] = {"", "", "", ".txt", "_deny", "_odd", "_cloud", "_vol"};
                name += suffixes[roll(std::size(suffixes))];
                files_.push_back(dir_.write(name, std::string(roll(2000), 'x')));
            } else if (kind < 80 && !files_.empty()) {
                ASSERT_EQ(::link(files_[roll(files_.size())].c_str(), (dir_ / name).c_str()), 0);
            } else if (kind < 90) {
                std::string target = files_.empty() || roll(3) == 0 ? "nowhere" : files_[roll(files_.size())];
                ASSERT_EQ(::symlink(target.c_str(), (dir_ / name).c_str()), 0);
            } else if (kind < 93) {
                ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0);
            } else if (kind < 96) {
                dir_.write(name + "\xFF\xFE", "bad name");
            } else {
                int fd = ::open((dir_ / name).c_str(), O_CREAT | O_WRONLY, 0600);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(roll(1 << 20))), 0); // sparse
                ::close(fd);
            }
        }
    }

    const TempDir& dir_;
    std::mt19937 random_;
    std::vector<std::string> files_;
};

// A hook that substitutes facts by name, the same way on every call: other volumes, cloud-only
// entries, refused and failing reads, and folders whose times moved after they were listed.
StorageMetadata substitute(const StorageMetadata& metadata, const Url& url) {
    std::string name = url.lastPathComponent();
    StorageMetadata out = metadata;
    if (name.find("_vol") != std::string::npos || name.rfind("vol", 0) == 0) {
        out.device += 1;
    } else if (name.find("_cloud") != std::string::npos) {
        out.dataless = true;
    } else if (name.find("_deny") != std::string::npos) {
        throw SystemError(EACCES);
    } else if (name.find("_odd") != std::string::npos) {
        throw std::runtime_error("odd");
    } else if (name.find("touch") != std::string::npos) {
        out.changed.nanoseconds ^= 1;
    }
    return out;
}

StorageInventory scan(const std::string& root, const StorageScanOptions& options, Mode mode,
                      std::size_t helpers, const StorageScanner::Inspect& inspect,
                      const StorageCancellation& cancellation = StorageCancellation::never()) {
    StorageScanner::Progress progress;
    StorageWalk walk(options, cancellation, progress, inspect, mode, helpers);
    return walk.run(Url::file(root), std::nullopt);
}

std::string describe(const StorageNode& node) {
    std::ostringstream out;
    out << node.url.path() << " kind=" << rawValue(node.kind) << " parent=" << node.parentID.value_or(-1)
        << " children=" << node.children.size() << " logical=" << node.logicalBytes
        << " allocated=" << node.allocatedBytes << " complete=" << node.complete
        << " elsewhere=" << node.countedElsewhere << " cloud=" << node.cloudOnly;
    return out.str();
}

// Everything but the inventory's identifier and dates.
void expectSameInventory(const StorageInventory& reference, const StorageInventory& parallel) {
    EXPECT_EQ(parallel.state, reference.state);
    EXPECT_EQ(parallel.issueCount, reference.issueCount);
    EXPECT_EQ(parallel.issues, reference.issues);
    ASSERT_EQ(parallel.nodes.size(), reference.nodes.size());
    for (std::size_t i = 0; i < reference.nodes.size(); ++i) {
        if (!(parallel.nodes[i] == reference.nodes[i])) {
            ADD_FAILURE() << "node " << i << " differs:\n  sequential " << describe(reference.nodes[i])
                          << "\n  parallel   " << describe(parallel.nodes[i]);
            return;
        }
    }
}

} // namespace

TEST(StorageWalkModes, ParallelGivesTheSequentialInventory) {
    const Shape shapes[] = {
        {3, 6, 0, 0},
        {5, 4, 0, 0},
        {2, 12, 0, 0},
        {6, 3, 0, 0},
        {1, 20, 0, 0},
        {4, 5, 1500, 0},       // a folder large enough to be read in chunks, cut in its
                               // middle
        {3, 5, 0, 300},        // more issues than are kept, folders found changed among them
        {2, 4, 3300, 0, true}, // a folder followed while it is listed, with folders and links
    };
    const StorageScanner::Inspect substituting = &substitute;
    const StorageScanner::Inspect unchanged = &StorageScanner::unchanged;
    std::uint32_t seed = 0;
    std::size_t scans = 0;
    for (int round = 0; round < 4; ++round) {
        for (const Shape& shape : shapes) {
            ++seed;
            TempDir dir;
            TreeMaker(dir, seed).make(shape);
            for (const auto* inspect : {&unchanged, &substituting}) {
                auto whole =
                    scan(dir.path(), StorageScanOptions(1'000'000, 128, 180), Mode::sequential, 0, *inspect);
                auto total = static_cast<std::int64_t>(whole.nodes.size());
                std::mt19937 random(seed);
                std::vector<std::int64_t> limits = {1, 2, total / 3, total / 2, total - 1, total, total + 1};
                limits.push_back(std::uniform_int_distribution<std::int64_t>(1, total)(random));
                for (std::int64_t depth : {128, 0, 1, 2}) {
                    for (std::int64_t limit : limits) {
                        StorageScanOptions options(limit, depth, 180);
                        std::size_t helpers = scans % 3 == 0 ? 1 : scans % 3 == 1 ? 3 : 0;
                        ++scans;
                        SCOPED_TRACE(::testing::Message()
                                     << "seed " << seed << ", entries " << limit << ", depth " << depth
                                     << ", helpers " << helpers
                                     << (inspect == &substituting ? ", substituting hook" : ""));
                        auto reference = scan(dir.path(), options, Mode::sequential, 0, *inspect);
                        auto parallel = scan(dir.path(), options, Mode::parallel, helpers, *inspect);
                        ostrel::testing::expectInventoryInvariants(parallel);
                        expectSameInventory(reference, parallel);
                        if (::testing::Test::HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// The after-listing check of a parallel walk is made once the walk is done with a folder; the
// issue it finds takes the place the sequential walk gives it among the others.
TEST(StorageWalkModes, ChangedFoldersKeepTheirPlaceAmongIssues) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) {
        std::string folder = numbered("f", static_cast<std::size_t>(i));
        dir.write(folder + "/touched/a_vol", "1");
        dir.write(folder + "/b_vol", "2");
        dir.write(folder + "/touched_too/c", "3");
    }
    const StorageScanner::Inspect hook = &substitute;
    StorageScanOptions options(1000, 128, 180);
    auto reference = scan(dir.path(), options, Mode::sequential, 0, hook);
    EXPECT_EQ(reference.issueCount, 20);
    for (std::size_t helpers : {1, 2, 0}) {
        SCOPED_TRACE(::testing::Message() << helpers << " helpers");
        expectSameInventory(reference, scan(dir.path(), options, Mode::parallel, helpers, hook));
    }
}

// A hook that cancels does so at its entry, wherever the hooks of a parallel walk have got to by
// then: the walk stops where the sequential walk stops, with the same nodes and issues.
TEST(StorageWalkModes, CancellationByAHookStopsWhereTheSequentialWalkStops) {
    for (std::uint32_t seed = 100; seed < 106; ++seed) {
        TempDir dir;
        TreeMaker(dir, seed).make({4, 6, 0, 0});
        StorageScanOptions options(1'000'000, 128, 180);
        auto whole = scan(dir.path(), options, Mode::sequential, 0, &substitute);
        const std::size_t count = whole.nodes.size();
        if (count < 8) {
            continue; // the hook is never called for the root
        }
        for (std::size_t at : {std::size_t{1}, count / 4, count / 2, count - 1}) {
            const std::string target = whole.nodes[at].url.path();
            std::unique_ptr<StorageCancellation> token;
            StorageScanner::Inspect cancelling = [&](const StorageMetadata& metadata, const Url& url) {
                if (url.path() == target) {
                    token->cancel();
                }
                return substitute(metadata, url);
            };
            for (std::size_t helpers : {1, 3, 0}) {
                SCOPED_TRACE(::testing::Message()
                             << "seed " << seed << ", canceled at " << target << ", helpers " << helpers);
                token = std::make_unique<StorageCancellation>();
                auto reference = scan(dir.path(), options, Mode::sequential, 0, cancelling, *token);
                EXPECT_EQ(reference.state, StorageScanState::cancelled);
                token = std::make_unique<StorageCancellation>();
                auto parallel = scan(dir.path(), options, Mode::parallel, helpers, cancelling, *token);
                ostrel::testing::expectInventoryInvariants(parallel);
                expectSameInventory(reference, parallel);
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
}

// A token set from elsewhere stops a parallel walk whose helpers are busy inspecting: no hook is
// called once they see it, and the inventory keeps its invariants.
TEST(StorageWalkModes, CancellationFromElsewhereStopsTheHelpers) {
    TempDir dir;
    for (int folder = 0; folder < 40; ++folder) {
        for (int file = 0; file < 50; ++file) {
            dir.write(numbered(numbered("d", static_cast<std::size_t>(folder)) + "/f",
                               static_cast<std::size_t>(file)));
        }
    }
    std::atomic<int> inspected{0};
    StorageScanner::Inspect slow = [&](const StorageMetadata& metadata, const Url&) {
        ++inspected;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return metadata;
    };
    StorageCancellation token;
    std::thread canceller([&] {
        while (inspected.load() < 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        token.cancel();
    });
    auto inventory =
        scan(dir.path(), StorageScanOptions(1'000'000, 128, 180), Mode::parallel, 4, slow, token);
    canceller.join();
    ostrel::testing::expectInventoryInvariants(inventory);
    EXPECT_EQ(inventory.state, StorageScanState::cancelled);
    EXPECT_FALSE(inventory.root().complete);
    EXPECT_LT(inspected.load(), 2040); // 40 folders of 50 files
}

// Folders read ahead keep their descriptors; under a low limit the parallel walk reads fewer
// ahead (none at all below a point) and never turns running out of descriptors into an issue.
TEST(StorageWalkModes, LowDescriptorLimit) {
    TempDir dir;
    TreeMaker(dir, 7).make({6, 5, 1200, 0});
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (rlim_t limit : {rlim_t{64}, rlim_t{200}, rlim_t{400}}) {
        if (limit > saved.rlim_cur) {
            continue;
        }
        for (std::int64_t depth : {8, 128}) {
            SCOPED_TRACE(::testing::Message() << "limit " << limit << ", depth " << depth);
            StorageScanOptions options(1'000'000, depth, 180);
            auto reference = scan(dir.path(), options, Mode::sequential, 0, &StorageScanner::unchanged);
            rlimit lowered = saved;
            lowered.rlim_cur = limit;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
            auto parallel = scan(dir.path(), options, Mode::parallel, 0, &StorageScanner::unchanged);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
            expectSameInventory(reference, parallel);
        }
    }

    // Scans that run at the same time share the descriptors helpers may hold.
    if (saved.rlim_cur >= 400) {
        StorageScanOptions options(1'000'000, 8, 180);
        auto reference = scan(dir.path(), options, Mode::sequential, 0, &StorageScanner::unchanged);
        rlimit lowered = saved;
        lowered.rlim_cur = 400;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<StorageInventory> results(4);
        std::vector<std::thread> scans;
        for (auto& result : results) {
            scans.emplace_back(
                [&] { result = scan(dir.path(), options, Mode::parallel, 0, &StorageScanner::unchanged); });
        }
        for (auto& thread : scans) {
            thread.join();
        }
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        for (const auto& result : results) {
            expectSameInventory(reference, result);
        }
    }
}

// Stopped by the time limit, the walk records `timeLimit` against every folder it was in, from the
// one it stopped in up to the root, also when no hook slows it down.
TEST(StorageWalkModes, TimeLimitMarksEveryOpenFolderWithoutAHook) {
    TempDir dir;
    std::string folder;
    for (int level = 0; level < 5; ++level) {
        folder += numbered("level", static_cast<std::size_t>(level)) + "/";
        for (int file = 0; file < 2000; ++file) {
            dir.write(folder + numbered("f", static_cast<std::size_t>(file)), "x");
        }
    }
    for (auto [mode, limit] : {std::pair{Mode::sequential, 0.01}, std::pair{Mode::parallel, 0.01},
                               std::pair{Mode::sequential, 0.002}, std::pair{Mode::parallel, 0.002},
                               std::pair{Mode::parallel, 0.004}, std::pair{Mode::parallel, 0.006}}) {
        SCOPED_TRACE(std::string(mode == Mode::parallel ? "parallel " : "sequential ") +
                     std::to_string(limit));
        auto inventory =
            scan(dir.path(), StorageScanOptions(1'000'000, 128, limit), mode, 0, &StorageScanner::unchanged);
        ostrel::testing::expectInventoryInvariants(inventory);
        if (inventory.state != StorageScanState::limited) {
            // The machine read every entry within the limit; a scan that left any out is limited.
            EXPECT_EQ(inventory.state, StorageScanState::complete);
            EXPECT_EQ(inventory.nodes.size(), 1U + 5U + 5U * 2000U);
            EXPECT_TRUE(inventory.issues.empty());
            continue;
        }
        ASSERT_FALSE(inventory.issues.empty());
        for (std::size_t i = 0; i < inventory.issues.size(); ++i) {
            EXPECT_EQ(inventory.issues[i].reason, StorageIssueReason::timeLimit);
            if (i > 0) {
                EXPECT_EQ(inventory.nodes[static_cast<std::size_t>(inventory.issues[i - 1].nodeID)].parentID,
                          inventory.issues[i].nodeID);
            }
        }
        EXPECT_EQ(inventory.issues.back().nodeID, 0);
    }
}
