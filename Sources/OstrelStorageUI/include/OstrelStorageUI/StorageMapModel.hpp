#pragma once

#include "OstrelDesktop/Executor.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelDesktop/FolderChooser.hpp"
#include "OstrelDesktop/MainThread.hpp"
#include "OstrelStorageCore/StorageInventory.hpp"
#include "OstrelStorageCore/StorageProjection.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

/// The state behind the Disk Map: one folder scan at a time, its inventory, the projection of the
/// focused folder, navigation, selection, the size metric, reveal and the choice of a folder.
///
/// Lives on the GUI thread. Scans run on the scan executor and projections on the projection
/// executor; their results come back to the GUI thread and are kept only while their generation
/// is still current, so every stale result is dropped without a message. The inventory is shared
/// and never changes once published: projections read it, no navigation copies it. `changed()`
/// is emitted at most once per event-loop turn after any field changed.
class StorageMapModel final : public QObject {
    Q_OBJECT
public:
    using ProgressSink = std::function<void(const StorageProgress&)>;
    /// Performs one scan on the thread it is called on; throws `StorageScanError` when the root is
    /// refused. `progress` may be called from any thread.
    using Scanner = std::function<StorageInventory(const Url& root, const StorageCancellation& cancellation,
                                                   const ProgressSink& progress)>;

    struct Dependencies {
        Scanner scanner;
        std::shared_ptr<Executor> scanExecutor;
        std::shared_ptr<Executor> projectionExecutor;
        std::shared_ptr<FileViewer> fileViewer;
        std::shared_ptr<FolderChooser> folderChooser;
        /// Where the folder panel starts before a folder was chosen; the user's home by default.
        std::optional<Url> home;
    };

    /// The disk map's own scan: 250,000 entries, depth 128, 180 seconds, no expected identity.
    static Scanner defaultScanner();
    /// The default scanner on its own worker, projections on another, the desktop's file viewer
    /// and the folder dialog.
    static Dependencies standardDependencies();

    explicit StorageMapModel(Dependencies dependencies = standardDependencies(), QObject* parent = nullptr);
    ~StorageMapModel() override;

    // Published fields.
    const std::shared_ptr<const StorageInventory>& inventory() const { return inventory_; }
    const std::shared_ptr<const StorageProjection>& projection() const { return projection_; }
    const std::optional<StorageProgress>& progress() const { return progress_; }
    bool isScanning() const { return isScanning_; }
    bool isStopping() const { return isStopping_; }
    bool isProjecting() const { return isProjecting_; }
    const std::optional<QString>& error() const { return error_; }
    std::optional<std::int64_t> selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<std::int64_t> id);
    bool showLargeFiles() const { return showLargeFiles_; }
    void setShowLargeFiles(bool show);
    StorageMetric metric() const { return metric_; }
    /// A different metric re-projects the focused folder from its first page.
    void setMetric(StorageMetric metric);
    const std::optional<Url>& chosenURL() const { return chosenURL_; }
    std::int64_t focusID() const { return focusID_; }
    bool isOpen() const { return isOpen_; }

    /// The node `selectedID` names in the current inventory, or nothing.
    const StorageNode* selectedNode() const;
    /// The focused folder's node, or nothing without an inventory.
    const StorageNode* focusNode() const;

    // Operations.
    void scan(const Url& folder);
    void stop();
    void chooseFolder();
    void navigate(std::int64_t nodeID);
    void up();
    void page(std::int64_t delta);
    void reveal(const StorageNode& node);
    void close();
    void reopen();

    /// The window the folder panel belongs to.
    void setDialogParent(QWidget* parent);

    static constexpr std::int64_t sectorLimit = 160;
    static constexpr std::int64_t rowLimit = 500;

signals:
    void changed();

private:
    void project(std::int64_t nodeID, std::int64_t rowOffset);
    void markChanged() { coalescer_.mark(); }

    Dependencies dependencies_;
    QPointer<QWidget> dialogParent_;
    ChangeCoalescer coalescer_;

    std::shared_ptr<const StorageInventory> inventory_;
    std::shared_ptr<const StorageProjection> projection_;
    std::optional<StorageProgress> progress_;
    bool isScanning_ = false;
    bool isStopping_ = false;
    bool isProjecting_ = false;
    std::optional<QString> error_;
    std::optional<std::int64_t> selectedID_;
    bool showLargeFiles_ = false;
    StorageMetric metric_ = StorageMetric::logical;
    std::optional<Url> chosenURL_;
    bool isOpen_ = true;
    std::int64_t focusID_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t projectionGeneration_ = 0;
    std::shared_ptr<StorageCancellation> cancellation_;
    std::shared_ptr<StorageCancellation> projectionCancellation_;
};

/// The sentence of a reveal that cannot be made.
inline constexpr const char* storageRevealFailure =
    "This item changed or is unavailable. Scan again to refresh it.";

} // namespace ostrel
