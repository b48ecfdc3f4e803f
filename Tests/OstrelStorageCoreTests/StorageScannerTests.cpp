/*
 * Runs the scanner on real temporary folders and checks the inventory it returns, mostly once per
 * walk mode, so that the parallel and the sequential walk are held to the same results. Rare
 * situations such as other volumes, cloud-only entries, huge sizes and races are produced through
 * the `inspect` hook, which sees an entry's facts before the scanner acts on them. Problems with
 * the root are thrown as errors. Problems below it become issues on nodes and leave the rest of
 * the inventory usable. Listing order is not fixed, so tests look nodes up by path or accept
 * either order.
 */
#include "OstrelStorageCore/StorageScanner.hpp"
#include "StorageScanTestSupport.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::findNode;
using ostrel::testing::IssueList;
using ostrel::testing::issuesOf;
using ostrel::testing::numbered;
using ostrel::testing::scanFolder;
using ostrel::testing::TempDir;

namespace {

using Reason = StorageIssueReason;

// Reads the entry itself and does not follow a link. A failure is recorded but does not stop the
// test, which goes on with a default status.
platform::FileStatus lstatOf(const std::string& path) {
    platform::FileStatus status;
    EXPECT_EQ(platform::lstatPath(path, status), 0) << path;
    return status;
}

// Device and inode together name an object, since inode numbers repeat across volumes.
StorageIdentity identityOf(const std::string& path) {
    auto status = lstatOf(path);
    return {status.device, status.inode};
}

// A scanner whose hook changes the facts of the entries whose names end with `suffix`.
StorageScanner hookOn(std::string suffix, std::function<void(StorageMetadata&, const Url&)> change) {
    StorageScanner scanner;
    scanner.inspect = [suffix = std::move(suffix),
                       change = std::move(change)](const StorageMetadata& metadata, const Url& url) {
        // The hook gets its facts as const, so the change is made on a copy. Whatever `change`
        // throws passes through to the scanner, which some tests use on purpose.
        StorageMetadata out = metadata;
        const std::string& path = url.path();
        // The length is compared first because the subtraction below would wrap for a path shorter
        // than the suffix.
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            change(out, url);
        }
        return out;
    };
    return scanner;
}

// Returns 0 if the scan succeeds, the errno of an "unavailable" error, and -1 for other scan
// errors. `sentence` is written only when a scan error was caught.
int scanErrno(const StorageScanner& scanner, const std::string& path, std::optional<StorageIdentity> expected,
              std::string& sentence) {
    try {
        scanner.scan(Url::file(path), expected, ostrel::testing::diskMapOptions(),
                     StorageCancellation::never());
    } catch (const StorageScanError& error) {
        sentence = error.what();
        return error.kind() == StorageScanError::Case::unavailable ? error.code() : -1;
    }
    return 0;
}

constexpr const char* unavailableSentence = "This folder is no longer available. Choose it again.";

// Names the mode in the test's name; GoogleTest accepts only letters, digits and underscores
// there.
std::string modeName(const ::testing::TestParamInfo<StorageScanner::Mode>& info) {
    return info.param == StorageScanner::Mode::parallel ? "Parallel" : "Sequential";
}

} // namespace

