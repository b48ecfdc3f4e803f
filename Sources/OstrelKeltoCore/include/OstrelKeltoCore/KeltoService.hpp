#pragma once

#include "OstrelKeltoCore/KeltoActivity.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoObservations.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/Date.hpp"
#include "OstrelPlatform/Mutex.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

namespace kelto {
class Inventory;
class JournalStore;
struct Facilities;
class Mover;
class Revalidation;
class Reviews;
class ServiceContext;
} // namespace kelto

/// Where an operation of the service waits for a folder scan with its executor released.
enum class KeltoSuspension {
    capture, ///< `candidate` fingerprints a folder
    preview, ///< `preview` sizes a folder
};

/// Seams of the service for tests. An empty member stands for its default.
struct KeltoServiceHooks {
    /// Seconds on the continuous clock, for the time limits of the reviews;
    /// `platform::continuousSeconds` by default.
    std::function<double()> continuousClock;
    /// The wall clock, for the creation dates of reviews, records and observations; `Date::now`.
    std::function<Date()> now;
    /// Called at every suspension point with the executor released, just before the scan starts,
    /// so a test can run another operation of the service "while one is inside a scan".
    std::function<void(KeltoSuspension)> suspension;
    /// The text of a date in the receipt lines of the leftover review ("Last observed: …"); the
    /// abbreviated date and short time of the current locale (`platform::abbreviatedDateTime`).
    std::function<std::string(Date)> dateText = {};
};

/// The one object through which the application reaches the cleanup engine.
///
/// It is a serialized service: one mutex is its executor. Every public operation holds it while it
/// runs and releases it only where it waits for a folder scan (the fingerprint in `candidate`, the
/// sizing in `preview`); the operation reads the service's state again after such a wait. Other
/// operations may run in between: the `changing` flag, which execution and restore hold for their
/// whole run, keeps the reviews and a second run out. The executor guards the hooks, the pending
/// review, the `changing` flag and the collaborators; clang's thread-safety analysis checks that
/// every private function and collaborator is reached with it held (`REQUIRES`, `GUARDED_BY`) and
/// no public operation (`EXCLUDES`), so it is never taken twice.
///
/// The public operations are the service's face: each takes the executor, makes the refusals of
/// the service's own state and forwards to a collaborator with one job (in `namespace
/// ostrel::kelto`, private to the module): the journal store (the state folder, the journal and
/// the observation file), the mover (every move and the reads of the moving code), the inventory,
/// the reviews' builder and the re-validation. Collaborators hold no lock and none of the
/// service's state; what they need of the running operation (the clocks of the hooks, the wait for
/// a folder scan) they get through a `kelto::ServiceContext`.
///
/// The four replaceable platform operations (`activity`, `signature`, `groups`, `trash`) are the
/// only way the service reaches processes, code signatures and the Trash, and every system call of
/// the state folder, the journal, the observation file (and the moves) goes through the
/// `SystemCalls` table given at construction. The operations are called with the executor held;
/// they may be called from any thread and must not call back into the service.
///
/// Blocking operations take a `StorageCancellation` and end with `CancellationError` where they
/// notice it set.
class KeltoService {
public:
    using Activity = std::function<KeltoActivity()>;
    using Signature =
        std::function<std::optional<std::string>(const Url& bundle, const std::string& identifier)>;
    using Groups = std::function<std::vector<std::string>(const Url& bundle, const std::string& identifier)>;
    /// Moves an item to the Trash and returns its location there; nothing when the move succeeded
    /// without telling where the item went. Failures are thrown. `origin` is the place the user had
    /// the item (the item itself comes from its staging folder): the Trash records it as the
    /// item's original location, so the desktop's own restore puts the item back there.
    using TrashMove = std::function<std::optional<Url>(const Url& item, const Url& origin)>;

    // MARK: - Limits

    static constexpr int inventoryDepth = 8;                ///< folder levels below an application root
    static constexpr std::int64_t inventoryEntries = 10000; ///< entries examined by one inventory walk
    static constexpr std::size_t cleanupItems = 120;        ///< items of one App Cleanup review
    static constexpr double cleanupSeconds = 120;           ///< analysis time of one App Cleanup review

    // MARK: - Object, pending review and the changing flag (KeltoService.cpp)

