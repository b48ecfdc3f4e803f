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

namespace platform {
class Trash;
} // namespace platform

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
/// whole run, keeps the reviews and a second run out. Operations chain through private functions
/// that take the held lock as their first parameter, so the executor is never taken twice. The
/// executor guards the hooks, the pending review and the two flags; clang's thread-safety analysis
/// checks that every private function is reached with it held (`REQUIRES`).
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
    std::optional<KeltoReview> review() const;
    /// Whether an execution or a restore is running.
    bool changing() const;
    void setHooks(KeltoServiceHooks hooks);

    /// Stores a review: throws `CancellationError` when the token is set (the previous pending review
    /// stays); otherwise builds a review with a new identifier, the title, the current time, the
    /// items after the overlap rule and the flag, makes it the pending review and returns it.
    KeltoReview saveReview(const std::string& title, const std::vector<KeltoCandidate>& items,
                           bool incomplete, const StorageCancellation& cancellation);

    // MARK: - Installed-application inventory (KeltoInventory.cpp)

    /// Walks the scope's application roots (depth 8, 10,000 entries over the whole call): every
    /// inspected application (sorted by name), every game-launcher shortcut, every application reached
    /// through a linked ".app" entry and an issue for everything else; incomplete when there is an
    /// issue. With `remember` the applications are merged into the observation file, whose failure is
    /// thrown. Throws `CancellationError`.
    KeltoCatalog applications(bool remember, const StorageCancellation& cancellation);

    // MARK: - Reviews (KeltoCleanupReview.cpp, KeltoProjectReview.cpp)

    /// "App Cleanup": the exact cache and log folders of every unprotected installed application,
    /// at most 120 items and 120 seconds; stored as the pending review. Refuses with "An operation is
    /// already running." while changing.
    KeltoReview reviewCleanup(const StorageCancellation& cancellation);
    /// "Developer Files": the ".build" and "node_modules" folders of one project folder; stored as the
    /// pending review. Refuses with "Choose a project folder outside system, application and account
    /// data." while changing and for a folder that may not be reviewed.
    KeltoReview reviewProject(const Url& project, const StorageCancellation& cancellation);

    // MARK: - Candidates (KeltoCandidates.cpp)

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
                             const StorageCancellation& cancellation);

    // MARK: - Classification and previews (KeltoClassification.cpp)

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
                           const std::vector<std::string>& related, const StorageCancellation& cancellation);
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

    // MARK: - Recovery folder and journal (KeltoJournal.cpp)

    /// Proves the state folder unlinked, creates it (0700) when missing, and requires a folder owned
    /// by the effective user without group or other permissions. Throws `KeltoFailure` or the
    /// creation's `SystemError`. The first time it passes, the temporary files that interrupted
    /// saves of the journal and the observation file left there (regular files of the user, older
    /// than this process) are removed.
    void ensureState();
    /// The journal's records, oldest first; an absent journal is empty.
    std::vector<KeltoRecord> loadJournal();
    /// Replaces the journal durably with a version-2 document of exactly these records.
    void saveJournal(const std::vector<KeltoRecord>& records);

    // MARK: - Observation store (KeltoObservationStore.cpp)

    /// The remembered applications, newest first; an absent file is empty.
    std::vector<KeltoObservedApp> observations();
    /// Merges the catalog's signed, non-Apple applications into the observation file.
    void rememberApplications(const KeltoCatalog& catalog);

    // MARK: - Re-validation, execution, history and restore
    // (revalidate, validateOwner, execute, anchoredMove, history, restore, allowedRestore,
    // validateOrphan: public operations here, their lock-held forms in the private section below.)

    static constexpr double reviewLifetime = 1800; ///< seconds a review may be executed after it was stored
    static constexpr std::size_t runItems = 120;   ///< identifiers one run may move

    /// Proves, just before an item is touched, that it is still what was reviewed: selectable and
    /// fingerprinted, under the same parent, with the same stamp, an owner that still proves it
    /// (`validateOwner`) and an unchanged fingerprint. Throws `KeltoFailure`, the failures of the
    /// reads it makes, or `CancellationError`. Releases the executor while a folder is fingerprinted.
    void revalidate(const KeltoCandidate& candidate, const StorageCancellation& cancellation);
    /// Proves that the item's owner still justifies moving it: the remembered application of a
    /// leftover is gone (`validateOrphan`); a generated folder's project is quiet with an unchanged
    /// manifest; an application is unchanged, not running, and the item is one of its exact
    /// locations. With `staged`, an application bundle moved into staging is proved to be the
    /// reviewed one with nothing in its place. Throws `KeltoFailure` or what the checks throw.
    void validateOwner(const KeltoCandidate& candidate, const std::optional<Url>& staged,
                       const StorageCancellation& cancellation);
    /// Proves that a possible leftover still belongs to a remembered application that is gone:
    /// a removable exact cache or log location of the receipt, the receipt still stored, nothing at
    /// the bundle's path, and no installed or running application with its identifier.
    void validateOrphan(const KeltoCandidate& candidate, const KeltoObservedApp& receipt,
                        const StorageCancellation& cancellation);

    /// Moves the checked items of the pending review to the Trash, each through its own private
    /// staging folder under the journal: prepared, re-verified, staged, verified again, trashed and
    /// confirmed, every step saved. Related data moves before application bundles. A failed item is
    /// moved back; the run stops after an item left in staging or needing attention, after an item
    /// whose journal save failed, and at a set token between items. Returns the records of the
    /// items processed, in order, and clears the pending review. Throws (leaving the pending
    /// review) for an admission refusal, a journal that cannot be loaded, a full journal, or a
    /// journal save that fails before an item is touched or after a failure was handled.
    std::vector<KeltoRecord> execute(const Uuid& reviewID, const std::set<Uuid>& selected,
                                     bool allowPersonalData, const StorageCancellation& cancellation);
    /// Moves one entry without following links and without replacing anything: both parent folders
    /// are opened without following a link and proved to be `parent` (and `destinationParent` when
    /// given), the entry proved to be `expected` (all nine fields when `strict`, else its identity),
    /// then renamed exclusively, the destination proved to be the same object and both folders
    /// flushed. Never copies. Throws `KeltoFailure`; of kind `moveNotCommitted` (a
    /// `KeltoMoveCommitError`) when the entry moved and was verified but a folder could not be flushed.
    void anchoredMove(const Url& from, const KeltoStamp& parent, const Url& to, const KeltoStamp& expected,
                      bool strict, const std::optional<KeltoStamp>& destinationParent);
    /// Every journal record, newest first. While no run or restore is active, records an
    /// interrupted run left prepared or staged are first settled by where their item is (in
    /// staging, back in place, or the one Trash entry that names it and is the moved object), and Trash
    /// information that such a run left without its item is removed; a trashed record whose Trash
    /// entry is gone while the moved entry itself (identity, mode, size, modification time) is back
    /// at its original path (an interrupted restore) becomes restored, and the Trash information a
    /// restored item left behind is removed.
    std::vector<KeltoRecord> history();
    /// Moves one staged or trashed item back to its original folder after proving it is the moved
    /// item, that its place may be restored and is free, and that its parent is unchanged; removes
    /// the Trash information of a trashed item. Returns the updated record.
    KeltoRecord restore(const Uuid& id);
    /// Whether a record's original location is one that restore may write to.
    bool allowedRestore(const KeltoRecord& record);

    // MARK: - Association, uninstall and leftover reviews
    // (KeltoAssociations.cpp, KeltoUninstallReview.cpp, KeltoLeftovers.cpp)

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
                                                const StorageCancellation& cancellation);
    /// "Uninstall <name>": the freshly inspected bundle, then its associated items; stored as the
    /// pending review. Refuses while changing, when the bundle cannot be inspected, when it no longer
    /// matches `expected`, and for a protected application; a running application is reviewed with
    /// its bundle kept. Remembers the applications of a fresh inventory first, whose failure ends
    /// the review.
    KeltoReview reviewUninstall(const Url& url, const std::optional<KeltoApplication>& expected,
                                const StorageCancellation& cancellation);
    /// "Possible Leftovers": the exact locations of remembered applications that a fresh inventory
    /// no longer finds (caches and logs of a provably gone, signed application are selectable and
    /// carry the remembered application as their receipt), then the Library entries named like a
    /// bundle identifier that no installed application owns (kept). At most 200 items and 120
    /// seconds on the continuous clock; stored as the pending review. Refuses while changing.
    KeltoReview reviewLeftovers(const StorageCancellation& cancellation);

