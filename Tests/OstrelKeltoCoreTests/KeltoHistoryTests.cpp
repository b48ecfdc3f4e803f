/*
 * Moves three items of a temporary home to the Trash through the service, then checks how they
 * come back and what the journal says afterwards. Restores are checked for success and for
 * refusal, where neither the journal nor the item may change. Other tests arrange the disk and the
 * saved journal by hand, as an interrupted run or the desktop would leave them, and let a call to
 * history() settle the records. The journal keeps records oldest first while history() returns
 * them newest first, so the indexes run in opposite directions.
 */
#include "KeltoMoveFixtures.hpp"

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Expected when the identifier is unknown or the state of the record rules out a restore, before
// the places on disk matter.
constexpr const char* unavailable =
    "This item is not available for automatic restore. Check Trash in Finder.";
// Expected when the state of the record would permit a restore but its category, its Trash
// location or the places on disk do not.
constexpr const char* refused = "The original location is occupied, its parent changed, or the Trash item is "
                                "missing. Nothing was overwritten.";
// The message history() gives a record whose item it finds in staging.
constexpr const char* interrupted = "Interrupted operation. Restore this item to its original folder.";

// Members are initialized in the order they are declared, and the service is built from the home
// and the fault injector, so it has to stay below both. Indexes 0, 1 and 2 mean the cache folder,
// the log file and the build folder throughout, in the items as well as in the listings.
struct HistoryTest : ::testing::Test {
    MovingHome home;
    FaultInjector faults{quickDisk()};
    std::unique_ptr<KeltoService> kelto = movingService(home.platform, home.place.scope(), faults.calls());
    std::string before[3]; // listings of the three items as reviewed

    void SetUp() override {
        // Times with nanoseconds, so that a listing shows any change.
        for (const auto& item : home.items) {
            // The log is a plain file, and a directory iterator would throw on it.
            if (std::filesystem::is_directory(item.path)) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(item.path)) {
                    setModified(entry.path(), 1'700'000'123, 456'789);
                }
            }
            // The recursive walk does not visit the folder it starts from, so the top entry gets
            // its time here.
            setModified(item.path, 1'700'000'321, 987'654);
        }
        // Taken only after the times are set, because the tests compare these listings with the
        // ones made after a restore.
        for (std::size_t i = 0; i < 3; ++i) {
            before[i] = treeListing(home.items[i].path);
        }
    }

    /// Reviews and moves the three items to the Trash.
    std::vector<KeltoRecord> moveAll() {
        // The review must come first: its id and the items picked from it are what the move works
        // on. The records come back in item order.
        KeltoReview review = home.review(*kelto);
        return kelto->execute(review.id, MovingHome::everything(review), false, StorageCancellation::never());
    }
    // Turns the outcome into text, "(no failure)" on success, so that a test can compare the exact
    // sentence. Tests that need the returned record call the service directly.
    std::string restore(const Uuid& id) {
        return failureOf([&] { kelto->restore(id); });
    }
};

} // namespace