    /// The service with the default operations: the live process snapshot, the embedded code
    /// signature and its app groups, and the freedesktop.org Trash at `scope.trash` (info file
    /// first, an exclusive rename into `files/`, never a copy). No pending review; not changing.
    explicit KeltoService(KeltoScope scope, std::shared_ptr<const platform::SystemCalls> calls =
                                                platform::SystemCalls::system());
    /// The same with the four operations given; an empty operation stands for its default.
    KeltoService(KeltoScope scope, Activity activity, Signature signature, Groups groups, TrashMove trash,
                 std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::system());
    KeltoService(const KeltoService&) = delete;
    KeltoService& operator=(const KeltoService&) = delete;
    ~KeltoService();

    const KeltoScope& scope() const { return scope_; }
    /// The pending review, if any: exactly the value the last successful review returned.
    std::optional<KeltoReview> review() const EXCLUDES(executor_);
    /// Whether an execution or a restore is running.
    bool changing() const EXCLUDES(executor_);
    void setHooks(KeltoServiceHooks hooks) EXCLUDES(executor_);

    /// Stores a review: throws `CancellationError` when the token is set (the previous pending review
    /// stays); otherwise builds a review with a new identifier, the title, the current time, the
    /// items after the overlap rule and the flag, makes it the pending review and returns it.
    KeltoReview saveReview(const std::string& title, const std::vector<KeltoCandidate>& items,
                           bool incomplete, const StorageCancellation& cancellation) EXCLUDES(executor_);

    // MARK: - Installed-application inventory (kelto::Inventory)

    /// Walks the scope's application roots (depth 8, 10,000 entries over the whole call): every
    /// inspected application (sorted by name), every game-launcher shortcut, every application reached
    /// through a linked ".app" entry and an issue for everything else; incomplete when there is an
    /// issue. With `remember` the applications are merged into the observation file, whose failure is
    /// thrown. Throws `CancellationError`.
    KeltoCatalog applications(bool remember, const StorageCancellation& cancellation) EXCLUDES(executor_);

    // MARK: - Reviews (kelto::Reviews, Reviews.cpp)

    /// "App Cleanup": the exact cache and log folders of every unprotected installed application,
    /// at most 120 items and 120 seconds; stored as the pending review. Refuses with "An operation is
    /// already running." while changing.
    KeltoReview reviewCleanup(const StorageCancellation& cancellation) EXCLUDES(executor_);
    /// "Developer Files": the ".build" and "node_modules" folders of one project folder; stored as the
    /// pending review. Refuses with "Choose a project folder outside system, application and account
    /// data." while changing and for a folder that may not be reviewed.
    KeltoReview reviewProject(const Url& project, const StorageCancellation& cancellation)
        EXCLUDES(executor_);

    // MARK: - Candidates (kelto::Reviews, KeltoCandidates.cpp)

    /// The reason to list everything related to an application as kept: running, an incomplete
    /// inventory, not exactly one identity with its identifier, no signature; nothing otherwise.
    static std::optional<std::string> relatedBlock(const KeltoApplication& app, const KeltoCatalog& catalog);
    /// One review item for a path: proved unlinked under a readable parent (and beside its project's
    /// manifest), fingerprinted, not holding protected data; classified with the owner and no catalog.
    /// Never fails: every refusal becomes a kept item with 0 bytes whose reason is the refusal's
    /// sentence. Releases the executor while a folder is fingerprinted.
    KeltoCandidate candidate(const Url& url, const std::optional<KeltoApplication>& owner,
                             KeltoCategory category, const std::optional<Url>& project,
                             const std::optional<std::string>& displayName,
                             const std::optional<std::string>& blocked,
                             const StorageCancellation& cancellation) EXCLUDES(executor_);

    // MARK: - Classification and previews (kelto::Reviews, KeltoClassification.cpp)

