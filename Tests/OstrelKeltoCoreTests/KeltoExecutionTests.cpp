/*
 * Runs `KeltoService::execute` on a home built on disk and checks the outcome three ways: by the
 * records the run returns, by the journal it leaves on disk, and by where the items really are,
 * found by identity rather than by name. The fixture makes a review of three items, and a test
 * then disturbs one step through a clock, a replaceable Trash, a suspension hook or a failing
 * system call. In an undisturbed run an item is journaled as prepared, renamed into a staging
 * folder, journaled as staged, checked again, moved to the Trash and journaled as trashed. The
 * tests differ mainly in what stops that path, whether the item goes back, and whether the run
 * continues with the next item.
 */
#include "KeltoMoveFixtures.hpp"

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// One sentence serves several refusals: a bad selection, an old or unknown review, a busy service
// and items that may not be selected. A test that expects it therefore shows that the run was
// refused, not which check refused it.
constexpr const char* expired =
    "This review is expired or unavailable. Analyze again and select the items to move.";
constexpr const char* trashed = "Moved to Trash. Space is released only when Trash is emptied separately.";
// Goes with the state `staged`, not `failed`: the item could neither reach the Trash nor return,
// so its record must keep pointing into staging.
constexpr const char* retained = "Original destination is unavailable. Item is retained in recovery staging; "
                                 "restore it or reveal it in Finder.";
constexpr const char* retainedFiles =
    "Files changed or the operation was canceled. The original will be retained.";
constexpr const char* occupied =
    "The destination is occupied or macOS denied the move. Nothing was overwritten.";

// Members are initialized in declaration order, and later ones use earlier ones: `realTrash` needs
// `home` and `faults`, and `kelto` needs those two as well. Keep the order when adding a member.
struct ExecutionTest : ::testing::Test {
    MovingHome home;
    // The service and the real Trash share this one call table, so the numbers given to
    // `beforeCall` and `failCall` count the calls of both. In a run of one item, `renameat2`
    // number 1 is the move into staging and number 2 is the Trash's own move.
    FaultInjector faults{quickDisk()};
    // Time stands still unless a test assigns `clock`; the hook reads it at the moment of the
    // call, so an assignment takes effect at once.
    Date clock = Date::sinceReferenceDate(800'000'000);
    /// Replaces the Trash for one test; the real one at the scope's location otherwise.
    std::function<std::optional<Url>(const Url&)> trashInstead;
    platform::Trash realTrash{Url::file(home.place.trash), faults.calls()};
    std::unique_ptr<KeltoService> kelto =
        movingService(home.platform, home.place.scope(), faults.calls(),
                      [this](const Url& item, const Url& origin) -> std::optional<Url> {
                          // `trashInstead` is looked up on each call, so a test can set it after
                          // the service was built and change it between runs; assigning `nullptr`
                          // brings the real Trash back.
                          return trashInstead ? trashInstead(item)
                                              : std::optional<Url>(realTrash.moveToTrash(item, origin));
                      });
    KeltoReview review;
    // A copy taken once in `SetUp`. `cache()`, `log()` and `build()` index this list and not
    // `review.items`, so they stay right after `reviewAgain` has replaced `review` with a shorter
    // or reordered one.
    std::vector<KeltoCandidate> reviewed; // the cache folder, the log file and the build folder

    void SetUp() override {
        // The hooks are passed as one set, so a test that installs the third one has to pass the
        // clock again.
        kelto->setHooks({{}, [this] { return clock; }, {}});
        review = home.review(*kelto);
        reviewed = review.items;
    }

    const KeltoCandidate& cache() const { return reviewed[0]; }
    const KeltoCandidate& log() const { return reviewed[1]; }
    const KeltoCandidate& build() const { return reviewed[2]; }
    /// A new pending review of items reviewed before (they keep their identifiers).
    void reviewAgain(const std::vector<KeltoCandidate>& items) {
        review = kelto->saveReview("Again", items, false, StorageCancellation::never());
    }

