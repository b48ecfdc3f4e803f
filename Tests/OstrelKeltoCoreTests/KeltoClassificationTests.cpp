/*
 * Checks how KeltoService turns a candidate, an owner and a catalog of installed apps into a data
 * kind, an ownership with evidence, and a list of related names. The functions are called on the
 * class itself, so no service object has to be set up. Candidates start with marker values, which
 * lets a test tell a field that was rewritten from one that was left alone. The later tests cover
 * the helpers that strip a candidate down to a byte count, normalize names, pick group members and
 * order paths.
 */
#include "KeltoServiceFixtures.hpp"

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Compared as a whole list, so the wording, the number of sentences and their order all have to
// match what classify writes.
const std::vector<std::string> exclusiveEvidence = {
    "Exact signed bundle-identifier path.",
    "One matching identity in the inspected application roots; this is not proof of global exclusivity."};
const std::vector<std::string> sharedEvidence = {"Multiple installed bundles claim the same identifier."};
const std::vector<std::string> uncertainEvidence = {
    "A complete, signed application identity could not be established."};

// Begins with uncertain ownership and the markers "before" and "Before". If they are still there
// after classify, the fields were not touched. Without a fingerprint the tree is empty, which is
// the state the size flags react to.
KeltoCandidate item(KeltoCategory category, bool fingerprinted = true) {
    KeltoCandidate candidate = makeCandidate("/home/user/Library/Caches/com.example.sample");
    candidate.category = category;
    candidate.ownership = KeltoOwnership::uncertain;
    candidate.evidence = {"before"};
    candidate.relatedApps = {"Before"};
    if (!fingerprinted) {
        candidate.tree.reset();
    }
    return candidate;
}

// References count as claims on an identifier just as bundles do, so they are passed apart from
// the apps. The catalog counts as complete unless a case says otherwise.
KeltoCatalog catalogOf(std::vector<KeltoApplication> apps, std::vector<KeltoAppReference> references = {},
                       bool incomplete = false) {
    KeltoCatalog catalog;
    catalog.applications = std::move(apps);
    catalog.references = std::move(references);
    catalog.incomplete = incomplete;
    return catalog;
}

// The path is built from the name, so two apps with the same name also share a path. An unsigned
// app is one whose signature is empty; the rest of it stays the same, so a changed result can be
// put down to the signature.
KeltoApplication app(const std::string& name, const std::string& identifier, bool signed_ = true) {
    KeltoApplication out = makeApplication("/Applications/" + name + ".app", identifier);
    out.name = name;
    if (!signed_) {
        out.signature.reset();
    }
    return out;
}

} // namespace

TEST(KeltoClassify, DataKindByCategory) {
    const std::map<KeltoCategory, KeltoDataKind> expected = {
        {KeltoCategory::application, KeltoDataKind::application},
        {KeltoCategory::developer, KeltoDataKind::generated},
        {KeltoCategory::cache, KeltoDataKind::generated},
        {KeltoCategory::log, KeltoDataKind::generated},
        {KeltoCategory::launchAgent, KeltoDataKind::generated},
        {KeltoCategory::preferences, KeltoDataKind::settings},
        {KeltoCategory::savedState, KeltoDataKind::settings},
        {KeltoCategory::retained, KeltoDataKind::personal},
        {KeltoCategory::support, KeltoDataKind::personal},
        {KeltoCategory::container, KeltoDataKind::personal},
        {KeltoCategory::groupContainer, KeltoDataKind::personal},
        {KeltoCategory::webData, KeltoDataKind::personal},
        {KeltoCategory::cookie, KeltoDataKind::personal},
        {KeltoCategory::scripts, KeltoDataKind::personal},
    };
    // Stops the test when a category is added without a row here. Otherwise expected.at would
    // throw in the loop and the reason would be harder to see.
    ASSERT_EQ(expected.size(), allKeltoCategories.size());
    for (KeltoCategory category : allKeltoCategories) {
        SCOPED_TRACE(std::string(rawValue(category)));
        // With neither owner nor catalog, the data kind can come from nothing but the candidate,
        // and the category is the one thing that changes between passes.
        EXPECT_EQ(KeltoService::classify(item(category), std::nullopt, std::nullopt).dataKind,
                  expected.at(category));
    }
}

TEST(KeltoClassify, SizeFlagsFollowTheFingerprint) {
    auto with = KeltoService::classify(item(KeltoCategory::cache, true), std::nullopt, std::nullopt);
    EXPECT_TRUE(with.sizeKnown);
    EXPECT_TRUE(with.sizeComplete);
    auto without = item(KeltoCategory::cache, false);
    // Both flags are raised by hand first. That proves classify clears them when the tree is
    // missing, and does not merely leave a default of false in place.
    without.sizeKnown = true;
    without.sizeComplete = true;
    without = KeltoService::classify(without, std::nullopt, std::nullopt);
    EXPECT_FALSE(without.sizeKnown);
    EXPECT_FALSE(without.sizeComplete);
}