    /// Sets the size flags, the data kind and, where the category and the catalog decide them, the
    /// ownership, evidence and related application names.
    static KeltoCandidate classify(KeltoCandidate candidate, const std::optional<KeltoApplication>& owner,
                                   const std::optional<KeltoCatalog>& catalog);
    /// A kept item for a path that must not be removed from this review, sized by a bounded scan
    /// (12000 entries, depth 64, 5 seconds) when that is cheap and safe. Never fails. Releases the
    /// executor while a folder is scanned.
    KeltoCandidate preview(const Url& url, const std::string& name, KeltoCategory category,
                           const std::optional<KeltoApplication>& owner, KeltoOwnership ownership,
                           const std::string& reason, const std::vector<std::string>& evidence,
                           const std::vector<std::string>& related, const StorageCancellation& cancellation)
        EXCLUDES(executor_);
    /// An unselectable copy with the byte count, without fingerprint, stamps, project or receipt, and
    /// with both size flags false.
    static KeltoCandidate replacingBytes(KeltoCandidate candidate, std::uint64_t bytes);
    /// The comparison form of a name: lower-cased, only letters and numbers kept.
    static std::string normalized(std::string_view name);
    /// The identities whose groups hold the app group (exact text), in order.
    static std::vector<KeltoAppReference> groupMembers(const std::vector<KeltoAppReference>& identities,
                                                       std::string_view group);
    /// The names of the identities, in order.
    static std::vector<std::string> identityNames(const std::vector<KeltoAppReference>& identities);
    /// The URLs stably sorted by path in plain text order (code points of the canonical form).
    static std::vector<Url> pathOrder(std::vector<Url> urls);
    /// Plain text order: code points of the canonically composed texts.
    static bool plainTextLess(std::string_view a, std::string_view b);

    // MARK: - Recovery folder and journal (kelto::JournalStore)

    /// Proves the state folder unlinked, creates it (0700) when missing, and requires a folder owned
    /// by the effective user without group or other permissions. Throws `KeltoFailure` or the
    /// creation's `SystemError`. The first time it passes, the temporary files that interrupted
    /// saves of the journal and the observation file left there (regular files of the user, older
    /// than this process) are removed.
    void ensureState() EXCLUDES(executor_);
    /// The journal's records, oldest first; an absent journal is empty.
    std::vector<KeltoRecord> loadJournal() EXCLUDES(executor_);
    /// Replaces the journal durably with a version-2 document of exactly these records.
    void saveJournal(const std::vector<KeltoRecord>& records) EXCLUDES(executor_);

    // MARK: - Observation store (kelto::JournalStore)

    /// The remembered applications, newest first; an absent file is empty.
    std::vector<KeltoObservedApp> observations() EXCLUDES(executor_);
    /// Merges the catalog's signed, non-Apple applications into the observation file.
    void rememberApplications(const KeltoCatalog& catalog) EXCLUDES(executor_);

    // MARK: - Re-validation, execution, history and restore
    // (kelto::Revalidation, KeltoExecution.cpp, kelto::Mover, KeltoHistory.cpp, KeltoRestore.cpp)

    static constexpr double reviewLifetime = 1800; ///< seconds a review may be executed after it was stored
    static constexpr std::size_t runItems = 120;   ///< identifiers one run may move

    /// Proves, just before an item is touched, that it is still what was reviewed: selectable and
    /// fingerprinted, under the same parent, with the same stamp, an owner that still proves it
    /// (`validateOwner`) and an unchanged fingerprint. Throws `KeltoFailure`, the failures of the
    /// reads it makes, or `CancellationError`. Releases the executor while a folder is fingerprinted.
    void revalidate(const KeltoCandidate& candidate, const StorageCancellation& cancellation)
        EXCLUDES(executor_);
    /// Proves that the item's owner still justifies moving it: the remembered application of a
    /// leftover is gone (`validateOrphan`); a generated folder's project is quiet with an unchanged
    /// manifest; an application is unchanged, not running, and the item is one of its exact
    /// locations. With `staged`, an application bundle moved into staging is proved to be the
    /// reviewed one with nothing in its place. Throws `KeltoFailure` or what the checks throw.
    void validateOwner(const KeltoCandidate& candidate, const std::optional<Url>& staged,
                       const StorageCancellation& cancellation) EXCLUDES(executor_);
    /// Proves that a possible leftover still belongs to a remembered application that is gone:
    /// a removable exact cache or log location of the receipt, the receipt still stored, nothing at
    /// the bundle's path, and no installed or running application with its identifier.
    void validateOrphan(const KeltoCandidate& candidate, const KeltoObservedApp& receipt,
                        const StorageCancellation& cancellation) EXCLUDES(executor_);

