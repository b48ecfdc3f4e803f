/*
 * Checks which files and folders in a home's Library are tied to an installed application, and how
 * firmly. Each test fills a temporary home, takes an inventory through KeltoService and passes one
 * application together with that catalog to associatedItems. The catalog matters as much as the
 * application, because gaps in it, or a second holder of the identifier, weaken the claim of
 * ownership. Results are compared as ordered tables, so the order of items is part of what is
 * checked. Items are found by exact location, resembling name, signed group or launch agent, in
 * that order.
 */
#include "KeltoAssociationFixtures.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <sys/stat.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The reason expected for an item that may be selected. The other reasons below belong to items
// that are kept.
constexpr const char* exactReason = "Exact bundle-identifier path. Review it before moving it to Trash.";
constexpr const char* sandboxReason =
    "Sandbox containers and automation data are inspected but kept in this version.";
constexpr const char* sandboxEvidence = "Exact bundle-identifier location; content may contain documents, "
                                        "accounts or references outside this folder.";
constexpr const char* resemblanceReason =
    "The folder name resembles the app. Ownership is unproven; it is kept.";
constexpr const char* resemblanceEvidence =
    "Normalized friendly-name or vendor/subfolder resemblance only; not an ownership proof.";
constexpr const char* groupReason =
    "Group containers can be used by multiple apps. They remain protected, including "
    "when only one current member is visible.";
constexpr const char* agentReason =
    "Background jobs require their own lifecycle handling. Kelto does not unload or remove this job.";
constexpr const char* programEvidence = "Program path is inside the selected app bundle.";
constexpr const char* labelEvidence =
    "Label or declared association only; executable ownership is not proven.";
constexpr const char* closeApp = "Close this app and its helpers, then analyze again.";

using Ownership = KeltoOwnership;
using Kind = KeltoDataKind;
using Category = KeltoCategory;

// The members are initialized from top to bottom and depend on that order: the service needs the
// home and the platform, and the bundle needs the home's applications folder. GoogleTest builds a
// new fixture for each test, so files and signatures do not carry over.
struct AssociationTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = platform.service(place.scope());
    std::string library = place.home + "/Library";
    std::string bundle = makeBundle(place.applications, "Acme Editor.app", "com.acme.editor", "Acme Editor");

    // The bundle exists on disk before this runs, but only signing makes it count as verified. Two
    // groups are signed for so that a test can give a folder to one and leave the other without.
    void SetUp() override {
        platform::setCollationLocale("en_US");
        platform.sign(bundle, "c2lnbmF0dXJl", {"group.com.acme.shared", "group.com.acme.missing"});
    }
    // Undoes the locale set in SetUp, so that the tests that follow do not inherit it.
    void TearDown() override { platform::setCollationLocale(""); }

    // Takes the inventory with a token that cannot be cancelled, so a test's own cancellation
    // affects only the association.
    KeltoCatalog inventory() { return kelto->applications(false, StorageCancellation::never()); }
    // Returns a copy, which a test may alter without touching the catalog. It throws when the
    // application is absent, which ends the test there instead of letting it go on with an empty
    // application.
    static KeltoApplication editor(const KeltoCatalog& catalog) {
        for (const KeltoApplication& app : catalog.applications) {
            if (app.identifier == "com.acme.editor") {
                return app;
            }
        }
        throw std::runtime_error("Acme Editor was not inspected");
    }
    std::vector<KeltoCandidate>
    associate(const KeltoApplication& app, const KeltoCatalog& catalog,
              const StorageCancellation& cancellation = StorageCancellation::never()) {
        return kelto->associatedItems(app, catalog, cancellation);
    }
    // Takes a new inventory on each call, for tests that need the application and catalog just as
    // they were found.
    std::vector<KeltoCandidate> associate() {
        const KeltoCatalog catalog = inventory();
        return associate(editor(catalog), catalog);
    }
    std::vector<ItemRow> rows(const std::vector<KeltoCandidate>& items) const {
        return itemRows(items, place.home);
    }
    /// A folder with ten bytes of data in the Library.
    std::string folder(const std::string& relative) const {
        // The ten bytes here are the size that later tests expect for a fully sized folder.
        // Missing parent folders need no separate step in the tests.
        writeText(library + "/" + relative + "/data.bin", "0123456789");
        return library + "/" + relative;
    }
    std::string file(const std::string& relative, const std::string& contents = "0123456789") const {
        writeText(library + "/" + relative, contents);
        return library + "/" + relative;
    }
    // Writes the property list into LaunchAgents and returns its path. The name is used as given,
    // extension included, so that tests can also use spellings that must not match.
    std::string agent(const std::string& name, const AgentKeys& keys, bool binary = false) const {
        return file("LaunchAgents/" + name, agentPlist(keys, binary));
    }
};

