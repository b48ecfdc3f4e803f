/*
 * Moves items into a Trash folder inside a temporary tree and checks both halves of the result,
 * the item in files/ and its record in info/. Fixture supplies the folders and a Trash with a
 * fixed clock, and takes the table of system calls as an argument, so the fault tests can pass in
 * a FaultInjector's table. Identity shows whether the very same file arrived. The sweep and crash
 * tests repeat one move with trouble at each call in turn and require the item to be in exactly
 * one place.
 */
#include "OstrelPlatform/Trash.hpp"
#include "TestSupport/FaultInjection.hpp"
#include "TestSupport/TempDir.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform = ostrel::platform;
using ostrel::SystemError;
using ostrel::Url;
using ostrel::testing::FaultInjector;
using ostrel::testing::TempDir;
using platform::Trash;

namespace {

constexpr std::int64_t fixedTime = 1700000000; // 2023-11-14 22:13:20 UTC

// A missing file reads as empty text, and ForgetInfoLeavesAnythingButARegularFileAlone relies on
// that for its folder case.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// A folder that does not exist gives an empty list, so a test can ask before the Trash has been
// created. The names are sorted because a directory is read in no fixed order.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Device and inode together name one file. A rename keeps both, while a copy gets a new inode, so
// equal identities prove that the item itself was moved.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identityOf(const std::string& path) {
    // lstat looks at a link itself and not at its target, so a dangling link has an identity too.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

/// Pins the time zone for deletion dates for the life of the object.
class UtcZone {
public:
    UtcZone() {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // from getenv.
        if (const char* tz = ::getenv("TZ")) {
            previous_ = tz;
        }
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone() {
        // A variable that was not set before is removed again, which is why the old value is
        // optional: an empty TZ is not the same as none.
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

/// A temporary home with a staged item and its own trash folder (not created yet).
struct Fixture {
    // This member has to stay first, since trashRoot is initialised from it.
    TempDir dir;
    std::string trashRoot = dir / "home/.local/share/Trash";
    std::string files() const { return trashRoot + "/files"; }
    std::string info() const { return trashRoot + "/info"; }

    // Every call builds a new Trash over the same folders, so a test with several calls also shows
    // that what one leaves on disk is enough for the next. The clock always returns fixedTime,
    // which makes the deletion dates predictable.
    Trash trash(std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::system()) const {
        return Trash(Url::file(trashRoot), std::move(calls), [] { return fixedTime; });
    }

    /// Every info file has its item in files/ and every item its info file.
    void expectConsistent(const std::string& where) const {
        std::vector<std::string> fromInfo;
        for (const auto& name : namesIn(info())) {
            // ".trashinfo" has ten characters, and the name must have something before it. An
            // ASSERT here leaves only this helper; the calling test goes on.
            ASSERT_GT(name.size(), 10u) << where;
            ASSERT_EQ(name.substr(name.size() - 10), ".trashinfo") << where;
            fromInfo.push_back(name.substr(0, name.size() - 10));
        }
        EXPECT_EQ(fromInfo, namesIn(files())) << where;
    }
};

// Returns the error that the body threw, or nothing when it finished normally. Other exceptions
// pass through and fail the test.
template <typename Body> std::optional<SystemError> systemError(Body&& body) {
    try {
        body();
    } catch (const SystemError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(Trash, MovesAnItemIntoFilesWithItsInfo) {
    UtcZone utc;
    Fixture f;
    // The space and the "ë" show the two treatments of a name: it stays as it is in files/ and
    // info/ but is percent-encoded, byte by byte, in the Path line.
    const std::string item = f.dir.write("Staging/A B/Zoë cache", "cached");
    const auto before = identityOf(item);

    const Url location = f.trash().moveToTrash(Url::file(item));

    EXPECT_EQ(location.path(), f.files() + "/Zoë cache");
    EXPECT_FALSE(identityOf(item));
    EXPECT_EQ(identityOf(location.path()), before);
    EXPECT_EQ(readText(location.path()), "cached");
    EXPECT_EQ(readText(f.info() + "/Zoë cache.trashinfo"), "[Trash Info]\nPath=" + f.dir.path() +
                                                               "/Staging/A%20B/Zo%C3%AB%20cache\n"
                                                               "DeletionDate=2023-11-14T22:13:20\n");
    struct stat st {};
    // None of these folders existed before the move, so their mode is the one moveToTrash gave
    // them: access for the owner alone. The mask includes the set-id and sticky bits.
    for (const auto& folder : {f.trashRoot, f.files(), f.info()}) {
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

TEST(Trash, TheInfoNamesTheOriginGivenNotTheFolderTheItemLeaves) {
    UtcZone utc;
    Fixture f;
    const std::string staged = f.dir.write("Staging/7/com.example.app", "cached");
    // The origin is never created. It is only the path to record, such as the place an item had
    // before it was staged.
    const std::string origin = f.dir / "home/Library/Caches/com.example.app";

    const Url location = f.trash().moveToTrash(Url::file(staged), Url::file(origin));

    EXPECT_EQ(location.path(), f.files() + "/com.example.app");
    EXPECT_EQ(readText(location.path()), "cached");
    EXPECT_EQ(readText(f.info() + "/com.example.app.trashinfo"),
              "[Trash Info]\nPath=" + origin + "\nDeletionDate=2023-11-14T22:13:20\n");
    // The staged item has already left, yet the answer is EINVAL and not ENOENT, so the origin is
    // checked before the item is looked up.
    auto relative = systemError([&] { f.trash().moveToTrash(Url::file(staged), Url::file("Caches/x")); });
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->code(), EINVAL);
}

TEST(Trash, LocationsRecordingAPathWhateverIsThereNow) {
    Fixture f;
    const std::string origin = f.dir / "home/Library/Caches/com.example.app";
    f.dir.mkdir("Staging/1");
    f.dir.write("Staging/1/com.example.app", "first");
    f.dir.write("Staging/2/com.example.app", "second");
    const Url first =
        f.trash().moveToTrash(Url::file(f.dir / "Staging/1/com.example.app"), Url::file(origin));
    const Url second =
        f.trash().moveToTrash(Url::file(f.dir / "Staging/2/com.example.app"), Url::file(origin));
    // This info has no item in files/ and is still expected in the result, because the search goes
    // by the recorded path alone.
    f.dir.write("home/.local/share/Trash/info/gone.trashinfo",
                platform::trashInfoContents(origin, fixedTime));
    f.dir.write("home/.local/share/Trash/info/other.trashinfo",
                platform::trashInfoContents(origin + "/inside", fixedTime));
    f.dir.write("home/.local/share/Trash/info/broken.trashinfo", "not an info file");

    std::vector<std::string> found;
    // The trailing slash must not matter, while a path below the origin, as in other.trashinfo, is
    // no match. The unreadable info file is passed over without an error.
    for (const Url& location : f.trash().locationsRecording(Url::file(origin + "/"))) {
        found.push_back(location.path());
    }
    std::vector<std::string> expected = {first.path(), second.path(), f.files() + "/gone"};
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    Fixture empty;
    EXPECT_TRUE(empty.trash().locationsRecording(Url::file(origin)).empty()) << "no trash folder yet";
}

TEST(Trash, MovesAFolderWholeAndALinkAsItself) {
    Fixture f;
    f.dir.write("Staging/1/node_modules/pkg/index.js", "js");
    const auto folder = identityOf(f.dir / "Staging/1/node_modules");
    f.dir.mkdir("Staging/2");
    // The target does not exist, so a move that followed the link would fail. The link has to
    // arrive as a link.
    ASSERT_EQ(::symlink("/nonexistent", (f.dir / "Staging/2/link").c_str()), 0);
    const auto link = identityOf(f.dir / "Staging/2/link");

    const Url movedFolder = f.trash().moveToTrash(Url::file(f.dir / "Staging/1/node_modules"));
    const Url movedLink = f.trash().moveToTrash(Url::file(f.dir / "Staging/2/link"));

    EXPECT_EQ(identityOf(movedFolder.path()), folder);
    EXPECT_EQ(readText(movedFolder.path() + "/pkg/index.js"), "js");
    EXPECT_EQ(identityOf(movedLink.path()), link);
    EXPECT_TRUE(std::filesystem::is_symlink(movedLink.path()));
    f.expectConsistent("after both");
}

TEST(Trash, TakenNamesGetTheNextFreeName) {
    Fixture f;
    // Left by others: an item without its info and an info without its item.
    f.dir.write("home/.local/share/Trash/files/node_modules", "old");
    f.dir.write("home/.local/share/Trash/info/build.trashinfo", "[Trash Info]\nPath=/elsewhere/build\n");

    std::vector<std::string> moved;
    // The three reports take "report.txt", then 2 and 3. node_modules finds its info name free but
    // the place in files/ taken, and build finds its info name taken. Either half is enough to
    // make a name unusable, so both end up with 2.
    for (const char* item :
         {"p1/report.txt", "p2/report.txt", "p3/report.txt", "p1/node_modules", "p1/build"}) {
        // Each file contains its own relative path, which shows later which of the equally named
        // items got which name.
        f.dir.write(item, item);
        moved.push_back(f.trash().moveToTrash(Url::file(f.dir / item)).lastPathComponent());
    }
    EXPECT_EQ(moved, (std::vector<std::string>{"report.txt", "report 2.txt", "report 3.txt", "node_modules 2",
                                               "build 2"}));
    EXPECT_EQ(readText(f.files() + "/report 2.txt"), "p2/report.txt");
    EXPECT_EQ(platform::trashInfoPath(readText(f.info() + "/report 3.txt.trashinfo")),
              f.dir / "p3/report.txt");
    EXPECT_EQ(readText(f.files() + "/node_modules"), "old");
    EXPECT_FALSE(std::filesystem::exists(f.info() + "/node_modules.trashinfo"))
        << "the info file of a name whose item slot was taken is removed again";
    // Entries left by others are neither overwritten nor completed.
    EXPECT_EQ(readText(f.info() + "/build.trashinfo"), "[Trash Info]\nPath=/elsewhere/build\n");
}

TEST(Trash, CandidateNamesStayWithinTheNameLimit) {
    const std::string longStem(300, 'a');
    // Its 300 bytes exceed the limit, and a character can be cut in half at every odd length.
    const std::string umlauts = [] {
        std::string text;
        for (int i = 0; i < 150; ++i) {
            text += "ü"; // two bytes each
        }
        return text;
    }();
    // A name may have 245 bytes, since ".trashinfo" adds ten and NAME_MAX is 255. The number goes
    // before the last extension and uses up part of that room: 241 letters and ".txt" make 245, as
    // do 242 letters and " 10". A leading dot, a final dot or a piece of 40 characters after the
    // dot does not count as an extension.
    struct Case {
        std::string name;
        unsigned attempt;
        std::string expected;
    } cases[] = {
        {"report.txt", 1, "report.txt"},
        {"report.txt", 2, "report 2.txt"},
        {"Tool.app", 12, "Tool 12.app"},
        {"node_modules", 3, "node_modules 3"},
        {".build", 2, ".build 2"},
        {"archive.tar.gz", 2, "archive.tar 2.gz"},
        {"name.", 2, "name. 2"},
        {"x." + std::string(40, 'e'), 2, "x." + std::string(40, 'e') + " 2"},
        {longStem + ".txt", 1, std::string(241, 'a') + ".txt"},
        {longStem, 10, std::string(242, 'a') + " 10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::trashName(c.name, c.attempt), c.expected) << c.name << " #" << c.attempt;
    }
    // Attempt 1 leaves 245 bytes for the text and attempt 2 leaves 243, both odd, so the cut has
    // to step back to a whole "ü". For 99 the room is 242 and fits exactly.
    for (unsigned attempt : {1u, 2u, 99u}) {
        const std::string name = platform::trashName(umlauts, attempt);
        EXPECT_LE(name.size() + 10, static_cast<std::size_t>(NAME_MAX));
        const std::string stem = attempt == 1 ? name : name.substr(0, name.rfind(' '));
        EXPECT_EQ(stem.size() % 2, 0u) << "cut inside a character: " << attempt;
    }
}

TEST(Trash, ALongNameIsShortenedInTheTrash) {
    Fixture f;
    const std::string name(255, 'n');
    f.dir.write("p/" + name, "x");
    const Url location = f.trash().moveToTrash(Url::file(f.dir / ("p/" + name)));
    EXPECT_EQ(location.lastPathComponent(), std::string(245, 'n'));
    // Only the name in the Trash is shortened. The info keeps the full path, without which the
    // item could not be put back under its old name.
    EXPECT_EQ(platform::trashInfoPath(readText(f.info() + "/" + std::string(245, 'n') + ".trashinfo")),
              f.dir / ("p/" + name));
}

TEST(Trash, InfoPathsArePercentEncoded) {
    std::string path = "/home/u/a b/ü/%/#?&=+;/-_.!~*'()/";
    // 0xFF is not valid UTF-8, so the path has to be treated as bytes. A raw line break would end
    // the Path line early.
    path += static_cast<char>(0xFF);
    path += "\n";
    const std::string encoded = platform::encodeTrashInfoPath(path);
    EXPECT_EQ(encoded, "/home/u/a%20b/%C3%BC/%25/%23%3F%26%3D%2B%3B/-_.!~*'()/%FF%0A");
    // Writing and reading back must return the same bytes, even for such a path.
    EXPECT_EQ(platform::trashInfoPath(platform::trashInfoContents(path, fixedTime)), path);

    // The reader accepts both kinds of line ending, comments before the group and the keys in
    // either order. It takes Path from the [Trash Info] group alone, and a broken escape makes the
    // whole path unusable rather than being passed on as it stands.
    struct Case {
        const char* contents;
        std::optional<std::string> path;
    } cases[] = {
        {"[Trash Info]\r\nPath=/a%20b\r\nDeletionDate=2023-01-01T00:00:00\r\n", "/a b"},
        {"# comment\n[Trash Info]\nDeletionDate=x\nPath=/p\n", "/p"},
        {"[Other]\nPath=/p\n", std::nullopt},
        {"[Trash Info]\nPath=/bad%zz\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::trashInfoPath(c.contents), c.path) << c.contents;
    }
}

TEST(Trash, OtherFileSystemsAndMissingFlagSupportAreRefusals) {
    // EXDEV is the answer for a target on another file system, and EINVAL is what a file system
    // without support for the flag returns. Neither may lead to a copy or to a rename that could
    // replace something.
    for (int refusal : {EXDEV, EINVAL}) {
        Fixture f;
        const std::string item = f.dir.write("Staging/1/Cache", "data");
        const auto before = identityOf(item);
        FaultInjector faults;
        faults.failCall("renameat2", 1, refusal);
        auto error = systemError([&] { f.trash(faults.calls()).moveToTrash(Url::file(item)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), refusal);
        EXPECT_FALSE(dynamic_cast<const platform::TrashCommitError*>(&*error));
        EXPECT_EQ(identityOf(item), before);
        // The info file is written before the rename, so a refused rename has to take it away
        // again.
        EXPECT_TRUE(namesIn(f.info()).empty());
        EXPECT_TRUE(namesIn(f.files()).empty());
        EXPECT_FALSE(faults.find("renameat")) << "never a plain rename:\n" << faults.describe();
        auto log = faults.log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const auto& call) { return call.operation == "renameat2"; }),
                  1)
            << "no second attempt:\n"
            << faults.describe();
    }
}

TEST(Trash, RefusesAMoveToAnotherFileSystem) {
    const std::string other = "/dev/shm";
    Fixture f;
    // The folder check comes first, so the identity of "/dev/shm" exists when its device is read.
    // On the same device the rename would simply succeed and prove nothing.
    if (!std::filesystem::is_directory(other) || ::access(other.c_str(), W_OK) != 0 ||
        identityOf(other)->device == identityOf(f.dir.path())->device) {
        GTEST_SKIP() << "no writable folder on another file system";
    }
    // mkdtemp writes the final name into this array, so it cannot be a constant string.
    char pattern[] = "/dev/shm/ostrel-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string item = std::string(pattern) + "/item";
    std::ofstream(item) << "x";
    auto error = systemError([&] { f.trash().moveToTrash(Url::file(item)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EXDEV);
    EXPECT_TRUE(std::filesystem::exists(item));
    EXPECT_TRUE(namesIn(f.info()).empty());
    EXPECT_TRUE(namesIn(f.files()).empty());
    std::filesystem::remove_all(pattern);
}

TEST(Trash, AMissingItemCreatesNoInfo) {
    Fixture f;
    auto error = systemError([&] { f.trash().moveToTrash(Url::file(f.dir / "Staging/1/gone")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_TRUE(namesIn(f.info()).empty());

    // A relative path has no fixed origin to record and "/" has no name to use in the Trash, so
    // both are refused as arguments.
    for (const char* bad : {"relative/item", "/"}) {
        auto refused = systemError([&] { f.trash().moveToTrash(Url::file(bad)); });
        ASSERT_TRUE(refused) << bad;
        EXPECT_EQ(refused->code(), EINVAL) << bad;
    }
}

TEST(Trash, AFailureAtAnyCallLeavesTheItemInOnePlaceAndNoOrphanInfo) {
    std::size_t swept = 0;
    std::size_t itemsLost = 0;
    {
        Fixture f;
        const std::string item = f.dir.write("Staging/1/Cache", "data");
        FaultInjector faults;
        (void)f.trash(faults.calls()).moveToTrash(Url::file(item));
        // The undisturbed run gives the list of calls to sweep. The log is copied here because the
        // injector is reset for each run below.
        const auto green = faults.log();
        ASSERT_GT(green.size(), 10u);

        // Every run starts from a new Fixture with the same layout, so call k is the same
        // operation as in the undisturbed run up to the moment it fails. Each operation is tried
        // with every error that sweepErrors lists for it.
        for (std::size_t k = 1; k <= green.size(); ++k) {
            for (int error : ostrel::testing::sweepErrors(green[k - 1].operation)) {
                Fixture run;
                const std::string original = run.dir.write("Staging/1/Cache", "data");
                const auto identity = identityOf(original);
                faults.reset();
                faults.failCall(k, error);
                const std::string where = "call " + std::to_string(k) + " " + green[k - 1].operation + " " +
                                          green[k - 1].argument + " errno " + std::to_string(error);
                ++swept;
                std::optional<Url> location;
                std::optional<SystemError> failure;
                // An error after the item has moved arrives as TrashCommitError and carries the
                // new location. Its handler must come before the general one, which would
                // otherwise catch it and lose the location.
                try {
                    location = run.trash(faults.calls()).moveToTrash(Url::file(original));
                } catch (const platform::TrashCommitError& committed) {
                    failure = committed;
                    location = committed.location();
                } catch (const SystemError& refused) {
                    failure = refused;
                }
                // A failure that moveToTrash can absorb need not be reported, but one that is
                // reported must carry the injected error.
                if (failure) {
                    EXPECT_EQ(failure->code(), error) << where;
                }
                const bool inPlace = identityOf(original) == identity;
                const bool inTrash = location && identityOf(location->path()) == identity;
                // Two equal answers are wrong either way: both true would mean two places, both
                // false a lost item.
                EXPECT_NE(inPlace, inTrash) << where << "\n" << faults.describe();
                if (!inPlace && !inTrash) {
                    ++itemsLost;
                }
                // An item that stayed must leave no trace in info/, whichever step failed.
                if (inPlace) {
                    EXPECT_TRUE(namesIn(run.info()).empty()) << where;
                }
                run.expectConsistent(where);
            }
        }
    }
    EXPECT_EQ(itemsLost, 0u);
    RecordProperty("faultsInjected", std::to_string(swept));
}

TEST(TrashDeathTest, ACrashAtAnyCallLosesNothingAndLeftoverInfoCanBeDiscarded) {
    Fixture probe;
    const std::string probeItem = probe.dir.write("Staging/1/Cache", "data");
    FaultInjector counter;
    (void)probe.trash(counter.calls()).moveToTrash(Url::file(probeItem));
    // The count from an undisturbed run bounds the loop, so the trap fires in every round. A child
    // that got past it would end with code 0 and fail the check.
    const std::size_t calls = counter.callCount();

    for (std::size_t k = 1; k <= calls; ++k) {
        Fixture run;
        const std::string original = run.dir.write("Staging/1/Cache", "data");
        const auto identity = identityOf(original);
        EXPECT_EXIT(
            {
                FaultInjector faults;
                faults.exitAtCall(k);
                (void)run.trash(faults.calls()).moveToTrash(Url::file(original));
                ::_exit(0);
            },
            ::testing::ExitedWithCode(86), "")
            << "call " << k;
        // The child cannot report where the item went, so the parent looks at both possible
        // places. In an empty Trash the first name tried is the item's own, "Cache".
        const bool inPlace = identityOf(original) == identity;
        const bool inTrash = identityOf(run.files() + "/Cache") == identity;
        EXPECT_NE(inPlace, inTrash) << "call " << k;
        if (inPlace) {
            // Between the info file and the rename: only an info file can be left over.
            EXPECT_TRUE(namesIn(run.files()).empty()) << "call " << k;
            (void)run.trash().discardOrphanInfo(Url::file(original));
        }
        // After the cleanup the same rule holds as after a normal move: no info without its item
        // and no item without its info.
        run.expectConsistent("call " + std::to_string(k));
    }
}

TEST(Trash, ForgetInfoRemovesTheEntryOfAnItemMovedBack) {
    Fixture f;
    const std::string item = f.dir.write("Library/Caches/com.example.app/blob", "x");
    const std::string folder = f.dir / "Library/Caches/com.example.app";
    const Url location = f.trash().moveToTrash(Url::file(folder));
    EXPECT_TRUE(std::filesystem::exists(f.info() + "/com.example.app.trashinfo"));

    // Still in the Trash: its entry must stay.
    auto present = systemError([&] { f.trash().forgetInfo(location); });
    // Removing the entry now would leave an item in the Trash that nobody could trace to its
    // origin.
    ASSERT_TRUE(present);
    EXPECT_EQ(present->code(), EEXIST);
    EXPECT_TRUE(std::filesystem::exists(f.info() + "/com.example.app.trashinfo"));

    // The item is moved back by a plain rename, which leaves its info file behind. forgetInfo
    // removes it and returns true, and a second call finds nothing and returns false without an
    // error.
    std::filesystem::rename(location.path(), folder);
    EXPECT_TRUE(f.trash().forgetInfo(location));
    EXPECT_TRUE(namesIn(f.info()).empty());
    EXPECT_FALSE(f.trash().forgetInfo(location)) << "nothing left to forget";

    // The argument must be a location inside this Trash; the restored folder itself is not.
    auto outside =
        systemError([&] { f.trash().forgetInfo(Url::file(f.dir / "Library/Caches/com.example.app")); });
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->code(), EINVAL);
}

TEST(Trash, ForgetInfoLeavesAnythingButARegularFileAlone) {
    // Something else under the name of the info file was not written by a move, so it must stay.
    // For the link, the file it points to must stay as well.
    for (std::string kind : {"link", "folder"}) {
        Fixture f;
        f.dir.mkdir("home/.local/share/Trash/files");
        const std::string info = f.dir.mkdir("home/.local/share/Trash/info") + "/gone.trashinfo";
        if (kind == "link") {
            f.dir.write("target", "keep");
            ASSERT_EQ(::symlink((f.dir / "target").c_str(), info.c_str()), 0);
        } else {
            f.dir.mkdir("home/.local/share/Trash/info/gone.trashinfo");
        }
        auto error = systemError([&] { f.trash().forgetInfo(Url::file(f.files() + "/gone")); });
        ASSERT_TRUE(error) << kind;
        // symlink_status does not follow the link, so this checks the entry itself and not its
        // target.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(info))) << kind;
        EXPECT_EQ(readText(f.dir / "target"), kind == "link" ? "keep" : "") << kind;
    }
}

TEST(Trash, DiscardOrphanInfoRemovesOnlyInfoOfTheGivenPathWithoutItsItem) {
    Fixture f;
    // The staged item is never created here; the path alone decides which info files belong to it.
    const std::string staged = f.dir / "Staging/7/Cache";
    f.dir.mkdir("home/.local/share/Trash/files/Cache 2");
    auto info = [&](const std::string& name, const std::string& path) {
        f.dir.write("home/.local/share/Trash/info/" + name + ".trashinfo",
                    platform::trashInfoContents(path, fixedTime));
    };
    info("Cache", staged);                                          // orphan of this item: removed
    info("Cache 2", staged);                                        // its item is there: kept
    info("Cache 3", f.dir / "other");                               // another item's: kept
    // An empty info records no path, so only its name can tie it to the item. "Cache 4" is a name
    // that trashName can produce for "Cache", while "Cache 04" is not, since the numbers are
    // written without leading zeros.
    f.dir.write("home/.local/share/Trash/info/Cache 4.trashinfo");  // empty, one of its names: removed
    f.dir.write("home/.local/share/Trash/info/Cache 04.trashinfo"); // empty, not one of its names: kept
    f.dir.write("home/.local/share/Trash/info/broken.trashinfo", "not an info file");

    // The two are "Cache" and "Cache 4". In the list that remains, "broken" comes last because
    // capital letters sort before small ones.
    EXPECT_EQ(f.trash().discardOrphanInfo(Url::file(staged)), 2u);
    EXPECT_EQ(namesIn(f.info()), (std::vector<std::string>{"Cache 04.trashinfo", "Cache 2.trashinfo",
                                                           "Cache 3.trashinfo", "broken.trashinfo"}));
    EXPECT_EQ(f.trash().discardOrphanInfo(Url::file(staged)), 0u);

    // The number goes before the extension.
    f.dir.write("home/.local/share/Trash/info/report 3.txt.trashinfo");
    f.dir.write("home/.local/share/Trash/info/report.txt 3.trashinfo");
    // For report.txt the third name is "report 3.txt", so "report.txt 3" must belong to something
    // else.
    EXPECT_EQ(f.trash().discardOrphanInfo(Url::file(f.dir / "Staging/8/report.txt")), 1u);
    EXPECT_FALSE(std::filesystem::exists(f.info() + "/report 3.txt.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(f.info() + "/report.txt 3.trashinfo"));

    Fixture empty;
    EXPECT_EQ(empty.trash().discardOrphanInfo(Url::file(staged)), 0u) << "no trash folder yet";
}

TEST(Trash, RootReachedThroughALinkStillWorks) {
    Fixture f;
    f.dir.mkdir("data");
    f.dir.mkdir("home/.local");
    // The link lies above the Trash folder, as when a user keeps the data folder elsewhere. The
    // returned location keeps the path as given, and the file itself lies under data.
    ASSERT_EQ(::symlink((f.dir / "data").c_str(), (f.dir / "home/.local/share").c_str()), 0);
    const std::string item = f.dir.write("Staging/1/Cache", "x");
    const Url location = f.trash().moveToTrash(Url::file(item));
    EXPECT_EQ(location.path(), f.files() + "/Cache");
    EXPECT_TRUE(std::filesystem::exists(f.dir / "data/Trash/files/Cache"));
}

TEST(Trash, HomeTrashLocation) {
    const Url home = Url::file("/home/u");
    // A value that is not an absolute path counts as if it were not set, and the default below the
    // home folder is used. A trailing slash must not lead to a doubled one.
    struct Case {
        std::optional<std::string_view> xdg;
        const char* expected;
    } cases[] = {
        {std::nullopt, "/home/u/.local/share/Trash"},
        {"", "/home/u/.local/share/Trash"},
        {"relative/data", "/home/u/.local/share/Trash"},
        {"/data/u/", "/data/u/Trash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::homeTrashLocation(home, c.xdg).path(), c.expected) << c.xdg.value_or("(unset)");
    }
}
