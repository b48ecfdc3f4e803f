/*
 * Exercises how a KeltoService reads and writes the file of application observations, through
 * observations() and rememberApplications() on a temporary home. The fixture hands out services
 * that share nothing but that home and one advancing clock, so what one service remembers reaches
 * another through the disk. Files the writer would not produce are planted with store() instead.
 * Failure cases run the same save twice: a first run records the system calls to find the number
 * of the wanted one, and a second run, on a fresh service, disturbs the call with that number.
 * This needs both runs to make their calls in the same order.
 */
#include "KeltoServiceFixtures.hpp"
#include "Records/KeltoCoding.hpp"
#include "Service/KeltoObservationStore.hpp"
#include "TestSupport/FaultInjection.hpp"

#include <cerrno>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Expected when the file could be read but its contents are refused: wrong version, broken JSON,
// or an entry or count outside the limits.
constexpr const char* damaged =
    "App observations are damaged or unsupported. Leftover removal is unavailable.";
// Expected when the file is refused for what it is, whatever its contents say: a link, a folder, a
// FIFO or too many bytes.
constexpr const char* invalid = "App observations are invalid. Leftover removal is unavailable.";

// GoogleTest builds a new fixture for each test, so every test starts with its own home and with
// the clock at its first value.
struct ObservationTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    // Starts later than the 600'000'000 that observed() stamps, so whatever a service remembers is
    // newer than planted entries. The first reading gives 700'000'001.
    double clock = 700'000'000;

    // Each call makes a new service on the same home. The clock hook captures the fixture, so the
    // service must not outlive it.
    std::unique_ptr<KeltoService> service(std::shared_ptr<const platform::SystemCalls> calls = nullptr) {
        auto kelto = platform.service(place.scope(), std::move(calls));
        // Every reading of the wall clock is one second later than the one before.
        kelto->setHooks({{}, [this] { return Date::sinceReferenceDate(clock += 1); }, {}});
        return kelto;
    }
    // The bundle path is built from `relative`, which also becomes the name, so "Moved/A.app"
    // gives an application in a sub-folder whose name contains the slash. A relative path without
    // ".app" gives one that is not a bundle.
    KeltoApplication app(const std::string& relative, const std::string& identifier) const {
        KeltoApplication out = makeApplication(place.applications + "/" + relative, identifier);
        out.name = relative;
        return out;
    }
    // An entry the reader accepts as it stands, so a case that changes one field is refused for
    // that field alone. The values are positional and must follow the order of the members in
    // KeltoObservedApp.
    KeltoObservedApp observed(const std::string& relative, const std::string& identifier) const {
        return KeltoObservedApp{identifier,
                                relative,
                                Url::file(place.applications + "/" + relative),
                                "c2ln",
                                {"group.com.example"},
                                Date::sinceReferenceDate(600'000'000)};
    }
    // Writes the document straight to disk, past the checks of rememberApplications(), while still
    // using the real encoder. That is how entries, counts and versions the service would not write
    // get into the file.
    void store(const std::vector<KeltoObservedApp>& apps, std::int64_t version = 1) {
        KeltoObservations document;
        document.version = version;
        document.apps = apps;
        // New folders get their mode from the umask, so the mode is set explicitly: a state folder
        // with mode 0755 is refused before the file is looked at, and each planted case would then
        // fail with the wrong sentence.
        std::filesystem::create_directories(place.state);
        ::chmod(place.state.c_str(), 0700);
        writeText(place.observationFile(), keltoJsonText(encodeJson(document)));
    }
    static KeltoCatalog catalogOf(std::vector<KeltoApplication> apps) {
        KeltoCatalog catalog;
        catalog.applications = std::move(apps);
        return catalog;
    }
    // Keeps the order of observations() and does not sort, because the callers compare the order
    // of the entries too. A refused file makes it throw.
    std::vector<std::string> identifiers(KeltoService& kelto) {
        std::vector<std::string> out;
        for (const auto& entry : kelto.observations()) {
            out.push_back(entry.identifier);
        }
        return out;
    }
};

} // namespace

