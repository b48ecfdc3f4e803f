#pragma once

#include "OstrelDesktop/Executor.hpp"
#include "OstrelDesktop/FolderChooser.hpp"
#include "OstrelDesktop/MainThread.hpp"
#include "OstrelKelto/KeltoCleanupService.hpp"
#include "OstrelKelto/KeltoUninstallState.hpp"
#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"
#include "OstrelStorageUI/StorageMapModel.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace ostrel {

/// The sections of the main window. The raw value is the section's title.
enum class KeltoSection { cleanup, uninstall, diskMap, history };

inline constexpr std::array<KeltoSection, 4> allKeltoSections = {
    KeltoSection::cleanup, KeltoSection::uninstall, KeltoSection::diskMap, KeltoSection::history};

/// "Clean Up", "Uninstall", "Disk Map", "History".
std::string_view rawValue(KeltoSection section);
template <> std::optional<KeltoSection> fromRawValue<KeltoSection>(std::string_view raw);

/// How one piece of work on a worker ended: its value, or the sentence it failed with and whether
/// that failure was a cancellation.
template <class T> struct KeltoOutcome {
    std::optional<T> value;
    QString failure;
    bool cancelled = false;
};

/// The state behind the main window: the open review and its checked items, the installed
/// applications with their measured sizes, the recovery history, the uninstall selection and
/// queue, the busy state with its status line, and the Disk Map's own model.
///
/// Lives on the GUI thread. Every action but the size measurement follows one busy protocol: it
/// is refused while `working()`; otherwise it marks the model busy with a progress text, runs the
/// service's blocking operations on the model's one action worker with a fresh token, and ends
/// with the result or failure sentence in `status()`. Size measurements run on a worker of their
/// own, one URL at a time, and any new action stops them. Results return to the GUI thread through
/// a weak hold and are dropped when their generation is no longer current. `changed()` is emitted
/// at most once per event-loop turn after any published field changed.
class KeltoModel final : public QObject {
    Q_OBJECT
public:
    /// Measures one size; blocks; never throws. Called on the size worker.
    using MeasureSize =
        std::function<KeltoSizeEstimate(const Url& url, const StorageCancellation& cancellation)>;
    /// Asks one application to quit; blocks while it waits; never throws. Called on the action worker.
    using CloseApplication = std::function<KeltoAppCloseResult(const KeltoApplication& app,
                                                               const StorageCancellation& cancellation)>;
    /// Seconds on a monotonic clock; only differences count.
    using Clock = std::function<double()>;

    /// What the model works with. Empty members get their defaults when the model is made.
    struct Dependencies {
        /// The cleanup service; by default the engine for the standard scope.
        std::shared_ptr<KeltoCleanupService> service;
        /// By default `KeltoSizeEstimate::measure` within 25000 entries, depth 64 and 2 seconds.
        MeasureSize measureSize;
        /// By default `KeltoAppCloser::closeLive`.
        CloseApplication closeApplication;
        /// Where the service's operations run, one after another; by default a `SerialWorker`.
        std::shared_ptr<Executor> actionExecutor;
        /// Where sizes are measured; by default another `SerialWorker`.
        std::shared_ptr<Executor> sizeExecutor;
        /// The clock of the measurement deadline; by default the continuous clock.
        Clock clock;
        /// The open panels of a project folder and of an installed application.
        std::shared_ptr<FolderChooser> chooser;
        /// Where the project panel starts; the user's home by default.
        std::optional<Url> home;
        /// Where the application panel starts.
        Url applicationsFolder = Url::file("/Applications");
        /// The Disk Map's dependencies; its standard ones by default.
        std::optional<StorageMapModel::Dependencies> diskMap;
    };

    /// The engine for the standard scope and every other default.
    static Dependencies standardDependencies();

    static constexpr std::size_t measurementLimit = 256; ///< URLs one measurement takes
    static constexpr double measurementSeconds = 20;     ///< after this, URLs are not measured