// Every case runs in both modes of the walk, which must agree.
class StorageScanning : public ::testing::TestWithParam<StorageScanner::Mode> {
protected:
    // For tests that call `scan` directly and so do not pass through the `scanFolder` below.
    StorageScanner scanner() const {
        StorageScanner scanner;
        scanner.mode = GetParam();
        return scanner;
    }
    ostrel::testing::ScanResult
    scanFolder(const std::string& path, const StorageScanOptions& options = ostrel::testing::diskMapOptions(),
               StorageScanner with = StorageScanner(),
               const StorageCancellation& cancellation = StorageCancellation::never(),
               std::optional<StorageIdentity> expected = std::nullopt) const {
        // The scanner is taken by value so that a hook prepared by the test can be combined with
        // the mode of this run. Inside the fixture's tests this method hides the free function of
        // the same name.
        with.mode = GetParam();
        return ostrel::testing::scanFolder(path, options, with, cancellation, expected);
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, StorageScanning,
                         ::testing::Values(StorageScanner::Mode::parallel, StorageScanner::Mode::sequential),
                         modeName);

// Even the smallest scan reports twice, once after the root and once at the end, so a caller sees
// both a start and a final state.
TEST_P(StorageScanning, EmptyFolderIsOneCompleteNodeWithTwoReports) {
    TempDir dir;
    auto result = scanFolder(dir.path());
    const auto& inventory = result.inventory;
    ASSERT_EQ(inventory.nodes.size(), 1u);
    EXPECT_EQ(inventory.state, StorageScanState::complete);
    EXPECT_EQ(inventory.issueCount, 0);
    const StorageNode& root = inventory.root();
    EXPECT_EQ(root.url.path(), dir.path());
    EXPECT_EQ(root.kind, StorageKind::directory);
    EXPECT_TRUE(root.complete);
    EXPECT_EQ(root.logicalBytes, 0u);
    EXPECT_EQ(root.identity, identityOf(dir.path()));
    ASSERT_TRUE(root.modified.has_value());
    auto status = lstatOf(dir.path());
    // The modification time keeps its fraction of a second: whole seconds plus nanoseconds divided
    // by 1e9.
    EXPECT_DOUBLE_EQ(root.modified->timeIntervalSince1970(),
                     static_cast<double>(status.modified.seconds) +
                         static_cast<double>(status.modified.nanoseconds) / 1e9);
    EXPECT_LE(inventory.started, inventory.finished);
    ASSERT_EQ(result.reports.size(), 2u);
    EXPECT_EQ(result.reports[0].entries, 1);
    EXPECT_EQ(result.reports[1].entries, 1);
    EXPECT_LE(result.reports[0].elapsed, result.reports[1].elapsed);
    // Scanning the same folder again gives another inventory id, so two results can be told apart.
    EXPECT_NE(scanner()
                  .scan(Url::file(dir.path()), std::nullopt, ostrel::testing::diskMapOptions(),
                        StorageCancellation::never())
                  .id,
              inventory.id);
}

// One small tree with the entry types a walk meets: hard links, links, a pipe, a sparse file,
// packages, a name that is not UTF-8 and an empty folder.
class StorageScannerTree : public StorageScanning {
protected:
    // Everything is written before the scan in the last line, since a change during the walk would
    // add issues. A failed assertion here keeps the test body from running on half a tree.
    void SetUp() override {
        dir.write("links/one", std::string(1000, 'x'));
        ASSERT_EQ(::link((dir / "links/one").c_str(), (dir / "links/two").c_str()), 0);
        dir.write("real/inside.txt", "12345");
        // The target is relative to "links", so it leads to "real" next to it; the other link
        // leads nowhere.
        ASSERT_EQ(::symlink("../real", (dir / "links/to-real").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (dir / "links/dangling").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        int fd = ::open((dir / "sparse").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Extending the file without writing gives it a size of 1 GiB but hardly any blocks.
        ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);
        ::close(fd);
        dir.write("Tool.app/Contents/Info.plist", std::string(300, 'p'));
        dir.write("Shout.APP/x", "yy");
        dir.write("plain.app", "file, not a folder");
        // The two bytes in the middle can never occur in UTF-8, which makes the whole name
        // invalid.
        dir.write("odd/" + std::string("bad\xFF\xFEname", 9), "zz");
        dir.write("odd/fine", "f");
        dir.mkdir("empty");
        result = scanFolder(dir.path());
    }

    // Throws for a missing path, because an assertion that returns from the function cannot be
    // used where a reference is returned. The test then fails with the path in the message.
    const StorageNode& node(const std::string& relative) {
        const StorageNode* found = findNode(result.inventory, relative);
        if (found == nullptr) {
            throw std::runtime_error("no node " + relative);
        }
        return *found;
    }

    TempDir dir;
    ostrel::testing::ScanResult result;
};

TEST_P(StorageScannerTree, KeepsTheInventoryInvariants) {
    ostrel::testing::expectInventoryInvariants(result.inventory);
    // The one name that is not UTF-8 is the only issue.
    EXPECT_EQ(result.inventory.state, StorageScanState::partial);
    // The entry with the invalid name gets no node, so the issue is put on its folder. "odd" and
    // the root become incomplete, while "links" stays complete.
    EXPECT_EQ(issuesOf(result.inventory), (IssueList{{"odd", Reason::invalidName}}));
    EXPECT_EQ(result.inventory.issueCount, 1);
    EXPECT_FALSE(node("odd").complete);
    EXPECT_FALSE(result.inventory.root().complete);
    EXPECT_TRUE(node("links").complete);
    // The readable neighbour is still kept, with its single byte.
    EXPECT_EQ(node("odd").children.size(), 1u);
    EXPECT_EQ(node("odd").logicalBytes, 1u);
    // The last report agrees with the finished inventory, so a progress display ends on the true
    // totals.
    EXPECT_EQ(result.reports.back().entries, static_cast<std::int64_t>(result.inventory.nodes.size()));
    EXPECT_EQ(result.reports.back().logicalBytes, result.inventory.root().logicalBytes);
}

TEST_P(StorageScannerTree, CountsAHardLinkedFileOnce) {
    const StorageNode& one = node("links/one");
    const StorageNode& two = node("links/two");
    // Either name may be listed first. The one with the smaller id was met first and carries the
    // bytes; the other keeps its identity but counts 0.
    const StorageNode& first = one.id < two.id ? one : two;
    const StorageNode& second = one.id < two.id ? two : one;
    EXPECT_EQ(first.logicalBytes, 1000u);
    EXPECT_FALSE(first.countedElsewhere);
    EXPECT_TRUE(second.countedElsewhere);
    EXPECT_EQ(second.logicalBytes, 0u);
    EXPECT_EQ(second.bytes(StorageMetric::allocated), 0u);
    EXPECT_EQ(first.identity, second.identity);
    // A link's size is the length of its target text: "../real" and "nowhere" have 7 bytes each,
    // so "links" comes to 1014 and not 2014.
    std::uint64_t linkSizes = node("links/to-real").logicalBytes + node("links/dangling").logicalBytes;
    EXPECT_EQ(node("links").logicalBytes, 1000u + linkSizes);
}

TEST_P(StorageScannerTree, NeverFollowsALink) {
    const StorageNode& link = node("links/to-real");
    EXPECT_EQ(link.kind, StorageKind::symbolicLink);
    EXPECT_EQ(link.logicalBytes, std::string("../real").size());
    EXPECT_TRUE(link.children.empty());
    // No node may appear beneath a link; the file is found only through its real folder.
    EXPECT_EQ(findNode(result.inventory, "links/to-real/inside.txt"), nullptr);
    EXPECT_EQ(node("links/dangling").kind, StorageKind::symbolicLink);
    EXPECT_EQ(node("links/dangling").logicalBytes, std::string("nowhere").size());
    EXPECT_EQ(node("real/inside.txt").logicalBytes, 5u);
}

TEST_P(StorageScannerTree, KindsAndSizes) {
    EXPECT_EQ(node("pipe").kind, StorageKind::other);
    EXPECT_EQ(node("pipe").logicalBytes, 0u);
    EXPECT_EQ(node("sparse").kind, StorageKind::file);
    EXPECT_EQ(node("sparse").logicalBytes, 1ULL << 30);
    // Allocated space is measured separately from length, so the hole does not count. Few blocks
    // alone must not make the file look cloud-only either.
    EXPECT_LT(node("sparse").allocatedBytes, 1ULL << 20);
    EXPECT_EQ(node("empty").kind, StorageKind::directory);
    EXPECT_TRUE(node("empty").complete);
    EXPECT_EQ(node("empty").logicalBytes, 0u);
    // The ending makes a package only of a folder, and not of a file with such a name.
    EXPECT_EQ(node("plain.app").kind, StorageKind::file);
    EXPECT_FALSE(node("sparse").cloudOnly);
}

TEST_P(StorageScannerTree, PackagesAreEnteredAndCountTowardsTheirParent) {
    const StorageNode& tool = node("Tool.app");
    EXPECT_EQ(tool.kind, StorageKind::package);
    // A package cannot be opened in the view, yet the walk goes inside, so its 300 bytes are the
    // sum of its contents.
    EXPECT_FALSE(tool.canNavigate());
    EXPECT_EQ(tool.logicalBytes, 300u);
    EXPECT_EQ(node("Tool.app/Contents/Info.plist").logicalBytes, 300u);
    // The ending is compared without regard to case.
    EXPECT_EQ(node("Shout.APP").kind, StorageKind::package);
    EXPECT_EQ(node("Tool.app/Contents").kind, StorageKind::directory);
    std::uint64_t total = 0;
    for (std::int64_t child : result.inventory.root().children) {
        total += result.inventory.nodes[static_cast<std::size_t>(child)].logicalBytes;
    }
    // The root adds up its direct children only; adding deeper nodes as well would count them
    // twice.
    EXPECT_EQ(result.inventory.root().logicalBytes, total);
}

INSTANTIATE_TEST_SUITE_P(Modes, StorageScannerTree,
                         ::testing::Values(StorageScanner::Mode::parallel, StorageScanner::Mode::sequential),
                         modeName);

// When the root cannot be used, the scan throws and returns no inventory. The errno tells the
// reasons apart, while the sentence for the user is the same.
TEST_P(StorageScanning, RefusesRootsThatAreNotFolders) {
    TempDir dir;
    dir.write("file", "data");
    dir.mkdir("real/sub");
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    std::string sentence;

    EXPECT_EQ(scanErrno(scanner(), dir / "file", std::nullopt, sentence), ENOTDIR);
    EXPECT_EQ(sentence, unavailableSentence);
    EXPECT_EQ(scanErrno(scanner(), dir / "missing", std::nullopt, sentence), ENOENT);
    EXPECT_EQ(sentence, unavailableSentence);
    // With an expected identity the link is not resolved, and the folder open refuses it.
    EXPECT_THAT(scanErrno(scanner(), dir / "link", identityOf(dir / "real"), sentence),
                ::testing::AnyOf(ELOOP, ENOTDIR));
    EXPECT_EQ(sentence, unavailableSentence);
    // Another object than the one expected.
    EXPECT_EQ(scanErrno(scanner(), dir / "real", identityOf(dir / "real/sub"), sentence), ESTALE);
    EXPECT_EQ(sentence, unavailableSentence);

    // Caught here because `scanErrno` would turn this error kind into a plain -1.
    try {
        scanner().scan(Url::other("https://example.com/folder"), std::nullopt,
                       ostrel::testing::diskMapOptions(), StorageCancellation::never());
        ADD_FAILURE() << "a web address was scanned";
    } catch (const StorageScanError& error) {
        EXPECT_EQ(error.kind(), StorageScanError::Case::notDirectory);
        EXPECT_STREQ(error.what(), "Choose a folder or local volume.");
    }
}

TEST_P(StorageScanning, LinkAsRootIsScannedThroughWithoutExpectedIdentity) {
    TempDir dir;
    dir.write("real/a", "abc");
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    // With no expected identity the path is resolved first. The inventory then carries the real
    // path, and the paths of its nodes build on that.
    auto result = scanFolder(dir / "link/.");
    EXPECT_EQ(result.inventory.root().url.path(), dir / "real");
    EXPECT_EQ(result.inventory.root().identity, identityOf(dir / "real"));
    EXPECT_EQ(result.inventory.root().logicalBytes, 3u);

    // The matching identity of the real folder lets the scan go ahead as usual.
    auto expected = scanFolder(dir / "real", ostrel::testing::diskMapOptions(), StorageScanner(),
                               StorageCancellation::never(), identityOf(dir / "real"));
    EXPECT_EQ(expected.inventory.state, StorageScanState::complete);
    EXPECT_EQ(expected.inventory.nodes.size(), 2u);
}

// An exception from the hook stands for an entry whose facts could not be read. It costs that one
// entry and not the scan: the node stays, with no identity, no date and no children.
TEST_P(StorageScanning, InspectFailuresMakeUnavailableEntries) {
    // Two exception types are used because the code must be recognised in both. EACCES and EPERM
    // become a permission issue; other codes, and exceptions without a code, become "unreadable".
    struct Case {
        const char* name;
        std::function<void()> fail;
        Reason reason;
    } cases[] = {
        {"permission", [] { throw SystemError(EACCES); }, Reason::permission},
        {"not permitted", [] { throw std::system_error(EPERM, std::generic_category()); },
         Reason::permission},
        {"other system error", [] { throw SystemError(EIO); }, Reason::unreadable},
        {"any other failure", [] { throw std::runtime_error("no"); }, Reason::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("sub/file", "1234");
        dir.write("kept", "12");
        auto scanner = hookOn("/sub", [&](StorageMetadata&, const Url&) { c.fail(); });
        auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), scanner);
        ostrel::testing::expectInventoryInvariants(result.inventory);
        const StorageNode* sub = findNode(result.inventory, "sub");
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->kind, StorageKind::unavailable);
        EXPECT_FALSE(sub->identity.has_value());
        EXPECT_FALSE(sub->modified.has_value());
        EXPECT_TRUE(sub->children.empty());
        EXPECT_EQ(issuesOf(result.inventory), (IssueList{{"sub", c.reason}}));
        EXPECT_EQ(result.inventory.state, StorageScanState::partial);
        // Only the 2 bytes of "kept" count. The 4 bytes in "sub" are unknown to the scan, as it
        // was not entered.
        EXPECT_EQ(result.inventory.root().logicalBytes, 2u);
    }
}

// The folder stays in the inventory as a folder, but it is not listed, so its 4-byte file adds
// nothing and the scan is partial.
TEST_P(StorageScanning, EntriesThatAreNotEnteredThroughTheHook) {
    // Each case changes one fact: a device other than the root's, the mark of content that is not
    // on the disk, or an inode that no longer fits the folder found on opening. A cloud-only
    // folder is left alone because listing it could start a download.
    struct Case {
        const char* name;
        std::function<void(StorageMetadata&)> change;
        Reason reason;
        bool cloudOnly;
    } cases[] = {
        {"other volume", [](StorageMetadata& m) { m.device += 1; }, Reason::otherVolume, false},
        {"cloud-only folder", [](StorageMetadata& m) { m.dataless = true; }, Reason::cloudOnly, true},
        {"folder replaced after it was listed", [](StorageMetadata& m) { m.inode += 1; }, Reason::changed,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("mnt/file", "1234");
        auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(),
                                 hookOn("/mnt", [&](StorageMetadata& m, const Url&) { c.change(m); }));
        ostrel::testing::expectInventoryInvariants(result.inventory);
        const StorageNode* mount = findNode(result.inventory, "mnt");
        ASSERT_NE(mount, nullptr);
        EXPECT_EQ(mount->kind, StorageKind::directory);
        EXPECT_TRUE(mount->children.empty());
        EXPECT_EQ(mount->logicalBytes, 0u);
        EXPECT_EQ(mount->cloudOnly, c.cloudOnly);
        EXPECT_EQ(issuesOf(result.inventory), (IssueList{{"mnt", c.reason}}));
        EXPECT_EQ(result.inventory.state, StorageScanState::partial);
    }
}

// The volume rule holds for files as well: "far" keeps its node, but its 6 bytes are not on the
// scanned volume and are left out of the root's 2.
TEST_P(StorageScanning, FilesOnOtherVolumesCarryNoBytes) {
    TempDir dir;
    dir.write("far", "123456");
    dir.write("near", "12");
    auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(),
                             hookOn("/far", [](StorageMetadata& m, const Url&) { m.device += 7; }));
    EXPECT_EQ(findNode(result.inventory, "far")->logicalBytes, 0u);
    EXPECT_EQ(result.inventory.root().logicalBytes, 2u);
    EXPECT_EQ(issuesOf(result.inventory), (IssueList{{"far", Reason::otherVolume}}));
}