    std::vector<KeltoRecord> run(const std::set<Uuid>& selected, bool allowPersonalData = false,
                                 const StorageCancellation& cancellation = StorageCancellation::never()) {
        // Uses the identifier of whatever `review` holds now. A run that is admitted uses up its
        // review, which is why tests with a second run call `reviewAgain` first.
        return kelto->execute(review.id, selected, allowPersonalData, cancellation);
    }
    // Returns the failure's sentence, or "(no failure)" when the run was admitted. In that case
    // the run has really taken place and may have moved files. An exception of another type comes
    // back with the prefix "(other error)".
    std::string refusal(const std::set<Uuid>& selected, bool allowPersonalData = false) {
        return failureOf([&] { run(selected, allowPersonalData); });
    }
    // Looks up the identity noted when the home was built, then searches the places for it. The
    // item must be one of `home.items`, because the result of the search is used directly;
    // candidates from `makeCandidate` have no entry there.
    Place where(const KeltoCandidate& item) const {
        const auto found = std::find_if(home.items.begin(), home.items.end(),
                                        [&](const MovingHome::Item& i) { return i.path == item.url.path(); });
        const Whereabouts whereabouts = locate(home.place, found->path, found->identity);
        // An item found twice counts as `nowhere`, just like a lost one, so a leftover copy cannot
        // pass for an item that is still in its original place.
        return whereabouts.count == 1 ? whereabouts.place : Place::nowhere;
    }
    /// The items' places, "original", "staging" or "trash", in review order.
    std::vector<std::string> places() const {
        std::vector<std::string> out;
        for (const KeltoCandidate& item : reviewed) {
            out.push_back(placeName(where(item)));
        }
        return out;
    }
};

// Joins state and message, as in "failed: Canceled. Original retained.", so that one comparison
// covers both along with the number and order of the records.
std::vector<std::string> states(const std::vector<KeltoRecord>& records) {
    std::vector<std::string> out;
    for (const KeltoRecord& record : records) {
        out.push_back(std::string(rawValue(record.state)) + ": " + record.message);
    }
    return out;
}

} // namespace

TEST_F(ExecutionTest, EveryItemGoesThroughItsOwnStagingFolderToTheTrash) {
    // The journal as each save is about to replace it: the states of the run's records.
    std::vector<std::vector<std::string>> saved;
    // Three items with three saves each make 9 `renameat` calls. Hooks are set for 12, so a
    // surplus save would show up as an extra entry in `saved` instead of going unnoticed.
    for (std::size_t n = 1; n <= 12; ++n) {
        // The journal is published by `renameat`, while items move by `renameat2`, so this hook
        // sees saves only. It reads the file before the replacement: entry n shows what save n-1
        // left, and the result of the ninth save is covered by the later comparison with
        // `records`.
        faults.beforeCall("renameat", n, [&] { saved.push_back(states(journalOnDisk(home.place))); });
    }
    const std::vector<KeltoRecord> records = run(MovingHome::everything(review));
    ASSERT_EQ(records.size(), 3U);
    std::set<std::string> stagingFolders;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const KeltoRecord& record = records[i];
        const KeltoCandidate& item = review.items[i];
        SCOPED_TRACE(item.url.path());
        EXPECT_EQ(record.operationID, records[0].operationID);
        EXPECT_EQ(record.originalURL, item.url);
        EXPECT_EQ(record.appName, item.appName);
        EXPECT_EQ(record.category, item.category);
        EXPECT_EQ(record.bytes, item.bytes);
        EXPECT_EQ(record.created, clock);
        EXPECT_EQ(record.state, KeltoRecordState::trashed);
        EXPECT_EQ(record.message, trashed);
        EXPECT_EQ(record.originalParent, *item.parent);
        EXPECT_EQ(record.tree, *item.tree);
        ASSERT_TRUE(record.trashURL);
        // Comparing identities shows that the very object that was reviewed lies in the Trash; an
        // equal name or equal contents would not prove that.
        EXPECT_EQ(identityOf(record.trashURL->path()), home.items[i].identity);
        // "<state>/Staging/<UUID>/<name>": a folder of its own, private, kept after the run.
        const Url folder = record.stagedURL.deletingLastPathComponent();
        EXPECT_EQ(record.stagedURL.lastPathComponent(), item.url.lastPathComponent());
        EXPECT_EQ(folder.deletingLastPathComponent().path(), home.place.state + "/Staging");
        EXPECT_TRUE(Uuid::parse(folder.lastPathComponent()));
        EXPECT_EQ(modeOf(folder.path()), 0700U);
        // The item has left for the Trash, so its staging folder remains but is empty.
        EXPECT_TRUE(namesIn(folder.path()).empty());
        stagingFolders.insert(folder.path());
        // The Trash names the place the user had the item, not the staging folder it left, so
        // that the desktop's own restore puts it back there.
        const std::string info =
            home.place.trash + "/info/" + record.trashURL->lastPathComponent() + ".trashinfo";
        EXPECT_EQ(platform::trashInfoPath(readText(info)), item.url.path());
    }
    // A set drops duplicates, so a size of 3 means that no two items shared a staging folder.
    EXPECT_EQ(stagingFolders.size(), 3U);
    EXPECT_EQ(modeOf(home.place.state + "/Staging"), 0700U);
    EXPECT_EQ(journalOnDisk(home.place), records);
    EXPECT_FALSE(kelto->review()) << "a run serves one review";
    EXPECT_FALSE(kelto->changing());
    EXPECT_EQ(joined(home.broken(true)), "");

    // Each item's record is saved before it is touched, then at every step.
    const std::string prepared = "prepared: Preparing";
    const std::string staged = "staged: Original is safely staged for verification.";
    const std::string done = std::string("trashed: ") + trashed;
    // Read this as the journal just before saves 1 to 9. The fourth entry, `{done}`, is what the
    // second item's first save replaces: the first item's final state is on disk before work on
    // the second begins. At no point is more than one record unfinished, so an interrupted run
    // leaves at most one item to settle.
    const std::vector<std::vector<std::string>> expected = {
        {},
        {prepared},
        {staged},
        {done},
        {done, prepared},
        {done, staged},
        {done, done},
        {done, done, prepared},
        {done, done, staged},
    };
    EXPECT_EQ(saved, expected);
}