TEST_F(HistoryTest, ARoundTripLeavesEveryTreeAsItWas) {
    const std::vector<KeltoRecord> moved = moveAll();
    ASSERT_EQ(moved.size(), 3U);
    for (const auto& item : home.items) {
        EXPECT_FALSE(exists(item.path));
    }
    EXPECT_EQ(namesIn(home.place.trash + "/info").size(), 5U) << "two planted, three moved";

    for (const KeltoRecord& record : moved) {
        SCOPED_TRACE(record.originalURL.path());
        EXPECT_TRUE(kelto->allowedRestore(record));
        const KeltoRecord restored = kelto->restore(record.id);
        EXPECT_EQ(restored.state, KeltoRecordState::restored);
        EXPECT_EQ(restored.message, "Restored to its original folder.");
        // The restored record keeps its Trash location, although nothing is left there.
        EXPECT_EQ(restored.trashURL, record.trashURL);
        // A restored item leaves no entry in the Trash.
        EXPECT_FALSE(
            exists(home.place.trash + "/info/" + record.trashURL->lastPathComponent() + ".trashinfo"));
        EXPECT_FALSE(exists(record.trashURL->path()));
        EXPECT_EQ(restore(record.id), unavailable) << "a restored record is never restored again";
    }
    // The listing shows that contents and times survived, and the identity that the same entry
    // came back and not merely an equal one.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(treeListing(home.items[i].path), before[i]);
        EXPECT_EQ(identityOf(home.items[i].path), home.items[i].identity);
    }
    EXPECT_EQ(joined(home.broken(true)), "");
    EXPECT_EQ(orphanTrashInfo(home.place), std::vector<std::string>{});
    // With three records, history[i] belongs to moved[2 - i].
    const auto history = kelto->history();
    ASSERT_EQ(history.size(), 3U);
    EXPECT_EQ(history[0].id, moved[2].id) << "newest first";
    for (const KeltoRecord& record : history) {
        EXPECT_EQ(record.state, KeltoRecordState::restored);
    }
}

