#pragma once

// A scripted cleanup service for the model and the views that drive it. Each operation takes the
// next scripted step of its own queue; with none left it answers with its default (an empty
// catalog, a refused review, the journal in `journal`). Steps may return, throw, block on a gate or
// run any code of the test, such as cancelling the token.

#include "OstrelKelto/KeltoCleanupService.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/Uuid.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

/// A gate a scripted step waits at until the test opens it.
class FakeGate {
public:
    void open() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        wake_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> hold(lock_);
        arrived_ = true;
        arrivedWake_.notify_all();
        wake_.wait(hold, [this] { return open_; });
    }
    /// Whether a step has reached the gate.
    bool reached() const {
        std::lock_guard<std::mutex> hold(lock_);
        return arrived_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable arrivedWake_;
    bool open_ = false;
    bool arrived_ = false;
};

/// The arguments of one `execute` call.
struct FakeExecuteCall {
    Uuid reviewID;
    std::set<Uuid> selected;
    bool allowPersonalData = false;
};

class FakeKeltoService final : public KeltoCleanupService {
public:
    using ApplicationsStep = std::function<KeltoCatalog(bool remember, const StorageCancellation&)>;
    using ReviewStep = std::function<KeltoReview(const StorageCancellation&)>;
    using ProjectStep = std::function<KeltoReview(const Url& project, const StorageCancellation&)>;
    using UninstallStep = std::function<KeltoReview(
        const Url& bundle, const std::optional<KeltoApplication>& expected, const StorageCancellation&)>;
    using ExecuteStep =
        std::function<std::vector<KeltoRecord>(const FakeExecuteCall&, const StorageCancellation&)>;
    using HistoryStep = std::function<std::vector<KeltoRecord>()>;
    using RestoreStep = std::function<KeltoRecord(const Uuid& record)>;

    // MARK: Scripting (from the test thread, before or while the model runs)

    void onApplications(ApplicationsStep step) { push(applicationsSteps_, std::move(step)); }
    void onReviewCleanup(ReviewStep step) { push(cleanupSteps_, std::move(step)); }
    void onReviewProject(ProjectStep step) { push(projectSteps_, std::move(step)); }
    void onReviewUninstall(UninstallStep step) { push(uninstallSteps_, std::move(step)); }
    void onReviewLeftovers(ReviewStep step) { push(leftoverSteps_, std::move(step)); }
    void onExecute(ExecuteStep step) { push(executeSteps_, std::move(step)); }
    void onHistory(HistoryStep step) { push(historySteps_, std::move(step)); }
    void onRestore(RestoreStep step) { push(restoreSteps_, std::move(step)); }

    /// What `history()` returns when no step is scripted; `execute` steps may append to it.
    void setJournal(std::vector<KeltoRecord> records) {
        std::lock_guard<std::mutex> hold(lock_);
        journal_ = std::move(records);
    }
    void appendToJournal(const std::vector<KeltoRecord>& records) {
        std::lock_guard<std::mutex> hold(lock_);
        journal_.insert(journal_.begin(), records.begin(), records.end());
    }

    /// The names of the operations called, in order ("applications", "reviewUninstall", …).
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    std::vector<FakeExecuteCall> executeCalls() const {
        std::lock_guard<std::mutex> hold(lock_);
        return executeCalls_;
    }
    std::vector<std::optional<KeltoApplication>> expectedApplications() const {
        std::lock_guard<std::mutex> hold(lock_);
        return expected_;
    }

    // MARK: Steps

    template <class Value> static auto returning(Value value) {
        return [value](auto&&...) { return value; };
    }
    /// A step that throws the engine's failure with this sentence.
    template <class Result> static auto failing(std::string sentence) {
        return [sentence](auto&&...) -> Result { throw KeltoFailure(sentence); };
    }

    // MARK: KeltoCleanupService

    KeltoCatalog applications(bool remember, const StorageCancellation& cancellation) override {
        if (auto step = take(applicationsSteps_, "applications")) {
            return (*step)(remember, cancellation);
        }
        return KeltoCatalog{};
    }
    KeltoReview reviewCleanup(const StorageCancellation& cancellation) override {
        if (auto step = take(cleanupSteps_, "reviewCleanup")) {
            return (*step)(cancellation);
        }
        throw KeltoFailure("No review was scripted.");
    }
    KeltoReview reviewProject(const Url& project, const StorageCancellation& cancellation) override {
        if (auto step = take(projectSteps_, "reviewProject")) {
            return (*step)(project, cancellation);
        }
        throw KeltoFailure("No review was scripted.");
    }
    KeltoReview reviewUninstall(const Url& bundle, const std::optional<KeltoApplication>& expected,
                                const StorageCancellation& cancellation) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            expected_.push_back(expected);
        }
        if (auto step = take(uninstallSteps_, "reviewUninstall")) {
            return (*step)(bundle, expected, cancellation);
        }
        throw KeltoFailure("No review was scripted.");
    }
    KeltoReview reviewLeftovers(const StorageCancellation& cancellation) override {
        if (auto step = take(leftoverSteps_, "reviewLeftovers")) {
            return (*step)(cancellation);
        }
        throw KeltoFailure("No review was scripted.");
    }
    std::vector<KeltoRecord> execute(const Uuid& reviewID, const std::set<Uuid>& selected,
                                     bool allowPersonalData,
                                     const StorageCancellation& cancellation) override {
        FakeExecuteCall call{reviewID, selected, allowPersonalData};
        {
            std::lock_guard<std::mutex> hold(lock_);
            executeCalls_.push_back(call);
        }
        if (auto step = take(executeSteps_, "execute")) {
            std::vector<KeltoRecord> records = (*step)(call, cancellation);
            appendToJournal(records);
            return records;
        }
        throw KeltoFailure(
            "This review is expired or unavailable. Analyze again and select the items to move.");
    }
    std::vector<KeltoRecord> history() override {
        if (auto step = take(historySteps_, "history")) {
            return (*step)();
        }
        std::lock_guard<std::mutex> hold(lock_);
        return journal_;
    }
    KeltoRecord restore(const Uuid& record) override {
        if (auto step = take(restoreSteps_, "restore")) {
            return (*step)(record);
        }
        throw KeltoFailure("This item is not available for automatic restore. Check Trash in Finder.");
    }