TEST_F(ExecutionTest, AdmissionRefusalsTouchNothing) {
    std::set<Uuid> tooMany;
    // Loops on the size of the set rather than a fixed number of times, so that there are 121
    // distinct identifiers.
    while (tooMany.size() < 121) {
        tooMany.insert(Uuid::random());
    }
    const std::set<Uuid> all = MovingHome::everything(review);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::set<Uuid> selected;
        std::string sentence = expired;
    };
    const std::vector<Case> cases = {
        {"an empty selection", [] {}, {}},
        {"121 identifiers", [] {}, tooMany},
        {"an identifier of no item", [] {}, {cache().id, Uuid::random()}},
        {"1800 seconds old", [&] { clock = review.created.adding(1800); }, all},
        {"busy", [] {}, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        std::string sentence;
        if (std::string(c.name) == "busy") {
            // The refused call has to happen while the service is marked as changing, so it runs
            // inside the callback; the mark must be gone again afterwards.
            KeltoServiceTesting::whileChanging(*kelto, [&] { sentence = refusal(c.selected); });
        } else {
            sentence = refusal(c.selected);
        }
        EXPECT_EQ(sentence, c.sentence);
        clock = review.created;
        // A refusal must not use up the review: the user can correct the selection and run the
        // same one. The cases depend on this too, since they share one review.
        ASSERT_TRUE(kelto->review());
        EXPECT_EQ(kelto->review()->id, review.id);
        EXPECT_FALSE(kelto->changing());
        EXPECT_EQ(places(), (std::vector<std::string>{"original", "original", "original"}));
        EXPECT_FALSE(exists(home.place.journal()));
    }
    // Another review, or none.
    EXPECT_EQ(failureOf([&] { kelto->execute(Uuid::random(), all, false, StorageCancellation::never()); }),
              expired);
    // A second service on the same folders does not know this review, so the identifier alone does
    // not admit a run.
    auto fresh = movingService(home.platform, home.place.scope());
    EXPECT_EQ(failureOf([&] { fresh->execute(review.id, all, false, StorageCancellation::never()); }),
              expired);

    // 1799 seconds is young enough.
    clock = review.created.adding(1799);
    EXPECT_EQ(run({log().id}).size(), 1U);
}

TEST_F(ExecutionTest, OnlySelectableExclusiveItemsOfThePendingReview) {
    KeltoCandidate kept = makeCandidate(home.library + "/Caches/com.example.kept", false);
    KeltoCandidate shared = makeCandidate(home.library + "/Caches/com.example.shared");
    shared.ownership = KeltoOwnership::shared;
    KeltoCandidate uncertain = makeCandidate(home.library + "/Caches/com.example.uncertain");
    uncertain.ownership = KeltoOwnership::uncertain;
    KeltoCandidate settings = makeCandidate(home.library + "/Preferences/com.example.alpha.plist");
    settings.category = KeltoCategory::preferences;
    settings.dataKind = KeltoDataKind::settings;
    KeltoCandidate personal = makeCandidate(home.library + "/Application Support/com.example.alpha");
    personal.category = KeltoCategory::support;
    personal.dataKind = KeltoDataKind::personal;
    review = kelto->saveReview("Mixed", {cache(), kept, shared, uncertain, settings, personal}, false,
                               StorageCancellation::never());
    for (const KeltoCandidate* item : {&kept, &shared, &uncertain}) {
        // The cache folder alone would be admitted. One item that may not be selected refuses the
        // whole selection; it is not skipped while the rest moves.
        EXPECT_EQ(refusal({review.items[0].id, item->id}), expired);
    }
    const char* consent = "Personal app data requires separate explicit approval.";
    EXPECT_EQ(refusal({settings.id}), consent);
    // Consent works the same way: the personal item holds back the cache folder selected with it.
    EXPECT_EQ(refusal({review.items[0].id, personal.id}), consent);
    EXPECT_FALSE(exists(home.place.journal()));

    // With approval they are admitted (and then fail their checks, being made up).
    const auto records = run({settings.id, personal.id}, true);
    EXPECT_EQ(states(records),
              (std::vector<std::string>{"failed: This item is no longer available. Analyze again.",
                                        "failed: This item or its parent changed. Analyze again."}));
}