// A launch agent reduced to what differs between the cases. The stream operator lets GoogleTest
// print readable rows when the tables do not match.
struct AgentRow {
    std::string name;
    Ownership ownership;
    std::string evidence;
    friend bool operator==(const AgentRow&, const AgentRow&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AgentRow& row) {
        return out << "{" << row.name << ", " << rawValue(row.ownership) << ", " << row.evidence << "}";
    }
};

// Both lines are expected in this order for each selectable item: the first is about the path, the
// second about how far the inventory can vouch for a single owner.
const std::vector<std::string> exclusiveEvidence = {
    "Exact signed bundle-identifier path.",
    "One matching identity in the inspected application roots; this is not proof of global exclusivity."};

} // namespace

// The expected table follows a fixed order of locations, neither the order of creation nor that of
// the paths: Caches comes first and Application Scripts last. Eight of the ten can be selected;
// the container and the scripts are kept even with proven ownership.
TEST_F(AssociationTest, EachOfTheTenExactLocationsInItsOrder) {
    // Made in another order than they are listed.
    folder("Application Scripts/com.acme.editor");
    file("Cookies/com.acme.editor.binarycookies");
    folder("WebKit/com.acme.editor");
    folder("HTTPStorages/com.acme.editor");
    folder("Containers/com.acme.editor");
    folder("Application Support/com.acme.editor");
    folder("Saved Application State/com.acme.editor.savedState");
    file("Preferences/com.acme.editor.plist");
    folder("Logs/com.acme.editor");
    folder("Caches/com.acme.editor");
    // Other spellings are no exact location.
    folder("Caches/COM.ACME.EDITOR");
    // A folder without the ".plist" ending: in Preferences the exact location is the property
    // list, so this must add no row.
    folder("Preferences/com.acme.editor");

    const auto items = associate();
    const std::vector<ItemRow> expected = {
        {"Caches/com.acme.editor", Category::cache, true, Ownership::exclusive, Kind::generated, exactReason},
        {"Logs/com.acme.editor", Category::log, true, Ownership::exclusive, Kind::generated, exactReason},
        {"Preferences/com.acme.editor.plist", Category::preferences, true, Ownership::exclusive,
         Kind::settings, exactReason},
        {"Saved Application State/com.acme.editor.savedState", Category::savedState, true,
         Ownership::exclusive, Kind::settings, exactReason},
        {"Application Support/com.acme.editor", Category::support, true, Ownership::exclusive, Kind::personal,
         exactReason},
        {"Containers/com.acme.editor", Category::container, false, Ownership::exclusive, Kind::personal,
         sandboxReason},
        {"HTTPStorages/com.acme.editor", Category::webData, true, Ownership::exclusive, Kind::personal,
         exactReason},
        {"WebKit/com.acme.editor", Category::webData, true, Ownership::exclusive, Kind::personal,
         exactReason},
        {"Cookies/com.acme.editor.binarycookies", Category::cookie, true, Ownership::exclusive,
         Kind::personal, exactReason},
        {"Application Scripts/com.acme.editor", Category::scripts, false, Ownership::exclusive,
         Kind::personal, sandboxReason},
    };
    EXPECT_EQ(rows(items), expected);
    // Stops the test when the count is off, before the loop goes through items that the table does
    // not describe.
    ASSERT_EQ(items.size(), expected.size());
    for (const KeltoCandidate& item : items) {
        SCOPED_TRACE(item.url.path());
        EXPECT_EQ(item.appName, "Acme Editor");
        ASSERT_TRUE(item.owner);
        EXPECT_EQ(item.owner->identifier, "com.acme.editor");
        EXPECT_TRUE(item.sizeKnown && item.sizeComplete);
        EXPECT_EQ(item.bytes, 10U);
        if (item.selectable) {
            // A selectable item carries fingerprints of its own tree and of its parent, while an
            // item that is kept has neither.
            EXPECT_TRUE(item.tree && item.parent);
            EXPECT_EQ(item.evidence, exclusiveEvidence);
            EXPECT_EQ(item.relatedApps, std::vector<std::string>{"Acme Editor"});
        } else {
            // Sized like any kept preview, never fingerprinted.
            EXPECT_FALSE(item.tree || item.parent);
            EXPECT_EQ(item.evidence, std::vector<std::string>{sandboxEvidence});
            EXPECT_TRUE(item.relatedApps.empty());
        }
    }
}