// Unlike a cloud-only folder, such a file hides nothing from the scan: its size is known without
// reading it, so the result stays complete.
TEST_P(StorageScanning, CloudOnlyFileCountsItsSizeWithoutAnIssue) {
    TempDir dir;
    dir.write("cloud", std::string(64, 'c'));
    auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(),
                             hookOn("/cloud", [](StorageMetadata& m, const Url&) {
                                 m.dataless = true;
                                 m.allocated = 0;
                             }));
    const StorageNode* cloud = findNode(result.inventory, "cloud");
    ASSERT_NE(cloud, nullptr);
    EXPECT_TRUE(cloud->cloudOnly);
    EXPECT_EQ(cloud->logicalBytes, 64u);
    EXPECT_EQ(result.inventory.state, StorageScanState::complete);
    EXPECT_EQ(result.inventory.issueCount, 0);
}

TEST_P(StorageScanning, FolderReplacedByALinkBeforeItIsOpenedIsNotEntered) {
    TempDir dir;
    dir.write("victim/secret", "s");
    dir.write("elsewhere/other", "o");
    // The hook runs after the entry's facts were read and before the folder is opened.
    auto scanner = hookOn("/victim", [&](StorageMetadata&, const Url&) {
        ASSERT_EQ(::rename((dir / "victim").c_str(), (dir / "moved").c_str()), 0);
        // The new link leads to a folder that does exist. If the open followed it, "other" would
        // turn up below "victim".
        ASSERT_EQ(::symlink("elsewhere", (dir / "victim").c_str()), 0);
    });
    auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), scanner);
    const StorageNode* victim = findNode(result.inventory, "victim");
    ASSERT_NE(victim, nullptr);
    EXPECT_EQ(victim->kind, StorageKind::directory);
    EXPECT_TRUE(victim->children.empty());
    auto issues = issuesOf(result.inventory);
    // The rename also alters the root while it is being listed, so more issues may follow. Only
    // the first is fixed.
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0], std::make_pair(std::string("victim"), Reason::changed));
    EXPECT_EQ(result.inventory.state, StorageScanState::partial);
}

