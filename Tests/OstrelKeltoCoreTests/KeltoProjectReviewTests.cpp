#include "KeltoServiceFixtures.hpp"

using namespace ostrel;
using namespace ostrel::testing;

namespace {

constexpr const char* refusal = "Choose a project folder outside system, application and account data.";
constexpr const char* generatedReason =
    "Generated dependencies/build output. Sources and configuration files are kept.";
constexpr const char* processSentence =
    "A process is using this project. Close its terminals/builds and analyze again.";
const std::vector<std::string> generatedEvidence = {
    "Generated folder beside the unchanged project manifest."};

struct ProjectTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = platform.service(place.scope());
    std::string project = place.dir.mkdir("work/site");

    KeltoReview review(const std::string& folder) {
        return kelto->reviewProject(Url::file(folder), StorageCancellation::never());
    }
    void generated(const std::string& child, const std::string& manifest,
                   const std::string& manifestText = "{}") {
        writeText(project + "/" + child + "/lib/index.js", "module.exports = 1;");
        if (!manifest.empty()) {
            writeText(project + "/" + manifest, manifestText);
        }
    }
    /// Each item as child name and reason (empty when selectable).
    std::vector<std::pair<std::string, std::string>> outline(const KeltoReview& r) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const KeltoCandidate& item : r.items) {
            out.emplace_back(item.url.lastPathComponent(), item.selectable ? "" : item.reason);
        }
        return out;
    }
};

} // namespace

TEST_F(ProjectTest, GeneratedFoldersBesideTheirManifests) {
    generated(".build", "Package.swift", "// swift-tools-version:5.9");
    generated("node_modules", "package.json");
    KeltoReview r = review(project);
    EXPECT_EQ(r.title, "Developer Files");
    EXPECT_FALSE(r.incomplete);
    EXPECT_EQ(outline(r),
              (std::vector<std::pair<std::string, std::string>>{{".build", ""}, {"node_modules", ""}}));
    for (const KeltoCandidate& item : r.items) {
        SCOPED_TRACE(item.url.path());
        EXPECT_EQ(item.reason, generatedReason);
        EXPECT_EQ(item.category, KeltoCategory::developer);
        EXPECT_FALSE(item.owner);
        ASSERT_TRUE(item.project);
        EXPECT_EQ(item.project->path(), project);
        EXPECT_EQ(item.appName, "site");
        EXPECT_EQ(item.bytes, 19U);
        EXPECT_TRUE(item.sizeKnown && item.sizeComplete);
        EXPECT_EQ(item.ownership, KeltoOwnership::exclusive);
        EXPECT_EQ(item.dataKind, KeltoDataKind::generated);
        EXPECT_EQ(item.evidence, generatedEvidence);
        EXPECT_TRUE(item.relatedApps.empty());
        ASSERT_TRUE(item.parent && item.projectManifest && item.tree);
        EXPECT_EQ(*item.parent, KeltoStamp::read(Url::file(project)));
    }
    EXPECT_EQ(r.items[0].projectManifest->size, 26);
    EXPECT_EQ(kelto->review()->id, r.id);
}