    /// Moves the checked items of the pending review to the Trash, each through its own private
    /// staging folder under the journal: prepared, re-verified, staged, verified again, trashed and
    /// confirmed, every step saved. Related data moves before application bundles. A failed item is
    /// moved back; the run stops after an item left in staging or needing attention, after an item
    /// whose journal save failed, and at a set token between items. Returns the records of the
    /// items processed, in order, and clears the pending review. Throws (leaving the pending
    /// review) for an admission refusal, a journal that cannot be loaded, a full journal, or a
    /// journal save that fails before an item is touched or after a failure was handled.
    std::vector<KeltoRecord> execute(const Uuid& reviewID, const std::set<Uuid>& selected,
                                     bool allowPersonalData, const StorageCancellation& cancellation)
        EXCLUDES(executor_);
    /// Moves one entry without following links and without replacing anything: both parent folders
    /// are opened without following a link and proved to be `parent` (and `destinationParent` when
    /// given), the entry proved to be `expected` (all nine fields when `strict`, else its identity),
    /// then renamed exclusively, the destination proved to be the same object and both folders
    /// flushed. Never copies. Throws `KeltoFailure`; of kind `moveNotCommitted` (a
    /// `KeltoMoveCommitError`) when the entry moved and was verified but a folder could not be flushed.
    void anchoredMove(const Url& from, const KeltoStamp& parent, const Url& to, const KeltoStamp& expected,
                      bool strict, const std::optional<KeltoStamp>& destinationParent) EXCLUDES(executor_);
    /// Every journal record, newest first. While no run or restore is active, records an
    /// interrupted run left prepared or staged are first settled by where their item is (in
    /// staging, back in place, or the one Trash entry that names it and is the moved object), and Trash
    /// information that such a run left without its item is removed; a trashed record whose Trash
    /// entry is gone while the moved entry itself (identity, mode, size, modification time) is back
    /// at its original path (an interrupted restore) becomes restored, and the Trash information a
    /// restored item left behind is removed.
    std::vector<KeltoRecord> history() EXCLUDES(executor_);
    /// Moves one staged or trashed item back to its original folder after proving it is the moved
    /// item, that its place may be restored and is free, and that its parent is unchanged; removes
    /// the Trash information of a trashed item. Returns the updated record.
    KeltoRecord restore(const Uuid& id) EXCLUDES(executor_);
    /// Whether a record's original location is one that restore may write to.
    bool allowedRestore(const KeltoRecord& record) EXCLUDES(executor_);

    // MARK: - Association, uninstall and leftover reviews
    // (kelto::Reviews: KeltoAssociations.cpp, Reviews.cpp, KeltoLeftovers.cpp)

    static constexpr std::size_t supportEntries = 1500;    ///< Application Support entries examined
    static constexpr std::size_t vendorNameLength = 4;     ///< shortest normalized vendor-folder name
    static constexpr std::size_t vendorEntries = 100;      ///< entries examined inside one vendor folder
    static constexpr std::size_t resemblanceMatches = 12;  ///< resembling folders listed
    static constexpr std::size_t associatedGroups = 64;    ///< app groups of the application examined
    static constexpr std::size_t launchAgentEntries = 300; ///< entries of "Library/LaunchAgents" examined
    static constexpr std::int64_t launchAgentBytes = 1'048'575; ///< largest launch-agent property list read
    static constexpr std::size_t leftoverItems = 200;           ///< items of one leftover review
    static constexpr double leftoverSeconds = 120;              ///< analysis time of one leftover review
    static constexpr std::size_t leftoverFolderEntries = 1500;  ///< entries of one Library folder examined

    /// The Library items related to one application, in four phases: its exact locations (the only
    /// items that may be selectable; containers and scripts are kept), folders of Application
    /// Support whose names resemble it, its group containers and the launch agents that name it or
    /// run a program inside its bundle (all kept). Releases the executor while items are
    /// fingerprinted and sized. Throws only `CancellationError`.
    std::vector<KeltoCandidate> associatedItems(const KeltoApplication& application,
                                                const KeltoCatalog& catalog,
                                                const StorageCancellation& cancellation) EXCLUDES(executor_);
    /// "Uninstall <name>": the freshly inspected bundle, then its associated items; stored as the
    /// pending review. Refuses while changing, when the bundle cannot be inspected, when it no longer
    /// matches `expected`, and for a protected application; a running application is reviewed with
    /// its bundle kept. Remembers the applications of a fresh inventory first, whose failure ends
    /// the review.
    KeltoReview reviewUninstall(const Url& url, const std::optional<KeltoApplication>& expected,
                                const StorageCancellation& cancellation) EXCLUDES(executor_);
    /// "Possible Leftovers": the exact locations of remembered applications that a fresh inventory
    /// no longer finds (caches and logs of a provably gone, signed application are selectable and
    /// carry the remembered application as their receipt), then the Library entries named like a
    /// bundle identifier that no installed application owns (kept). At most 200 items and 120
    /// seconds on the continuous clock; stored as the pending review. Refuses while changing.
    KeltoReview reviewLeftovers(const StorageCancellation& cancellation) EXCLUDES(executor_);

private:
    friend class KeltoServiceTesting;

