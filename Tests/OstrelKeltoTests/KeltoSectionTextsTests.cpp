/*
 * Checks the wording, symbols and reveal targets behind the section views by calling the functions
 * directly on small values, with no window, model or service running. Three helpers build the
 * shortcuts, queue entries and history records, and several tests walk a table of cases in which
 * each row is one rule of the expected behavior. Strings are compared whole, so a changed
 * separator, ellipsis or kind of space fails a test. The record footer also depends on locale and
 * time zone, which one test sets through scoped environment objects.
 */
#include "FakeKeltoService.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "TestSupport/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::fakeApplication;

// The display name is not passed in: name() derives it from the path, so /Applications/Portal
// 2.app reads "Portal 2".
KeltoAppShortcut shortcut(const std::string& path, const std::string& provider = "Steam") {
    return KeltoAppShortcut{Url::file(path), provider};
}

// The defaults describe an application of which nothing was moved, so a test names only the counts
// that matter to it. The flag and the count are set independently of the phase, and the helper
// does not check that they fit together.
KeltoQueuedApp entry(const std::string& name, KeltoUninstallPhase phase, bool bundleMoved = false,
                     std::int64_t movedItems = 0) {
    KeltoQueuedApp queued;
    queued.app = fakeApplication("/Applications/" + name + ".app", name);
    queued.phase = phase;
    queued.bundleMoved = bundleMoved;
    queued.movedItems = movedItems;
    return queued;
}

// Each call draws a new random id while the URLs, the message and the creation time stay fixed, so
// equal sizes give equal footers. The default of 1500 bytes is expected as "2 KB", which pins both
// the unit of 1000 and the rounding: 1500 / 1024 would round to 1.
KeltoRecord record(KeltoRecordState state, std::uint64_t bytes = 1500) {
    KeltoRecord shown;
    shown.id = Uuid::random();
    shown.originalURL = Url::file("/home/user/Library/Caches/com.example.app");
    shown.stagedURL = Url::file("/home/user/.local/share/OstrelKelto/Staging/1/com.example.app");
    shown.appName = "Example";
    shown.bytes = bytes;
    shown.state = state;
    // The message is set whatever the state is, so a missing message in the results comes from the
    // state and not from an empty text.
    shown.message = "Moved.";
    shown.created = Date::since1970(1736089440); // 2025-01-05 15:04 UTC
    return shown;
}

// Two empty lists win over the search: with nothing to search in, "x" still gives chooseApp and
// not noResults. Once either list has an entry, one match in either of them is enough to show the
// list.
TEST(SectionTexts, UninstallListContentFollowsTheFirstRuleThatHolds) {
    const std::vector<KeltoApplication> apps = {fakeApplication("/Applications/safari.app", "safari")};
    const std::vector<KeltoAppShortcut> shortcuts = {shortcut("/Applications/Hollow Knight.app")};
    struct Case {
        std::vector<KeltoApplication> apps;
        std::vector<KeltoAppShortcut> shortcuts;
        QString search;
        KeltoUninstallContent expected;
    };
    const Case cases[] = {
        {{}, {}, {}, KeltoUninstallContent::chooseApp},
        {{}, {}, "x", KeltoUninstallContent::chooseApp},
        {{}, shortcuts, {}, KeltoUninstallContent::list},
        {apps, shortcuts, "SAF", KeltoUninstallContent::list},       // case is ignored
        {apps, shortcuts, "hollow", KeltoUninstallContent::list},    // only the shortcut matches
        {apps, shortcuts, ".app", KeltoUninstallContent::noResults}, // the extension is not part of the name
        {apps, shortcuts, "zzz", KeltoUninstallContent::noResults},
        {apps, {}, "Ä", KeltoUninstallContent::noResults},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keltoUninstallContent(c.apps, c.shortcuts, c.search), c.expected) << c.search.toStdString();
    }
    // Ignoring case must also work beyond ASCII: "äR" has to be found at the start of "Ärger",
    // which lower-casing only the letters A to Z would miss.
    EXPECT_TRUE(keltoNameContains("Ärger", "äR"));
}

