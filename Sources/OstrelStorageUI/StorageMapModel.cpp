/*
 * Runs folder scans and projections on executors and publishes their results as the state behind
 * the disk map. scan produces an inventory, project derives a projection of one folder from it,
 * and navigate, page, setMetric and reopen all lead back to project. State changes happen in the
 * callbacks posted to the main thread, where a generation number decides whether a result is still
 * wanted. Cancellation just asks work to end early; the generation check is what keeps late
 * results out.
 */
#include "OstrelStorageUI/StorageMapModel.hpp"

#include "OstrelPlatform/UserAccount.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"

#include <exception>

namespace ostrel {
namespace {

QString sentenceOf(const std::exception& failure) {
    return QString::fromUtf8(failure.what());
}

} // namespace

StorageMapModel::Scanner StorageMapModel::defaultScanner() {
    return [](const Url& root, const StorageCancellation& cancellation, const ProgressSink& progress) {
        StorageScanner scanner;
        return scanner.scan(root, std::nullopt, StorageScanOptions(250000, 128, 180.0), cancellation,
                            progress);
    };
}

StorageMapModel::Dependencies StorageMapModel::standardDependencies() {
    Dependencies dependencies;
    dependencies.scanner = defaultScanner();
    // Scans and projections get separate workers, so a projection does not queue behind a scan
    // that is still winding down.
    dependencies.scanExecutor = std::make_shared<SerialWorker>();
    dependencies.projectionExecutor = std::make_shared<SerialWorker>();
    dependencies.fileViewer = systemFileViewer();
    dependencies.folderChooser = dialogFolderChooser();
    return dependencies;
}

StorageMapModel::StorageMapModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), coalescer_(this, [this] { emit changed(); }) {
    // A home supplied by the caller wins; it is later used as the folder chooser's starting point.
    if (!dependencies_.home) {
        if (std::optional<std::string> home = platform::userHomeFolder()) {
            dependencies_.home = Url::file(*home);
        }
    }
}

StorageMapModel::~StorageMapModel() {
    // Nothing that runs can deliver to a model that is gone; let it end at its next check.
    if (cancellation_) {
        cancellation_->cancel();
    }
    if (projectionCancellation_) {
        projectionCancellation_->cancel();
    }
}

const StorageNode* StorageMapModel::selectedNode() const {
    if (!inventory_ || !selectedID_ || *selectedID_ < 0 ||
        *selectedID_ >= static_cast<std::int64_t>(inventory_->nodes.size())) {
        return nullptr;
    }
    return &inventory_->nodes[static_cast<std::size_t>(*selectedID_)];
}

const StorageNode* StorageMapModel::focusNode() const {
    if (!inventory_ || focusID_ < 0 || focusID_ >= static_cast<std::int64_t>(inventory_->nodes.size())) {
        return nullptr;
    }
    return &inventory_->nodes[static_cast<std::size_t>(focusID_)];
}

void StorageMapModel::setSelectedID(std::optional<std::int64_t> id) {
    if (selectedID_ != id) {
        selectedID_ = id;
        markChanged();
    }
}

void StorageMapModel::setShowLargeFiles(bool show) {
    if (showLargeFiles_ != show) {
        showLargeFiles_ = show;
        markChanged();
    }
}

void StorageMapModel::setMetric(StorageMetric metric) {
    if (metric_ == metric) {
        return;
    }
    metric_ = metric;
    markChanged();
    // Starts again at the first row, since offsets into the old list mean nothing in the new one.
    // While closed or without an inventory this does nothing, and the stored metric applies to the
    // next projection.
    project(focusID_, 0);
}

void StorageMapModel::setDialogParent(QWidget* parent) {
    dialogParent_ = parent;
}