TEST_P(StorageScanning, FolderThatChangesWhileListedIsChanged) {
    TempDir dir;
    dir.write("box/a", "a");
    dir.write("box/b", "b");
    bool added = false;
    // The new file is written while "box" is still being listed, which moves the times of "box"
    // but not those of its parent.
    auto scanner = hookOn("/a", [&](StorageMetadata&, const Url&) {
        if (!added) {
            added = true;
            dir.write("box/new", "n");
        }
    });
    auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), scanner);
    ostrel::testing::expectInventoryInvariants(result.inventory);
    // Only the folder that gained the entry changed; its parent did not.
    auto issues = issuesOf(result.inventory);
    // Whether "new" itself was listed is left open; what matters is that the listing can no longer
    // be taken as whole.
    EXPECT_EQ(issues, (IssueList{{"box", Reason::changed}}));
    EXPECT_FALSE(findNode(result.inventory, "box")->complete);
    EXPECT_EQ(result.inventory.state, StorageScanState::partial);

    // A folder whose times the hook moves reads as changed after its listing, but is listed.
    TempDir other;
    other.write("box/a", "a");
    auto moved =
        scanFolder(other.path(), ostrel::testing::diskMapOptions(),
                   hookOn("/box", [](StorageMetadata& m, const Url&) { m.changed.nanoseconds ^= 1; }));
    EXPECT_EQ(issuesOf(moved.inventory), (IssueList{{"box", Reason::changed}}));
    EXPECT_EQ(findNode(moved.inventory, "box")->children.size(), 1u);
}