// Extra records are planted in the journal for the refusals that depend on the record alone. The
// refusals that depend on the disk follow as a table, each arranged, tried and undone in turn.
TEST_F(HistoryTest, RestoreRefusesAndChangesNothing) {
    const std::vector<KeltoRecord> moved = moveAll();
    const KeltoRecord cache = moved[0];
    const KeltoRecord log = moved[1];
    std::vector<KeltoRecord> journal = journalOnDisk(home.place);

    // Records that are not staged or trashed, and unknown identifiers.
    std::vector<KeltoRecord> extra;
    for (KeltoRecordState state :
         {KeltoRecordState::failed, KeltoRecordState::restored, KeltoRecordState::needsAttention}) {
        // A copy of a good record with only the id and the state changed, so the state alone can
        // cause the refusal.
        KeltoRecord record = cache;
        record.id = Uuid::random();
        record.state = state;
        extra.push_back(record);
    }
    // This copy is still marked as trashed, so it passes the check of the state and is stopped by
    // its category. That is why the sentence expected below is the refusal and not the unavailable
    // one.
    KeltoRecord container = cache;
    container.id = Uuid::random();
    container.category = KeltoCategory::container;
    KeltoRecord noLocation = cache;
    noLocation.id = Uuid::random();
    // Trashed, but with no place to take the item from.
    noLocation.trashURL.reset();
    extra.push_back(container);
    extra.push_back(noLocation);
    journal.insert(journal.end(), extra.begin(), extra.end());
    // Saved through the service, so that the restores below look these records up like its own.
    kelto->saveJournal(journal);
    // The raw text is kept, so any change a refused restore made to the journal would show,
    // whichever record it touched.
    const std::string saved = readText(home.place.journal());

    // Only the first three extra records are refused for their state; the container and the one
    // without a location follow separately.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(restore(extra[i].id), unavailable) << rawValue(extra[i].state);
    }
    EXPECT_EQ(restore(Uuid::random()), unavailable);
    EXPECT_EQ(restore(container.id), refused) << "containers are never restored automatically";
    EXPECT_EQ(restore(noLocation.id), refused);
    std::string busy;
    // The restore runs while the service counts as changing, so it must be turned away although
    // the record itself is good.
    KeltoServiceTesting::whileChanging(*kelto, [&] { busy = restore(cache.id); });
    EXPECT_EQ(busy, "An operation is already running.");

    // The record is held by reference, so the cache and log records must outlive the table. Most
    // cases expect the common refusal; the missing parent and the changed contents name their own
    // sentence.
    struct Case {
        const char* name;
        const KeltoRecord& record;
        std::function<void()> arrange;
        std::function<void()> undo;
        std::string sentence = refused;
    };
    const std::string trashed = cache.trashURL->path();
    const std::vector<Case> cases = {
        {"the original place is occupied", log, [&] { writeText(home.log, "new"); },
         [&] { std::filesystem::remove(home.log); }},
        {"the Trash item is missing", cache, [&] { std::filesystem::rename(trashed, trashed + ".away"); },
         [&] { std::filesystem::rename(trashed + ".away", trashed); }},
        {"another entry in its place", cache,
         [&] {
             // The real entry steps aside and an empty folder takes its name. The path still
             // exists, so only a comparison with the recorded tree can tell the two apart.
             std::filesystem::rename(trashed, trashed + ".away");
             std::filesystem::create_directory(trashed);
         },
         [&] {
             // Removing a folder this way works only while it is empty, so anything put inside by
             // mistake would make the test fail here.
             std::filesystem::remove(trashed);
             std::filesystem::rename(trashed + ".away", trashed);
         }},
        {"the Trash reached through a link", cache,
         [&] {
             // The link leads to the very same entry, with the same contents. The restore must
             // still refuse, because the way to it now passes through a link.
             std::filesystem::rename(home.place.trash + "/files", home.place.trash + "/files.away");
             std::filesystem::create_directory_symlink(home.place.trash + "/files.away",
                                                       home.place.trash + "/files");
         },
         [&] {
             // This removes the link itself and not the folder it points to.
             std::filesystem::remove(home.place.trash + "/files");
             std::filesystem::rename(home.place.trash + "/files.away", home.place.trash + "/files");
         }},
        {"the original parent replaced", cache,
         [&] {
             // The new folder has the right path but is not the parent that was recorded when the
             // item was reviewed.
             std::filesystem::rename(home.library + "/Caches", home.library + "/Caches.away");
             std::filesystem::create_directory(home.library + "/Caches");
         },
         [&] {
             std::filesystem::remove(home.library + "/Caches");
             std::filesystem::rename(home.library + "/Caches.away", home.library + "/Caches");
         }},
        {"the original parent a link", cache,
         [&] {
             // Following the link would reach the recorded parent itself, yet a link in its place
             // is refused too.
             std::filesystem::rename(home.library + "/Caches", home.library + "/Caches.away");
             std::filesystem::create_directory_symlink(home.library + "/Caches.away",
                                                       home.library + "/Caches");
         },
         [&] {
             // Only the link goes; the real folder is then renamed back into its place.
             std::filesystem::remove(home.library + "/Caches");
             std::filesystem::rename(home.library + "/Caches.away", home.library + "/Caches");
         }},
        {"the original parent gone", cache,
         [&] { std::filesystem::rename(home.library + "/Caches", home.library + "/Caches.away"); },
         [&] { std::filesystem::rename(home.library + "/Caches.away", home.library + "/Caches"); },
         "This item is no longer available. Analyze again."},
        {"the contents changed in the Trash", cache, [&] { writeText(trashed + "/index.db", "changed"); },
         [&] { writeText(trashed + "/index.db", "cache index"); },
         "The recovery item changed. Reveal it in Finder to inspect it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(restore(c.record.id), c.sentence);
        // Checked before the undo, so that the journal is compared right after the refusal.
        EXPECT_EQ(readText(home.place.journal()), saved);
        // A refused restore must leave the item in the Trash. In the missing case the test itself
        // has moved it aside, so it is looked for under the name ending in ".away".
        EXPECT_TRUE(exists(c.record.trashURL->path() +
                           (std::string(c.name) == "the Trash item is missing" ? ".away" : "")));
        // Each case has to start from the same layout, or a later one could be refused for a
        // reason left over from an earlier one.
        c.undo();
    }
    EXPECT_EQ(readText(home.log), "") << "the occupant was removed again";
    // A refusal must also clear the mark of a running operation, or the restore of the log below
    // would be turned away as busy.
    EXPECT_FALSE(kelto->changing());
    // The log restores once its place is free again.
    EXPECT_EQ(restore(log.id), "(no failure)");
    EXPECT_EQ(treeListing(home.log), before[1]);
}