TEST(SectionTexts, ShortcutsMatchByDisplayNameAndKeepTheirOrder) {
    const std::vector<KeltoAppShortcut> shortcuts = {shortcut("/Applications/Portal 2.app"),
                                                     shortcut("/Applications/Celeste.app", "Epic"),
                                                     shortcut("/Applications/portal.app")};
    // Celeste drops out and the other two stay in input order. Sorting by name would put "portal"
    // before "Portal 2", so the index checks below would notice it.
    const std::vector<KeltoAppShortcut> portals = keltoMatchingShortcuts(shortcuts, "PORTAL");
    ASSERT_EQ(portals.size(), 2U);
    EXPECT_EQ(portals[0].name(), "Portal 2");
    EXPECT_EQ(portals[1].name(), "portal");
    // An empty search filters nothing.
    EXPECT_EQ(keltoMatchingShortcuts(shortcuts, {}).size(), 3U);
    EXPECT_EQ(keltoShortcutNote(shortcuts[1]), "Epic shortcut · kept");
    EXPECT_EQ(keltoShortcutGroupTitle(3), "Game shortcuts · 3");
}

// Both directions of a field share one label, so the arrow and the tool tip tell them apart. The
// arrow points up for ascending order, which means A to Z or smallest first.
TEST(SectionTexts, SortMenuLabelsSymbolsAndToolTips) {
    struct Case {
        KeltoApplicationSort sort;
        const char* label;
        const char* symbol;
        const char* tip;
    };
    const Case cases[] = {
        {KeltoApplicationSort::nameAscending, "Name", "arrow.up", "Sort applications · Name (A–Z)"},
        {KeltoApplicationSort::nameDescending, "Name", "arrow.down", "Sort applications · Name (Z–A)"},
        {KeltoApplicationSort::sizeDescending, "Size", "arrow.down",
         "Sort applications · Size (largest first)"},
        {KeltoApplicationSort::sizeAscending, "Size", "arrow.up",
         "Sort applications · Size (smallest first)"},
    };
    for (const Case& c : cases) {
        // The tips hold non-ASCII characters such as the middle dot and the en dash, so the
        // literals are decoded as UTF-8 before they are compared.
        EXPECT_EQ(keltoSortShortLabel(c.sort), QString::fromUtf8(c.label));
        EXPECT_EQ(keltoSortSymbol(c.sort), c.symbol);
        EXPECT_EQ(keltoSortToolTip(c.sort), QString::fromUtf8(c.tip));
    }
}

// Pins the plural for a single issue as well, so choosing a singular form for 1 fails here.
TEST(SectionTexts, IssueCountsAreAlwaysPlural) {
    EXPECT_EQ(keltoIssuesButtonText(1), "1 issues");
    EXPECT_EQ(keltoIssuesButtonText(12), "12 issues");
}

TEST(SectionTexts, ApplicationSizeShowsCalculatingOnlyUntilASizeIsThere) {
    const Url bundle = Url::file("/Applications/A.app");
    const std::map<Url, KeltoSizeEstimate> none;
    const std::map<Url, KeltoSizeEstimate> measured = {{bundle, KeltoSizeEstimate(2'000'000, true)}};
    // The second argument holds the bundles still being measured, the third the sizes already
    // known. A known size wins over a pending one: the bundle is pending in the first two calls,
    // yet the second shows 2 MB. With neither, the size is unavailable.
    EXPECT_EQ(keltoApplicationSizeText(bundle, {bundle}, none), "Calculating…");
    EXPECT_EQ(keltoApplicationSizeText(bundle, {bundle}, measured), "2 MB");
    EXPECT_EQ(keltoApplicationSizeText(bundle, {}, none), "Size unavailable");
    const KeltoApplication app = fakeApplication(bundle.path(), "Atlas");
    // The label names what the next click does, not the current state, so a selected application
    // reads "Deselect".
    EXPECT_EQ(keltoApplicationToggleLabel(app, true), "Deselect Atlas");
    EXPECT_EQ(keltoApplicationToggleLabel(app, false), "Select Atlas");
}