TEST_P(StorageScanning, EntryLimit) {
    TempDir empty;
    // The root counts as an entry, so a limit of 1 is used up at once. Nothing was left out,
    // however, and the scan is complete.
    auto none = scanFolder(empty.path(), StorageScanOptions(1, 128, 180));
    EXPECT_EQ(none.inventory.state, StorageScanState::complete);

    TempDir dir;
    for (int i = 0; i < 20; ++i) {
        dir.write(numbered("deep/f", i), "x");
    }
    dir.write("top", "x");
    // With the same limit and a folder that has contents, something is missing, so the root gets
    // the issue and the state is limited.
    auto one = scanFolder(dir.path(), StorageScanOptions(1, 128, 180));
    EXPECT_EQ(one.inventory.nodes.size(), 1u);
    EXPECT_EQ(one.inventory.state, StorageScanState::limited);
    EXPECT_EQ(issuesOf(one.inventory), (IssueList{{"", Reason::entryLimit}}));
    EXPECT_FALSE(one.inventory.root().complete);

    // The full tree has 23 nodes: the root, "deep" with 20 files, and "top". Six nodes always
    // include "deep", whether it or "top" is listed first, and never all of its files.
    auto some = scanFolder(dir.path(), StorageScanOptions(6, 128, 180));
    ostrel::testing::expectInventoryInvariants(some.inventory);
    EXPECT_EQ(some.inventory.nodes.size(), 6u);
    EXPECT_EQ(some.inventory.state, StorageScanState::limited);
    // Reaching this limit is recorded once, unlike the time limit, which is recorded for every
    // folder still open.
    ASSERT_EQ(some.inventory.issues.size(), 1u);
    EXPECT_EQ(some.inventory.issues[0].reason, Reason::entryLimit);
    EXPECT_FALSE(some.inventory.root().complete);
    // The single issue still marks the folders on the way as incomplete, so their sizes are not
    // taken for totals.
    for (const auto& node : some.inventory.nodes) {
        if (node.kind == StorageKind::directory) {
            EXPECT_FALSE(node.complete) << node.url.path();
        }
    }
}

