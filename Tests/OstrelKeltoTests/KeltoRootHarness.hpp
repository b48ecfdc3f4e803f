#pragma once

// The main window's root over the real model and the scripted service, with a file viewer that
// records what it was asked to show.

#include "KeltoModelHarness.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "Root/KeltoRoot.hpp"

#include <memory>
#include <vector>

namespace ostrel::testing {

struct RecordingFileViewer final : FileViewer {
    std::vector<Url> revealed;
    void reveal(const Url& item) override { revealed.push_back(item); }
};

struct RootHarness : ModelHarness {
    std::shared_ptr<RecordingFileViewer> viewer = std::make_shared<RecordingFileViewer>();
    int settingsShown = 0;
    std::unique_ptr<KeltoRoot> root;

    RootHarness() {
        KeltoRoot::Options options;
        options.fileViewer = viewer;
        options.showSettings = [this] { ++settingsShown; };
        root = std::make_unique<KeltoRoot>(model.get(), std::move(options));
        root->resize(1060, 720);
    }
    ~RootHarness() { root.reset(); }

    /// Opens the App Cleanup review with these items (sizes measured only when `measure`).
    void openCleanup(std::vector<KeltoCandidate> items, bool incomplete = false, bool measure = true) {
        service->onReviewCleanup(
            FakeKeltoService::returning(fakeReview("App Cleanup", std::move(items), incomplete)));
        model->analyzeCaches();
        if (measure) {
            settle();
        } else {
            runActions();
        }
    }
};

/// A review of `count` items from several applications: mostly caches and logs, every seventh
/// a personal-data item, every fifth kept, every third without a known size.
inline std::vector<KeltoCandidate> manyItems(int count) {
    std::vector<KeltoCandidate> items;
    const KeltoCategory categories[] = {KeltoCategory::cache, KeltoCategory::log, KeltoCategory::webData,
                                        KeltoCategory::savedState, KeltoCategory::cookie};
    const char* apps[] = {"Editor", "Browser", "Player", "Mail"};
    for (int index = 0; index < count; ++index) {
        const std::string app = apps[index % 4];
        KeltoCandidate item =
            fakeItem("/home/user/Library/Caches/com.example." + app + "." + std::to_string(index),
                     categories[index % 5], 1000ull * static_cast<std::uint64_t>(index * 37 + 11));
        item.appName = app;
        if (index % 7 == 3) {
            item.dataKind = KeltoDataKind::personal;
            item.category = KeltoCategory::webData;
        }
        if (index % 5 == 4) {
            item.selectable = false;
            item.reason = index % 10 == 4 ? "Overlapping paths" : "The signature changed";
        }
        if (index % 3 == 0) {
            item.sizeKnown = false;
            item.sizeComplete = false;
            item.bytes = 0;
        }
        items.push_back(item);
    }
    return items;
}

} // namespace ostrel::testing
