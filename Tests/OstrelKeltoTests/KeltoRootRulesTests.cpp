// The main window's pure decisions: size texts, panel and action-bar choice, titles, kept
// reasons, count and dialog texts, the drop predicate and the review notice.

#include "CleanUp/KeltoReviewComponents.hpp"
#include "FakeKeltoService.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelUI/ByteCountText.hpp"
#include "OstrelUI/Symbols.hpp"
#include "Root/KeltoRootRules.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace ostrel {
namespace {

using testing::fakeApplication;
using testing::fakeBundleItem;
using testing::fakeItem;
using testing::fakeReview;

// Covers the difference between a size nobody knows and a known size of zero: an empty value reads
// "Size unavailable", while 0 is a real figure and reads "0 B".
TEST(KeltoSizeTextTests, EachFormOfAnEstimate) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // The flag says whether the measurement is complete, and false adds the prefix: 5000000000
    // with false reads "≥ 5 GB", a lower bound. The largest unsigned value, 2^64 - 1, does not fit
    // the signed count that byteCountText is given here, so it must read like 2^63 - 1 and not
    // wrap round to a negative size.
    const struct {
        KeltoSizeEstimate size;
        QString text;
    } cases[] = {
        {KeltoSizeEstimate::unknown(), QStringLiteral("Size unavailable")},
        // An unknown size never takes the prefix, whatever it was built from.
        {KeltoSizeEstimate(std::nullopt, true), QStringLiteral("Size unavailable")},
        {KeltoSizeEstimate(0, true), QStringLiteral("0 B")},
        {KeltoSizeEstimate(0, false), QStringLiteral("≥ 0 B")},
        {KeltoSizeEstimate(1, true), QStringLiteral("1 byte")},
        {KeltoSizeEstimate(1500000, true), QStringLiteral("1.5 MB")},
        {KeltoSizeEstimate(5000000000ull, false), QStringLiteral("≥ 5 GB")},
        {KeltoSizeEstimate(max, true), byteCountText(std::numeric_limits<std::int64_t>::max())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keltoSizeText(c.size), c.text) << c.text.toStdString();
    }
}

TEST(KeltoRootRulesTests, PanelChoiceTakesTheFirstRuleThatHolds) {
    // Rows leave the later flags true on purpose: the first has working, details and review all
    // set and still expects the queue, so a rule moved ahead of another shows up as a wrong panel.
    // The order is a queue that is not empty, then working, then details together with a review,
    // then a review without details, and home for the rest.
    const struct {
        bool queueEmpty, working, details, review;
        KeltoPanel panel;
    } cases[] = {
        {false, true, true, true, KeltoPanel::queue}, // a running queue shows even while working
        {true, true, true, true, KeltoPanel::progress},
        {true, true, false, false, KeltoPanel::progress},
        {true, false, true, true, KeltoPanel::appDetail},
        {true, false, true, false, KeltoPanel::home}, // details without a review fall through
        {true, false, false, false, KeltoPanel::home},
        {true, false, false, true, KeltoPanel::review},
    };
    for (const auto& c : cases) {
        KeltoRootFacts facts;
        facts.queueEmpty = c.queueEmpty;
        facts.working = c.working;
        facts.uninstallDetails = c.details;
        facts.hasReview = c.review;
        // The four flags print as digits in the order of the table, so a failure marked 0111 is
        // the first row.
        EXPECT_EQ(keltoPanel(facts), c.panel) << c.queueEmpty << c.working << c.details << c.review;
    }
}

TEST(KeltoRootRulesTests, ActionBarChoice) {
    using K = KeltoActionBarKind;
    // A queue that is not empty hides the bar in both sections that can have one. With an empty
    // queue, Clean Up needs a review to get the move bar, while Uninstall shows its own bar unless
    // a review is open without the details.
    const struct {
        KeltoSection section;
        bool queueEmpty, review, details;
        K kind;
    } cases[] = {
        {KeltoSection::uninstall, true, false, false, K::uninstall},
        {KeltoSection::uninstall, true, true, true, K::uninstall},
        {KeltoSection::uninstall, true, true, false, K::move}, // possible leftovers
        {KeltoSection::uninstall, false, false, false, K::none},
        {KeltoSection::uninstall, false, true, false, K::none},
        {KeltoSection::cleanup, true, true, false, K::move},
        {KeltoSection::cleanup, false, true, false, K::none},
        {KeltoSection::cleanup, true, false, false, K::none},
        {KeltoSection::history, true, false, false, K::none},
    };
    for (const auto& c : cases) {
        KeltoRootFacts facts;
        facts.section = c.section;
        facts.queueEmpty = c.queueEmpty;
        facts.hasReview = c.review;
        facts.uninstallDetails = c.details;
        EXPECT_EQ(keltoActionBarKind(facts), c.kind)
            << static_cast<int>(c.section) << c.queueEmpty << c.review;
    }
}