// Starts from an application that meets all conditions and breaks one at a time. A running
// application loses only the selection, because its ownership is still proven. The other changes
// weaken the ownership as well, to shared for a second holder of the identifier and to uncertain
// for the rest.
TEST_F(AssociationTest, WhatKeepsTheExactLocations) {
    folder("Caches/com.acme.editor");
    folder("Containers/com.acme.editor");
    folder("Application Scripts/com.acme.editor");
    struct Case {
        const char* name;
        // Receives copies of the application and the catalog and alters them in place.
        std::function<void(KeltoApplication&, KeltoCatalog&)> change;
        std::string cacheReason; // empty: selectable
        Ownership cacheOwnership;
        Ownership keptOwnership; // of the container and the scripts
    };
    const std::vector<Case> cases = {
        {"signed, one identity, complete", [](KeltoApplication&, KeltoCatalog&) {}, "", Ownership::exclusive,
         Ownership::exclusive},
        {"running", [](KeltoApplication& app, KeltoCatalog&) { app.running = true; }, closeApp,
         Ownership::exclusive, Ownership::exclusive},
        {"incomplete inventory",
         [](KeltoApplication&, KeltoCatalog& catalog) {
             catalog.incomplete = true;
             catalog.issues.push_back({Url::file("/x"), "issue"});
         },
         "Application inventory is incomplete. Related data is kept.", Ownership::uncertain,
         Ownership::uncertain},
        {"a linked copy with the identifier in other letter case",
         [](KeltoApplication&, KeltoCatalog& catalog) {
             // The copy appears only as a linked reference, not among the inspected applications,
             // and still counts as a second holder. The comparison ignores letter case.
             catalog.references.push_back({"Acme Copy", "COM.ACME.EDITOR", {}});
         },
         "Another installed app has the same identifier. Related data is kept.", Ownership::shared,
         Ownership::shared},
        {"unsigned", [](KeltoApplication& app, KeltoCatalog&) { app.signature.reset(); },
         "App signature is not verified. Related data is kept.", Ownership::uncertain, Ownership::uncertain},
    };
    // One inventory serves all cases. Each round copies the application and the catalog from it,
    // so a change made in one case does not reach the next.
    const KeltoCatalog fresh = inventory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeltoApplication app = editor(fresh);
        KeltoCatalog catalog = fresh;
        c.change(app, catalog);
        const auto items = associate(app, catalog);
        // The fixed order of locations makes item 0 the cache, item 1 the container and item 2 the
        // scripts. The indexes below rely on it.
        ASSERT_EQ(items.size(), 3U);
        EXPECT_EQ(items[0].selectable, c.cacheReason.empty());
        EXPECT_EQ(items[0].reason, c.cacheReason.empty() ? exactReason : c.cacheReason);
        EXPECT_EQ(items[0].ownership, c.cacheOwnership);
        // The container and the scripts keep the same reason in each case, even when the cache has
        // a more pressing one. Only their ownership follows the change.
        for (std::size_t i : {1U, 2U}) {
            EXPECT_FALSE(items[i].selectable);
            EXPECT_EQ(items[i].reason, sandboxReason);
            EXPECT_EQ(items[i].ownership, c.keptOwnership);
            EXPECT_EQ(items[i].dataKind, Kind::personal);
        }
    }
}

