/*
 * Tests anchoredMove, which moves an entry between two folders after comparing stamps taken
 * earlier, on real files in a temporary home. System calls pass through two layers: FaultInjector
 * records them and can fail one or run a hook before it, and the table beneath it logs flags and
 * calls the real functions. Tests read that log to prove the order of calls, or use it to strike
 * at an exact moment. Expected results are the failure's sentence, or "(no failure)".
 */
#include "KeltoMoveFixtures.hpp"
#include "Service/KeltoAnchoredMove.hpp"

#include <linux/fs.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

constexpr const char* linkSentence = "A parent folder became a link. Nothing was overwritten.";
constexpr const char* changedSentence = "The item or its parent changed. Nothing was overwritten.";
constexpr const char* occupiedSentence =
    "The destination is occupied or macOS denied the move. Nothing was overwritten.";

/// The flags of every `openat` and `renameat2` made through the table.
struct FlagLog {
    std::mutex lock;
    std::vector<int> opens;
    std::vector<unsigned> renames;
    int plainRenames = 0;
};

struct AnchoredMoveTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::shared_ptr<FlagLog> flags = std::make_shared<FlagLog>();
    // flagged() reads flags, and kelto is built from faults.calls(), so the order of these
    // declarations matters: members are initialised in the order they are declared.
    FaultInjector faults{flagged()};
    std::unique_ptr<KeltoService> kelto = movingService(platform, place.scope(), faults.calls());
    std::string source = place.dir.mkdir("source");
    std::string destination = place.dir.mkdir("destination");
    std::string item = source + "/item";

    void SetUp() override { writeText(item + "/inside", "contents"); }

    // Copies the real table and wraps three entries, which note their arguments and then forward
    // the call unchanged. The lambdas hold the log by shared_ptr, so it stays alive as long as any
    // copy of the table does.
    std::shared_ptr<const platform::SystemCalls> flagged() {
        platform::SystemCalls table = platform::SystemCalls::real();
        auto log = flags;
        auto openat = table.openat;
        table.openat = [log, openat](int dirFd, const char* name, int flags, mode_t mode, int& fd) {
            std::lock_guard guard(log->lock);
            log->opens.push_back(flags);
            return openat(dirFd, name, flags, mode, fd);
        };
        auto renameat2 = table.renameat2;
        table.renameat2 = [log, renameat2](int a, const char* b, int c, const char* d, unsigned flags) {
            std::lock_guard guard(log->lock);
            log->renames.push_back(flags);
            return renameat2(a, b, c, d, flags);
        };
        auto renameat = table.renameat;
        table.renameat = [log, renameat](int a, const char* b, int c, const char* d) {
            std::lock_guard guard(log->lock);
            ++log->plainRenames;
            return renameat(a, b, c, d);
        };
        return std::make_shared<const platform::SystemCalls>(std::move(table));
    }

    static KeltoStamp stamp(const std::string& path) { return KeltoStamp::read(Url::file(path)); }

    // Turns the outcome into text, so a success and a refusal can be compared in the same way. It
    // loses the type of the exception.
    std::string move(const std::string& from, const KeltoStamp& parent, const std::string& to,
                     const KeltoStamp& expected, bool strict = true,
                     const std::optional<KeltoStamp>& destinationParent = std::nullopt) {
        return failureOf([&] {
            kelto->anchoredMove(Url::file(from), parent, Url::file(to), expected, strict, destinationParent);
        });
    }
};

} // namespace

TEST_F(AnchoredMoveTest, MovesTheVerifiedEntryExclusivelyThroughDescriptors) {
    const Identity before = *identityOf(item);
    EXPECT_EQ(move(item, stamp(source), destination + "/moved", stamp(item), true, stamp(destination)),
              "(no failure)");
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(identityOf(destination + "/moved"), before);
    EXPECT_EQ(readText(destination + "/moved/inside"), "contents");

    // Both folders opened read-only as folders, never through a link, closed on exec; one exclusive
    // rename and no other; both folders flushed after it.
    std::lock_guard guard(flags->lock);
    ASSERT_EQ(flags->opens.size(), 2U);
    for (int open : flags->opens) {
        EXPECT_EQ(open, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    EXPECT_EQ(flags->renames, (std::vector<unsigned>{RENAME_NOREPLACE}));
    EXPECT_EQ(flags->plainRenames, 0);
    const auto log = faults.log();
    const auto rename = faults.find("renameat2");
    ASSERT_TRUE(rename);
    std::vector<std::string> after;
    // Call numbers start at 1 while the log is indexed from 0, so *rename is already the entry
    // after the rename. If the rename is call 9, it sits in log[8] and the loop begins at log[9].
    // The expected list therefore opens with the check of the moved entry.
    for (std::size_t i = *rename; i < log.size(); ++i) {
        after.push_back(log[i].operation + " " + log[i].argument);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"fstatat moved", "fsync " + destination, "fsync " + source,
                                               "close " + destination, "close " + source}));
}