TEST_F(ExecutionTest, SelectedPathsMayNotOverlapAnyListedItem) {
    // Storing a review keeps overlapping items; a review that holds them anyway is refused whole.
    KeltoCandidate inner = makeCandidate(home.cache + "/blobs");
    KeltoReview overlapping = review;
    overlapping.items.push_back(inner);
    // Sets the pending review directly, because `saveReview` takes part in what a review holds.
    // The copy keeps the review's identifier, so `refusal` still addresses it.
    KeltoServiceTesting::setReview(*kelto, overlapping);
    const char* sentence = "Selected paths overlap other listed data. Nothing was moved; analyze again.";
    // Only the outer folder is selected here, and only the inner one on the next line. Both are
    // refused, because a selected path is compared with the listed items and not just with the
    // other selected ones: moving the folder would take the listed `blobs` along.
    EXPECT_EQ(refusal({cache().id}), sentence);
    EXPECT_EQ(refusal({inner.id}), sentence);
    // This run is admitted, so it really moves the log file and uses up the review. It has to come
    // after the two refusals.
    EXPECT_EQ(refusal({log().id}), "(no failure)") << "unrelated items are not refused";
    EXPECT_EQ(where(cache()), Place::original);
}

TEST_F(ExecutionTest, AFullOrDamagedJournalRefusesBeforeAnyMove) {
    std::vector<KeltoRecord> old;
    for (int i = 0; i < 1998; ++i) {
        old.push_back(makeRecord(i));
    }
    kelto->saveJournal(old);
    const std::string before = readText(home.place.journal());
    // 1998 old records plus 3 new ones make 2001, one more than the journal holds. Room for the
    // whole selection is checked up front, so the run does not move two items and then get stuck
    // on the third.
    EXPECT_EQ(refusal(MovingHome::everything(review)), "Recovery history is full.");
    EXPECT_EQ(readText(home.place.journal()), before);
    EXPECT_EQ(places(), (std::vector<std::string>{"original", "original", "original"}));
    ASSERT_TRUE(kelto->review());
    EXPECT_FALSE(kelto->changing());
    // 1998 + 2 fits.
    EXPECT_EQ(run({cache().id, log().id}).size(), 2U);
    EXPECT_EQ(journalOnDisk(home.place).size(), 2000U);

    // A journal of this version is treated as damaged. The run must neither go on without history
    // nor replace the file.
    writeText(home.place.journal(), "{\"version\": 3, \"records\": []}");
    reviewAgain({build()});
    EXPECT_EQ(refusal({build().id}),
              "Kelto’s recovery history is damaged or unavailable. No files were moved.");
    EXPECT_EQ(where(build()), Place::original);
    ASSERT_TRUE(kelto->review());
    EXPECT_FALSE(kelto->changing());
}

TEST_F(ExecutionTest, ApplicationBundlesMoveAfterTheirRelatedData) {
    // A bundle signed for real, so that the staged copy still proves its signature.
    const std::string tool = signedBundle(home.place.applications, "Tool.app", "com.example.tool");
    writeText(home.library + "/Caches/com.example.tool/data", "tool cache");
    // The last argument differs from the fixture's service, and the empty function leaves the
    // Trash to the default. The fault table is shared with the fixture all the same.
    auto signedService = movingService(home.platform, home.place.scope(), faults.calls(), {}, true);
    const StorageCancellation& never = StorageCancellation::never();
    const KeltoCatalog catalog = signedService->applications(false, never);
    std::optional<KeltoApplication> owner;
    for (const KeltoApplication& app : catalog.applications) {
        if (app.url.path() == tool) {
            owner = app;
        }
    }
    ASSERT_TRUE(owner && owner->signature);
    const KeltoCandidate bundle =
        KeltoService::classify(signedService->candidate(Url::file(tool), owner, KeltoCategory::application,
                                                        std::nullopt, std::nullopt, std::nullopt, never),
                               owner, catalog);
    const KeltoCandidate toolCache = KeltoService::classify(
        signedService->candidate(Url::file(home.library + "/Caches/com.example.tool"), owner,
                                 KeltoCategory::cache, std::nullopt, std::nullopt, std::nullopt, never),
        owner, catalog);
    ASSERT_TRUE(bundle.selectable) << bundle.reason;
    ASSERT_TRUE(toolCache.selectable) << toolCache.reason;
    // The bundle is deliberately listed first. The records below come back with the cache first
    // and the bundle second, so the order comes from the category and not from the review or the
    // selection.
    const KeltoReview appReview =
        signedService->saveReview("Uninstall Tool", {bundle, toolCache}, false, never);
    const auto records = signedService->execute(appReview.id, {bundle.id, toolCache.id}, false, never);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].originalURL, toolCache.url);
    EXPECT_EQ(records[1].originalURL, bundle.url);
    EXPECT_EQ(states(records), (std::vector<std::string>{std::string("trashed: ") + trashed,
                                                         std::string("trashed: ") + trashed}));
    EXPECT_FALSE(exists(tool));
}