TEST_F(AssociationTest, AnInvalidIdentifierHasNoExactLocations) {
    // The folder matches the altered identifier letter for letter. It must still not be listed,
    // because "app" is a single label and not a valid bundle identifier.
    folder("Caches/app");
    KeltoCatalog catalog = inventory();
    KeltoApplication app = editor(catalog);
    app.identifier = "app";
    EXPECT_TRUE(associate(app, catalog).empty());
}

// Names are compared without letter case, spaces and punctuation, so "ACME-EDITOR" and "Acme
// Editor" both become "acmeeditor". A folder and its subfolder may also form the name together, as
// in "Acme/Editor". A match of this kind is listed but cannot be selected.
TEST_F(AssociationTest, ApplicationSupportFoldersThatResembleTheApp) {
    folder("Application Support/com.acme.editor");
    folder("Application Support/Acme Editor");
    folder("Application Support/ACME-EDITOR");
    folder("Application Support/Acme/Editor"); // a vendor folder and its product
    // Lies in the same vendor folder but does not complete the name, so neither it nor the vendor
    // folder is listed. The same goes for the text file on the next line.
    folder("Application Support/Acme/Other");
    file("Application Support/Acme/notes.txt");
    // Joined, the two parts would give "acmeeditor", so only the minimum length of the vendor part
    // keeps this one out.
    folder("Application Support/Acm/eeditor"); // three letters never stand for a vendor
    folder("Application Support/Unrelated");
    const std::string outside = place.dir.mkdir("outside");
    writeText(outside + "/data.bin", "0123456789");
    // A link directly in Application Support is left out, although its name matches in full.
    std::filesystem::create_directory_symlink(outside, library + "/Application Support/AcmeEditor");
    // A linked product folder inside a vendor folder is listed, unsized.
    std::filesystem::create_directories(library + "/Application Support/AcmeEd");
    // "AcmeEd" and "itor" join to "acmeeditor", so the match works wherever the name is split, not
    // just between words.
    std::filesystem::create_directory_symlink(outside, library + "/Application Support/AcmeEd/itor");

    const auto items = associate();
    const std::vector<ItemRow> expected = {
        {"Application Support/com.acme.editor", Category::support, true, Ownership::exclusive, Kind::personal,
         exactReason},
        // Path order: "ACME-EDITOR" < "Acm" < "Acme" < "Acme Editor" < "AcmeEd" < "AcmeEditor".
        {"Application Support/ACME-EDITOR", Category::support, false, Ownership::uncertain, Kind::personal,
         resemblanceReason},
        {"Application Support/Acme/Editor", Category::support, false, Ownership::uncertain, Kind::personal,
         resemblanceReason},
        {"Application Support/Acme Editor", Category::support, false, Ownership::uncertain, Kind::personal,
         resemblanceReason},
        {"Application Support/AcmeEd/itor", Category::support, false, Ownership::uncertain, Kind::personal,
         resemblanceReason},
    };
    EXPECT_EQ(rows(items), expected);
    ASSERT_EQ(items.size(), expected.size());
    // Starts at 1 because item 0 is the exact location, which carries other evidence and may be
    // selected.
    for (std::size_t i = 1; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].url.path());
        EXPECT_EQ(items[i].evidence, std::vector<std::string>{resemblanceEvidence});
        EXPECT_EQ(items[i].appName, "Acme Editor");
        EXPECT_TRUE(items[i].owner);
        // Item 4 is the linked product folder. Its size stays unknown and its byte count is 0, so
        // the ten bytes behind the link are not counted.
        const bool linked = i == 4;
        EXPECT_EQ(items[i].sizeKnown, !linked);
        EXPECT_EQ(items[i].bytes, linked ? 0U : 10U);
    }
}