TEST_F(ObservationTest, NoFileIsEmptyAndTheFirstRememberCreatesAPrivateFile) {
    auto kelto = service();
    EXPECT_TRUE(kelto->observations().empty());
    // Reading alone must not create the file; the first save does.
    EXPECT_FALSE(exists(place.observationFile()));

    // The writer gets its own service, so the injector's log holds only the calls of that service
    // and none from the read above.
    FaultInjector faults;
    auto writer = service(faults.calls());
    writer->rememberApplications(catalogOf({app("Alpha.app", "com.example.alpha")}));
    EXPECT_EQ(modeOf(place.observationFile()), 0600);
    // The data is flushed before the rename, and the folder after it.
    auto rename = faults.find("renameat", "app-observations-v1.json");
    // Must be an assertion that ends the test, as the position is dereferenced on the next line to
    // look for the folder's flush from the rename onwards.
    ASSERT_TRUE(rename) << faults.describe();
    auto folderFlush = faults.find("fsync", "OstrelKelto", *rename);
    EXPECT_TRUE(folderFlush) << faults.describe();

    // Read through the first service, which has already answered "empty" once. It has to see the
    // new file, so an answer kept from the earlier call would fail here.
    auto entries = kelto->observations();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].identifier, "com.example.alpha");
    EXPECT_EQ(entries[0].name, "Alpha.app");
    EXPECT_EQ(entries[0].url.path(), place.applications + "/Alpha.app");
    EXPECT_EQ(entries[0].signature, "c2lnbmF0dXJl");
    EXPECT_EQ(entries[0].groups, std::vector<std::string>{"group.com.example.sample"});
}

// Five applications to pass over are listed before the one to keep. The exact comparison at the
// end shows both that none of the five is stored and that skipping them does not end the loop or
// raise an error.
TEST_F(ObservationTest, TheWriterPassesOverWhatMustNotBeRemembered) {
    auto kelto = service();
    KeltoApplication unsignedApp = app("Unsigned.app", "com.example.unsigned");
    // No signature at all, which is a different case from the empty signature string used in the
    // next test.
    unsignedApp.signature.reset();
    KeltoApplication utilities = makeApplication("/Applications/Utilities/Disk.app", "com.example.disk");
    kelto->rememberApplications(
        catalogOf({unsignedApp, app("Mail.app", "com.apple.mail"), app("Notes.app", "COM.Apple.Notes"),
                   app("Ostrel Kelto.app", std::string(keltoBundleIdentifier)), utilities,
                   app("Kept.app", "com.example.kept")}));
    EXPECT_EQ(identifiers(*kelto), std::vector<std::string>{"com.example.kept"});
}

TEST_F(ObservationTest, TheWriterLeavesOutEntriesTheReaderWouldRefuse) {
    auto kelto = service();
    KeltoApplication spaced = app("Spaced.app", "com.example.spaced");
    spaced.groups = {"group with space"};
    KeltoApplication crowded = app("Crowded.app", "com.example.crowded");
    crowded.groups.clear();
    // One group more than the 64 the reader accepts.
    for (int i = 0; i < 65; ++i) {
        crowded.groups.push_back("group.example." + std::to_string(i));
    }
    KeltoApplication outside = makeApplication(place.dir / "Elsewhere/Out.app", "com.example.out");
    KeltoApplication notApp = app("Folder", "com.example.folder");
    KeltoApplication badIdentifier = app("Bad.app", "bad");
    KeltoApplication emptySignature = app("Empty.app", "com.example.empty");
    emptySignature.signature = "";
    kelto->rememberApplications(catalogOf({spaced, crowded, outside, notApp, badIdentifier, emptySignature,
                                           app("Good.app", "com.example.good")}));
    // The file stays readable, so the leftover review and every later remember keep working.
    EXPECT_EQ(identifiers(*kelto), std::vector<std::string>{"com.example.good"});
    // A second save reads the stored file before it merges, so it would throw here if the first
    // one had let a refused entry through.
    kelto->rememberApplications(catalogOf({app("Next.app", "com.example.next")}));
    EXPECT_EQ(identifiers(*kelto), (std::vector<std::string>{"com.example.next", "com.example.good"}));
}