TEST_F(ExecutionTest, ARestartedApplicationIsMovedBackAndSaysSo) {
    const std::string tool = signedBundle(home.place.applications, "Tool.app", "com.example.tool");
    auto signedService = movingService(home.platform, home.place.scope(), faults.calls(), {}, true);
    const StorageCancellation& never = StorageCancellation::never();
    const KeltoCatalog catalog = signedService->applications(false, never);
    const auto owner = std::find_if(catalog.applications.begin(), catalog.applications.end(),
                                    [&](const KeltoApplication& app) { return app.url.path() == tool; });
    ASSERT_NE(owner, catalog.applications.end());
    const KeltoCandidate bundle = signedService->candidate(
        Url::file(tool), *owner, KeltoCategory::application, std::nullopt, std::nullopt, std::nullopt, never);
    const KeltoReview appReview = signedService->saveReview("Uninstall Tool", {bundle}, false, never);
    const Identity identity = *identityOf(tool);
    // Once the bundle is in staging, it is started from there.
    faults.reset();
    // Fires just before the move into staging, when the checks at the original path are already
    // done. The reported process lies under the staged path, so it is the check after the move
    // that has to find it.
    faults.beforeCall("renameat2", 1, [&] {
        const std::string staged = onlyStagingFolder(home.place) + "/Tool.app";
        home.platform.setActivity(KeltoActivity{{staged + "/Contents/MacOS/Tool"}, {}, {}, true});
    });
    const auto records = signedService->execute(appReview.id, {bundle.id}, false, never);
    // Moved back: the record does not claim it is kept in staging.
    EXPECT_EQ(
        states(records),
        (std::vector<std::string>{
            "failed: The application was restarted, replaced or changed. It was moved back to its original "
            "folder."}));
    EXPECT_EQ(identityOf(tool), identity);
}

TEST_F(ExecutionTest, AParentReplacedOrLinkedSinceTheReviewKeepsTheItem) {
    std::filesystem::rename(home.library + "/Logs", home.library + "/Logs.real");
    // The log file is unchanged and still reachable by its old path, but its parent is now a link.
    std::filesystem::create_directory_symlink(home.library + "/Logs.real", home.library + "/Logs");
    std::filesystem::rename(home.library + "/Caches", home.library + "/Caches.old");
    // Here the parent is a real folder again, only a new one, and the same cache folder is put
    // back into it. An unchanged item is not enough: the parent must also be the one recorded in
    // the review.
    std::filesystem::create_directory(home.library + "/Caches");
    std::filesystem::rename(home.library + "/Caches.old/com.example.alpha", home.cache);
    const auto records = run(MovingHome::everything(review));
    // Both failures happen before anything has moved, so they do not stop the run, and the build
    // folder still reaches the Trash.
    EXPECT_EQ(states(records),
              (std::vector<std::string>{"failed: This item or its parent changed. Analyze again.",
                                        "failed: This item or its parent changed. Analyze again.",
                                        std::string("trashed: ") + trashed}));
    EXPECT_EQ(identityOf(home.cache), home.items[0].identity);
    EXPECT_EQ(identityOf(home.library + "/Logs.real/com.example.alpha"), home.items[1].identity);
}