TEST_F(AssociationTest, TheBundlesFileNameResemblesToo) {
    // The bundle is named after the identifier: the exact Application Support folder also resembles
    // it, and is listed once, by its exact location.
    const std::string other = makeBundle(place.applications, "com.acme.tool.app", "com.acme.tool", "Tool");
    // Without a signature the exact folder would be kept, not selectable as the table below
    // expects.
    platform.sign(other);
    folder("Application Support/com.acme.tool");
    // Resembles the bundle's file name, "com.acme.tool", while the folder on the next line
    // resembles the display name, "Tool". Both sources of a name must be tried to find both
    // folders.
    folder("Application Support/Com Acme Tool");
    folder("Application Support/Tool");
    const KeltoCatalog catalog = inventory();
    const auto found =
        std::find_if(catalog.applications.begin(), catalog.applications.end(),
                     [](const KeltoApplication& app) { return app.identifier == "com.acme.tool"; });
    // Must stop the test when nothing was found, because the iterator is dereferenced on the next
    // line.
    ASSERT_NE(found, catalog.applications.end());
    const auto items = associate(*found, catalog);
    const std::vector<ItemRow> expected = {
        {"Application Support/com.acme.tool", Category::support, true, Ownership::exclusive, Kind::personal,
         exactReason},
        {"Application Support/Com Acme Tool", Category::support, false, Ownership::uncertain, Kind::personal,
         resemblanceReason},
        {"Application Support/Tool", Category::support, false, Ownership::uncertain, Kind::personal,
         resemblanceReason},
    };
    EXPECT_EQ(rows(items), expected);
}

TEST_F(AssociationTest, AtMostTwelveResemblingFoldersInPathOrder) {
    const std::vector<std::string> separators = {" ", "-", "_", ".", "+", "~", "!", "(", ")", ",",
                                                 ";", "=", "@", "#", "$", "%", "^", "&", "'", "["};
    // Each of the twenty names reduces to "acmeeditor", so all of them resemble the application
    // and only the limit decides which are listed.
    std::vector<std::string> names;
    for (const std::string& separator : separators) {
        names.push_back("Acme" + separator + "Editor");
        folder("Application Support/" + names.back());
    }
    // Byte order puts the space first and "-" twelfth, so the names from "Acme Editor" to
    // "Acme-Editor" are expected and "Acme.Editor" is the first one dropped. The folders were made
    // in another order, so the limit must apply after sorting.
    std::sort(names.begin(), names.end());
    const auto items = associate();
    ASSERT_EQ(items.size(), 12U);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].url.lastPathComponent(), names[i]);
    }
}

TEST_F(AssociationTest, GroupContainers) {
    const std::string viewer =
        makeBundle(place.applications, "Acme Viewer.app", "com.acme.viewer", "Acme Viewer");
    // The second application signs for the same group, which is why its name is expected among the
    // related applications below.
    platform.sign(viewer, "dmlld2Vy", {"group.com.acme.shared"});
    makeBundle(place.applications, "Zed.app", "com.zed.app", "Zed"); // unsigned: no groups
    folder("Group Containers/group.com.acme.shared");
    // The folder exists, so a group named "bad" would be found if it were ever turned into a path.
    folder("Group Containers/bad");
    // group.com.acme.missing has no folder.

    const KeltoCatalog catalog = inventory();
    KeltoApplication app = editor(catalog);
    EXPECT_EQ(app.groups, (std::vector<std::string>{"group.com.acme.missing", "group.com.acme.shared"}));
    auto items = associate(app, catalog);
    // The application has two groups, but only the one with a folder on disk gives an item.
    ASSERT_EQ(items.size(), 1U);
    const KeltoCandidate& item = items[0];
    EXPECT_EQ(rows(items)[0], (ItemRow{"Group Containers/group.com.acme.shared", Category::groupContainer,
                                       false, Ownership::shared, Kind::personal, groupReason}));
    EXPECT_EQ(item.evidence,
              (std::vector<std::string>{"Signed App Group entitlement: group.com.acme.shared",
                                        "Only members visible in the inspected roots are listed."}));
    EXPECT_EQ(item.relatedApps, (std::vector<std::string>{"Acme Editor", "Acme Viewer"}));
    EXPECT_EQ(item.bytes, 10U);

    // A group that breaks the identifier rule is never a path; only the first 64 groups are examined,
    // invalid ones included.
    app.groups = {"bad"};
    // "bad" and these 63 names fill the 64 places, so the shared group added after them is the
    // 65th and is not reached. None of the names has a folder, hence the empty result.
    for (int i = 0; i < 63; ++i) {
        app.groups.push_back("group.n" + std::to_string(100 + i));
    }
    app.groups.push_back("group.com.acme.shared");
    EXPECT_TRUE(associate(app, catalog).empty());
    // Removing "bad" moves the shared group up to place 64, the last one examined, and its folder
    // is listed again.
    app.groups.erase(app.groups.begin());
    ASSERT_EQ(associate(app, catalog).size(), 1U);
}