void StorageMapModel::scan(const Url& folder) {
    if (cancellation_) {
        cancellation_->cancel();
    }
    if (projectionCancellation_) {
        projectionCancellation_->cancel();
        projectionCancellation_.reset();
    }
    // The number identifies this scan: if scan 1 is replaced by scan 2, the late result of 1 finds
    // generation_ at 2 and is dropped.
    std::uint64_t generation = ++generation_;
    // Also turns away a projection of the old inventory that has finished but not yet been
    // delivered.
    ++projectionGeneration_;
    auto token = std::make_shared<StorageCancellation>();
    cancellation_ = token;

    chosenURL_ = folder;
    inventory_.reset();
    projection_.reset();
    progress_.reset();
    error_.reset();
    selectedID_.reset();
    focusID_ = 0;
    isScanning_ = true;
    isStopping_ = false;
    isProjecting_ = false;
    markChanged();

    // The model may be destroyed while the work runs; the guarded pointer is then null and the
    // callbacks return.
    QPointer<StorageMapModel> self(this);
    LatestValue<StorageProgress> reports([self, generation](StorageProgress report) {
        // The isScanning_ test drops a report that arrives after its own scan has delivered its
        // result.
        if (self && self->generation_ == generation && self->isScanning_) {
            self->progress_ = report;
            self->markChanged();
        }
    });
    Scanner scanner = dependencies_.scanner;
    // The task holds its own reference to the token, so resetting or replacing cancellation_ does
    // not free it under the scanner.
    dependencies_.scanExecutor->submit([self, generation, token, folder, scanner, reports] {
        std::shared_ptr<const StorageInventory> result;
        std::optional<QString> failure;
        try {
            result = std::make_shared<const StorageInventory>(
                scanner(folder, *token, [reports](const StorageProgress& report) { reports.store(report); }));
        } catch (const std::exception& thrown) {
            failure = sentenceOf(thrown);
        } catch (...) {
            failure = QStringLiteral("This folder is no longer available. Choose it again.");
        }
        postToMainThread([self, generation, result, failure] {
            if (!self || self->generation_ != generation) {
                return;
            }
            self->isScanning_ = false;
            self->isStopping_ = false;
            self->cancellation_.reset();
            if (result) {
                // The inventory must be set before project, which returns without one. If the
                // model was closed meanwhile, project does nothing and reopen makes the projection
                // later.
                self->inventory_ = result;
                self->markChanged();
                self->project(0, 0);
            } else {
                self->error_ = failure;
                self->markChanged();
            }
        });
    });
}

void StorageMapModel::stop() {
    if (!isScanning_) {
        return;
    }
    // isScanning_ stays true until the worker's result arrives, so a new folder cannot be chosen
    // while the old scan is ending.
    isStopping_ = true;
    if (cancellation_) {
        cancellation_->cancel();
    }
    markChanged();
}

void StorageMapModel::chooseFolder() {
    if (isScanning_ || !dependencies_.folderChooser) {
        return;
    }
    FolderRequest request;
    request.title = QStringLiteral("Analyze a Folder or Drive");
    request.prompt = QStringLiteral("Analyze");
    // Starts at the last scanned folder, else at home, else at the root.
    request.start = chosenURL_ ? *chosenURL_ : dependencies_.home.value_or(Url::file("/"));
    request.showsHidden = true;
    QPointer<StorageMapModel> self(this);
    dependencies_.folderChooser->chooseFolder(request, dialogParent_.data(),
                                              [self](std::optional<Url> chosen) {
                                                  if (self && chosen) {
                                                      self->scan(*chosen);
                                                  }
                                              });
}