TEST_F(AnchoredMoveTest, RefusalsLeaveBothSidesAsTheyWere) {
    const KeltoStamp itemStamp = stamp(item);
    // Read before "file" and "link" are added to source, which changes that folder's times. The
    // last move in this test still succeeds with it, so a parent is matched by its identity and
    // not by its times.
    const KeltoStamp sourceStamp = stamp(source);
    std::filesystem::create_directory_symlink(source, place.dir / "linked-source");
    std::filesystem::create_directory_symlink(destination, place.dir / "linked-destination");
    writeText(source + "/file", "a file");
    std::filesystem::create_symlink(item, source + "/link");
    const Planted occupant = plant(destination + "/taken", "occupant");
    KeltoStamp touched = itemStamp;
    touched.msec += 1;
    KeltoStamp otherInode = itemStamp;
    otherInode.inode += 1;
    // The item is a folder, so a regular file's mode differs in type while the inode stays right.
    KeltoStamp otherType = itemStamp;
    otherType.mode = static_cast<std::uint16_t>(S_IFREG | 0644);

    struct Case {
        const char* name;
        std::string from;
        KeltoStamp parent;
        std::string to;
        KeltoStamp expected;
        bool strict;
        std::optional<KeltoStamp> destinationParent;
        std::string sentence;
    };
    // The sentence tells which check refused. A link in place of a parent has its own, whereas a
    // missing folder or a plain file counts as unavailable. A link as the item is refused even
    // with its own stamp and without strict. An occupied destination is reported by the rename,
    // after all stamps have matched.
    const std::vector<Case> cases = {
        {"linked source folder", place.dir / "linked-source/item", sourceStamp, destination + "/x", itemStamp,
         true, std::nullopt, linkSentence},
        {"linked destination folder", item, sourceStamp, place.dir / "linked-destination/x", itemStamp, true,
         std::nullopt, linkSentence},
        {"missing source folder", place.dir / "gone/item", sourceStamp, destination + "/x", itemStamp, true,
         std::nullopt, "The original parent is unavailable."},
        {"missing destination folder", item, sourceStamp, place.dir / "gone/x", itemStamp, true, std::nullopt,
         "The destination parent is unavailable."},
        {"source folder is a file", source + "/file/item", stamp(source + "/file"), destination + "/x",
         itemStamp, true, std::nullopt, "The original parent is unavailable."},
        {"another source folder", item, stamp(destination), destination + "/x", itemStamp, true, std::nullopt,
         changedSentence},
        {"another destination folder", item, sourceStamp, destination + "/x", itemStamp, true, sourceStamp,
         changedSentence},
        {"item missing", source + "/missing", sourceStamp, destination + "/x", itemStamp, true, std::nullopt,
         changedSentence},
        {"item is a link", source + "/link", sourceStamp, destination + "/x", stamp(source + "/link"), false,
         std::nullopt, changedSentence},
        {"strict: a time changed", item, sourceStamp, destination + "/x", touched, true, std::nullopt,
         changedSentence},
        {"another inode", item, sourceStamp, destination + "/x", otherInode, false, std::nullopt,
         changedSentence},
        {"another file type", item, sourceStamp, destination + "/x", otherType, false, std::nullopt,
         changedSentence},
        {"occupied destination", item, sourceStamp, destination + "/taken", itemStamp, true, std::nullopt,
         occupiedSentence},
        {"the root as the item", "/", sourceStamp, destination + "/x", itemStamp, false, std::nullopt,
         changedSentence},
    };
    // A refusal must leave the item's whole stamp as it was, times included. That is also what
    // lets all the cases share one set of files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move(c.from, c.parent, c.to, c.expected, c.strict, c.destinationParent), c.sentence);
        EXPECT_EQ(stamp(item), itemStamp);
        EXPECT_TRUE(occupant.untouched());
        EXPECT_FALSE(exists(destination + "/x"));
    }
    // Not strict: the identity is enough, times may differ.
    EXPECT_EQ(move(item, sourceStamp, destination + "/x", touched, false), "(no failure)");
}

TEST_F(AnchoredMoveTest, ARefusedRenameIsNeverRetriedAnotherWay) {
    for (int error : {EEXIST, EXDEV, EINVAL, EIO, EPERM}) {
        SCOPED_TRACE(error);
        faults.reset();
        // The first rename is refused with this error, and the log was just reset. Counting every
        // operation whose name starts with "rename" then gives 1 only if neither renameat2 nor the
        // plain renameat, which could overwrite, was tried afterwards.
        faults.failCall("renameat2", 1, error);
        EXPECT_EQ(move(item, stamp(source), destination + "/x", stamp(item)), occupiedSentence);
        EXPECT_TRUE(exists(item + "/inside"));
        EXPECT_FALSE(exists(destination + "/x"));
        const auto log = faults.log();
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(),
                          [](const RecordedCall& call) { return call.operation.starts_with("rename"); }),
            1)
            << faults.describe();
    }
}