// Gives each agent one reason to match or to be passed over. A program that resolves to a place
// inside the bundle proves ownership. A label or an associated identifier only links the agent to
// the application and leaves the ownership uncertain.
TEST_F(AssociationTest, LaunchAgents) {
    const std::string macos = bundle + "/Contents/MacOS";
    const std::string outside = place.dir.mkdir("outside");
    std::filesystem::create_directories(macos);
    // The two links cross the bundle's border in opposite directions: this one leads into the
    // bundle from outside, the next one leads out of it. Both must be judged by where they end,
    // not by how the path is written.
    std::filesystem::create_directory_symlink(macos, place.dir / "toMacOS");
    std::filesystem::create_directory_symlink(outside, macos + "/out");

    agent("com.acme.editor.plist", {.label = "com.acme.editor"});
    // Has the same label as the agent above it but is not in the expected table: the ".plist"
    // ending is matched in lower case only.
    agent("com.acme.editor.PLIST", {.label = "com.acme.editor"});
    agent("com.acme.helper.plist", {.arguments = {macos + "/Helper", "--daemon"}}, true);
    // The program decides when it is present: this agent matches although its first argument lies
    // elsewhere. "com.other.outside.plist" is the reverse and does not match, although its
    // argument points into the bundle.
    agent("com.acme.runner.plist", {.program = macos + "/Runner", .arguments = {"/usr/bin/false"}});
    agent("com.other.declared.plist", {.associated = {"com.example.x", "com.acme.editor"}}, true);
    agent("com.other.single.plist", {.associatedText = "com.acme.editor"});
    // Declared identifiers are compared with their letter case, so this one does not match.
    agent("com.other.upper.plist", {.associated = {"COM.ACME.EDITOR"}});
    agent("com.other.outside.plist", {.program = "/usr/bin/true", .arguments = {macos + "/Helper"}});
    // The path begins with the bundle's own path, but ".." leads out of it again. Comparing the
    // text alone would accept it.
    agent("com.other.escape.plist", {.program = bundle + "/../Evil.app/Contents/MacOS/x"});
    // A relative path cannot be placed inside the bundle, even when it names it.
    agent("com.other.relative.plist", {.program = "Acme Editor.app/Contents/MacOS/Helper"});
    agent("com.other.viaLink.plist", {.program = place.dir / "toMacOS/Helper"});
    agent("com.other.linkOut.plist", {.program = macos + "/out/tool"});
    // The program's folder does not exist: the path still resolves, component by component.
    agent("com.other.missingTail.plist", {.program = macos + "/Missing/deeper/tool"});
    file("LaunchAgents/empty.plist", "");
    // The two padded lists differ by one byte and mark the limit: 1,048,576 is passed over, while
    // 1,048,575 is read and listed.
    file("LaunchAgents/big.plist", paddedAgentPlist("com.acme.editor", 1'048'576));
    file("LaunchAgents/fits.plist", paddedAgentPlist("com.acme.editor", 1'048'575));
    // Well-formed, but an array at the top has no keys to look up, even though it contains the
    // identifier.
    file("LaunchAgents/array.plist",
         "<?xml version=\"1.0\"?>\n<plist "
         "version=\"1.0\"><array><string>com.acme.editor</string></array></plist>\n");
    file("LaunchAgents/broken.plist", "<plist><dict><key>AssociatedBundleIdentifiers</key><string>com.acme");
    std::filesystem::create_directories(library + "/LaunchAgents/folder.plist");
    // The target would match if it were read. The link to it, made on the next line, must be
    // passed over because it is not a regular file.
    writeText(outside + "/target.plist", agentPlist({.associated = {"com.acme.editor"}}));
    std::filesystem::create_symlink(outside + "/target.plist", library + "/LaunchAgents/linked.plist");
    ASSERT_EQ(::mkfifo((library + "/LaunchAgents/fifo.plist").c_str(), 0600), 0);

    // A FIFO named like a property list is never opened: if it were, the call would wait for a writer.
    const KeltoCatalog catalog = inventory();
    const KeltoApplication app = editor(catalog);
    // Runs on a second thread so that this one can notice a call that does not return. The lambda
    // uses the local application and catalog by reference, and they must stay alive until it has
    // finished.
    auto running = std::async(std::launch::async, [&] { return associate(app, catalog); });
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Opening the writing end releases a reader that is waiting on the FIFO. Without this the
        // test would hang instead of failing, because the future from std::async waits for its
        // task when it is destroyed. O_NONBLOCK keeps this open from waiting itself.
        int unblock = ::open((library + "/LaunchAgents/fifo.plist").c_str(), O_WRONLY | O_NONBLOCK);
        ::close(unblock);
        FAIL() << "the association waited on a FIFO";
    }
    // Also rethrows here whatever exception the association threw on the other thread.
    const auto items = running.get();

    std::vector<AgentRow> found;
    for (const KeltoCandidate& item : items) {
        SCOPED_TRACE(item.url.path());
        EXPECT_EQ(item.category, Category::launchAgent);
        EXPECT_FALSE(item.selectable);
        EXPECT_EQ(item.reason, agentReason);
        EXPECT_EQ(item.dataKind, Kind::generated);
        EXPECT_EQ(item.appName, "Acme Editor");
        EXPECT_TRUE(item.sizeKnown && item.sizeComplete);
        // An agent's size is that of the file itself, so it must equal the size in a stamp read
        // now.
        EXPECT_EQ(static_cast<std::int64_t>(item.bytes), KeltoStamp::read(item.url).size);
        ASSERT_EQ(item.evidence.size(), 1U);
        found.push_back({item.url.lastPathComponent(), item.ownership, item.evidence[0]});
    }
    // In path order, as the entries are visited. The agents that are passed over leave no row at
    // all.
    const std::vector<AgentRow> expected = {
        {"com.acme.editor.plist", Ownership::uncertain, labelEvidence},
        {"com.acme.helper.plist", Ownership::exclusive, programEvidence},
        {"com.acme.runner.plist", Ownership::exclusive, programEvidence},
        {"com.other.declared.plist", Ownership::uncertain, labelEvidence},
        {"com.other.missingTail.plist", Ownership::exclusive, programEvidence},
        {"com.other.single.plist", Ownership::uncertain, labelEvidence},
        {"com.other.viaLink.plist", Ownership::exclusive, programEvidence},
        {"fits.plist", Ownership::uncertain, labelEvidence},
    };
    EXPECT_EQ(found, expected);

    // Without a signature (or with an incomplete inventory) a program inside the bundle proves nothing.
    KeltoApplication unsigned_ = app;
    unsigned_.signature.reset();
    KeltoCatalog incomplete = catalog;
    incomplete.incomplete = true;
    for (const auto& [owner, with] : {std::pair{unsigned_, catalog}, std::pair{app, incomplete}}) {
        for (const KeltoCandidate& item : associate(owner, with)) {
            EXPECT_EQ(item.ownership, Ownership::uncertain) << item.url.path();
        }
    }
}