TEST_F(ExecutionTest, StagingThatCannotBeUsedKeepsEveryItem) {
    constexpr const char* kept = "failed: Recovery staging is on another volume. This item is kept.";
    const std::vector<std::string> allKept(3, kept);
    const std::vector<std::string> allOriginal(3, "original");

    // A staging folder on another volume, as the system reports it.
    {
        const std::string prefix = home.place.state + "/Staging/";
        platform::SystemCalls table = *quickDisk();
        // The original function is taken out before the entry is replaced; calling `table.fstatat`
        // from inside the replacement would not reach the disk.
        const auto inner = table.fstatat;
        table.fstatat = [inner, prefix](int dirFd, const char* name, int flags, platform::FileStatus& out) {
            const int result = inner(dirFd, name, flags, out);
            const std::string_view path(name);
            // Matches only direct children of `Staging`. "Staging/<UUID>" gets the altered device
            // number, while "Staging/<UUID>/blobs" has a further slash and keeps its own.
            if (result == 0 && path.starts_with(prefix) &&
                path.find('/', prefix.size()) == std::string_view::npos) {
                out.device += 1;
            }
            return result;
        };
        auto elsewhere = movingService(home.platform, home.place.scope(),
                                       std::make_shared<const platform::SystemCalls>(std::move(table)));
        // A pending review belongs to the service that made it, so this service needs its own.
        const KeltoReview moving = home.review(*elsewhere);
        EXPECT_EQ(states(elsewhere->execute(moving.id, MovingHome::everything(moving), false,
                                            StorageCancellation::never())),
                  allKept);
        EXPECT_EQ(places(), allOriginal);
        for (const std::string& folder : namesIn(home.place.state + "/Staging")) {
            EXPECT_TRUE(namesIn(home.place.state + "/Staging/" + folder).empty()) << folder;
        }
    }

    // A staging folder that is a link: nothing goes through it.
    std::filesystem::remove_all(home.place.state + "/Staging");
    const std::string target = home.place.dir.mkdir("elsewhere");
    std::filesystem::create_directory_symlink(target, home.place.state + "/Staging");
    review = home.review(*kelto);
    EXPECT_EQ(states(run(MovingHome::everything(review))), allKept);
    EXPECT_EQ(places(), allOriginal);
    EXPECT_TRUE(namesIn(target).empty());
    EXPECT_TRUE(std::filesystem::is_symlink(home.place.state + "/Staging"));
}

TEST_F(ExecutionTest, CancellationBetweenStepsKeepsTheOriginal) {
    // Before the first item: nothing is written, the review is used up.
    StorageCancellation before;
    before.cancel();
    // Canceling early is not a failure: the run returns an empty list and does not throw. Unlike a
    // refusal, it does use up the review.
    EXPECT_TRUE(run(MovingHome::everything(review), false, before).empty());
    EXPECT_FALSE(kelto->review());
    EXPECT_FALSE(exists(home.place.journal()));

    // While the first item is being re-validated: it stays, recorded, and no later item is touched.
    reviewAgain(reviewed);
    StorageCancellation during;
    kelto->setHooks({{}, [this] { return clock; }, [&](KeltoSuspension) { during.cancel(); }});
    // The first item already has its prepared record when the cancellation is noticed, so the
    // record must end as failed instead of disappearing. The later items get no record at all.
    const auto records = run(MovingHome::everything(review), false, during);
    EXPECT_EQ(states(records), (std::vector<std::string>{"failed: Canceled. Original retained."}));
    EXPECT_EQ(places(), (std::vector<std::string>{"original", "original", "original"}));
    EXPECT_EQ(journalOnDisk(home.place).size(), 1U);

    // After the item reached staging and was fingerprinted again: moved back.
    reviewAgain(reviewed);
    int captures = 0;
    StorageCancellation staged;
    kelto->setHooks({{},
                     [this] { return clock; },
                     [&](KeltoSuspension) {
                         // The first capture checks the item at its original path and the second
                         // one checks it in staging. Canceling at the second therefore tests the
                         // way back, not just the decision not to move.
                         if (++captures == 2) {
                             staged.cancel();
                         }
                     }});
    EXPECT_EQ(states(run({cache().id, log().id}, false, staged)),
              (std::vector<std::string>{std::string("failed: ") + "Canceled. Original retained."}));
    EXPECT_EQ(places(), (std::vector<std::string>{"original", "original", "original"}));
    EXPECT_EQ(joined(home.broken(true)), "");
}

TEST_F(ExecutionTest, AStagedItemChangedInPlaceIsMovedBack) {
    int captures = 0;
    kelto->setHooks({{},
                     [this] { return clock; },
                     [&](KeltoSuspension) {
                         // Capture 2 belongs to the cache folder; those of the log file come
                         // later, so this fires once.
                         if (++captures == 2) { // the fingerprint in staging
                             writeText(onlyStagingFolder(home.place) + "/com.example.alpha/blobs/1",
                                       "changed");
                         }
                     }});
    const auto records = run({cache().id, log().id});
    // The folder in staging is still the same object with other contents, so it can be moved back
    // safely to its name, and the run goes on with the log file.
    EXPECT_EQ(states(records), (std::vector<std::string>{std::string("failed: ") + retainedFiles,
                                                         std::string("trashed: ") + trashed}));
    EXPECT_EQ(where(cache()), Place::original);
    // Moving back does not undo the change: the user gets the file as it was last written.
    EXPECT_EQ(readText(home.cache + "/blobs/1"), "changed");
}