TEST(KeltoRootRulesTests, HeaderTitles) {
    const KeltoApplication app = fakeApplication("/Applications/Editor.app", "Editor");
    // The bundle item comes second, after a plain cache item, so finding the application means
    // searching past the first entry.
    const KeltoReview uninstall = fakeReview("Uninstall Editor", {fakeItem("/c"), fakeBundleItem(app)});
    const KeltoReview caches = fakeReview("App Cleanup", {fakeItem("/c")});
    // With the details open the title is the application's name, taken from the bundle item. A
    // review without such an item, or no review at all, gives "Details".
    EXPECT_EQ(keltoHeaderTitle(KeltoSection::uninstall, uninstall, true), QStringLiteral("Editor"));
    EXPECT_EQ(keltoHeaderTitle(KeltoSection::uninstall, caches, true), QStringLiteral("Details"));
    EXPECT_EQ(keltoHeaderTitle(KeltoSection::uninstall, std::nullopt, true), QStringLiteral("Details"));
    // Without the details the review's own title is used, and with no review the name of the
    // section.
    EXPECT_EQ(keltoHeaderTitle(KeltoSection::cleanup, caches, false), QStringLiteral("App Cleanup"));
    EXPECT_EQ(keltoHeaderTitle(KeltoSection::history, std::nullopt, false), QStringLiteral("History"));
    // The tooltip keeps the full review title, "Uninstall Editor", where the header shows just
    // "Editor".
    EXPECT_EQ(keltoHeaderToolTip(KeltoSection::uninstall, uninstall), QStringLiteral("Uninstall Editor"));
    EXPECT_EQ(keltoHeaderToolTip(KeltoSection::diskMap, std::nullopt), QStringLiteral("Disk Map"));
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(keltoFirstApplicationItem(uninstall), nullptr);
    EXPECT_EQ(keltoFirstApplicationItem(uninstall)->url, app.url);
    EXPECT_EQ(keltoFirstApplicationItem(caches), nullptr);
}

TEST(KeltoRootRulesTests, KeptReasonRulesInOrder) {
    // The first rule that matches decides, and several rows would satisfy more than one. Shared
    // ownership wins over the text "Close this app first", and "A process uses it; incomplete" on
    // a developer item gives the project phrase and not the one for an incomplete analysis. "The
    // signature changed" and "Signature changed" end differently, so loosening that match changes
    // a result, while "Scan INCOMPLETE" shows that the match on that word ignores case. A reason
    // that matches nothing gets the general phrase.
    const struct {
        KeltoOwnership ownership;
        KeltoCategory category;
        const char* reason;
        const char* phrase;
    } cases[] = {
        {KeltoOwnership::shared, KeltoCategory::cache, "Close this app first", "Shared with other apps"},
        {KeltoOwnership::uncertain, KeltoCategory::retained, "", "App ownership could not be confirmed"},
        {KeltoOwnership::exclusive, KeltoCategory::retained, "Close this app",
         "Close the app, then review again"},
        {KeltoOwnership::exclusive, KeltoCategory::retained, "bad signature", "Protected app data"},
        {KeltoOwnership::exclusive, KeltoCategory::launchAgent, "", "Protected app data"},
        {KeltoOwnership::exclusive, KeltoCategory::cache, "Protected files inside",
         "May contain models, recordings or credentials"},
        {KeltoOwnership::exclusive, KeltoCategory::cache, "The signature changed",
         "App signature could not be verified"},
        {KeltoOwnership::exclusive, KeltoCategory::cache, "Signature changed",
         "Kept for safety · see details"},
        {KeltoOwnership::exclusive, KeltoCategory::cache, "Uses the same identifier",
         "Another app uses the same identity"},
        {KeltoOwnership::exclusive, KeltoCategory::developer, "A process uses it; incomplete",
         "Project is in use"},
        {KeltoOwnership::exclusive, KeltoCategory::cache, "Scan INCOMPLETE",
         "Analysis could not be completed"},
        {KeltoOwnership::exclusive, KeltoCategory::cache, "Overlapping paths",
         "Overlaps other listed data · kept"},
        {KeltoOwnership::exclusive, KeltoCategory::cache, "Changed", "Kept for safety · see details"},
    };
    for (const auto& c : cases) {
        KeltoCandidate item = fakeItem("/x", c.category);
        item.ownership = c.ownership;
        item.reason = c.reason;
        // The table holds plain char pointers and some phrases contain "·", so they are decoded as
        // UTF-8 before the comparison.
        EXPECT_EQ(keltoKeptReason(item), QString::fromUtf8(c.phrase)) << c.reason;
    }
}