    /// The model over the given dependencies; empty members get their defaults.
    explicit KeltoModel(Dependencies dependencies, QObject* parent = nullptr);
    /// The model with every default (the engine for the standard scope).
    KeltoModel();
    /// Cancels every running action and measurement and waits for the workers it owns.
    ~KeltoModel() override;
    KeltoModel(const KeltoModel&) = delete;
    KeltoModel& operator=(const KeltoModel&) = delete;

    // MARK: Published fields

    KeltoSection section() const { return section_; }
    const std::optional<KeltoReview>& review() const { return review_; }
    const std::vector<KeltoApplication>& applications() const { return applications_; }
    const std::vector<KeltoInventoryIssue>& inventoryIssues() const { return inventoryIssues_; }
    const std::vector<KeltoAppShortcut>& shortcuts() const { return shortcuts_; }
    /// The recovery journal, newest first.
    const std::vector<KeltoRecord>& records() const { return records_; }
    bool working() const { return working_; }
    bool executing() const { return executing_; }
    bool canceling() const { return canceling_; }
    const QString& status() const { return status_; }
    /// The checked items of the open review.
    const std::set<Uuid>& selected() const { return selected_; }
    void setSelected(std::set<Uuid> selected);
    /// Checks or unchecks one item of the open review.
    void setItemSelected(const Uuid& item, bool checked);
    /// The user approved settings and personal data. Turning it off unchecks those items.
    bool includePersonalData() const { return includePersonalData_; }
    void setIncludePersonalData(bool include);
    /// The filter text of the Uninstall list.
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    KeltoApplicationSort applicationSort() const { return applicationSort_; }
    void setApplicationSort(KeltoApplicationSort sort);
    /// Measured sizes of review items, by item URL.
    const std::map<Url, KeltoSizeEstimate>& sizeEstimates() const { return sizeEstimates_; }
    /// URLs of the current measurement still without a result.
    const std::set<Url>& pendingSizes() const { return pendingSizes_; }
    /// Measured sizes of installed applications, by bundle URL.
    const std::map<Url, KeltoSizeEstimate>& applicationSizes() const { return applicationSizes_; }
    /// The keys (`keltoApplicationKey`) of the applications checked for uninstall.
    const std::set<std::string>& selectedApps() const { return selectedApps_; }
    const std::vector<KeltoQueuedApp>& uninstallQueue() const { return uninstallQueue_; }
    bool queueFinished() const { return queueFinished_; }

    // MARK: Fields the views do not observe

    /// The related-file choices remembered per application key.
    const std::map<std::string, KeltoUninstallChoice>& uninstallChoices() const { return uninstallChoices_; }
    /// The application record behind each key of `selectedApps()`.
    const std::map<std::string, KeltoApplication>& selectedTargets() const { return selectedTargets_; }
    /// The bundle whose uninstall review is open.
    const std::optional<Url>& inspectedURL() const { return inspectedURL_; }
    bool catalogNeedsRefresh() const { return catalogNeedsRefresh_; }
    StorageMapModel& diskMap() { return *diskMap_; }
    const StorageMapModel& diskMap() const { return *diskMap_; }

    // MARK: Derived values

    /// The open review with the measured sizes; nothing without a review.
    std::optional<KeltoReviewDisplay> display() const;
    /// The total of the checked items (0 bytes, complete, without a review).
    KeltoSizeEstimate selectedSize() const;
    /// The checked items that need personal consent.
    std::size_t selectedPersonalCount() const;
    /// The applications whose name contains the search text (ignoring case), in the chosen order.
    std::vector<KeltoApplication> visibleApplications() const;
    /// The applications checked for uninstall, in the selection order.
    std::vector<KeltoApplication> selectedApplications() const;
    /// The selected applications with their chosen related files.
    KeltoSizeEstimate selectedApplicationSize() const;
    /// The shown size of the inspected application's own bundle item.
    KeltoSizeEstimate detailAppSize() const;
    /// The open review is the uninstall review of the inspected application.
    bool isUninstallDetails() const;
    /// The open review says the application is open.
    bool detailAppRunning() const;

    // MARK: Actions