TEST(SectionTexts, QueueTitleCountAndSummary) {
    EXPECT_EQ(keltoQueueTitle(false, false), "Uninstalling");
    EXPECT_EQ(keltoQueueTitle(false, true), "Stopping…");
    // With both flags set the first one wins, so a queue that was asked to stop does not go on
    // reading "Stopping…" once it has ended.
    EXPECT_EQ(keltoQueueTitle(true, true), "Finished");

    // An application counts once its phase is final: removing leaves the count at 0 of 1, while
    // kept raises it to 1 of 1 although nothing was moved.
    std::vector<KeltoQueuedApp> queue = {entry("A", KeltoUninstallPhase::removing)};
    EXPECT_EQ(keltoQueueCount(queue), "0 / 1");
    queue[0].phase = KeltoUninstallPhase::kept;
    EXPECT_EQ(keltoQueueCount(queue), "1 / 1");

    // Only bundles that reached the Trash count as apps; moved items count for every entry.
    const std::vector<KeltoQueuedApp> finished = {entry("A", KeltoUninstallPhase::done, true, 3),
                                                  entry("B", KeltoUninstallPhase::partial, false, 2),
                                                  entry("C", KeltoUninstallPhase::stopped)};
    // Only A has its bundle moved, which gives 1 app, and 3 + 2 + 0 gives 5 items. Done, partial
    // and stopped are all final phases, so the processed count below is 3.
    EXPECT_EQ(keltoQueueSummary(finished), "1 apps · 5 items moved");
    EXPECT_EQ(keltoQueueProcessed(finished), 3U);
}

TEST(SectionTexts, EveryPhaseHasItsIndicator) {
    struct Case {
        KeltoUninstallPhase phase;
        const char* symbol; // empty: the progress indicator
        KeltoTint tint;
    };
    const Case cases[] = {
        {KeltoUninstallPhase::waiting, "circle.dotted", KeltoTint::secondary},
        {KeltoUninstallPhase::checking, "", KeltoTint::secondary},
        {KeltoUninstallPhase::closing, "", KeltoTint::secondary},
        {KeltoUninstallPhase::removing, "", KeltoTint::secondary},
        {KeltoUninstallPhase::done, "checkmark.circle.fill", KeltoTint::accent},
        {KeltoUninstallPhase::partial, "exclamationmark.circle", KeltoTint::warning},
        {KeltoUninstallPhase::attention, "exclamationmark.circle", KeltoTint::warning},
        {KeltoUninstallPhase::kept, "lock.circle", KeltoTint::secondary},
        {KeltoUninstallPhase::stopped, "circle.dotted", KeltoTint::secondary},
    };
    for (const Case& c : cases) {
        const std::optional<KeltoPhaseMark> mark = keltoPhaseMark(c.phase);
        // The tint in a row with an empty symbol is a filler that is not compared. The continue is
        // needed because the checks below read through the mark, which is empty for these phases.
        if (std::string_view(c.symbol).empty()) {
            EXPECT_FALSE(mark) << rawValue(c.phase);
            continue;
        }
        // ASSERT and not EXPECT, since reading the symbol through an empty optional is undefined.
        // It ends the whole test, so the phases after a failing one go unchecked.
        ASSERT_TRUE(mark) << rawValue(c.phase);
        EXPECT_EQ(mark->symbol, c.symbol);
        EXPECT_EQ(mark->tint, c.tint);
    }
}

TEST(SectionTexts, RecordSymbolAndMessagePerState) {
    struct Case {
        KeltoRecordState state;
        const char* symbol;
        bool showsMessage;
        const char* title;
    };
    // Trashed and restored have symbols of their own and hide the message. The other four states
    // share the exclamation mark and show it.
    const Case cases[] = {
        {KeltoRecordState::prepared, "exclamationmark.circle", true, "Preparing"},
        {KeltoRecordState::staged, "exclamationmark.circle", true, "Recovery available"},
        {KeltoRecordState::trashed, "trash", false, "In Trash"},
        {KeltoRecordState::restored, "arrow.uturn.backward.circle", false, "Restored"},
        {KeltoRecordState::failed, "exclamationmark.circle", true, "Skipped"},
        {KeltoRecordState::needsAttention, "exclamationmark.circle", true, "Needs attention"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keltoRecordSymbol(c.state), c.symbol);
        EXPECT_EQ(keltoRecordMessage(record(c.state)).has_value(), c.showsMessage) << c.title;
        EXPECT_EQ(title(c.state), c.title);
    }
}