TEST(KeltoRootRulesTests, CategoriesAllHaveTitlesAndKnownSymbols) {
    // Walks the categories by raw number, which relies on launchAgent being the last enumerator
    // and on values without gaps. A category added after launchAgent would not be visited until
    // this bound moves.
    for (int raw = 0; raw <= static_cast<int>(KeltoCategory::launchAgent); ++raw) {
        const auto category = static_cast<KeltoCategory>(raw);
        EXPECT_FALSE(keltoTitle(category).empty());
        // Checks the symbol in two steps: the category gives a symbol name, and that name must in
        // turn have a theme name, so a misspelt symbol fails here and prints itself.
        EXPECT_FALSE(symbolThemeName(keltoSymbol(category)).empty()) << keltoSymbol(category);
    }
    // Spot checks where the shown word differs from the enumerator, which the loop above cannot
    // notice because it accepts whatever text is not empty.
    EXPECT_EQ(keltoTitle(KeltoCategory::preferences), "Settings");
    EXPECT_EQ(keltoSymbol(KeltoCategory::cookie), "key");
    EXPECT_EQ(keltoTitle(KeltoCategory::launchAgent), "Background service");
}

TEST(KeltoRootRulesTests, CountTexts) {
    // Zero takes the plural and only one takes the singular, here and in the application count
    // below.
    EXPECT_EQ(keltoItemCountText(0), QStringLiteral("· 0 items"));
    EXPECT_EQ(keltoItemCountText(1), QStringLiteral("· 1 item"));
    EXPECT_EQ(keltoItemCountText(2), QStringLiteral("· 2 items"));
    EXPECT_EQ(keltoAppSelectionText(0), QStringLiteral("0 apps selected"));
    EXPECT_EQ(keltoAppSelectionText(1), QStringLiteral("1 app selected"));
    EXPECT_EQ(keltoAppSelectionText(3), QStringLiteral("3 apps selected"));
    // With nothing selected the button leaves the number out instead of saying "Move 0".
    EXPECT_EQ(keltoMoveButtonText(0), QStringLiteral("Move to Trash"));
    EXPECT_EQ(keltoMoveButtonText(3), QStringLiteral("Move 3 to Trash"));
    // Units are decimal, so 2000 bytes is 2 KB, and the incomplete size keeps its prefix inside
    // the longer text.
    EXPECT_EQ(keltoMoveSelectionText(2, KeltoSizeEstimate(2000, false)),
              QStringLiteral("2 selected · ≥ 2 KB"));
    EXPECT_EQ(keltoPersonalCountText(2), QStringLiteral("2 personal"));
}

TEST(KeltoRootRulesTests, DialogTexts) {
    EXPECT_EQ(keltoTrashDialogTitle(4), QStringLiteral("Move 4 selected items to Trash?"));
    EXPECT_EQ(keltoTrashDialogMessage(0),
              QStringLiteral(
                  "Only checked items will move. Apps must remain closed. You can restore available items "
                  "from History; Trash is never emptied by Kelto."));
    // The sentence about personal data appears only for a count above zero, and it sits between
    // the two fixed parts, so both messages are compared whole.
    EXPECT_EQ(keltoTrashDialogMessage(2),
              QStringLiteral(
                  "Only checked items will move. Apps must remain closed. This includes 2 personal-data "
                  "items that may contain documents, settings or sign-ins. You can restore available items "
                  "from History; Trash is never emptied by Kelto."));
    EXPECT_EQ(keltoUninstallDialogTitle(1), QStringLiteral("Uninstall 1 selected apps?"));
    EXPECT_EQ(keltoUninstallButtonText(true), QStringLiteral("Close & Uninstall"));
    EXPECT_EQ(keltoUninstallButtonText(false), QStringLiteral("Uninstall"));
    KeltoRecord record;
    record.originalURL = Url::file("/home/user/Library/Caches/com.example");
    // The record holds a file URL, but the dialog shows the plain path on a line of its own.
    EXPECT_EQ(
        keltoRestoreDialogMessage(record),
        QStringLiteral("Restore to:\n/home/user/Library/Caches/com.example\n\nExisting files will be kept."));
}