TEST_F(AssociationTest, AtMostThreeHundredLaunchAgentEntriesInPathOrder) {
    std::filesystem::create_directories(library + "/LaunchAgents");
    // The 299 filler entries sort before "zz.plist", which makes it number 300 and the last one
    // looked at.
    fillFolder(library + "/LaunchAgents", 299, "a");
    agent("zz.plist", {.associated = {"com.acme.editor"}});
    EXPECT_EQ(associate().size(), 1U);
    // With 300 entries ahead of it the agent falls to place 301 and is no longer found. The limit
    // therefore counts all entries in the folder, not just those that match.
    fillFolder(library + "/LaunchAgents", 300, "a");
    EXPECT_TRUE(associate().empty());
}

TEST_F(AssociationTest, ACloudOnlyLaunchAgentIsNotRead) {
    // Linux has no cloud-only files: the stamp of one name carries the flag.
    auto calls = std::make_shared<platform::SystemCalls>(platform::SystemCalls::real());
    // Keeps the real call before the member is replaced. Looking it up through calls inside the
    // lambda would find the lambda itself and recurse without end.
    const auto fstatat = calls->fstatat;
    calls->fstatat = [fstatat](int dirFd, const char* name, int flags, platform::FileStatus& out) {
        int error = fstatat(dirFd, name, flags, out);
        // The flag is added only when the real call succeeded, since the status holds nothing to
        // rely on after an error.
        if (error == 0 && std::string(name).find("dataless") != std::string::npos) {
            out.flags |= platform::datalessFlag;
        }
        return error;
    };
    // Replaces the fixture's service with one that uses the altered calls. This has to come before
    // associate(), which takes its inventory and its items from the current service.
    kelto = platform.service(place.scope(), calls);
    agent("dataless.plist", {.associated = {"com.acme.editor"}});
    // Has the same contents as the other agent, so the flag is the only thing that can explain why
    // just this one is listed.
    agent("present.plist", {.associated = {"com.acme.editor"}});
    const auto items = associate();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].url.lastPathComponent(), "present.plist");
}