TEST_F(ProjectTest, KeptFoldersAndTheirReasons) {
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::vector<std::pair<std::string, std::string>> outline;
    };
    const std::vector<Case> cases = {
        {"neither folder", [] {}, {}},
        {".build without Package.swift",
         [&] { generated(".build", ""); },
         {{".build", "This item is no longer available. Analyze again."}}},
        {".build beside only package.json",
         [&] { generated(".build", "package.json"); },
         {{".build", "This item is no longer available. Analyze again."}}},
        {"an empty Package.swift",
         [&] { generated(".build", "Package.swift", ""); },
         {{".build", "No matching project manifest was found. This folder is kept."}}},
        {"a Package.swift folder",
         [&] {
             generated(".build", "");
             std::filesystem::create_directory(project + "/Package.swift");
         },
         {{".build", "No matching project manifest was found. This folder is kept."}}},
        {"a linked .build",
         [&] {
             writeText(project + "/Package.swift", "// swift");
             std::filesystem::create_directory_symlink(place.dir.mkdir("elsewhere"), project + "/.build");
         },
         {{".build", "Links or unavailable paths are kept."}}},
        {"a dangling .build link",
         [&] {
             writeText(project + "/Package.swift", "// swift");
             std::filesystem::create_directory_symlink(place.dir / "gone", project + "/.build");
         },
         {{".build", "Links or unavailable paths are kept."}}},
        {"protected files",
         [&] {
             generated("node_modules", "package.json");
             writeText(project + "/node_modules/models/voice.wav", "RIFF");
         },
         {{"node_modules",
           "This folder contains models, recordings or credential material. Protected files are "
           "kept."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(project);
        std::filesystem::create_directories(project);
        c.plant();
        KeltoReview r = review(project);
        EXPECT_EQ(outline(r), c.outline);
        for (const KeltoCandidate& item : r.items) {
            EXPECT_EQ(item.bytes, 0U);
            EXPECT_FALSE(item.tree || item.parent || item.projectManifest);
            EXPECT_EQ(item.ownership, KeltoOwnership::exclusive);
            EXPECT_EQ(item.evidence, generatedEvidence);
        }
    }
}

TEST_F(ProjectTest, AProcessInTheProjectKeepsBothFoldersWithoutFingerprinting) {
    generated(".build", "Package.swift", "// swift");
    generated("node_modules", "package.json");
    int suspensions = 0;
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { ++suspensions; }});
    struct Case {
        std::string name;
        KeltoActivity activity;
    };
    const std::vector<Case> cases = {
        {"a terminal in the project", KeltoActivity{{"/usr/bin/bash"}, {project + "/src"}, {}, true}},
        {"a build tool inside it", KeltoActivity{{project + "/node_modules/.bin/tsc"}, {"/"}, {}, true}},
        {"an unreadable process list", KeltoActivity{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.setActivity(c.activity);
        platform.shared->activityCalls = 0;
        KeltoReview r = review(project);
        EXPECT_EQ(outline(r), (std::vector<std::pair<std::string, std::string>>{
                                  {".build", processSentence}, {"node_modules", processSentence}}));
        EXPECT_EQ(platform.shared->activityCalls, 2) << "one snapshot per folder";
    }
    EXPECT_EQ(suspensions, 0);

    // A process elsewhere does not.
    platform.setActivity(KeltoActivity{{"/usr/bin/bash"}, {place.dir / "work/other"}, {}, true});
    EXPECT_EQ(outline(review(project)),
              (std::vector<std::pair<std::string, std::string>>{{".build", ""}, {"node_modules", ""}}));
}

TEST_F(ProjectTest, FoldersThatMayNotBeReviewed) {
    writeText(place.dir / "work/notes.txt", "a file");
    std::filesystem::create_directory_symlink(project, place.dir / "work/linked");
    std::string library = place.dir.mkdir("home/Library/Developer/site");
    std::string bundle = place.dir.mkdir("work/Tool.app/src");
    std::string hidden = place.dir.mkdir("work/.cache/site");
    std::string inApps = place.dir.mkdir("Applications/Tools");
    const std::vector<std::string> folders = {place.home,
                                              library,
                                              bundle,
                                              hidden,
                                              inApps,
                                              "/usr/local/src",
                                              "/",
                                              place.dir / "work/notes.txt",
                                              place.dir / "work/linked",
                                              place.dir / "work/site/../site"};
    for (const std::string& folder : folders) {
        EXPECT_EQ(failureOf([&] { review(folder); }), refusal) << folder;
    }
    EXPECT_EQ(failureOf([&] { review(place.dir / "work/missing"); }),
              "This item is no longer available. Analyze again.");
    EXPECT_FALSE(kelto->review());
}

TEST_F(ProjectTest, BusyAndCancelledRunsKeepThePreviousReview) {
    generated("node_modules", "package.json");
    KeltoReview previous = review(project);

    KeltoServiceTesting::whileChanging(*kelto,
                                       [&] { EXPECT_EQ(failureOf([&] { review(project); }), refusal); });
    EXPECT_EQ(kelto->review()->id, previous.id);
    EXPECT_FALSE(kelto->changing());

    StorageCancellation cancellation;
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { cancellation.cancel(); }});
    EXPECT_THROW(kelto->reviewProject(Url::file(project), cancellation), CancellationError);
    EXPECT_EQ(kelto->review()->id, previous.id);
}