TEST(KeltoRootRulesTests, DropPredicate) {
    // The other fact sets copy this one and change a single field, so a drop that is refused for
    // them but accepted here is down to that field.
    KeltoRootFacts idle;
    idle.section = KeltoSection::uninstall;
    KeltoRootFacts working = idle;
    working.working = true;
    KeltoRootFacts cleanup = idle;
    cleanup.section = KeltoSection::cleanup;
    KeltoRootFacts queued = idle; // a finished queue still on screen
    queued.queueEmpty = false;
    const Url app = Url::file("/Applications/Editor.app");
    // Exactly one URL is accepted, it must be a local file, and its name must end in ".app" in
    // either case. "Editor.app.zip" has the right text in the wrong place, and the https address
    // has the right ending but is not a file. The last three rows reuse the accepted bundle, so
    // only the state of the window can refuse it.
    const struct {
        KeltoRootFacts facts;
        std::vector<Url> urls;
        bool accepted;
    } cases[] = {
        {idle, {app}, true},
        {idle, {Url::file("/Applications/EDITOR.APP")}, true},
        {idle, {app, Url::file("/Applications/Other.app")}, false},
        {idle, {}, false},
        {idle, {Url::file("/Applications/Folder")}, false},
        {idle, {Url::file("/Applications/Editor.app.zip")}, false},
        {idle, {Url::other("https://example.com/Editor.app")}, false},
        {working, {app}, false},
        {cleanup, {app}, false},
        {queued, {app}, false},
    };
    for (const auto& c : cases) {
        // The empty list has no front() to print, so the message checks for it first and adds the
        // count to tell the one-bundle and two-bundle cases apart.
        EXPECT_EQ(keltoAcceptsDrop(c.facts, c.urls), c.accepted)
            << (c.urls.empty() ? std::string() : c.urls.front().absoluteString()) << " " << c.urls.size();
    }
}

TEST(KeltoRootRulesTests, ColourSchemeOfTheAppearancePreference) {
    EXPECT_EQ(keltoColorScheme(QStringLiteral("light")), Appearance::light);
    EXPECT_EQ(keltoColorScheme(QStringLiteral("dark")), Appearance::dark);
    // No value means that neither scheme is forced. The match is exact, so "Dark" with a capital
    // ends up here like "system".
    EXPECT_EQ(keltoColorScheme(QStringLiteral("system")), std::nullopt);
    EXPECT_EQ(keltoColorScheme(QStringLiteral("Dark")), std::nullopt);
}

TEST(KeltoRootRulesTests, PreservedSummaryCountsTheItemsThatStay) {
    KeltoCandidate a = fakeItem("/a", KeltoCategory::cache, 1000);
    KeltoCandidate b = fakeItem("/b", KeltoCategory::cache, 2000);
    KeltoCandidate kept = fakeItem("/c", KeltoCategory::cache, 1000);
    kept.selectable = false;
    KeltoReviewDisplay display{fakeReview("App Cleanup", {a, b, kept}), {}};
    EXPECT_EQ(keltoPreservedSummary(std::nullopt, {}), QString());
    // Everything outside the selection stays: b with 2000 bytes and the kept item with 1000 make
    // two items and 3 KB. The kept item counts although it could not be selected.
    EXPECT_EQ(keltoPreservedSummary(display, {a.id}), QStringLiteral("2 kept · 3 KB · logical sizes"));
    // The count follows the ids it is given and not the selectable flag, so naming the kept item
    // as well brings it down to zero. Without a review, above, the text is empty instead of a zero
    // count.
    EXPECT_EQ(keltoPreservedSummary(display, {a.id, b.id, kept.id}),
              QStringLiteral("0 kept · 0 B · logical sizes"));
}