    void show(KeltoSection section);
    void analyzeCaches();
    void analyzeProject();
    /// Reviews one application bundle for uninstalling.
    void uninstall(const Url& bundle);
    void chooseApp();
    void findLeftovers();
    void moveSelection();
    void restore(const KeltoRecord& record);
    void loadHistory();
    void back();
    void reviewAgain();
    void cancel();

    /// Loads the catalog of installed applications.
    void findApps();
    /// Measures the URLs (the first 256 distinct ones) one after another, into `applicationSizes()`
    /// when `catalog`, else into `sizeEstimates()`.
    void startSizeMeasurements(const std::vector<Url>& urls, bool catalog);
    void stopSizeMeasurements();
    /// Remembers the inspected application's checked related files.
    void saveUninstallChoices();

    /// Checks or unchecks an application for uninstall.
    void toggleAppURL(const Url& bundle);
    /// Asks the inspected application to quit, then reviews it again.
    void closeDetailApp();

    /// Reviews and uninstalls the selected applications in turn; `closeOpenApps` lets it ask open
    /// applications to quit.
    void startUninstallQueue(bool closeOpenApps);
    /// Records one application's outcome in its queue entry (the queue's run calls it).
    void applyQueueResult(std::size_t index, const std::vector<KeltoRecord>& outcomes,
                          const std::vector<std::string>& notices, bool unknown, bool canceled);
    /// Leaves the finished queue.
    void finishUninstallQueue();

    /// The window the open panels belong to.
    void setDialogParent(QWidget* parent);

signals:
    void changed();

private:
    struct QueueRun;
    friend struct QueueRun;

    void markChanged() { coalescer_.mark(); }
    void begin(const QString& text);
    void finish();
    /// Runs one review on the action worker and publishes it.
    void run(const QString& text,
             std::function<KeltoReview(KeltoCleanupService&, const StorageCancellation&)> operation);
    void reviewSucceeded(KeltoReview review);
    void moveFailed(const QString& failure);
    void clearReview();
    /// Runs `work` on the action worker with the current token; `done` gets its result on the GUI
    /// thread while the model exists and the action is still the current one.
    template <class Result>
    void perform(std::function<Result(KeltoCleanupService&, const StorageCancellation&)> work,
                 std::function<void(KeltoModel&, KeltoOutcome<Result>)> done);
    void measureReviewSizes();
    void measureCatalogSizes();
    void queuePhase(std::size_t index, KeltoUninstallPhase phase);
    void queueEnded(std::optional<std::vector<KeltoRecord>> history);

    Dependencies dependencies_;
    QPointer<QWidget> dialogParent_;
    ChangeCoalescer coalescer_;
    std::unique_ptr<StorageMapModel> diskMap_;

    KeltoSection section_ = KeltoSection::cleanup;
    std::optional<KeltoReview> review_;
    std::vector<KeltoApplication> applications_;
    std::vector<KeltoInventoryIssue> inventoryIssues_;
    std::vector<KeltoAppShortcut> shortcuts_;
    std::vector<KeltoRecord> records_;
    bool working_ = false;
    bool executing_ = false;
    bool canceling_ = false;
    QString status_;
    std::set<Uuid> selected_;
    bool includePersonalData_ = false;
    QString search_;
    KeltoApplicationSort applicationSort_ = KeltoApplicationSort::nameAscending;
    std::map<Url, KeltoSizeEstimate> sizeEstimates_;
    std::set<Url> pendingSizes_;
    std::map<Url, KeltoSizeEstimate> applicationSizes_;
    std::set<std::string> selectedApps_;
    std::vector<KeltoQueuedApp> uninstallQueue_;
    bool queueFinished_ = false;
    std::map<std::string, KeltoUninstallChoice> uninstallChoices_;
    std::map<std::string, KeltoApplication> selectedTargets_;
    std::optional<Url> inspectedURL_;
    bool catalogNeedsRefresh_ = false;

    std::shared_ptr<StorageCancellation> cancellation_ = std::make_shared<StorageCancellation>();
    std::uint64_t actionGeneration_ = 0;
    std::shared_ptr<StorageCancellation> sizeCancellation_ = std::make_shared<StorageCancellation>();
    std::uint64_t sizeGeneration_ = 0;
};

} // namespace ostrel