void StorageMapModel::project(std::int64_t nodeID, std::int64_t rowOffset) {
    if (!isOpen_ || !inventory_) {
        return;
    }
    // The focus moves at once while projection_ still shows the previous folder until the result
    // arrives; close relies on knowing this difference.
    focusID_ = nodeID;
    if (projectionCancellation_) {
        projectionCancellation_->cancel();
    }
    auto token = std::make_shared<StorageCancellation>();
    projectionCancellation_ = token;
    // setMetric can start a projection while another runs, so the latest number wins.
    std::uint64_t generation = ++projectionGeneration_;
    StorageMetric metric = metric_;
    isProjecting_ = true;
    markChanged();

    QPointer<StorageMapModel> self(this);
    // The task's own reference keeps the inventory alive if a new scan resets inventory_.
    std::shared_ptr<const StorageInventory> inventory = inventory_;
    dependencies_.projectionExecutor->submit([self, generation, token, inventory, nodeID, metric, rowOffset] {
        std::shared_ptr<const StorageProjection> result;
        try {
            result = std::make_shared<const StorageProjection>(
                inventory->projection(nodeID, metric, sectorLimit, rowLimit, rowOffset, *token));
        } catch (...) {
            // Cancelled or failed: only the busy flag is cleared.
        }
        postToMainThread([self, generation, result] {
            if (!self || self->projectionGeneration_ != generation) {
                return;
            }
            // Without a result the previous projection stays in place instead of leaving the map
            // blank.
            if (result) {
                self->projection_ = result;
            }
            self->isProjecting_ = false;
            self->projectionCancellation_.reset();
            self->markChanged();
        });
    });
}

void StorageMapModel::navigate(std::int64_t nodeID) {
    // Requests during a running projection are ignored, not queued.
    if (isProjecting_) {
        return;
    }
    if (inventory_ && nodeID >= 0 && nodeID < static_cast<std::int64_t>(inventory_->nodes.size()) &&
        inventory_->nodes[static_cast<std::size_t>(nodeID)].kind == StorageKind::directory) {
        selectedID_.reset();
        project(nodeID, 0);
        return;
    }
    // Anything that is not a known directory becomes the selection; selectedNode checks the range,
    // so an unknown id reads as no node.
    setSelectedID(nodeID);
}

void StorageMapModel::up() {
    const StorageNode* focus = focusNode();
    if (focus != nullptr && focus->parentID) {
        navigate(*focus->parentID);
    }
}

void StorageMapModel::page(std::int64_t delta) {
    if (!projection_ || isProjecting_) {
        return;
    }
    selectedID_.reset();
    // Clamped at the first row: one page back from offset 0 stays at 0.
    project(focusID_, std::max<std::int64_t>(0, projection_->rowOffset + rowLimit * delta));
}

void StorageMapModel::reveal(const StorageNode& node) {
    // The item may have changed since the scan, so it is compared again before the file viewer is
    // asked to show it; a mismatch sets the error text instead.
    if (inventory_ && inventory_->stillMatches(node)) {
        if (dependencies_.fileViewer) {
            dependencies_.fileViewer->reveal(node.url);
        }
        return;
    }
    error_ = QString::fromUtf8(storageRevealFailure);
    markChanged();
}

void StorageMapModel::close() {
    isOpen_ = false;
    if (isScanning_) {
        // generation_ is left alone, so the cancelled scan still delivers its end and clears the
        // scanning flags.
        isStopping_ = true;
        if (cancellation_) {
            cancellation_->cancel();
        }
    }
    if (projectionCancellation_) {
        projectionCancellation_->cancel();
        projectionCancellation_.reset();
    }
    // The pending result is now outdated, so its callback will not touch the flags; they are
    // cleared here instead.
    ++projectionGeneration_;
    if (isProjecting_) {
        // focusID_ may already name a folder that this projection does not show. Dropping it makes
        // reopen project the focus anew.
        projection_.reset();
    }
    isProjecting_ = false;
    markChanged();
}

void StorageMapModel::reopen() {
    // Must come before project, which returns while the model is closed. A projection that was
    // complete at closing is reused.
    isOpen_ = true;
    markChanged();
    if (inventory_ && !projection_ && !isProjecting_) {
        project(focusID_, 0);
    }
}

} // namespace ostrel