TEST_F(ExecutionTest, AStagedItemReplacedNeedsAttentionAndStopsTheRun) {
    int captures = 0;
    std::string aside;
    kelto->setHooks({{},
                     [this] { return clock; },
                     [&](KeltoSuspension) {
                         if (++captures == 2) {
                             const std::string staged = onlyStagingFolder(home.place) + "/com.example.alpha";
                             aside = staged + ".aside";
                             // Now the object at the staged path is a different one. The service
                             // cannot move it back as if it were the original, so it leaves both
                             // folders alone and asks for attention.
                             std::filesystem::rename(staged, aside);
                             writeText(staged + "/other", "another folder");
                         }
                     }});
    const auto records = run(MovingHome::everything(review));
    // One record for three selected items: once an item's whereabouts are in doubt, the run starts
    // no further one.
    EXPECT_EQ(states(records), (std::vector<std::string>{
                                   std::string("needsAttention: Check Trash in Finder. ") + retainedFiles}));
    EXPECT_EQ(identityOf(aside), home.items[0].identity) << "the original stays where it was put";
    EXPECT_EQ(readText(onlyStagingFolder(home.place) + "/com.example.alpha/other"), "another folder");
    EXPECT_EQ(where(log()), Place::original);
    EXPECT_EQ(where(build()), Place::original);
}

TEST_F(ExecutionTest, AnOccupantAtTheStagingNameIsLeftAndTheItemKept) {
    std::optional<Planted> occupant;
    faults.beforeCall("renameat2", 1, [&] {
        // The occupant appears after the staging folder was made but before the rename, too late
        // for an earlier look at the name. Only a rename that refuses to replace its target can
        // protect it.
        occupant = plant(onlyStagingFolder(home.place) + "/com.example.alpha", "occupant");
    });
    const auto records = run(MovingHome::everything(review));
    // The item never reached staging: it failed where it is, and the run goes on.
    EXPECT_EQ(states(records), (std::vector<std::string>{std::string("failed: ") + occupied,
                                                         std::string("trashed: ") + trashed,
                                                         std::string("trashed: ") + trashed}));
    ASSERT_TRUE(occupant);
    EXPECT_TRUE(occupant->untouched());
    EXPECT_EQ(where(cache()), Place::original);
    // History leaves the failed record as it is.
    kelto->history();
    // `history` settles records of interrupted moves, but a failed item never left its place, so
    // there is nothing to recover.
    EXPECT_EQ(journalOnDisk(home.place)[0].state, KeltoRecordState::failed);
}

TEST_F(ExecutionTest, AnItemThatCannotGoBackStaysInStagingAndStopsTheRun) {
    // The Trash refuses; meanwhile the original folder has gone.
    trashInstead = [&](const Url&) -> std::optional<Url> {
        // `std::filesystem::remove` deletes a folder only if it is empty. That holds here because
        // the log file has already moved to staging.
        std::filesystem::remove(home.library + "/Logs");
        throw KeltoFailure("No Trash today.");
    };
    const auto records = run({log().id, build().id});
    // The build folder gets no record: an item stuck in staging ends the run, as an unconfirmed
    // one does.
    EXPECT_EQ(states(records), (std::vector<std::string>{std::string("staged: ") + retained}));
    EXPECT_EQ(where(log()), Place::staging);
    EXPECT_EQ(where(build()), Place::original);
    const auto settled = kelto->history();
    // On the next look at the history, the record that still says `staged` gets a message telling
    // the user how to get the item back.
    EXPECT_EQ(settled[0].message, "Interrupted operation. Restore this item to its original folder.");
    EXPECT_EQ(joined(home.broken(true)), "");

    // A file that appeared at the original path is never overwritten by the move back.
    reviewAgain({cache()});
    // The earlier item is still in staging at this point, and that does not keep a new run from
    // starting.
    trashInstead = [&](const Url&) -> std::optional<Url> {
        writeText(home.cache, "a new file at the original path");
        throw KeltoFailure("No Trash today.");
    };
    EXPECT_EQ(states(run({cache().id})), (std::vector<std::string>{std::string("staged: ") + retained}));
    EXPECT_EQ(readText(home.cache), "a new file at the original path");
}