TEST_F(AssociationTest, ALinkedLaunchAgentsFolderListsNothing) {
    const std::string elsewhere = place.dir.mkdir("elsewhere");
    // This agent would match by its label if the linked folder were followed.
    writeText(elsewhere + "/com.acme.editor.plist", agentPlist({.label = "com.acme.editor"}));
    // No helper has written to the Library yet, so it has to be made before a link can be placed
    // in it.
    std::filesystem::create_directories(library);
    std::filesystem::create_directory_symlink(elsewhere, library + "/LaunchAgents");
    EXPECT_TRUE(associate().empty());
}

// The files are made in the reverse of the expected order, so the result cannot simply reflect
// creation. Exact locations come first, cache before container, then resembling folders, group
// containers and launch agents.
TEST_F(AssociationTest, ThePhasesInTheirOrder) {
    agent("com.acme.editor.plist", {.label = "com.acme.editor"});
    folder("Group Containers/group.com.acme.shared");
    folder("Application Support/Acme Editor");
    folder("Containers/com.acme.editor");
    folder("Caches/com.acme.editor");
    std::vector<std::string> order;
    for (const KeltoCandidate& item : associate()) {
        order.push_back(std::string(rawValue(item.category)));
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"cache", "container", "support", "groupContainer", "launchAgent"}));
}

TEST_F(AssociationTest, CancellationYieldsNothing) {
    folder("Caches/com.acme.editor");
    folder("Application Support/Acme Editor");
    // One token serves both calls below and stays cancelled after the first.
    StorageCancellation cancellation;
    // Cancelled while the exact cache folder is fingerprinted: the item is kept, and the next
    // Application Support entry ends the call.
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { cancellation.cancel(); }});
    const KeltoCatalog catalog = inventory();
    // The cache folder has already been found by then, but the call throws instead of returning a
    // partial list.
    EXPECT_THROW(associate(editor(catalog), catalog, cancellation), CancellationError);
    // Here the token is cancelled before the call begins, which must end in the same exception.
    EXPECT_THROW(associate(editor(catalog), catalog, cancellation), CancellationError);
}