TEST_P(StorageScanning, DepthLimit) {
    TempDir dir;
    dir.write("a/b/c/file", "123");
    dir.write("a/file", "1");
    // At depth 0 the root's own entries are listed, but no folder among them is entered. That
    // gives the root and "a".
    auto zero = scanFolder(dir.path(), StorageScanOptions(100, 0, 180));
    EXPECT_EQ(zero.inventory.nodes.size(), 2u);
    EXPECT_EQ(issuesOf(zero.inventory), (IssueList{{"a", Reason::depthLimit}}));
    EXPECT_EQ(findNode(zero.inventory, "a")->logicalBytes, 0u);
    EXPECT_EQ(zero.inventory.state, StorageScanState::partial);

    // "a" is level 1 and "a/b" level 2, so both are entered. "a/b/c" is kept as a node but not
    // opened, and of the 4 bytes only the one in "a/file" counts.
    auto two = scanFolder(dir.path(), StorageScanOptions(100, 2, 180));
    EXPECT_EQ(issuesOf(two.inventory), (IssueList{{"a/b/c", Reason::depthLimit}}));
    EXPECT_EQ(two.inventory.root().logicalBytes, 1u);
    EXPECT_NE(findNode(two.inventory, "a/b/c"), nullptr);
}

TEST_P(StorageScanning, TimeLimitMarksEveryOpenFolder) {
    TempDir dir;
    dir.write("a/b/c/slow", "1");
    dir.write("a/b/c/zz-later", "1");
    // The limit must not run out before the walk is inside "a/b/c", even on a loaded machine, and
    // must run out while the slow entry is read.
    auto scanner = hookOn("/slow", [](StorageMetadata&, const Url&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    });
    auto result = scanFolder(dir.path(), StorageScanOptions(100, 128, 0.3), scanner);
    ostrel::testing::expectInventoryInvariants(result.inventory);
    EXPECT_EQ(result.inventory.state, StorageScanState::limited);
    // The folders are closed from the inside out, so the issues run from the deepest folder up to
    // the root.
    EXPECT_EQ(issuesOf(result.inventory), (IssueList{{"a/b/c", Reason::timeLimit},
                                                     {"a/b", Reason::timeLimit},
                                                     {"a", Reason::timeLimit},
                                                     {"", Reason::timeLimit}}));
}

