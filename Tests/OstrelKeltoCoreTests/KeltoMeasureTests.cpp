/*
 * Checks how a size estimate is taken from a path: complete, a lower bound, or unknown. Most tests
 * go through measure(), which fixes the options and passes in a probe; the probe's two hooks
 * replace the reading of stamps and watch the entries the scanner inspects. Through them a test
 * changes what is seen, or changes the disk in the middle of a scan, and then compares the whole
 * estimate.
 */
#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "TestSupport/TempDir.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::TempDir;

namespace {

const StorageScanOptions options = KeltoSizeEstimate::defaultMeasurement();

KeltoSizeEstimate measure(const std::string& path, const KeltoProbe& probe = KeltoProbe()) {
    return KeltoSizeEstimate::measure(Url::file(path), options, StorageCancellation::never(), probe);
}

/// A probe whose scanner counts the entries it inspects.
KeltoProbe countingProbe(std::atomic<int>& inspected) {
    KeltoProbe probe;
    // Returns the metadata untouched, so counting does not affect the result. The counter is held
    // by reference and must outlive the probe.
    probe.scanner.inspect = [&inspected](const StorageMetadata& metadata, const Url&) {
        ++inspected;
        return metadata;
    };
    return probe;
}

} // namespace

TEST(KeltoSizeMeasure, FilesAndFolders) {
    TempDir dir;
    std::string file = dir.write("file", "12345");
    dir.write("folder/a", "123");
    dir.write("folder/sub/b", "1234567");
    EXPECT_EQ(measure(file), KeltoSizeEstimate(5, true));
    // The sum includes the subfolder: 3 + 7 = 10 bytes. A missing path gives unknown, not zero.
    EXPECT_EQ(measure(dir / "folder"), KeltoSizeEstimate(10, true));
    EXPECT_EQ(measure(dir / "missing"), KeltoSizeEstimate::unknown());

    // A scan cut short at its entry limit gives what it counted as a lower bound.
    for (int i = 0; i < 6; ++i) {
        dir.write("wide/" + std::to_string(i), "xx");
    }
    KeltoSizeEstimate cut = KeltoSizeEstimate::measure(Url::file(dir / "wide"), StorageScanOptions(4, 64, 2),
                                                       StorageCancellation::never());
    EXPECT_FALSE(cut.complete());
    // Three of the six two-byte files were counted, so 6 of 12 bytes.
    EXPECT_EQ(cut.bytes(), std::optional<std::uint64_t>(6));
}

// Each refusal must come before the scanner looks at a single entry, so one counter is shared by
// all the probes and checked once after the last refusal.
TEST(KeltoSizeMeasure, UnknownWithoutAnyScan) {
    TempDir dir;
    std::string folder = dir.mkdir("folder");
    dir.write("folder/a", "123");
    ASSERT_EQ(::symlink(folder.c_str(), (dir / "link").c_str()), 0);

    std::atomic<int> inspected{0};
    KeltoProbe probe = countingProbe(inspected);
    StorageCancellation cancelled;
    cancelled.cancel();
    EXPECT_EQ(KeltoSizeEstimate::measure(Url::file(folder), options, cancelled, probe),
              KeltoSizeEstimate::unknown());
    EXPECT_EQ(measure(dir / "link", probe), KeltoSizeEstimate::unknown());
    EXPECT_EQ(measure(dir / "link/a", probe), KeltoSizeEstimate::unknown());
    EXPECT_EQ(measure("/dev/null", probe), KeltoSizeEstimate::unknown());
    // A copy of the counting probe, so a scan of this folder would show up too. Only the flag is
    // added; the rest of the stamp is real.
    KeltoProbe cloud = probe;
    cloud.readStamp = [](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        stamp.flags |= platform::datalessFlag;
        return stamp;
    };
    EXPECT_EQ(measure(folder, cloud), KeltoSizeEstimate::unknown());
    EXPECT_EQ(inspected.load(), 0);
    EXPECT_EQ(measure(folder, probe), KeltoSizeEstimate(3, true));
    // The counter does work: the same probe counts the one file when the folder is acceptable.
    EXPECT_EQ(inspected.load(), 1);
}

TEST(KeltoSizeMeasure, StampsThatChangeOrLookOdd) {
    TempDir dir;
    std::string file = dir.write("file", "12345");

    int reads = 0;
    KeltoProbe changing;
    changing.readStamp = [&reads](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        // Only the second read differs, by one unit. A file whose stamp changes between two reads
        // gets no size at all, not the size first seen.
        stamp.mnsec += ++reads == 2 ? 1 : 0;
        return stamp;
    };
    EXPECT_EQ(measure(file, changing), KeltoSizeEstimate::unknown());

    KeltoProbe negative;
    negative.readStamp = [](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        stamp.size = -1;
        return stamp;
    };
    // A negative size is taken as zero and the estimate still counts as complete.
    EXPECT_EQ(measure(file, negative), KeltoSizeEstimate(0, true));
}

TEST(KeltoSizeMeasure, FolderReplacedDuringTheScan) {
    TempDir dir;
    std::string folder = dir.mkdir("folder");
    dir.write("folder/a", "123");

    struct Case {
        const char* name;
        std::function<void()> replace;
    } cases[] = {
        {"by another folder",
         [&] {
             ASSERT_EQ(::rename(folder.c_str(), (dir / "old").c_str()), 0);
             dir.mkdir("folder");
         }},
        {"by a link",
         [&] {
             ASSERT_EQ(::rename(folder.c_str(), (dir / "old").c_str()), 0);
             ASSERT_EQ(::symlink((dir / "old").c_str(), folder.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        // Runs before each case because the previous one leaves `old` and a replaced folder
        // behind. Removing a link this way leaves its target alone.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(dir / "old");
        dir.write("folder/a", "123");
        KeltoProbe probe;
        bool done = false;
        probe.scanner.inspect = [&](const StorageMetadata& metadata, const Url&) {
            // The swap happens at the first entry only; a second rename would fail because the
            // folder has already been moved.
            if (!done) {
                done = true;
                c.replace();
            }
            return metadata;
        };
        EXPECT_EQ(measure(folder, probe), KeltoSizeEstimate::unknown()) << c.name;
        // Proves that the swap took place during the scan, so unknown was not reached some other
        // way.
        EXPECT_TRUE(done) << c.name;
    }
}
