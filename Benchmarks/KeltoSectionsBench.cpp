// Measures the Uninstall and History sections on the GUI thread: the first paint of a History of
// 2,000 records, a row of it opened or closed (at once, and each frame of its motion: the list laid
// out again and repainted), and each update of the Uninstall list of 500 applications while 256
// measured sizes arrive one by one from the size worker (the model taking the result, the list
// following it and repainting). The service is the scripted one of the tests.
//
//   kelto-sections-bench [ROUNDS]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "History/KeltoHistoryItems.hpp"
#include "History/KeltoHistoryMotion.hpp"
#include "History/KeltoHistoryView.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelKeltoTests/FakeKeltoService.hpp"
#include "OstrelKeltoTests/KeltoSectionFixtures.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "Uninstall/KeltoUninstallList.hpp"
#include "WidgetBench.hpp"

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QVariantAnimation>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace ostrel;
using bench::Clock;
using bench::millisecondsSince;

namespace {

void report(const char* what, const std::vector<double>& samples) {
    const bench::Spread spread = bench::spreadOf(samples);
    std::printf("%-52s median %7.2f ms   95%% %7.2f ms   worst %7.2f ms   (%zu runs)\n", what, spread.median,
                spread.p95, spread.worst, samples.size());
}

std::shared_ptr<testing::FakeKeltoService> serviceWith(std::size_t apps, std::size_t records) {
    auto service = std::make_shared<testing::FakeKeltoService>();
    KeltoCatalog catalog;
    catalog.applications = testing::manyApplications(apps);
    service->onApplications(testing::FakeKeltoService::returning(catalog));
    service->setJournal(testing::longJournal(records));
    return service;
}

KeltoModel::Dependencies dependencies(std::shared_ptr<testing::FakeKeltoService> service,
                                      KeltoModel::MeasureSize measure) {
    KeltoModel::Dependencies result;
    result.service = std::move(service);
    result.measureSize = std::move(measure);
    result.home = Url::file("/home/user");
    StorageMapModel::Dependencies map;
    map.home = Url::file("/home/user");
    result.diskMap = std::move(map);
    return result;
}

template <class Predicate> void runUntil(Predicate done) {
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

/// The time from making the History section over 2,000 loaded records to its first paint.
double historyFirstPaint() {
    KeltoModel model(dependencies(serviceWith(0, 2000), {}));
    model.loadHistory();
    runUntil([&] { return !model.working() && model.records().size() == 2000; });
    const Clock::time_point start = Clock::now();
    KeltoHistoryView view(model, {std::make_shared<testing::FakeFileViewer>(), Url::file("/trash/files"), {}},
                          {});
    view.resize(1060, 720);
    view.show();
    view.grab(); // lays out the rows and paints the visible ones, as the first frame does
    const double elapsed = millisecondsSince(start);
    return elapsed;
}

/// A History of 2,000 loaded records, shown and painted once.
struct ShownHistory {
    KeltoModel model{dependencies(serviceWith(0, 2000), {})};
    std::unique_ptr<KeltoHistoryView> view;
    QPixmap canvas{1060, 720};

    ShownHistory() {
        model.loadHistory();
        runUntil([&] { return !model.working() && model.records().size() == 2000; });
        view = std::make_unique<KeltoHistoryView>(
            model,
            KeltoHistoryView::Reveal{
                std::make_shared<testing::FakeFileViewer>(), Url::file("/trash/files"), {}},
            KeltoHistoryView::AskRestore{});
        view->resize(1060, 720);
        view->show();
        view->grab();
    }
    /// Lets the list lay itself out again and paints what shows.
    void nextFrame() {
        QApplication::sendPostedEvents();
        view->list()->viewport()->render(&canvas);
    }
};

/// A row near the top opened and closed at once (reduced motion): each change laid out and painted.
std::vector<double> historyToggles(int rounds) {
    ShownHistory history;
    KeltoAccessibility::setReduceMotion(true);
    const Uuid id = history.model.records()[2].id;
    std::vector<double> samples;
    for (int round = 0; round < 20 * rounds; ++round) {
        const Clock::time_point start = Clock::now();
        history.view->setExpanded(id, round % 2 == 0);
        history.nextFrame();
        samples.push_back(millisecondsSince(start));
    }
    KeltoAccessibility::setReduceMotion(false);
    return samples;
}

/// The same row opening and closing with its motion, one frame every 8 ms of its 120: each
/// frame's layout and paint.
std::vector<double> historyMotionFrames(int rounds) {
    ShownHistory history;
    const Uuid id = history.model.records()[2].id;
    std::vector<double> samples;
    for (int round = 0; round < 4 * rounds; ++round) {
        history.view->setExpanded(id, round % 2 == 0);
        QVariantAnimation* motion = history.view->items().motion().animation(id);
        motion->pause();
        for (int ms = 8; ms <= KeltoHistoryMotion::durationMs; ms += 8) {
            const Clock::time_point start = Clock::now();
            motion->setCurrentTime(ms);
            history.nextFrame();
            samples.push_back(millisecondsSince(start));
        }
    }
    return samples;
}

/// The GUI thread's time for each event-loop turn that takes one or more size results, with the
/// History section of 2,000 records alive beside the list, as in the window.
std::vector<double> sizeUpdates(bool withHistory) {
    std::atomic<int> measured{0};
    KeltoModel model(dependencies(serviceWith(500, 2000), [&](const Url& url, const StorageCancellation&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // results come one by one
        ++measured;
        return KeltoSizeEstimate(1000 + std::hash<std::string>{}(url.path()) % 900'000'000, true);
    }));
    if (withHistory) {
        model.loadHistory();
        runUntil([&] { return !model.working() && model.records().size() == 2000; });
    }
    KeltoHistoryView history(
        model, {std::make_shared<testing::FakeFileViewer>(), Url::file("/trash/files"), {}}, {});
    history.resize(1060, 720);
    auto icons = testing::plainIcons();
    KeltoUninstallList list(model, icons.get());
    list.resize(1060, 720);
    list.show();
    model.show(KeltoSection::uninstall);
    runUntil([&] { return !model.working() && model.applications().size() == 500; });
    model.setApplicationSort(KeltoApplicationSort::sizeDescending); // every result may move rows
    std::vector<double> turns;
    while (!model.pendingSizes().empty() || measured.load() == 0) {
        const Clock::time_point start = Clock::now();
        const std::size_t before = model.applicationSizes().size();
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        list.list()->viewport()->repaint();
        if (model.applicationSizes().size() != before) {
            turns.push_back(millisecondsSince(start));
        }
    }
    std::printf("sizes measured: %zu of %zu applications\n", model.applicationSizes().size(),
                model.applications().size());
    return turns;
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    installApplicationLook(app);
    const int rounds = bench::roundsFrom(argc, argv, 5);

    std::vector<double> paints;
    for (int round = 0; round < rounds; ++round) {
        paints.push_back(historyFirstPaint());
    }
    report("History of 2,000 records: first paint", paints);
    report("  a row opened or closed at once (layout and paint)", historyToggles(rounds));
    report("  each frame of a row opening or closing", historyMotionFrames(rounds));

    std::vector<double> updates;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> turns = sizeUpdates(true);
        updates.insert(updates.end(), turns.begin(), turns.end());
    }
    report("500 applications: one size result (update and paint)", updates);
    std::vector<double> alone;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> turns = sizeUpdates(false);
        alone.insert(alone.end(), turns.begin(), turns.end());
    }
    report("  the same with an empty History", alone);
    return 0;
}