private:
    friend class KeltoServiceTesting;

    /// The executor, held by the calling operation. Every private operation takes it as proof.
    using Lock = platform::MutexLock;

    /// One run of `execute` and the steps each item passes through (KeltoExecution.cpp).
    struct ExecutionRun;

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

    /// Tests and sets `changing` in the one locked region of the caller: throws `KeltoFailure`
    /// with `refusal` when it is already set.
    [[nodiscard]] ChangingGuard beginChanging(Lock& lock, KeltoFailureKind refusal) REQUIRES(executor_);
    /// The same, refusing in a sentence of the caller's own.
    [[nodiscard]] ChangingGuard beginChanging(Lock& lock, const std::string& refusal) REQUIRES(executor_);
    KeltoReview saveReview(Lock& lock, const std::string& title, const std::vector<KeltoCandidate>& items,
                           bool incomplete, const StorageCancellation& cancellation) REQUIRES(executor_);
    /// The service's `trash` operation; throws "The item moved, but macOS did not return its Trash
    /// location. Check Trash in Finder." when it returns no location.
    Url moveToTrash(Lock& lock, const Url& item, const Url& origin) const REQUIRES(executor_);
    double continuousNow(Lock& lock) const REQUIRES(executor_);
    Date now(Lock& lock) const REQUIRES(executor_);

    /// Runs `work` (a folder scan) with the executor released and takes it again however `work`
    /// ends. The suspension hook runs first, also with the executor released.
    template <class Work>
    decltype(auto) suspend(Lock&, KeltoSuspension point, Work&& work) REQUIRES(executor_) {
        auto hook = hooks_.suspension;
        platform::MutexUnlock released(executor_);
        if (hook) {
            hook(point);
        }
        return std::forward<Work>(work)();
    }

    // MARK: Inventory (KeltoInventory.cpp)

    /// How an inventory is taken; see the public `applications`.
    struct InventoryOptions {
        /// The signed applications found are merged into the observation file.
        bool remember = false;
    };
    KeltoCatalog applications(Lock& lock, const InventoryOptions& options,
                              const StorageCancellation& cancellation) REQUIRES(executor_);

    // MARK: Candidates and previews (KeltoCandidates.cpp, KeltoClassification.cpp)

    /// What a candidate is made of beside its URL and category; see the public `candidate`.
    struct CandidateOptions {
        std::optional<KeltoApplication> owner = {};
        std::optional<Url> project = {};
        /// The name shown instead of the owner's or the project's.
        std::optional<std::string> displayName = {};
        /// The refusal that keeps the item, as a sentence.
        std::optional<std::string> blocked = {};
    };
    /// What a kept preview is made of beside its URL, name and category; see the public `preview`.
    struct PreviewOptions {
        std::optional<KeltoApplication> owner = {};
        KeltoOwnership ownership = KeltoOwnership::uncertain;
        std::string reason = {};
        std::vector<std::string> evidence = {};
        std::vector<std::string> related = {};
    };

    KeltoCandidate candidate(Lock& lock, const Url& url, KeltoCategory category,
                             const CandidateOptions& options, const StorageCancellation& cancellation)
        REQUIRES(executor_);
    KeltoCandidate candidate(Lock& lock, const Url& url, const std::optional<KeltoApplication>& owner,
                             KeltoCategory category, const std::optional<Url>& project,
                             const std::optional<std::string>& displayName,
                             const std::optional<std::string>& blocked,
                             const StorageCancellation& cancellation) REQUIRES(executor_);
    KeltoCandidate preview(Lock& lock, const Url& url, const std::string& name, KeltoCategory category,
                           const PreviewOptions& options, const StorageCancellation& cancellation)
        REQUIRES(executor_);

    // MARK: Journal (KeltoJournal.cpp)

    void ensureState(Lock& lock) REQUIRES(executor_);
    std::vector<KeltoRecord> loadJournal(Lock& lock) REQUIRES(executor_);
    void saveJournal(Lock& lock, const std::vector<KeltoRecord>& records) REQUIRES(executor_);

    // MARK: Observation store (KeltoObservationStore.cpp)

    std::vector<KeltoObservedApp> observations(Lock& lock) REQUIRES(executor_);
    void rememberApplications(Lock& lock, const KeltoCatalog& catalog) REQUIRES(executor_);

    // MARK: Re-validation, execution, history and restore (lock-held forms)

    void revalidate(Lock& lock, const KeltoCandidate& candidate, const StorageCancellation& cancellation)
        REQUIRES(executor_);
    void validateOwner(Lock& lock, const KeltoCandidate& candidate, const std::optional<Url>& staged,
                       const StorageCancellation& cancellation) REQUIRES(executor_);
    void validateOrphan(Lock& lock, const KeltoCandidate& candidate, const KeltoObservedApp& receipt,
                        const StorageCancellation& cancellation) REQUIRES(executor_);
    /// What an anchored move proves beside the source folder and the entry's identity.
    struct MoveChecks {
        /// All nine fields of the entry's stamp, not only its identity.
        bool wholeStamp = false;
        /// The folder the entry moves into, proved to be this one.
        std::optional<KeltoStamp> destinationParent = {};
    };
    void anchoredMove(Lock& lock, const Url& from, const KeltoStamp& parent, const Url& to,
                      const KeltoStamp& expected, const MoveChecks& checks) REQUIRES(executor_);
    std::vector<KeltoRecord> history(Lock& lock) REQUIRES(executor_);
    /// The Trash location of an interrupted record's item: the one entry whose Trash information
    /// names the item and that has the identity of its fingerprint's root; nothing otherwise.
    std::optional<Url> trashedLocation(Lock& lock, const platform::Trash& trash, const KeltoRecord& record)
        REQUIRES(executor_);
    /// Turns a trashed record whose item is back in its original place into a restored one, and
    /// removes the item's Trash information; whether it did.
    bool settleRestored(Lock& lock, const platform::Trash& trash, KeltoRecord& record) REQUIRES(executor_);
    /// Removes the Trash information that a restored item left behind, if there is any.
    void forgetRestoredInfo(Lock& lock, const platform::Trash& trash, const KeltoRecord& record)
        REQUIRES(executor_);
    KeltoRecord restore(Lock& lock, const Uuid& id) REQUIRES(executor_);
    bool allowedRestore(Lock& lock, const KeltoRecord& record) const REQUIRES(executor_);
    /// The `lstat` stamp of a file URL through the service's table; throws `KeltoFailure` "This item
    /// is no longer available. Analyze again." as `KeltoStamp::read` does.
    KeltoStamp stampOf(Lock& lock, const Url& url) const REQUIRES(executor_);
    /// The same, or nothing when it cannot be read; `error` gets 0 or the error number (ENOENT
    /// or ENOTDIR when nothing is there, EINVAL for a URL that names no path).
    std::optional<KeltoStamp> presentStamp(Lock& lock, const Url& url, int* error = nullptr) const
        REQUIRES(executor_);
    /// Whether nothing on the path is a link, tested through the service's table.
    bool unlinked(Lock& lock, const Url& url) const REQUIRES(executor_);
    /// A fresh fingerprint: the entry's stamp, then a folder capture (with the executor released)
    /// or a file fingerprint. A capture that ends while the token is set throws `CancellationError`.
    KeltoTree fingerprint(Lock& lock, const Url& url, const StorageCancellation& cancellation)
        REQUIRES(executor_);

    // MARK: Association, uninstall and leftover reviews (lock-held forms)

    std::vector<KeltoCandidate> associatedItems(Lock& lock, const KeltoApplication& application,
                                                const KeltoCatalog& catalog,
                                                const StorageCancellation& cancellation) REQUIRES(executor_);
    KeltoReview reviewUninstall(Lock& lock, const Url& url, const std::optional<KeltoApplication>& expected,
                                const StorageCancellation& cancellation) REQUIRES(executor_);
    KeltoReview reviewLeftovers(Lock& lock, const StorageCancellation& cancellation) REQUIRES(executor_);
    /// The launch agents of phase 4 of `associatedItems`.
    void launchAgents(Lock& lock, const KeltoApplication& application, const KeltoCatalog& catalog,
                      const StorageCancellation& cancellation, std::vector<KeltoCandidate>& items)
        REQUIRES(executor_);
    /// The resembling Application Support folders of phase 2 of `associatedItems`.
    void resemblingFolders(Lock& lock, const KeltoApplication& application,
                           const StorageCancellation& cancellation, std::vector<KeltoCandidate>& items)
        REQUIRES(executor_);
    std::string dateText(Lock& lock, Date date) const REQUIRES(executor_);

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
    /// Whether the state folder was cleared of what interrupted saves left (once a service).
    bool stateSwept_ GUARDED_BY(executor_) = false;
};

} // namespace ostrel