// These two categories are settled before owner and catalog matter. A cache item given the same
// empty arguments would keep its uncertain ownership and its "before" evidence.
TEST(KeltoClassify, BundlesAndProjectFoldersAreExclusiveWithoutACatalog) {
    auto bundle = KeltoService::classify(item(KeltoCategory::application), std::nullopt, std::nullopt);
    EXPECT_EQ(bundle.ownership, KeltoOwnership::exclusive);
    EXPECT_EQ(bundle.evidence, std::vector<std::string>{"Selected application bundle at this exact path."});
    EXPECT_EQ(bundle.relatedApps, std::vector<std::string>{"Before"})
        << "related names are left as they were";

    auto project = KeltoService::classify(item(KeltoCategory::developer), std::nullopt, std::nullopt);
    EXPECT_EQ(project.ownership, KeltoOwnership::exclusive);
    EXPECT_EQ(project.dataKind, KeltoDataKind::generated);
    EXPECT_EQ(project.evidence,
              std::vector<std::string>{"Generated folder beside the unchanged project manifest."});
}

// The cases fix an order of decisions. A missing owner or catalog leaves the candidate as it came.
// Two or more claims on the identifier make it shared. After that an unsigned owner or an
// incomplete catalog makes it uncertain, and what remains is exclusive.
TEST(KeltoClassify, OwnershipAgainstTheCatalog) {
    const KeltoApplication sample = app("Sample", "com.example.sample");
    const KeltoApplication unsignedSample = app("Sample", "com.example.sample", false);
    // Owner and catalog are optional because leaving out either one is a case of its own.
    struct Case {
        std::string name;
        std::optional<KeltoApplication> owner;
        std::optional<KeltoCatalog> catalog;
        KeltoOwnership ownership;
        std::vector<std::string> evidence;
        std::vector<std::string> related;
    };
    // In the letter case row, "com.example.sample" and "COM.EXAMPLE.SAMPLE" count as two claims,
    // so the result is shared. The incomplete catalog with Sample and Copy is also shared, because
    // two known claims settle the matter whatever else was not read. With just one claim the same
    // incomplete flag leads to uncertain.
    const std::vector<Case> cases = {
        {"no owner: kept as it came",
         std::nullopt,
         catalogOf({sample}),
         KeltoOwnership::uncertain,
         {"before"},
         {"Before"}},
        {"no catalog: kept as it came",
         sample,
         std::nullopt,
         KeltoOwnership::uncertain,
         {"before"},
         {"Before"}},
        {"one signed match",
         sample,
         catalogOf({sample, app("Other", "com.example.other")}),
         KeltoOwnership::exclusive,
         exclusiveEvidence,
         {"Sample"}},
        {"no match at all is still exclusive",
         sample,
         catalogOf({app("Other", "com.example.other")}),
         KeltoOwnership::exclusive,
         exclusiveEvidence,
         {}},
        {"two bundles, letter case ignored",
         sample,
         catalogOf({sample, app("Zeta Copy", "COM.EXAMPLE.SAMPLE")}),
         KeltoOwnership::shared,
         sharedEvidence,
         {"Sample", "Zeta Copy"}},
        {"a bundle and a link to it",
         sample,
         catalogOf({sample}, {KeltoAppReference{"Alias", "com.example.sample", {}}}),
         KeltoOwnership::shared,
         sharedEvidence,
         {"Alias", "Sample"}},
        {"two matches win over an incomplete catalog",
         sample,
         catalogOf({sample, app("Copy", "com.example.sample")}, {}, true),
         KeltoOwnership::shared,
         sharedEvidence,
         {"Copy", "Sample"}},
        {"unsigned and unique",
         unsignedSample,
         catalogOf({unsignedSample}),
         KeltoOwnership::uncertain,
         uncertainEvidence,
         {"Sample"}},
        {"incomplete catalog",
         sample,
         catalogOf({sample}, {}, true),
         KeltoOwnership::uncertain,
         uncertainEvidence,
         {"Sample"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The four categories cover generated, settings and personal data, and all have to give
        // the same ownership. A rule that depended on the category would show up here.
        for (KeltoCategory category : {KeltoCategory::cache, KeltoCategory::log, KeltoCategory::preferences,
                                       KeltoCategory::groupContainer}) {
            // A new item is built for each pass, so the markers are back in place and nothing
            // carries over from the pass before.
            auto out = KeltoService::classify(item(category), c.owner, c.catalog);
            EXPECT_EQ(out.ownership, c.ownership);
            EXPECT_EQ(out.evidence, c.evidence);
            EXPECT_EQ(out.relatedApps, c.related);
        }
    }
}

TEST(KeltoClassify, RelatedNamesInPlainTextOrder) {
    const KeltoApplication sample = app("b", "com.example.sample");
    // The catalog order is b, B, a, b, so the expected list cannot come from insertion order.
    // Plain byte order gives B (66), a (97), b (98). The repeated name stays, since it stands for
    // a second bundle.
    auto catalog = catalogOf({sample, app("B", "com.example.sample"), app("a", "com.example.sample"),
                              app("b", "com.example.sample")});
    auto out = KeltoService::classify(item(KeltoCategory::cache), sample, catalog);
    EXPECT_EQ(out.relatedApps, (std::vector<std::string>{"B", "a", "b", "b"}))
        << "upper case first, duplicates kept";
}

// The copy can still be shown, with its id, path, reason, owner and evidence, but it loses what
// ties it to a checked state on disk and can no longer be selected.
TEST(KeltoReplacingBytes, KeepsTheDescriptionAndDropsTheProofs) {
    KeltoCandidate original = makeCandidate("/x/y");
    // Filled in so that the checks for absent values below would fail if any of these were carried
    // over.
    original.owner = makeApplication();
    original.project = Url::file("/x");
    original.projectManifest = makeStamp(5, S_IFREG | 0644);
    original.orphan = KeltoObservedApp{
        "com.example.sample",       "Sample", Url::file("/Applications/Sample.app"), "sig", {},
        Date::sinceReferenceDate(1)};
    original.evidence = {"e"};
    original.relatedApps = {"r"};
    // Raised before the call so that the test sees them drop. The new count of 77 was handed in,
    // not measured from a tree.
    original.sizeKnown = original.sizeComplete = true;
    auto out = KeltoService::replacingBytes(original, 77);
    EXPECT_EQ(out.id, original.id);
    EXPECT_EQ(out.url, original.url);
    EXPECT_EQ(out.reason, original.reason);
    EXPECT_TRUE(out.owner.has_value());
    EXPECT_EQ(out.evidence, original.evidence);
    EXPECT_EQ(out.relatedApps, original.relatedApps);
    EXPECT_EQ(out.bytes, 77U);
    EXPECT_FALSE(out.selectable);
    EXPECT_FALSE(out.project || out.tree || out.parent || out.projectManifest || out.orphan);
    EXPECT_FALSE(out.sizeKnown || out.sizeComplete);
}

// Letters and digits of any script are kept in lower case; spaces, punctuation and signs go. The
// output must be in composed form, because the comparison is by bytes: "Zoe" with a combining mark
// has to end as the same bytes as "Zoë". Names made of signs alone become empty, so "!!! ---" and
// "" give the same result, which matters to code that matches on it.
TEST(KeltoNames, Normalized) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Acme Tools 2", "acmetools2"},
        {"Zoë-App", "zoëapp"},
        {"Zoe\xCC\x88-App", "zoëapp"}, // the same name written with a combining mark
        {"", ""},
        {"!!! ---", ""},
        {"ÄRGER_Über.app", "ärgerüberapp"},
        {"日本語 アプリ", "日本語アプリ"},
        {"Ⅻ Version ٣", "ⅻversion٣"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(KeltoService::normalized(name), expected) << name;
    }
}

// Group names are matched with letter case, unlike bundle identifiers in classify, so
// "GROUP.SHARED" leaves Two out. The names come back in input order: sorting would put Three
// before Two.
TEST(KeltoNames, GroupMembersAndIdentityNames) {
    std::vector<KeltoAppReference> identities = {
        {"One", "com.example.one", {"group.shared", "group.one"}},
        {"Two", "com.example.two", {"GROUP.SHARED"}},
        {"Three", "com.example.three", {"group.shared"}},
    };
    auto members = KeltoService::groupMembers(identities, "group.shared");
    EXPECT_EQ(KeltoService::identityNames(members), (std::vector<std::string>{"One", "Three"}));
    EXPECT_TRUE(KeltoService::groupMembers(identities, "group.none").empty());
    EXPECT_EQ(KeltoService::identityNames(identities), (std::vector<std::string>{"One", "Two", "Three"}));
}

// Paths are ordered as text, without regard to numbers in them: a10 comes before a9 because "1"
// sorts before "9". The two spellings of é count as equal and keep their input order. By raw bytes
// the decomposed one, which starts with a plain "e", would come first, so the sort has to be
// stable and aware of composition.
TEST(KeltoNames, PathOrder) {
    std::vector<Url> urls = {Url::file("/L/b"),         Url::file("/L/B"),
                             Url::file("/L/a10"),       Url::file("/L/a9"),
                             Url::file("/L/\xC3\xA9"),  // é composed
                             Url::file("/L/e\xCC\x81"), // é decomposed: the same text, kept after
                             Url::file("/L/a")};
    auto ordered = KeltoService::pathOrder(urls);
    std::vector<std::string> paths;
    for (const Url& url : ordered) {
        paths.push_back(url.path());
    }
    // Compared by bytes, which also shows that the paths are returned in the spelling they came
    // in.
    EXPECT_EQ(paths, (std::vector<std::string>{"/L/B", "/L/a", "/L/a10", "/L/a9", "/L/b", "/L/\xC3\xA9",
                                               "/L/e\xCC\x81"}));
}