TEST_P(StorageScanning, Cancellation) {
    TempDir dir;
    dir.write("a/one", "1");
    dir.write("a/two", "2");
    dir.write("b/three", "3");

    // Cancelled before the start, the scan still returns the root and does not throw. Cancelling
    // is no issue, so only the state and the incomplete mark show it.
    StorageCancellation before;
    before.cancel();
    auto early = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), StorageScanner(), before);
    EXPECT_EQ(early.inventory.nodes.size(), 1u);
    EXPECT_EQ(early.inventory.state, StorageScanState::cancelled);
    EXPECT_EQ(early.inventory.issueCount, 0);
    EXPECT_FALSE(early.inventory.root().complete);

    StorageCancellation during;
    // Cancelled while the first entry of "a" is looked at, whichever the listing gives first.
    StorageScanner scanner;
    // The slash at the end keeps the folder "a" itself from matching; only entries inside it
    // cancel the scan.
    std::string inside = dir / "a/";
    scanner.inspect = [&](const StorageMetadata& metadata, const Url& url) {
        if (url.path().rfind(inside, 0) == 0) {
            during.cancel();
        }
        return metadata;
    };
    auto late = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), scanner, during);
    ostrel::testing::expectInventoryInvariants(late.inventory);
    EXPECT_EQ(late.inventory.state, StorageScanState::cancelled);
    EXPECT_EQ(late.inventory.issueCount, 0);
    EXPECT_FALSE(late.inventory.root().complete);
    EXPECT_FALSE(findNode(late.inventory, "a")->complete);
    // The entry being looked at when the token is cancelled is still kept, and the next one is
    // not.
    EXPECT_EQ(findNode(late.inventory, "a")->children.size(), 1u);
    // The complete tree would have 6 nodes: the root, two folders and three files.
    EXPECT_LT(late.inventory.nodes.size(), 6u);
}

TEST_P(StorageScanning, ByteSumsSaturate) {
    TempDir dir;
    dir.write("huge/a", "a");
    dir.write("huge/b", "b");
    auto scanner = hookOn("", [](StorageMetadata& m, const Url&) {
        // Only files get the huge sizes. Folder sizes have to come from the sums.
        if (S_ISREG(m.mode)) {
            m.logical = UINT64_MAX - 1;
            // This is 2^63, and two of them make 2^64, which would wrap to exactly 0. The logical
            // sizes would wrap to UINT64_MAX - 3, so both sums show whether the addition stops at
            // the maximum.
            m.allocated = UINT64_MAX / 2 + 1;
        }
    });
    auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), scanner);
    ostrel::testing::expectInventoryInvariants(result.inventory);
    EXPECT_EQ(findNode(result.inventory, "huge")->logicalBytes, UINT64_MAX);
    EXPECT_EQ(findNode(result.inventory, "huge")->allocatedBytes, UINT64_MAX);
    EXPECT_EQ(result.inventory.root().logicalBytes, UINT64_MAX);
    EXPECT_EQ(result.reports.back().logicalBytes, UINT64_MAX);
}