TEST_F(ObservationTest, MergingNewestFirst) {
    auto kelto = service();
    // Each application of the catalog goes to the head in turn, so the catalog order a, b is
    // stored as b, a.
    kelto->rememberApplications(catalogOf({app("A.app", "com.example.a"), app("B.app", "com.example.b")}));
    EXPECT_EQ(identifiers(*kelto), (std::vector<std::string>{"com.example.b", "com.example.a"}));

    // The same application in other letter case at the same path: one entry, at the head.
    kelto->rememberApplications(catalogOf({app("A.app", "COM.EXAMPLE.A")}));
    // The old spelling is replaced by the new one and the entry moves up from second place; the
    // count stays at two. Identifiers are thus matched without regard to case, together with the
    // path.
    EXPECT_EQ(identifiers(*kelto), (std::vector<std::string>{"COM.EXAMPLE.A", "com.example.b"}));

    // An application that moved is remembered twice; entries of applications not in the catalog stay.
    kelto->rememberApplications(catalogOf({app("Moved/A.app", "com.example.a")}));
    auto entries = kelto->observations();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].url.path(), place.applications + "/Moved/A.app");
    EXPECT_EQ(entries[1].url.path(), place.applications + "/A.app");
    // The entry for the old path keeps its earlier date, since only the moved application was in
    // the catalog. The strict comparison relies on the clock hook, which gives no two readings the
    // same value.
    EXPECT_GT(entries[0].observed, entries[1].observed);
}

// Fills the file to its limit of 2000 entries, from app0 at 600'000'000 down to app1999 at
// 599'998'001, and then adds one more.
TEST_F(ObservationTest, The2001stApplicationDropsTheOldest) {
    std::vector<KeltoObservedApp> stored;
    for (int i = 0; i < 2000; ++i) {
        auto entry = observed("App" + std::to_string(i) + ".app", "com.example.app" + std::to_string(i));
        entry.observed = Date::sinceReferenceDate(600'000'000 - i); // newest first
        stored.push_back(entry);
    }
    store(stored);
    auto kelto = service();
    ASSERT_EQ(kelto->observations().size(), 2000U);
    kelto->rememberApplications(catalogOf({app("New.app", "com.example.new")}));
    auto entries = kelto->observations();
    ASSERT_EQ(entries.size(), 2000U);
    EXPECT_EQ(entries.front().identifier, "com.example.new");
    // The new entry takes the head and the others move down by one, so app1999 would be number
    // 2001 and is dropped, which leaves app1998 last.
    EXPECT_EQ(entries.back().identifier, "com.example.app1998");
}

