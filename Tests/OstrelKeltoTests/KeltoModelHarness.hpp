#pragma once

// A `KeltoModel` over the scripted service with every worker under the test's control: the
// action and size jobs wait in manual executors until `settle()` (or `runActions()`) runs them,
// the clock is a number the test moves, measured sizes come from a table, the closer answers from
// a script and the open panels answer with the URL the test put there.

#include "FakeKeltoService.hpp"
#include "OstrelDesktop/Executor.hpp"
#include "OstrelDesktop/FolderChooser.hpp"
#include "OstrelKelto/KeltoModel.hpp"

#include <QCoreApplication>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::testing {

/// Answers each open panel with the next scripted URL (nothing when none is left) and keeps the
/// requests.
class FakeChooser final : public FolderChooser {
public:
    std::deque<std::optional<Url>> answers;
    std::vector<FolderRequest> requests;

    void chooseFolder(const FolderRequest& request, QWidget*,
                      std::function<void(std::optional<Url>)> done) override {
        requests.push_back(request);
        std::optional<Url> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        done(answer);
    }
};

struct ModelHarness {
    std::shared_ptr<FakeKeltoService> service = std::make_shared<FakeKeltoService>();
    std::shared_ptr<ManualExecutor> actions = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> sizes = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    /// The measured size of each URL; a URL without an entry measures as unknown.
    std::map<Url, KeltoSizeEstimate> measured;
    std::vector<Url> measureCalls;
    /// Runs inside each measurement, after it is counted (may move the clock or act on the model).
    std::function<void(const Url&)> onMeasure;
    double now = 1000;
    std::deque<KeltoAppCloseResult> closeResults;
    std::vector<std::string> closeCalls; // the paths of the applications asked to quit
    std::function<void()> onClose;
    std::unique_ptr<KeltoModel> model;

    ModelHarness() {
        KeltoModel::Dependencies dependencies;
        dependencies.service = service;
        dependencies.actionExecutor = actions;
        dependencies.sizeExecutor = sizes;
        dependencies.chooser = chooser;
        dependencies.home = Url::file("/home/user");
        dependencies.clock = [this] { return now; };
        dependencies.measureSize = [this](const Url& url, const StorageCancellation&) {
            measureCalls.push_back(url);
            if (onMeasure) {
                onMeasure(url);
            }
            auto found = measured.find(url);
            return found == measured.end() ? KeltoSizeEstimate::unknown() : found->second;
        };
        dependencies.closeApplication = [this](const KeltoApplication& app, const StorageCancellation&) {
            closeCalls.push_back(app.url.path());
            if (onClose) {
                onClose();
            }
            KeltoAppCloseResult result = KeltoAppCloseResult::closed;
            if (!closeResults.empty()) {
                result = closeResults.front();
                closeResults.pop_front();
            }
            return result;
        };
        StorageMapModel::Dependencies map;
        map.scanExecutor = std::make_shared<ManualExecutor>();
        map.projectionExecutor = std::make_shared<ManualExecutor>();
        map.home = Url::file("/home/user");
        dependencies.diskMap = std::move(map);
        model = std::make_unique<KeltoModel>(std::move(dependencies));
    }

    /// Delivers what the workers posted to the GUI thread.
    static void deliver() {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    /// Runs the waiting action jobs (not the measurements) and delivers their results, until no
    /// action job waits.
    void runActions() {
        do {
            actions->runAll();
            deliver();
        } while (actions->waiting() > 0);
    }
    /// Runs everything, measurements included, until nothing is left.
    void settle() {
        do {
            actions->runAll();
            deliver();
            sizes->runAll();
            deliver();
        } while (actions->waiting() > 0 || sizes->waiting() > 0);
    }

    /// The catalog the next `applications` call returns.
    void catalog(std::vector<KeltoApplication> apps) {
        KeltoCatalog result;
        result.applications = std::move(apps);
        service->onApplications(FakeKeltoService::returning(result));
    }
    /// Shows the Uninstall section over a catalog of these applications.
    void showUninstall(std::vector<KeltoApplication> apps) {
        catalog(std::move(apps));
        model->show(KeltoSection::uninstall);
        settle();
    }
    /// Opens the uninstall review of `app` with these items after the bundle item.
    KeltoReview openUninstall(const KeltoApplication& app, std::vector<KeltoCandidate> related,
                              std::optional<KeltoCandidate> bundle = std::nullopt) {
        std::vector<KeltoCandidate> items{bundle ? *bundle : fakeBundleItem(app)};
        items.insert(items.end(), related.begin(), related.end());
        KeltoReview review = fakeReview("Uninstall " + app.name, items);
        service->onReviewUninstall(FakeKeltoService::returning(review));
        model->uninstall(app.url);
        settle();
        return review;
    }
};

} // namespace ostrel::testing