// The restore moves the item first and saves the journal second. When the save fails, the disk is
// ahead of the journal, and the next history() has to bring the two together.
TEST_F(HistoryTest, ARestoreWhoseSaveFailsHasMovedTheItemBack) {
    const std::vector<KeltoRecord> moved = moveAll();
    // Starts the count afresh, so that call 1 is the first one made by the restore and not one
    // from the moves above.
    faults.reset();
    faults.failCall("renameat", 1, EIO); // the journal's publishing rename
    EXPECT_EQ(restore(moved[1].id), "(other error) The operation couldn’t be completed. Input/output error.");
    // The item is back although the first renameat failed, so its own move does not depend on that
    // call.
    EXPECT_EQ(identityOf(home.log), home.items[1].identity);
    // The journal on disk still holds the old state, which is now wrong about the place of the
    // item.
    EXPECT_EQ(journalOnDisk(home.place)[1].state, KeltoRecordState::trashed);
    // The failed save must not leave the service marked as busy.
    EXPECT_FALSE(kelto->changing());

    // The next look finds the item back in its place and says so; the others stay in the Trash.
    faults.reset();
    // The fault is cleared before this call because settling saves the journal through the same
    // kind of rename. The log is the middle one of three, so its index is 1 in both orders.
    const auto listed = kelto->history();
    EXPECT_EQ(listed[1].state, KeltoRecordState::restored);
    EXPECT_EQ(listed[1].message, "Restored to its original folder.");
    EXPECT_EQ(listed[0].state, KeltoRecordState::trashed);
    EXPECT_EQ(listed[2].state, KeltoRecordState::trashed);
    // The settled state has to reach the disk and not just the returned list.
    EXPECT_EQ(journalOnDisk(home.place)[1].state, KeltoRecordState::restored);
    EXPECT_EQ(joined(home.broken(true)), "");
}

// Something at the original path does not prove that the item came back. The cache and the log are
// replaced by new entries of the same name, while the build folder really returns, and only that
// one may be settled as restored.
TEST_F(HistoryTest, ATrashedItemGoneFromTheTrashIsRestoredOnlyWhenItIsBackItself) {
    const std::vector<KeltoRecord> moved = moveAll();
    // The Trash was emptied, and the application made a new cache folder and a new log in their
    // places; the cache folder may even get the freed inode number back.
    std::filesystem::remove_all(moved[0].trashURL->path());
    // Only the entries are deleted; their information files stay behind and are counted at the
    // end.
    std::filesystem::remove_all(moved[1].trashURL->path());
    std::filesystem::create_directory(home.cache);
    writeText(home.log, "2026-02-01 started again\n");
    // The build folder was put back by hand with the desktop's Trash: the same entry, unchanged.
    std::filesystem::rename(moved[2].trashURL->path(), home.build);
    // Make the new cache folder hold the freed inode number for certain.
    std::vector<KeltoRecord> journal = journalOnDisk(home.place);
    const KeltoStamp fresh = KeltoStamp::read(Url::file(home.cache));
    // The record now carries the device and inode of the new folder. A check of these two numbers
    // alone would take it for the moved one, so history() has to compare more than that.
    journal[0].tree.root.device = fresh.device;
    journal[0].tree.root.inode = fresh.inode;
    kelto->saveJournal(journal);

    const auto listed = kelto->history();
    // Newest first, so the cache folder that was moved first comes last.
    EXPECT_EQ(listed[2].state, KeltoRecordState::trashed) << "a new folder is not the moved one";
    EXPECT_EQ(listed[1].state, KeltoRecordState::trashed) << "a new file is not the moved one";
    EXPECT_EQ(listed[0].state, KeltoRecordState::restored);
    EXPECT_EQ(listed[0].message, "Restored to its original folder.");
    EXPECT_EQ(treeListing(home.build), before[2]);
    // These belong to the cache and the log, whose entries are gone from the Trash while their
    // records still count as trashed.
    const std::vector<std::string> left = {"com.example 2.alpha.trashinfo", "com.example 3.alpha.trashinfo"};
    EXPECT_EQ(orphanTrashInfo(home.place), left)
        << "only the information of the entry back in place is removed";
}