private:
    template <class Step> void push(std::deque<Step>& steps, Step step) {
        std::lock_guard<std::mutex> hold(lock_);
        steps.push_back(std::move(step));
    }
    template <class Step> std::optional<Step> take(std::deque<Step>& steps, const char* name) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.emplace_back(name);
        if (steps.empty()) {
            return std::nullopt;
        }
        Step step = std::move(steps.front());
        steps.pop_front();
        return step;
    }

    mutable std::mutex lock_;
    std::deque<ApplicationsStep> applicationsSteps_;
    std::deque<ReviewStep> cleanupSteps_;
    std::deque<ProjectStep> projectSteps_;
    std::deque<UninstallStep> uninstallSteps_;
    std::deque<ReviewStep> leftoverSteps_;
    std::deque<ExecuteStep> executeSteps_;
    std::deque<HistoryStep> historySteps_;
    std::deque<RestoreStep> restoreSteps_;
    std::vector<KeltoRecord> journal_;
    std::vector<std::string> calls_;
    std::vector<FakeExecuteCall> executeCalls_;
    std::vector<std::optional<KeltoApplication>> expected_;
};

// MARK: - Records for the scripts

/// An application at `path` with stamps that match another made with the same arguments.
inline KeltoApplication fakeApplication(const std::string& path, const std::string& name,
                                        const std::string& identifier = "com.example.app",
                                        std::uint64_t inode = 1) {
    KeltoApplication app;
    app.url = Url::file(path);
    app.name = name;
    app.identifier = identifier;
    app.version = "1.0";
    app.stamp.device = 1;
    app.stamp.inode = inode;
    app.stamp.mode = 0040755;
    app.infoStamp.device = 1;
    app.infoStamp.inode = inode + 1000;
    app.infoStamp.mode = 0100644;
    app.signature = "signature-of-" + identifier;
    return app;
}

/// A selectable item with a fingerprint and a parent, so that an equal copy matches it.
inline KeltoCandidate fakeItem(const std::string& path, KeltoCategory category = KeltoCategory::cache,
                               std::uint64_t bytes = 100, KeltoDataKind kind = KeltoDataKind::generated,
                               const std::optional<KeltoApplication>& owner = std::nullopt) {
    KeltoCandidate item;
    item.id = Uuid::random();
    item.url = Url::file(path);
    item.appName = owner ? owner->name : "Example";
    item.category = category;
    item.bytes = bytes;
    item.selectable = true;
    item.reason = "Exact cache location";
    item.owner = owner;
    item.ownership = KeltoOwnership::exclusive;
    item.dataKind = kind;
    item.sizeKnown = true;
    item.sizeComplete = true;
    KeltoTree tree;
    tree.root.device = 1;
    tree.root.inode = std::hash<std::string>{}(path);
    tree.root.mode = 0040755;
    tree.digest = "digest-of-" + path;
    tree.bytes = bytes;
    item.tree = tree;
    KeltoStamp parent;
    parent.device = 1;
    parent.inode = std::hash<std::string>{}(path + "/..");
    parent.mode = 0040755;
    item.parent = parent;
    return item;
}

/// The same item as it appears in a new review: a new identifier, everything else equal.
inline KeltoCandidate reviewedAgain(KeltoCandidate item) {
    item.id = Uuid::random();
    return item;
}

/// The bundle item of an uninstall review; kept with `reason` when it is given.
inline KeltoCandidate fakeBundleItem(const KeltoApplication& app, std::uint64_t bytes = 1000,
                                     const std::optional<std::string>& keptReason = std::nullopt) {
    KeltoCandidate item =
        fakeItem(app.url.path(), KeltoCategory::application, bytes, KeltoDataKind::application, app);
    item.reason = "Application bundle";
    if (keptReason) {
        item.selectable = false;
        item.reason = *keptReason;
    }
    return item;
}

inline KeltoReview fakeReview(const std::string& title, std::vector<KeltoCandidate> items,
                              bool incomplete = false) {
    KeltoReview review;
    review.id = Uuid::random();
    review.title = title;
    review.items = std::move(items);
    review.incomplete = incomplete;
    return review;
}

/// The journal record of one item in a final state, with the item's path, category and size.
inline KeltoRecord fakeRecord(const KeltoCandidate& item, KeltoRecordState state,
                              const std::string& message = {}) {
    KeltoRecord record;
    record.id = Uuid::random();
    record.operationID = Uuid::random();
    record.originalURL = item.url;
    record.appName = item.appName;
    record.category = item.category;
    record.bytes = item.bytes;
    record.state = state;
    record.message = message.empty() ? std::string(title(state)) + "." : message;
    return record;
}

} // namespace ostrel::testing
