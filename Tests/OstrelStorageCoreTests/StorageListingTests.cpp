/*
 * Lists real temporary folders and checks the entries, the facts read for them, and how a listing
 * ends early. A helper opens the folder, runs the listing with a budget and an optional callback
 * that can stop it, and returns the result, whose entries the tests count by read state.
 */
#include "StorageScanTestSupport.hpp"
#include "Walk/StorageListing.hpp"

#include <algorithm>
#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::testing::numbered;
using Read = StorageFolderListing::Read;

namespace {

struct Listed {
    StorageFolderListing listing;
    std::size_t count(Read read) const {
        return static_cast<std::size_t>(std::count_if(listing.entries.begin(), listing.entries.end(),
                                                      [&](const auto& entry) { return entry.read == read; }));
    }
};

Listed list(const std::string& path, std::int64_t budget, const std::function<bool()>& interrupted = {}) {
    platform::UniqueFd fd;
    EXPECT_EQ(platform::openFolderNoFollow(path, fd), 0);
    platform::FolderReader reader;
    Listed out;
    listStorageFolder(fd.get(), reader, budget, interrupted, out.listing);
    return out;
}

} // namespace

TEST(StorageFolderListing, ReadsFactsOfEveryEntryRelativeToTheFolder) {
    ostrel::testing::TempDir dir;
    dir.write("file", "12345");
    dir.mkdir("sub");
    // 0xC3 opens a two-byte UTF-8 sequence that '(' cannot complete, so this entry is listed as
    // invalidName: four entries, three of them valid.
    dir.write(std::string("\xC3(", 2), "bad");
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    auto listed = list(dir.path(), 100);
    EXPECT_FALSE(listed.listing.cut);
    EXPECT_EQ(listed.listing.readError, 0);
    EXPECT_EQ(listed.listing.entries.size(), 4u);
    EXPECT_EQ(listed.listing.validCount, 3u);
    EXPECT_EQ(listed.count(Read::invalidName), 1u);
    for (const auto& entry : listed.listing.entries) {
        if (listed.listing.name(entry) == "link") {
            EXPECT_EQ(entry.metadata.mode & S_IFMT, unsigned{S_IFLNK});
            // The link's own size is the length of its target text, "file"; following it would
            // give the 5 bytes of the file.
            EXPECT_EQ(entry.metadata.logical, 4u);
        }
        if (listed.listing.name(entry) == "file") {
            EXPECT_EQ(entry.metadata.logical, 5u);
        }
    }
}

TEST(StorageFolderListing, EndsAtTheBudgetAndWhenInterrupted) {
    ostrel::testing::TempDir dir;
    for (std::size_t i = 0; i < 600; ++i) {
        dir.write(numbered("f", i));
    }
    // The budget's facts are read; one more entry marks where the entry limit lies.
    auto limited = list(dir.path(), 10);
    EXPECT_TRUE(limited.listing.cut);
    EXPECT_EQ(limited.count(Read::facts), 10u);
    EXPECT_EQ(limited.listing.entries.size(), 11u);
    EXPECT_EQ(limited.listing.entries.back().read, Read::notRead);

    // With a budget of zero, just the marker entry remains.
    auto none = list(dir.path(), 0);
    EXPECT_EQ(none.listing.entries.size(), 1u);

    int asked = 0;
    // The budget of 1000 is above the 600 files, so the cut must come from the callback, which
    // says stop on its second call and is not asked again.
    auto interrupted = list(dir.path(), 1000, [&] { return ++asked == 2; });
    EXPECT_TRUE(interrupted.listing.cut);
    EXPECT_EQ(interrupted.listing.entries.size(), 511u);
    EXPECT_EQ(asked, 2);
}
