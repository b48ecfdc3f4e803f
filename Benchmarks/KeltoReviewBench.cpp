// Measures the main window over a review of 120 items: the GUI thread's time from the review's
// arrival to its first paint, and its time for each of 120 size results arriving one by one (the
// model taking the result, the window updating and repainting what changed; and, as the worst
// case, with a repaint of the whole window after it). The measurements themselves run outside the
// timed part, as they do on the model's worker.
//
//   kelto-review-bench [ROUNDS]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "OstrelKeltoTests/KeltoRootHarness.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "WidgetBench.hpp"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;
using bench::Clock;
using bench::millisecondsSince;

namespace {

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    installApplicationLook(app);
    applyAppearance(Appearance::dark);
    const int rounds = bench::roundsFrom(argc, argv, 5);

    std::vector<double> firstPaints;
    std::vector<double> updates;
    std::vector<double> delivering;
    for (int round = 0; round < rounds; ++round) {
        RootHarness h;
        h.root->resize(1060, 720);
        h.root->show();
        ModelHarness::deliver();
        h.root->repaint();

        std::vector<KeltoCandidate> items = manyItems(120);
        for (KeltoCandidate& item : items) {
            item.sizeKnown = false; // every size arrives from the measurement
            item.sizeComplete = false;
            h.measured.insert_or_assign(item.url, KeltoSizeEstimate(123456789, true));
        }
        h.service->onReviewCleanup(FakeKeltoService::returning(fakeReview("App Cleanup", items)));
        h.model->analyzeCaches();
        ModelHarness::deliver();
        h.actions->runAll(); // the service's part, on the worker in the application

        Clock::time_point start = Clock::now();
        ModelHarness::deliver();
        h.root->repaint();
        firstPaints.push_back(millisecondsSince(start));

        // The model measures the URLs one after another and posts each result as it comes; here
        // the measurement loop runs on this thread, so each result is delivered and painted
        // before the next URL is measured.
        int results = 0;
        auto takeResult = [&] {
            const Clock::time_point at = Clock::now();
            ModelHarness::deliver();
            delivering.push_back(millisecondsSince(at));
            h.root->repaint();
            updates.push_back(millisecondsSince(at));
            ++results;
        };
        bool first = true;
        h.onMeasure = [&](const Url&) {
            if (!first) {
                takeResult();
            }
            first = false;
        };
        h.sizes->runAll();
        takeResult();
        if (results != 120 || !h.model->pendingSizes().empty()) {
            std::fprintf(stderr, "%d size results arrived, %zu still pending\n", results,
                         h.model->pendingSizes().size());
            return 1;
        }
    }
    std::printf("first paint of a 120-item review: median %.2f ms, worst %.2f ms (%d rounds)\n",
                percentile(firstPaints, 0.5), percentile(firstPaints, 1.0), rounds);
    std::printf(
        "one size result, the model and the views updating and repainting what changed: median %.2f ms, "
        "p95 %.2f ms, worst %.2f ms (%zu results)\n",
        percentile(delivering, 0.5), percentile(delivering, 0.95), percentile(delivering, 1.0),
        delivering.size());
    std::printf(
        "  the same followed by a repaint of the whole window: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
        percentile(updates, 0.5), percentile(updates, 0.95), percentile(updates, 1.0));
    return 0;
}
