/*
 * Follows an update from the feed to the disk: comparing versions, checking addresses, reading the
 * signed feed, choosing a release, finding the install folder and unpacking the archive. Keys are
 * generated and archives are built within the tests. The meaning of an empty optional differs: for
 * unpackReleaseArchive and the feed's error it is success, while for compareBuildVersions,
 * newestRelease and ofBundle it means there is no answer.
 */
#include "OstrelDesktop/UpdateFeed.hpp"
#include "OstrelDesktop/UpdateInstallation.hpp"
#include "OstrelPlatform/Base64.hpp"
#include "TarWriter.hpp"
#include "TestSupport/TempDir.hpp"
#include "UpdateArchive.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace ostrel {
namespace {

// The span only borrows the bytes, so the string must outlive it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(UpdateFeed, BuildVersionsCompareNumberByNumber) {
    struct Case {
        const char* left;
        const char* right;
        std::optional<int> order;
    };
    // Parts compare as numbers, so 2 comes before 10 and 1.10 after 1.9. Missing parts count as 0,
    // which makes 1.0 equal to 1 and puts 3 below 3.0.1. An empty part, a letter or a sign leaves
    // no order at all.
    const Case cases[] = {
        {"2", "10", -1},
        {"1.10", "1.9", 1},
        {"1.0", "1", 0},
        {"3", "3.0.1", -1},
        {"", "1", std::nullopt},
        {"1..2", "1", std::nullopt},
        {"1.a", "1", std::nullopt},
        {"-1", "1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareBuildVersions(c.left, c.right), c.order) << c.left << " vs " << c.right;
    }
}

TEST(UpdateFeed, HttpsAddressNeedsTheExactSchemeAndAHost) {
    EXPECT_TRUE(isHttpsAddress("https://updates.example.com/feed.json"));
    EXPECT_TRUE(isHttpsAddress("https://127.0.0.1:8443/feed"));
    EXPECT_TRUE(isHttpsAddress("https://[::1]/feed"));
    for (const char* text : {"http://example.com/feed", "HTTPS://example.com/", "https:///feed",
                             "https://:443/", "https:example.com", "ftp://example.com", "https://user@/x"}) {
        EXPECT_FALSE(isHttpsAddress(text)) << text;
    }
}

TEST(UpdateFeed, SignedFeedReadsBackAndAnyChangeIsRefused) {
    auto key = platform::Ed25519PrivateKey::generate();
    std::string archive = "archive bytes";
    UpdateRelease release = signRelease("7", "1.7", "https://example.com/7.tar", bytesOf(archive), key);
    std::string document = signFeed(feedPayload({release}), key);

    UpdateFeedReading reading = readSignedFeed(document, key.publicKey());
    ASSERT_EQ(reading.error, std::nullopt);
    ASSERT_EQ(reading.releases, std::vector<UpdateRelease>{release});
    // The release has a signature of its own, checked against the size and SHA-256 of the archive
    // and not against its bytes.
    EXPECT_TRUE(
        releaseSignatureHolds(release, archive.size(), platform::sha256(bytesOf(archive)), key.publicKey()));

    std::string payload = feedPayload({release});
    std::string changed = payload;
    // The quotes make the search hit the build version alone: neither "1.7" nor the address ending
    // in 7.tar contains "7" in quotes.
    changed.replace(changed.find("\"7\""), 3, "\"8\"");
    // Only the payload is exchanged and the old signature stays. The document remains well-formed
    // JSON, so the refusal must come from the signature check, which the exact message confirms.
    nlohmann::json forged = nlohmann::json::parse(document);
    forged["payload"] = platform::base64Encode(bytesOf(changed));
    ASSERT_EQ(readSignedFeed(forged.dump(), key.publicKey()).error,
              "The update feed’s signature is not valid.");
    EXPECT_TRUE(
        readSignedFeed(document, platform::Ed25519PrivateKey::generate().publicKey()).error.has_value());
    EXPECT_TRUE(readSignedFeed("not json", key.publicKey()).error.has_value());
    EXPECT_TRUE(readSignedFeed(std::string(maximumFeedBytes + 1, ' '), key.publicKey()).error.has_value());
}

TEST(UpdateFeed, NewestReleaseIsTheHighestAboveTheRunningBuild) {
    // The build version decides; the other fields are fillers.
    auto release = [](const char* build) { return UpdateRelease{build, build, "https://x/", 1, {}}; };
    std::vector<UpdateRelease> releases = {release("9"), release("12"), release("10.1"), release("3")};
    // Among 9, 12, 10.1 and 3, both 12 and 10.1 are above 10, and 12 is the higher. Compared as
    // text, 9 would have won.
    EXPECT_EQ(newestRelease(releases, "10")->buildVersion, "12");
    // An equal build is not an update.
    EXPECT_EQ(newestRelease(releases, "12"), std::nullopt);
}

TEST(UpdateInstallLocation, OnlyABundleInAVersionsFolderCanUpdateItself) {
    // The bundle lies in a folder for its version, that one lies in "versions", and the root is
    // the folder above.
    EXPECT_EQ(UpdateInstallLocation::ofBundle("/home/u/Apps/Kelto/versions/42/Ostrel Kelto.app")->root(),
              "/home/u/Apps/Kelto");
    // In order: no versions folder, nothing but the filesystem root above it, a relative path, and
    // no folder for the version in between.
    for (const char* path : {"/usr/lib/ostrel/Ostrel Kelto.app", "/versions/42/Ostrel Kelto.app",
                             "relative/versions/42/Ostrel Kelto.app", "/home/u/versions/Ostrel Kelto.app"}) {
        EXPECT_FALSE(UpdateInstallLocation::ofBundle(path).has_value()) << path;
    }
}

TEST(UpdateArchive, RefusesEntriesThatAreNotPlainFilesOrFoldersInside) {
    using namespace testing;
    struct Case {
        const char* name;
        std::vector<TarEntry> entries;
    };
    const Case cases[] = {
        {"link", {tarFile("a", "x"), tarLink("b", "/etc/passwd")}},
        {"absolute", {tarFile("/tmp/a", "x")}},
        {"parent", {tarFile("a/../../b", "x")}},
        {"duplicate", {tarFile("a", "x"), tarFile("a", "y")}},
        {"file under a file", {tarFile("a", "x"), tarFile("a/b", "y")}},
    };
    // Every case gets a fresh folder, with "out" inside it as the target, so one case's files
    // cannot affect the next.
    for (const auto& c : cases) {
        TempDir temp;
        std::string archive = temp.write("archive.tar", tarArchive(c.entries));
        int archiveFd = ::open(archive.c_str(), O_RDONLY);
        // Unpacking gets an open folder and not a path, so entry names are taken relative to this
        // descriptor.
        int target = ::open(temp.mkdir("out").c_str(), O_RDONLY | O_DIRECTORY);
        // A value is the reason for the refusal.
        EXPECT_TRUE(unpackReleaseArchive(archiveFd, target).has_value()) << c.name;
        ::close(archiveFd);
        ::close(target);
        // From inside "out", a/../../b would end up here, one level above the target.
        EXPECT_FALSE(std::filesystem::exists(temp / "b")) << c.name;
    }
}

TEST(UpdateArchive, TruncatedArchiveIsRefused) {
    testing::TempDir temp;
    std::string whole = testing::tarArchive({testing::tarFile("a", std::string(2000, 'x'))});
    // The header takes 512 bytes and announces 2000, but the cut at 1200 leaves only 688 of them.
    // The header itself is whole, so the refusal has to come from the contents ending early.
    std::string archive = temp.write("archive.tar", whole.substr(0, 1200));
    int archiveFd = ::open(archive.c_str(), O_RDONLY);
    int target = ::open(temp.mkdir("out").c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_TRUE(unpackReleaseArchive(archiveFd, target).has_value());
    ::close(archiveFd);
    ::close(target);
}

} // namespace
} // namespace ostrel