TEST_F(ExecutionTest, TheTrashMustConfirmTheItem) {
    // Another file's location.
    const Planted other = plant(home.place.dir / "other", "another file");
    trashInstead = [&](const Url& item) -> std::optional<Url> {
        realTrash.moveToTrash(item);
        // The item really goes to the Trash, but the answer names another existing file. That a
        // file exists at the returned place is not enough; it must be the item.
        return Url::file(other.path);
    };
    EXPECT_EQ(states(run(MovingHome::everything(review))),
              (std::vector<std::string>{
                  "needsAttention: macOS did not confirm the moved item. Check Trash in Finder."}));
    EXPECT_TRUE(other.untouched());
    EXPECT_EQ(places(), (std::vector<std::string>{"trash", "original", "original"}));

    // Moved, then failed.
    reviewAgain({log(), build()});
    trashInstead = [&](const Url& item) -> std::optional<Url> {
        // An exception from the Trash does not prove that the item stayed in staging. It has left,
        // so the outcome is `needsAttention` with the Trash's message added, not `failed` or
        // `staged`.
        realTrash.moveToTrash(item);
        throw KeltoFailure("The Trash failed after moving.");
    };
    EXPECT_EQ(
        states(run({log().id, build().id})),
        (std::vector<std::string>{"needsAttention: Check Trash in Finder. The Trash failed after moving."}));
    EXPECT_EQ(where(log()), Place::trash);
    EXPECT_EQ(where(build()), Place::original);

    // Moved, then could not flush: the Trash layer says where the item went.
    reviewAgain({build()});
    trashInstead = nullptr;
    faults.reset();
    faults.beforeCall("renameat2", 2, [&] { // the Trash's rename of the first item
        const auto calls = faults.log();
        const auto flushes = std::count_if(
            calls.begin(), calls.end(), [](const RecordedCall& call) { return call.operation == "fsync"; });
        // The number of flushes before the Trash's rename is not fixed here but counted from the
        // log. With 7 so far, the eighth fails, which is the first one after the item has moved.
        faults.failCall("fsync", static_cast<std::size_t>(flushes) + 1, EIO);
    });
    const auto records = run({build().id});
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].state, KeltoRecordState::needsAttention);
    EXPECT_EQ(records[0].message,
              "Check Trash in Finder. The operation couldn’t be completed. Input/output error.");
    // Although the call failed, the record knows the new place, and `recoveryURL` leads there
    // instead of to the staging folder the item has left.
    ASSERT_TRUE(records[0].trashURL);
    EXPECT_EQ(identityOf(records[0].trashURL->path()), home.items[2].identity);
    EXPECT_EQ(records[0].recoveryURL(), records[0].trashURL);
}

TEST_F(ExecutionTest, AnUnconfirmedRecordKeepsItsStateWhenItsSaveFails) {
    const Planted other = plant(home.place.dir / "other", "another file");
    trashInstead = [&](const Url& item) -> std::optional<Url> {
        realTrash.moveToTrash(item);
        return Url::file(other.path);
    };
    // Saves of the first item: prepared, staged, then the unconfirmed state, whose publishing fails.
    faults.failCall("renameat", 3, EIO);
    EXPECT_EQ(states(run(MovingHome::everything(review))),
              (std::vector<std::string>{
                  "needsAttention: macOS did not confirm the moved item. Check Trash in Finder."}));
    // The failed save left `staged` on disk, so the state found here needs a further save after
    // it. Without that, the journal would send a recovery to a staging folder that is already
    // empty.
    EXPECT_EQ(journalOnDisk(home.place).back().state, KeltoRecordState::needsAttention);
    EXPECT_EQ(places(), (std::vector<std::string>{"trash", "original", "original"})) << "the run stopped";
}

TEST_F(ExecutionTest, AJournalThatFailsDuringTheRunEndsItAfterTheItemInHand) {
    // Save 1 is the prepared state and succeeds. At save 2 the item is already in staging, so the
    // run has to move it back before it ends.
    faults.failCall("renameat", 2, EIO); // publishing the first item's staged state
    EXPECT_EQ(states(run(MovingHome::everything(review))),
              (std::vector<std::string>{"failed: The operation couldn’t be completed. Input/output error."}));
    EXPECT_EQ(places(), (std::vector<std::string>{"original", "original", "original"}));
    EXPECT_EQ(journalOnDisk(home.place).size(), 1U);
    EXPECT_FALSE(kelto->review());

    // The first save fails: nothing is touched and the review stays for another try.
    reviewAgain(reviewed);
    faults.reset();
    // Unlike above, no record of this run has reached the disk yet. The error is therefore thrown
    // as it is instead of being returned in a record, and the review stays pending.
    faults.failCall("write", 1, ENOSPC);
    EXPECT_EQ(refusal(MovingHome::everything(review)),
              "(other error) The operation couldn’t be completed. No space left on device.");
    EXPECT_EQ(places(), (std::vector<std::string>{"original", "original", "original"}));
    ASSERT_TRUE(kelto->review());
    EXPECT_FALSE(kelto->changing());
}

TEST_F(ExecutionTest, AnItemTakenIntoUseInStagingIsMovedBack) {
    // The build folder is reported in use only under its staged path, so the check before the move
    // passes and the one in staging fails.
    faults.beforeCall("renameat2", 1, [&] {
        const std::string staged = onlyStagingFolder(home.place) + "/.build";
        home.platform.setActivity(KeltoActivity{{staged + "/debug/app"}, {}, {}, true});
    });
    EXPECT_EQ(states(run({build().id})),
              (std::vector<std::string>{
                  "failed: An app or process started using this item. The original will be retained."}));
    EXPECT_EQ(where(build()), Place::original);
}