TEST_F(AnchoredMoveTest, TheDestinationIsCheckedAndFlushedAfterTheRename) {
    // The call numbers of a green move, for the same move made again.
    const Identity identity = *identityOf(item);
    faults.reset();
    ASSERT_EQ(move(item, stamp(source), destination + "/x", stamp(item)), "(no failure)");
    const auto rename = faults.find("renameat2");
    ASSERT_TRUE(rename);
    // The first call on "x" after the rename is the check, and the first fsync after it is the
    // flush. Both are numbers within the whole run, so they fit the later moves only while those
    // repeat this one call for call; that is why the entry is put back each time.
    const auto check = faults.find("fstatat", "x", *rename + 1);
    const auto flush = faults.find("fsync", "", *rename + 1);
    ASSERT_TRUE(check && flush);
    std::filesystem::rename(destination + "/x", item);

    // The check after the rename fails: reported; the entry is where the rename put it.
    faults.reset();
    faults.failCall(*check, EIO);
    EXPECT_EQ(move(item, stamp(source), destination + "/x", stamp(item)),
              "The moved object changed. Inspect the recorded recovery location.");
    // The failure does not undo the rename: the entry stays at the destination.
    EXPECT_EQ(identityOf(destination + "/x"), identity);
    std::filesystem::rename(destination + "/x", item);

    // Something else takes the entry's place just after the rename.
    faults.reset();
    // The hook runs just before the check, so the check finds the impostor under the right name
    // and must notice that its identity differs.
    faults.beforeCall(*check, [&] {
        std::filesystem::rename(destination + "/x", destination + "/aside");
        writeText(destination + "/x", "impostor");
    });
    EXPECT_EQ(move(item, stamp(source), destination + "/x", stamp(item)),
              "The moved object changed. Inspect the recorded recovery location.");
    EXPECT_EQ(identityOf(destination + "/aside"), identity);
    std::filesystem::rename(destination + "/aside", item);
    std::filesystem::remove(destination + "/x");

    // A flush that fails after a verified move is told apart: the entry did move.
    faults.reset();
    faults.failCall(*flush, EIO);
    // Calls anchoredMove directly, because the type of the exception matters here and move() would
    // keep only its sentence.
    try {
        kelto->anchoredMove(Url::file(item), stamp(source), Url::file(destination + "/x"), stamp(item), true,
                            std::nullopt);
        ADD_FAILURE() << "no failure";
    } catch (const KeltoMoveCommitError& error) {
        EXPECT_STREQ(error.what(), "The move could not be committed to disk.");
    }
    EXPECT_EQ(identityOf(destination + "/x"), identity);
}

TEST_F(AnchoredMoveTest, AParentSwappedAfterItWasOpenedCannotRedirectTheMove) {
    const Identity original = *identityOf(item);
    const KeltoStamp sourceStamp = stamp(source);
    const KeltoStamp itemStamp = stamp(item);
    // Between the checks and the rename the source folder is moved away and another one with an
    // item of the same name takes its path.
    faults.reset();
    // By now both folders are open and the stamps have been compared. The rename works from the
    // open descriptors, so it takes the entry out of the folder now called "moved-away" and leaves
    // the decoy, which a lookup by path would have taken.
    faults.beforeCall("renameat2", 1, [&] {
        std::filesystem::rename(source, place.dir / "moved-away");
        writeText(item + "/inside", "decoy");
    });
    EXPECT_EQ(move(item, sourceStamp, destination + "/x", itemStamp), "(no failure)");
    EXPECT_EQ(identityOf(destination + "/x"), original)
        << "the reviewed entry moved, from where it really was";
    EXPECT_EQ(readText(item + "/inside"), "decoy") << "the entry now at the old path stayed";

    // The same with the destination folder replaced by a link to elsewhere.
    const std::string elsewhere = place.dir.mkdir("elsewhere");
    faults.reset();
    faults.beforeCall("renameat2", 1, [&] {
        std::filesystem::rename(destination, place.dir / "destination-away");
        std::filesystem::create_directory_symlink(elsewhere, destination);
    });
    // destination is now the folder the entry leaves. Its stamp is read while the arguments are
    // built, before the hook puts the link in its place. The entry still comes from the real
    // folder, and elsewhere stays empty because the link is never followed.
    EXPECT_EQ(move(destination + "/x", stamp(destination), place.dir / "final", stamp(destination + "/x")),
              "(no failure)");
    EXPECT_EQ(identityOf(place.dir / "final"), original);
    EXPECT_TRUE(namesIn(elsewhere).empty());
}