TEST_F(ObservationTest, ReaderRefusals) {
    auto valid = observed("Alpha.app", "com.example.alpha");
    // Changes a copy, so `valid` stays the same for the cases that follow.
    auto with = [&](const std::function<void(KeltoObservedApp&)>& change) {
        auto entry = valid;
        change(entry);
        return std::vector<KeltoObservedApp>{entry};
    };
    std::vector<KeltoObservedApp> tooMany;
    for (int i = 0; i < 2001; ++i) {
        const std::string number = std::to_string(i);
        tooMany.push_back(observed("Many" + number + ".app", "com.example.many" + number));
    }
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::string sentence;
    };
    // The closures hold references to the locals above and run only in the loop below, while those
    // are still alive.
    const std::vector<Case> cases = {
        {"version 2", [&] { store({valid}, 2); }, damaged},
        {"2001 entries", [&] { store(tooMany); }, damaged},
        {"a bundle outside the application folders",
         [&] { store(with([&](auto& e) { e.url = Url::file(place.dir / "Elsewhere/A.app"); })); }, damaged},
        {"the application folder itself",
         [&] { store(with([&](auto& e) { e.url = Url::file(place.applications); })); }, damaged},
        {"a folder that is no bundle",
         [&] { store(with([&](auto& e) { e.url = Url::file(place.applications + "/Folder"); })); }, damaged},
        {"a group with a space", [&] { store(with([](auto& e) { e.groups = {"group with space"}; })); },
         damaged},
        {"65 groups",
         [&] {
             store(with([](auto& e) {
                 e.groups.clear();
                 for (int i = 0; i < 65; ++i) {
                     e.groups.push_back("group.example." + std::to_string(i));
                 }
             }));
         },
         damaged},
        {"an empty signature", [&] { store(with([](auto& e) { e.signature = ""; })); }, damaged},
        {"an invalid identifier", [&] { store(with([](auto& e) { e.identifier = "com..example"; })); },
         damaged},
        {"an Apple identifier", [&] { store(with([](auto& e) { e.identifier = "Com.Apple.Safari"; })); },
         damaged},
        {"this application",
         [&] { store(with([](auto& e) { e.identifier = std::string(keltoBundleIdentifier); })); }, damaged},
        {"not JSON",
         [&] {
             // Storing an empty document first creates the state folder with its private mode; the
             // text is then replaced by JSON that breaks off.
             store({});
             writeText(place.observationFile(), "{\"version\":1,");
         },
         damaged},
        {"a missing key",
         [&] {
             store({});
             writeText(place.observationFile(), "{\"version\":1}");
         },
         damaged},
        {"a link",
         [&] {
             // The link leads to a valid document, so only the link itself can be the reason for
             // the refusal.
             store({valid});
             std::filesystem::rename(place.observationFile(), place.dir / "real.json");
             std::filesystem::create_symlink(place.dir / "real.json", place.observationFile());
         },
         invalid},
        {"a folder",
         [&] {
             store({});
             std::filesystem::remove(place.observationFile());
             std::filesystem::create_directory(place.observationFile());
         },
         invalid},
        {"a FIFO",
         [&] {
             store({});
             std::filesystem::remove(place.observationFile());
             // An assertion inside a lambda leaves only the lambda: the failure is reported, but
             // the loop still goes on with this case.
             ASSERT_EQ(::mkfifo(place.observationFile().c_str(), 0600), 0);
         },
         invalid},
        {"3,000,000 bytes",
         [&] {
             store({valid});
             std::string text = readText(place.observationFile());
             // Spaces after the document are still valid JSON, so only the size is at fault:
             // 3,000,000 bytes is one more than KeltoObservationStore::maxBytes.
             text.append(3'000'000 - text.size(), ' ');
             writeText(place.observationFile(), text);
         },
         invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the whole folder, so that a link, folder or FIFO from the case before is not in
        // the way when the next one writes its file.
        std::filesystem::remove_all(place.state);
        c.plant();
        auto kelto = service();
        EXPECT_EQ(failureOf([&] { kelto->observations(); }), c.sentence);
        // A file that cannot be read is never overwritten.
        const std::string before = readText(place.observationFile());
        // Saving fails with the reader's own sentence, because the stored entries have to be read
        // before new ones can be merged into them.
        EXPECT_EQ(
            failureOf([&] { kelto->rememberApplications(catalogOf({app("New.app", "com.example.new")})); }),
            c.sentence);
        EXPECT_EQ(readText(place.observationFile()), before);
    }
}

TEST_F(ObservationTest, ReaderLimitsThatPass) {
    store({});
    EXPECT_TRUE(service()->observations().empty());

    // Exactly 2,999,999 bytes.
    store({observed("Alpha.app", "com.example.alpha")});
    std::string text = readText(place.observationFile());
    // Pads to the limit itself, one byte less than the refused case above.
    text.append(KeltoObservationStore::maxBytes - text.size(), ' ');
    writeText(place.observationFile(), text);
    EXPECT_EQ(service()->observations().size(), 1U);

    // A bundle in the second application folder, and exactly 64 groups.
    auto entry = observed("Zed.app", "com.example.zed");
    // Shows that a bundle may also lie in a sub-folder of an application folder, not only directly
    // in it.
    entry.url = Url::file(place.userApplications + "/Sub/Zed.app");
    entry.groups.clear();
    for (int i = 0; i < 64; ++i) {
        entry.groups.push_back("group.example." + std::to_string(i));
    }
    store({entry});
    EXPECT_EQ(service()->observations().size(), 1U);
}