    /// Holds the executor for one public operation.
    using Lock = platform::MutexLock;

    /// The service's side of `kelto::ServiceContext`, given to the collaborators (KeltoService.cpp).
    class Context;
    /// One run of `execute` and the steps each item passes through (KeltoExecution.cpp).
    struct ExecutionRun;
    /// One look at the history and the settling of interrupted records (KeltoHistory.cpp).
    struct HistoryRun;
    /// One restore and its proofs (KeltoRestore.cpp).
    struct RestoreRun;

    /// Holds the `changing` flag for one run and clears it on every exit. Made only by
    /// `beginChanging`, destroyed with the executor held (it takes it again if a wait released it).
    class ChangingGuard {
    public:
        ChangingGuard(const ChangingGuard&) = delete;
        ChangingGuard& operator=(const ChangingGuard&) = delete;
        ~ChangingGuard();

    private:
        friend class KeltoService;
        explicit ChangingGuard(KeltoService& service) : service_(service) {}
        KeltoService& service_;
    };

    // MARK: Object (KeltoService.cpp)

    /// What the collaborators are made with: the scope, the table and the reading operations.
    kelto::Facilities facilities() const;

    /// Tests and sets `changing` in the one locked region of the caller: throws `KeltoFailure`
    /// with `refusal` when it is already set.
    [[nodiscard]] ChangingGuard beginChanging(KeltoFailureKind refusal) REQUIRES(executor_);
    /// `saveReview` inside the caller's locked region.
    KeltoReview storeReview(const std::string& title, const std::vector<KeltoCandidate>& items,
                            bool incomplete, const StorageCancellation& cancellation) REQUIRES(executor_);
    double continuousNow() const REQUIRES(executor_);
    Date now() const REQUIRES(executor_);
    std::string dateText(Date date) const REQUIRES(executor_);
    /// The one place the executor is let go: runs `scan` (a folder scan) with the executor
    /// released and takes it again however `scan` ends. The suspension hook runs first, also with
    /// the executor released.
    void suspend(KeltoSuspension point, const std::function<void()>& scan) REQUIRES(executor_);

    // MARK: Restore (KeltoRestore.cpp)

    /// `allowedRestore` inside the caller's locked region.
    bool allowedRestoreHeld(const KeltoRecord& record) const REQUIRES(executor_);

    // MARK: State

    const KeltoScope scope_;
    const std::shared_ptr<const platform::SystemCalls> calls_;
    const Activity activity_;
    const Signature signature_;
    const Groups groups_;
    const TrashMove trash_;

    mutable platform::Mutex executor_;
    KeltoServiceHooks hooks_ GUARDED_BY(executor_);
    std::optional<KeltoReview> review_ GUARDED_BY(executor_);
    bool changing_ GUARDED_BY(executor_) = false;

    /// Gives the collaborators the clocks of the hooks and the suspension (a `Context`).
    const std::unique_ptr<kelto::ServiceContext> context_;
    /// The collaborators, each with one job, used only with the executor held.
    const std::unique_ptr<kelto::JournalStore> journal_ GUARDED_BY(executor_);
    const std::unique_ptr<kelto::Mover> mover_ GUARDED_BY(executor_);
    const std::unique_ptr<kelto::Inventory> inventory_ GUARDED_BY(executor_);
    const std::unique_ptr<kelto::Revalidation> revalidation_ GUARDED_BY(executor_);
    const std::unique_ptr<kelto::Reviews> reviews_ GUARDED_BY(executor_);
};

} // namespace ostrel