// Four hand-made records cover the outcomes: an item still in its place, one found in staging, one
// found nowhere, and one already finished. The first three are settled in a single save and the
// last is left alone.
TEST_F(HistoryTest, HistorySettlesWhatAnInterruptedRunLeft) {
    // Records as a run leaves them when the process ends: the item in staging, in its place, or gone.
    KeltoReview review = home.review(*kelto);
    // The parent and the tree come from a real review, so that history() can recognize the item on
    // disk. The item must have both, since they are read without a check. Each record gets a
    // staging folder of its own.
    auto recordOf = [&](std::size_t i, KeltoRecordState state) {
        KeltoRecord record;
        record.id = Uuid::random();
        record.operationID = Uuid::random();
        record.originalURL = review.items[i].url;
        record.category = review.items[i].category;
        record.state = state;
        record.message = "Preparing";
        record.stagedURL = Url::file(home.place.state + "/Staging/" + Uuid::random().string() + "/" +
                                     review.items[i].url.lastPathComponent());
        record.originalParent = *review.items[i].parent;
        record.tree = *review.items[i].tree;
        return record;
    };
    // The disk is arranged to match below: the cache is not touched, the log is moved to its
    // staging path and the build folder is deleted.
    KeltoRecord inPlace = recordOf(0, KeltoRecordState::prepared);
    KeltoRecord inStaging = recordOf(1, KeltoRecordState::prepared);
    KeltoRecord gone = recordOf(2, KeltoRecordState::staged);
    // This record names the cache as well, which still lies in its place. With no Trash location
    // recorded, it is expected to come back unchanged.
    KeltoRecord done = recordOf(0, KeltoRecordState::trashed);
    done.message = "Moved to Trash. Space is released only when Trash is emptied separately.";
    kelto->ensureState();
    std::filesystem::create_directories(inStaging.stagedURL.deletingLastPathComponent().path());
    // Here the item has already moved while the journal still says prepared, as when a run ends
    // between the move and the next save.
    std::filesystem::rename(home.log, inStaging.stagedURL.path());
    std::filesystem::remove_all(home.build);
    // The run ended after the Trash information of the staged log was written, before its move.
    writeText(home.place.trash + "/info/com.example 2.alpha.trashinfo",
              platform::trashInfoContents(inStaging.stagedURL.path(), 1'700'000'000));
    // Saved oldest first, so in the lists below inPlace has index 3, inStaging 2, gone 1 and done
    // 0.
    kelto->saveJournal({inPlace, inStaging, gone, done});

    // While a run is active nothing is settled.
    std::vector<KeltoRecord> listed;
    // An active run still owns its records, and an item in staging is then normal and not a
    // leftover.
    KeltoServiceTesting::whileChanging(*kelto, [&] { listed = kelto->history(); });
    EXPECT_EQ(listed, (std::vector<KeltoRecord>{done, gone, inStaging, inPlace}));

    // Clears the log of calls, so that the count of renames below covers this one history() call.
    faults.reset();
    listed = kelto->history();
    ASSERT_EQ(listed.size(), 4U);
    // Prepared and still at the original path: the move never happened.
    EXPECT_EQ(listed[3].state, KeltoRecordState::failed);
    EXPECT_EQ(listed[3].message, "Original item is still in place. Nothing was removed.");
    // Prepared but found at its staging path: the state catches up with the disk, which makes the
    // item restorable.
    EXPECT_EQ(listed[2].state, KeltoRecordState::staged);
    EXPECT_EQ(listed[2].message, interrupted);
    // Neither in its place nor in staging, so no move back can be offered and the user is asked to
    // look.
    EXPECT_EQ(listed[1].state, KeltoRecordState::needsAttention);
    EXPECT_EQ(listed[1].message,
              "Operation was interrupted. Check the recorded location and Trash in Finder.");
    EXPECT_EQ(listed[0], done);
    // The same four records in the order of the journal, oldest first.
    EXPECT_EQ(journalOnDisk(home.place),
              (std::vector<KeltoRecord>{listed[3], listed[2], listed[1], listed[0]}));
    const auto calls = faults.log();
    // Each save publishes the journal with one renameat, so a count of 1 means the three changes
    // were written together.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const RecordedCall& c) { return c.operation == "renameat"; }),
              1)
        << "saved once";
    EXPECT_EQ(orphanTrashInfo(home.place), std::vector<std::string>{});
    EXPECT_TRUE(exists(home.place.trash + "/info/com.example.alpha.trashinfo"))
        << "the planted information stays";
    EXPECT_FALSE(exists(home.place.trash + "/info/com.example 2.alpha.trashinfo"));

    // Settled records stay as they are; the next look saves nothing.
    faults.reset();
    EXPECT_EQ(kelto->history(), listed);
    EXPECT_EQ(faults.find("renameat"), std::nullopt);

    // The staged item restores to its original folder.
    EXPECT_EQ(restore(listed[2].id), "(no failure)");
    EXPECT_EQ(treeListing(home.log), before[1]);
}

// The items leave the Trash without the service taking part. It has to notice this from the disk
// alone when the history is next read.
TEST_F(HistoryTest, AnItemTheDesktopRestoresFromTheTrashIsSettledAsRestored) {
    const std::vector<KeltoRecord> moved = moveAll();
    ASSERT_EQ(moved.size(), 3U);
    for (const KeltoRecord& record : moved) {
        SCOPED_TRACE(record.originalURL.path());
        ASSERT_TRUE(record.trashURL);
        // The desktop's restore: the entry goes back to the path its information names, and the
        // information is removed.
        const std::string info =
            home.place.trash + "/info/" + record.trashURL->lastPathComponent() + ".trashinfo";
        const std::optional<std::string> path = platform::trashInfoPath(readText(info));
        ASSERT_TRUE(path);
        // The items pass through staging on their way to the Trash. The information must name the
        // original path, or the desktop would put them back into staging.
        EXPECT_EQ(*path, record.originalURL.path());
        // Plain system calls, so neither the service nor its journal learns of the move.
        ASSERT_EQ(::rename(record.trashURL->path().c_str(), path->c_str()), 0);
        ASSERT_EQ(::unlink(info.c_str()), 0);
    }
    const std::vector<KeltoRecord> listed = kelto->history();
    ASSERT_EQ(listed.size(), 3U);
    for (const KeltoRecord& record : listed) {
        EXPECT_EQ(record.state, KeltoRecordState::restored) << record.originalURL.path();
        EXPECT_EQ(record.message, "Restored to its original folder.");
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(treeListing(home.items[i].path), before[i]);
    }
    EXPECT_EQ(joined(home.broken(true)), "");
}

// The items are in the Trash but the journal does not know it. For each record history() has to
// find the one entry that is the moved item, and must not choose when two entries fit.
TEST_F(HistoryTest, AnInterruptedMoveWhoseItemReachedTheTrashIsSettledAsTrashed) {
    const std::vector<KeltoRecord> moved = moveAll();
    ASSERT_EQ(moved.size(), 3U);
    // The journal as a run leaves it that ended after each move into the Trash and before the
    // save that records it.
    std::vector<KeltoRecord> journal = journalOnDisk(home.place);
    // Edited in place through the reference, then saved as a whole. The entries in the Trash stay
    // where the moves put them.
    for (KeltoRecord& record : journal) {
        record.state = KeltoRecordState::staged;
        record.message = "Original is safely staged for verification.";
        record.trashURL.reset();
    }
    kelto->saveJournal(journal);
    // Information that names the cache folder over another entry is no claim on it; two entries
    // that are the log file (a hard link) leave the user to tell them apart.
    const std::string files = home.place.trash + "/files/";
    const std::string infos = home.place.trash + "/info/";
    // Here the path in the information fits the cache folder but the entry is a different one, so
    // the path alone must not decide.
    writeText(files + "other", "another entry");
    writeText(infos + "other.trashinfo", "[Trash Info]\nPath=" + platform::encodeTrashInfoPath(home.cache) +
                                             "\nDeletionDate=2026-01-01T00:00:00\n");
    // A hard link is the same file under a second name, so identity, contents and the named path
    // all agree for both entries.
    ASSERT_EQ(::link(moved[1].trashURL->path().c_str(), (files + "log copy").c_str()), 0);
    writeText(infos + "log copy.trashinfo", "[Trash Info]\nPath=" + platform::encodeTrashInfoPath(home.log) +
                                                "\nDeletionDate=2026-01-01T00:00:00\n");

    const std::vector<KeltoRecord> listed = kelto->history();
    ASSERT_EQ(listed.size(), 3U);
    const KeltoRecord& cache = listed[2];
    const KeltoRecord& log = listed[1];
    const KeltoRecord& build = listed[0];
    for (const KeltoRecord* record : {&cache, &build}) {
        EXPECT_EQ(record->state, KeltoRecordState::trashed) << record->originalURL.path();
        EXPECT_EQ(record->message,
                  "Moved to Trash. Space is released only when Trash is emptied separately.");
    }
    // The Trash location was wiped above, so it can only have been found again by searching the
    // Trash.
    EXPECT_EQ(cache.trashURL, moved[0].trashURL);
    EXPECT_EQ(build.trashURL, moved[2].trashURL);
    EXPECT_EQ(log.state, KeltoRecordState::needsAttention);
    EXPECT_EQ(log.message, "Operation was interrupted. Check the recorded location and Trash in Finder.");
    // With two matching entries, no location is recorded.
    EXPECT_FALSE(log.trashURL);

    // Works only because settling filled in the right Trash location.
    EXPECT_EQ(restore(cache.id), "(no failure)");
    EXPECT_EQ(restore(build.id), "(no failure)");
    EXPECT_EQ(treeListing(home.cache), before[0]);
    EXPECT_EQ(treeListing(home.build), before[2]);
    EXPECT_EQ(readText(files + "other"), "another entry");
}

// The move to the Trash fails after the item has been staged, and the way back is blocked as well.
// The record must then stay staged, so that the item can be restored once its place is free.
TEST_F(HistoryTest, AnItemLeftInStagingRestoresFromThere) {
    KeltoReview review = home.review(*kelto);
    // The Trash is refused and a file takes the original place: the item cannot go back.
    auto refusing = movingService(home.platform, home.place.scope(), faults.calls(),
                                  [&](const Url&, const Url&) -> std::optional<Url> {
                                      // This runs when the item is already in staging and its
                                      // original path is free. Writing the occupant now makes the
                                      // attempt to put the item back fail too.
                                      writeText(home.log, "occupant");
                                      throw KeltoFailure("No Trash today.");
                                  });
    review = home.review(*refusing);
    const auto records =
        refusing->execute(review.id, {review.items[1].id}, false, StorageCancellation::never());
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].state, KeltoRecordState::staged);
    EXPECT_EQ(restore(records[0].id), refused) << "still occupied";
    std::filesystem::remove(home.log);
    EXPECT_EQ(kelto->history()[0].message, interrupted);
    EXPECT_EQ(restore(records[0].id), "(no failure)");
    EXPECT_EQ(treeListing(home.log), before[1]);
    EXPECT_TRUE(exists(records[0].stagedURL.deletingLastPathComponent().path())) << "staging folders stay";
}