TEST(SectionTexts, RecordFooterNamesNoBytesAsZeroBytes) {
    // The date formatter puts a narrow no-break space before the day period.
    EXPECT_EQ(keltoRecordFooter(record(KeltoRecordState::trashed, 0)), "0 B · Jan 5, 2025, 3:04\u202FPM");
    EXPECT_EQ(keltoRecordFooter(record(KeltoRecordState::trashed, 1500)), "2 KB · Jan 5, 2025, 3:04\u202FPM");
}

// These locale names stand for no particular language, so the footer has to fall back to the
// English form.
TEST(SectionTexts, RecordFooterUnderCAndPosixReadsAsEnglish) {
    for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
        // Built inside the loop, so the object for one locale is destroyed before the next is made
        // and their settings do not overlap.
        testing::EnvironmentLocaleAndZone environment(locale, "UTC");
        EXPECT_EQ(keltoRecordFooter(record(KeltoRecordState::trashed, 1500)),
                  "2 KB · Jan 5, 2025, 3:04\u202FPM")
            << locale;
    }
    // German uses another date order and a 24-hour clock, which shows that the footer follows the
    // environment and that the English above is no fixed format.
    testing::EnvironmentLocaleAndZone german("de_DE.UTF-8", "UTC");
    EXPECT_EQ(keltoRecordFooter(record(KeltoRecordState::trashed, 1500)), "2 KB · 05.01.2025, 15:04");
}

TEST(SectionTexts, RevealGoesToTheOriginalTheRecoveryItemOrTheTrashFolder) {
    const Url trashFiles = Url::file("/home/user/.local/share/Trash/files");
    const Url inTrash = Url::file("/home/user/.local/share/Trash/files/com.example.app");
    struct Case {
        KeltoRecordState state;
        bool trashSet;
        std::set<std::string> present;
        KeltoRevealTarget expected;
    };
    const KeltoRecord sample = record(KeltoRecordState::staged);
    // Restored and failed give the original path without it being listed as present. For staged, a
    // trash URL decides alone when it is set: the item if present, otherwise the Trash folder,
    // even though the staged copy still exists. Without a trash URL a present staged copy is the
    // target for staged and needsAttention, but not for prepared.
    const Case cases[] = {
        {KeltoRecordState::restored, true, {}, {sample.originalURL, false}},
        {KeltoRecordState::failed, false, {}, {sample.originalURL, false}},
        {KeltoRecordState::staged, false, {sample.stagedURL.path()}, {sample.stagedURL, false}},
        {KeltoRecordState::staged, true, {inTrash.path(), sample.stagedURL.path()}, {inTrash, false}},
        {KeltoRecordState::staged,
         true,
         {sample.stagedURL.path()},
         {trashFiles, true}}, // the Trash item is gone
        {KeltoRecordState::trashed, true, {inTrash.path()}, {inTrash, false}},
        {KeltoRecordState::trashed, true, {}, {trashFiles, true}},
        {KeltoRecordState::trashed, false, {}, {trashFiles, true}},
        {KeltoRecordState::needsAttention, false, {sample.stagedURL.path()}, {sample.stagedURL, false}},
        {KeltoRecordState::prepared, false, {sample.stagedURL.path()}, {trashFiles, true}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the trash URL unset unless the case asks for it,
        // because record() does not set one.
        KeltoRecord shown = sample;
        shown.state = c.state;
        if (c.trashSet) {
            shown.trashURL = inTrash;
        }
        // Takes the place of the file system: a path exists only if the case lists it, so no files
        // are needed on disk.
        const auto exists = [&](const Url& url) { return c.present.count(url.path()) != 0; };
        const KeltoRevealTarget target = keltoRevealTarget(shown, trashFiles, exists);
        EXPECT_EQ(target.url, c.expected.url) << title(c.state);
        // The flag is true where the target is the Trash folder itself and false where it is a
        // single item.
        EXPECT_EQ(target.openFolder, c.expected.openFolder) << title(c.state);
    }
}

} // namespace
} // namespace ostrel