TEST_P(StorageScanning, ProgressIsThrottledTo100Milliseconds) {
    TempDir dir;
    for (int i = 0; i < 10; ++i) {
        dir.write(numbered("f", i), "x");
    }
    auto scanner = hookOn(
        "", [](StorageMetadata&, const Url&) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), scanner);
    const auto& reports = result.reports;
    // 300 ms or more of listing: the forced report after the root, at least two throttled ones, the
    // forced last one; never more throttled ones than 100 ms periods passed.
    ASSERT_GE(reports.size(), 4u);
    // Two reports are forced and not throttled, so they are taken off. A scan of 0.35 seconds
    // allows 3.5, that is at most 3, throttled reports.
    EXPECT_LE(static_cast<double>(reports.size() - 2), reports.back().elapsed / 0.1);
    EXPECT_EQ(reports.front().entries, 1);
    // The last report is left out because it is sent at the end without waiting for the period.
    // The small allowance covers rounding in the subtraction.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i].elapsed - reports[i - 1].elapsed, 0.1 - 1e-9);
        EXPECT_GE(reports[i].entries, reports[i - 1].entries);
    }
    // Ten files and the root.
    EXPECT_EQ(reports.back().entries, 11);
    EXPECT_EQ(reports.back().logicalBytes, 10u);
}

TEST_P(StorageScanning, KeepsTheFirst256IssuesAndCountsAll) {
    TempDir dir;
    for (int i = 0; i < 300; ++i) {
        dir.write(numbered("f", i), "x");
    }
    // A changed device gives each of the 300 files one issue, with no need for real volumes.
    auto scanner = hookOn("", [](StorageMetadata& m, const Url&) { m.device += 1; });
    auto result = scanFolder(dir.path(), ostrel::testing::diskMapOptions(), scanner);
    EXPECT_EQ(result.inventory.issues.size(), 256u);
    EXPECT_EQ(result.inventory.issueCount, 300);
    // The root has id 0 and no issue of its own, so the issue at position k belongs to node k + 1.
    // The earliest issues are the ones kept.
    EXPECT_EQ(result.inventory.issues[0].nodeID, 1);
    EXPECT_EQ(result.inventory.issues[255].nodeID, 256);
}

// A node still matches if its path leads to the same object as during the scan. This is checked on
// the disk at the time of the call, not against the inventory. It does not depend on the walk
// mode, so it runs once with the default scanner.
TEST(StorageInventory, StillMatches) {
    TempDir dir;
    dir.write("file", "a");
    dir.write("gone", "g");
    dir.write("swapped", "s");
    auto result = scanFolder(dir.path());
    const auto& inventory = result.inventory;
    const StorageNode file = *findNode(inventory, "file");
    dir.write("file", "different contents");
    // New contents and a new size do not matter, because the object itself is the same. The root
    // matches as well, although an entry in it was written.
    EXPECT_TRUE(inventory.stillMatches(file));
    EXPECT_TRUE(inventory.stillMatches(inventory.root()));

    const StorageNode gone = *findNode(inventory, "gone");
    ASSERT_EQ(::unlink((dir / "gone").c_str()), 0);
    EXPECT_FALSE(inventory.stillMatches(gone));

    const StorageNode swapped = *findNode(inventory, "swapped");
    ASSERT_EQ(::rename((dir / "swapped").c_str(), (dir / "target").c_str()), 0);
    // The link leads to the very file that was scanned, but the path is not followed, so the link
    // counts as another object.
    ASSERT_EQ(::symlink("target", (dir / "swapped").c_str()), 0);
    EXPECT_FALSE(inventory.stillMatches(swapped));

    StorageNode anonymous = file;
    // Without an identity there is nothing to compare, and the answer is no instead of a guess
    // from the path.
    anonymous.identity.reset();
    EXPECT_FALSE(inventory.stillMatches(anonymous));
    StorageNode web = file;
    // An address that is not a file cannot match, even with the identity of a file that exists.
    web.url = Url::other("https://example.com/file");
    EXPECT_FALSE(inventory.stillMatches(web));
}