TEST_F(ObservationTest, WriterFailures) {
    auto kelto = service();
    // Full: the encoded document would pass 2,999,999 bytes; nothing is replaced.
    kelto->rememberApplications(catalogOf({app("Alpha.app", "com.example.alpha")}));
    const std::string before = readText(place.observationFile());
    std::vector<KeltoApplication> many;
    // The names alone come to 1000 × 3000 = 3,000,000 bytes, which is already past the byte limit.
    // With 1001 entries the document stays well below the limit of 2000, so the count cannot be
    // what stops it.
    for (int i = 0; i < 1000; ++i) {
        auto big = app("Big" + std::to_string(i) + ".app", "com.example.big" + std::to_string(i));
        big.name = std::string(3000, 'n');
        many.push_back(big);
    }
    EXPECT_EQ(failureOf([&] { kelto->rememberApplications(catalogOf(many)); }),
              "App observations are full. No snapshot was replaced.");
    EXPECT_EQ(readText(place.observationFile()), before);

    struct Case {
        std::string name;
        std::string operation;
        std::string argument;
        int error;
        std::string sentence; // empty: the system's error passes through
    };
    const std::vector<Case> cases = {
        {"the data cannot be flushed", "fsync", ".tmp", EIO, "App observations could not be saved."},
        {"the folder cannot be flushed", "fsync", "/OstrelKelto$", EIO,
         "App observations could not be checkpointed."},
        {"the folder cannot be opened", "openat", "/OstrelKelto$", EMFILE,
         "App observations could not be checkpointed."},
        {"the disk is full", "write", "", ENOSPC, ""},
        {"the entry cannot be examined", "fstatat", "app-observations-v1.json", EACCES,
         "App observations could not be read. Leftover removal is unavailable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both services have had their first look at the state folder (which clears what
        // interrupted saves left) before the calls are counted.
        FaultInjector probe;
        auto probing = service(probe.calls());
        probing->ensureState();
        probe.reset();
        probing->rememberApplications(catalogOf({app("Beta.app", "com.example.beta")}));
        std::size_t ofOperation = 0;
        std::optional<std::size_t> number;
        // Counts every call of the operation, matching or not, because failCall() is given a
        // number among all calls of that operation. The comma operator raises the count before the
        // argument is compared: if the first fsync does not match and the second does, the number
        // is 2.
        for (const auto& call : probe.log()) {
            if (call.operation == c.operation &&
                (++ofOperation, argumentMatches(call.argument, c.argument))) {
                number = ofOperation;
                break;
            }
        }
        ASSERT_TRUE(number) << probe.describe();
        FaultInjector faults;
        auto failing = service(faults.calls());
        failing->ensureState();
        // Restarts the counting at the same point as in the probing run, after ensureState(), so
        // that the number found there means the same call here.
        faults.reset();
        faults.failCall(c.operation, *number, c.error);
        // These values stay if the save succeeds, so a fault that goes unnoticed fails either
        // comparison below. A SystemError changes only the code and leaves the text as it is.
        int code = 0;
        std::string outcome = "(no failure)";
        try {
            failing->rememberApplications(catalogOf({app("Gamma.app", "com.example.gamma")}));
        } catch (const KeltoFailure& failure) {
            outcome = failure.what();
        } catch (const SystemError& error) {
            code = error.code();
        }
        if (c.sentence.empty()) {
            EXPECT_EQ(code, c.error) << outcome;
        } else {
            EXPECT_EQ(outcome, c.sentence) << faults.describe();
        }
    }
}

TEST_F(ObservationTest, TheWriterRefusesALinkThatAppearsAfterTheRead) {
    // The reader refuses a link itself; one that takes the file's place after the read, before
    // the writer's look or between that look and the write, is refused by the writer.
    service()->rememberApplications(catalogOf({app("Alpha.app", "com.example.alpha")}));
    std::vector<std::size_t> looks; // the looks at the file, counted among all looks
    {
        FaultInjector probe;
        auto probing = service(probe.calls());
        probing->ensureState();
        probe.reset();
        probing->rememberApplications(catalogOf({app("Beta.app", "com.example.beta")}));
        std::size_t count = 0;
        for (const RecordedCall& call : probe.log()) {
            if (call.operation == "fstatat" &&
                (++count, call.argument.ends_with("app-observations-v1.json"))) {
                looks.push_back(count);
            }
        }
        ASSERT_EQ(looks.size(), 3U) << probe.describe(); // the reader's, the writer's, the write's
    }
    // Taken after the probing run, so it holds both Alpha and Beta, and saving Beta again in the
    // loop replaces an entry.
    const std::string saved = readText(place.observationFile());
    const std::string kept = place.dir / "elsewhere.json";
    writeText(kept, "not ours");
    // The first look belongs to the reader and is left out, as ReaderRefusals already covers a
    // link that is there from the start.
    for (const std::size_t look : {looks[1], looks[2]}) {
        SCOPED_TRACE(look);
        // The first round leaves a link at this path. Without removing it, writing the saved text
        // would go through the link and change the file it points to.
        std::filesystem::remove(place.observationFile());
        writeText(place.observationFile(), saved);
        FaultInjector faults;
        auto kelto = service(faults.calls());
        kelto->ensureState();
        faults.reset();
        // The exchange happens just before the numbered call, so that very look is the first to
        // see the link, while all earlier ones saw a regular file.
        faults.beforeCall("fstatat", look, [&] {
            std::filesystem::remove(place.observationFile());
            std::filesystem::create_symlink(kept, place.observationFile());
        });
        EXPECT_EQ(
            failureOf([&] { kelto->rememberApplications(catalogOf({app("Beta.app", "com.example.beta")})); }),
            "App observations are a link. Snapshot update refused.");
        // Both ends are checked: the target was not written through the link, and the link was not
        // replaced by a renamed new file.
        EXPECT_EQ(readText(kept), "not ours");
        EXPECT_TRUE(std::filesystem::is_symlink(place.observationFile()));
    }
}

TEST_F(ObservationTest, TheWritersSizeLimitIsExact) {
    // A document of exactly 2,999,999 bytes is written and reads back; one byte more is full. (The
    // same application replaces its entry, and every time stamp has as many digits.)
    auto kelto = service();
    KeltoApplication sized = app("Sized.app", "com.example.sized");
    // With an empty name, `base` is the size of everything else in the document, including Alpha's
    // entry.
    sized.name.clear();
    kelto->rememberApplications(catalogOf({app("Alpha.app", "com.example.alpha"), sized}));
    const std::size_t base = readText(place.observationFile()).size();
    // Each 'n' takes one byte in the JSON, so the size becomes base + (maxBytes - base) =
    // maxBytes.
    sized.name = std::string(KeltoObservationStore::maxBytes - base, 'n');
    kelto->rememberApplications(catalogOf({sized}));
    const std::string limit = readText(place.observationFile());
    EXPECT_EQ(limit.size(), KeltoObservationStore::maxBytes);
    // Alpha was not in the second catalog but is still stored, so its bytes count towards the
    // limit as `base` assumed.
    EXPECT_EQ(kelto->observations().size(), 2U);
    sized.name += 'n';
    EXPECT_EQ(failureOf([&] { kelto->rememberApplications(catalogOf({sized})); }),
              "App observations are full. No snapshot was replaced.");
    EXPECT_EQ(readText(place.observationFile()), limit);
}

// There is no observation file here. If the folder's mode were not checked first, reading would
// give an empty list instead of this failure, and saving would go ahead in a folder open to
// others.
TEST_F(ObservationTest, AnUnreadableStateFolderEndsBoth) {
    std::filesystem::create_directories(place.state);
    ::chmod(place.state.c_str(), 0755);
    auto kelto = service();
    const std::string sentence = "Kelto’s recovery folder is not private or writable. Actions are disabled.";
    EXPECT_EQ(failureOf([&] { kelto->observations(); }), sentence);
    EXPECT_EQ(failureOf([&] { kelto->rememberApplications(catalogOf({app("A.app", "com.example.a")})); }),
              sentence);
}
