#pragma once

#include "OstrelDesktop/Executor.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"
#include "OstrelStorageUI/StorageMapModel.hpp"
#include "OstrelUI/ThemeColor.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::testing {

/// The six colours the application gives the map, light and dark.
inline std::vector<ThemeColor> mapPalette() {
    return {ThemeColor::rgb(0x2F7F73, 0x64DFC5), ThemeColor::rgb(0x4F6BD8, 0x8FA6FF),
            ThemeColor::rgb(0xC2673A, 0xF2A06B), ThemeColor::rgb(0x8A5CC2, 0xC39BF2),
            ThemeColor::rgb(0xB5475E, 0xF08AA0), ThemeColor::rgb(0x7A8B2E, 0xC4D66A)};
}

/// Records what the model asked the file manager to show.
struct FakeFileViewer final : FileViewer {
    std::vector<Url> revealed;
    void reveal(const Url& item) override { revealed.push_back(item); }
};

/// Answers the folder panel with a scripted choice, or keeps the answer until the test gives it.
struct FakeFolderChooser final : FolderChooser {
    int shown = 0;
    FolderRequest last;
    std::function<void(std::optional<Url>)> pending;
    void chooseFolder(const FolderRequest& request, QWidget*,
                      std::function<void(std::optional<Url>)> done) override {
        ++shown;
        last = request;
        pending = std::move(done);
    }
    void answer(std::optional<Url> folder) {
        auto done = std::move(pending);
        pending = nullptr;
        if (done) {
            done(std::move(folder));
        }
    }
};

/// A small real tree, scanned for real, so nodes have identities and sizes.
struct ScannedTree {
    TempDir dir;
    Url root;
    ScannedTree() {
        dir.write("big/a.bin", std::string(60000, 'a'));
        dir.write("big/b.bin", std::string(30000, 'b'));
        dir.write("big/deeper/c.bin", std::string(9000, 'c'));
        dir.write("movie.mp4", std::string(100000, 'm'));
        dir.write("Tool.app/Contents/MacOS/tool", std::string(40000, 't'));
        dir.write("notes.txt", std::string(500, 'n'));
        dir.mkdir("empty");
        root = Url::file(dir.path());
    }
    StorageInventory scan(StorageScanner::Mode mode = StorageScanner::Mode::sequential) const {
        StorageScanner scanner;
        scanner.mode = mode;
        return scanner.scan(root, std::nullopt, StorageScanOptions(10000, 32, 30.0),
                            StorageCancellation::never());
    }
    /// The index of the node at a path relative to the root.
    static std::int64_t find(const StorageInventory& inventory, const std::string& relative) {
        std::string wanted = inventory.root().url.path() + (relative.empty() ? "" : "/" + relative);
        for (const StorageNode& node : inventory.nodes) {
            if (node.url.path() == wanted) {
                return node.id;
            }
        }
        return -1;
    }
};

/// A disk map model whose scans and projections run when the test says so.
struct ModelHarness {
    std::shared_ptr<ManualExecutor> scans = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> projections = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeFileViewer> viewer = std::make_shared<FakeFileViewer>();
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    /// What the next scans return, in order; a scan without a script scans the real folder.
    std::vector<std::function<StorageInventory(const Url&, const StorageCancellation&,
                                               const StorageMapModel::ProgressSink&)>>
        scripts;
    int scannerCalls = 0;
    std::unique_ptr<StorageMapModel> model;

    ModelHarness() {
        StorageMapModel::Dependencies dependencies;
        dependencies.scanExecutor = scans;
        dependencies.projectionExecutor = projections;
        dependencies.fileViewer = viewer;
        dependencies.folderChooser = chooser;
        dependencies.home = Url::file("/home/tester");
        dependencies.scanner = [this](const Url& root, const StorageCancellation& token,
                                      const StorageMapModel::ProgressSink& progress) {
            std::size_t call = static_cast<std::size_t>(scannerCalls++);
            if (call < scripts.size() && scripts[call]) {
                return scripts[call](root, token, progress);
            }
            StorageScanner scanner;
            scanner.mode = StorageScanner::Mode::sequential;
            return scanner.scan(root, std::nullopt, StorageScanOptions(10000, 32, 30.0), token, progress);
        };
        model = std::make_unique<StorageMapModel>(dependencies);
    }

    /// Lets queued results reach the model.
    static void deliver() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    }
    /// Runs every waiting scan and projection and delivers their results.
    void runAll() {
        for (int round = 0; round < 4; ++round) {
            scans->runAll();
            deliver();
            projections->runAll();
            deliver();
        }
    }
};

} // namespace ostrel::testing