// A record read from the journal is not enough to allow a restore: its category and its path must
// fit together as a review would have produced them.
TEST(KeltoAllowedRestore, OnlyPlacesTheApplicationCouldHaveReviewed) {
    ServiceHome place;
    FakePlatform platform;
    auto kelto = movingService(platform, place.scope());
    const std::string library = place.home + "/Library";
    std::filesystem::create_directories(place.home + "/Projects/app");
    std::filesystem::create_directories(place.dir.mkdir("real-caches"));
    std::filesystem::create_directories(place.home + "/Links");
    // Gives a path that leads to a cache folder through a link, for the case further down that
    // must be refused.
    std::filesystem::create_directory_symlink(place.dir / "real-caches", place.home + "/Links/Caches");
    struct Case {
        KeltoCategory category;
        std::string path;
        bool allowed;
    };
    // The category fixes the folder, the depth and the ending. In Caches the name must be a valid
    // identifier, so "alpha" without a dot fails and a subfolder is one level too deep.
    // ".savedState" leaves an empty identifier. Build folders count under Projects, but not below
    // Library or a hidden folder. Containers, scripts and launch agents are refused even at their
    // usual paths.
    const std::vector<Case> cases = {
        {KeltoCategory::application, place.applications + "/Alpha.app", true},
        {KeltoCategory::application, place.applications + "/Tools/Alpha.APP", true},
        {KeltoCategory::application, place.applications + "/Outer.app/Inner.app", false},
        {KeltoCategory::application, place.applications + "/Alpha", false},
        {KeltoCategory::application, place.applications, false},
        {KeltoCategory::application, place.home + "/Alpha.app", false},
        {KeltoCategory::application, place.selfApp, false},
        {KeltoCategory::cache, library + "/Caches/com.example.alpha", true},
        {KeltoCategory::cache, library + "/Caches/alpha", false},
        {KeltoCategory::cache, library + "/Caches/com.example.alpha/sub", false},
        {KeltoCategory::cache, library + "/Logs/com.example.alpha", false},
        {KeltoCategory::log, library + "/Logs/com.example.alpha", true},
        {KeltoCategory::preferences, library + "/Preferences/com.example.alpha.plist", true},
        {KeltoCategory::preferences, library + "/Preferences/com.example.alpha", false},
        {KeltoCategory::savedState, library + "/Saved Application State/com.example.alpha.savedState", true},
        {KeltoCategory::savedState, library + "/Saved Application State/.savedState", false},
        {KeltoCategory::developer, place.home + "/Projects/app/.build", true},
        {KeltoCategory::developer, place.home + "/Projects/app/node_modules", true},
        {KeltoCategory::developer, place.home + "/Projects/app/build", false},
        {KeltoCategory::developer, library + "/app/.build", false},
        {KeltoCategory::developer, place.home + "/.hidden/.build", false},
        {KeltoCategory::support, library + "/Application Support/com.example.alpha", true},
        {KeltoCategory::support, library + "/Application Support/Alpha", false},
        {KeltoCategory::webData, library + "/HTTPStorages/com.example.alpha", true},
        {KeltoCategory::webData, library + "/WebKit/com.example.alpha", true},
        {KeltoCategory::cookie, library + "/Cookies/com.example.alpha.binarycookies", true},
        {KeltoCategory::cookie, library + "/Cookies/com.example.alpha", false},
        {KeltoCategory::cache, place.home + "/Links/Caches/com.example.alpha", false},
        {KeltoCategory::retained, library + "/Caches/com.example.alpha", false},
        {KeltoCategory::container, library + "/Containers/com.example.alpha", false},
        {KeltoCategory::groupContainer, library + "/Group Containers/group.com.example.alpha", false},
        {KeltoCategory::scripts, library + "/Application Scripts/com.example.alpha", false},
        {KeltoCategory::launchAgent, library + "/LaunchAgents/com.example.alpha.plist", false},
    };
    for (const Case& c : cases) {
        // A fresh base record for each case, so that only the category and the path vary.
        KeltoRecord record = makeRecord(1);
        record.category = c.category;
        record.originalURL = Url::file(c.path);
        EXPECT_EQ(kelto->allowedRestore(record), c.allowed) << rawValue(c.category) << " " << c.path;
    }
}