TEST(KeltoRootRulesTests, ProgressOffersCancelExceptDuringARestore) {
    // One object is changed step by step, so each expectation depends on the lines before it.
    // Cancel is withheld only for executing in the history section, which is a restore; executing
    // in Clean Up, at the end, can be cancelled.
    KeltoRootFacts facts;
    EXPECT_TRUE(keltoProgressCancels(facts));
    facts.section = KeltoSection::history;
    EXPECT_TRUE(keltoProgressCancels(facts)); // loading the history
    facts.executing = true;
    EXPECT_FALSE(keltoProgressCancels(facts));
    facts.section = KeltoSection::cleanup;
    EXPECT_TRUE(keltoProgressCancels(facts));
    // Once cancelling, the fixed text replaces whatever message the work had set.
    EXPECT_EQ(keltoProgressText(true, QStringLiteral("Moving…")), QStringLiteral("Finishing safely…"));
    EXPECT_EQ(keltoProgressText(false, QStringLiteral("Moving…")), QStringLiteral("Moving…"));
}

TEST(KeltoRootRulesTests, ReviewNotice) {
    const KeltoApplication app = fakeApplication("/Applications/Editor.app", "Editor");
    // The two bundle items differ only in the reason they carry, and that text alone picks the
    // notice.
    const KeltoCandidate open = fakeBundleItem(app, 1000, std::string("Close this app and its helpers."));
    const KeltoCandidate signature = fakeBundleItem(app, 1000, std::string("The signature changed."));
    const KeltoCandidate cache = fakeItem("/c");
    EXPECT_FALSE(keltoReviewNotice(fakeReview("r", {cache})));
    auto incomplete = keltoReviewNotice(fakeReview("r", {cache}, true));
    ASSERT_TRUE(incomplete);
    EXPECT_EQ(incomplete->symbol, "exclamationmark.triangle");
    EXPECT_EQ(incomplete->message,
              QStringLiteral("Some items could not be checked. Those items will be kept."));
    // This review is incomplete and also has an application to close. The request to close it
    // wins, being something the user can act on, and it is found although the cache item comes
    // first.
    auto closing = keltoReviewNotice(fakeReview("r", {cache, open}, true));
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->symbol, "pause.circle");
    EXPECT_EQ(closing->message, QStringLiteral("Close the app and its helpers, then review again."));
    auto held = keltoReviewNotice(fakeReview("r", {signature}));
    ASSERT_TRUE(held);
    // For other bundle reasons the notice uses the same phrase that keltoKeptReason gives for a
    // signature text.
    EXPECT_EQ(held->message, QStringLiteral("App signature could not be verified"));
}

TEST(KeltoRootRulesTests, RowsNameTheirApplicationOnlyForSeveral) {
    KeltoCandidate a = fakeItem("/a");
    KeltoCandidate b = fakeItem("/b");
    EXPECT_FALSE(keltoShowsAppNames(fakeReview("r", {a, b})));
    // Until here both items carry the same application name from fakeItem; a second, different
    // name is what makes the rows show theirs.
    b.appName = "Other";
    EXPECT_TRUE(keltoShowsAppNames(fakeReview("r", {a, b})));
}

TEST(KeltoRootRulesTests, RowSizeText) {
    KeltoCandidate item = fakeItem("/a", KeltoCategory::cache, 0);
    item.sizeKnown = false;
    item.sizeComplete = false;
    KeltoReviewDisplay display{fakeReview("r", {item}), {}};
    const std::set<Url> pending{item.url};
    // An item measured later reads "Calculating…" while its URL is pending, with or without a
    // display to look in. Once it is no longer pending and still has no estimate, the size is
    // unavailable.
    EXPECT_EQ(keltoItemSizeText(item, &display, pending), QStringLiteral("Calculating…"));
    EXPECT_EQ(keltoItemSizeText(item, nullptr, pending), QStringLiteral("Calculating…"));
    EXPECT_EQ(keltoItemSizeText(item, nullptr, {}), QStringLiteral("Size unavailable"));
    // An estimate takes precedence over the pending set, so a row shows its size as soon as it is
    // known.
    display.estimates.emplace(item.url, KeltoSizeEstimate(3000, true));
    EXPECT_EQ(keltoItemSizeText(item, &display, pending),
              QStringLiteral("3 KB")); // known while still pending
}

} // namespace
} // namespace ostrel
