/*
 * Shows a KeltoQueueView on a real model with a fake service and checks its texts, buttons and
 * result popover while an uninstall queue runs. A test first sets the service handlers with
 * moves(), then calls start(), which queues the work and builds the view before any of it has run.
 * h.settle() then runs the queue to its end, while testing::settle() lets the widgets catch up.
 * Buttons are clicked in the view and the effect is read back from the model.
 */
#include "KeltoModelHarness.hpp"
#include "KeltoMotionFixtures.hpp"
#include "KeltoSectionFixtures.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "TestSupport/Gallery.hpp"
#include "Uninstall/KeltoQueueView.hpp"

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::clickPart;
using testing::fakeApplication;
using testing::fakeBundleItem;
using testing::FakeExecuteCall;
using testing::FakeKeltoService;
using testing::fakeRecord;
using testing::fakeReview;
using testing::ModelHarness;
using testing::rowRect;

constexpr const char* refusal = "The app changed after it was selected. Select it again.";

// The order of the members matters: they are destroyed in reverse, so the view goes before the
// model and the icon cache it was built with.
struct QueueViewTest : ::testing::Test {
    std::unique_ptr<KeltoIconCache> icons = testing::plainIcons();
    ModelHarness h;
    std::unique_ptr<KeltoQueueView> view;

    /// Checks the applications and starts the queue; nothing of it has run yet.
    void start(const std::vector<KeltoApplication>& apps) {
        h.showUninstall(apps);
        for (const KeltoApplication& app : apps) {
            h.model->toggleAppURL(app.url);
        }
        h.model->startUninstallQueue(true);
        // Delivers the change signals of the setup, so the view starts from a queue that is
        // already under way.
        ModelHarness::deliver();
        view = std::make_unique<KeltoQueueView>(*h.model, icons.get());
        view->resize(900, 620);
        view->show();
        testing::settle();
    }
    /// The review of `app` moves its bundle.
    void moves(const KeltoApplication& app) {
        const KeltoReview review = fakeReview("Uninstall " + app.name, {fakeBundleItem(app)});
        h.service->onReviewUninstall(FakeKeltoService::returning(review));
        // The review is held by value because the handler runs long after moves() has returned.
        h.service->onExecute([review](const FakeExecuteCall&, const StorageCancellation&) {
            return std::vector<KeltoRecord>{fakeRecord(review.items[0], KeltoRecordState::trashed)};
        });
    }
    QString text(const char* name) const { return view->findChild<QLabel*>(name)->text(); }
    QToolButton* button(const char* name) const { return view->findChild<QToolButton*>(name); }
    // Page 1 of the stack holds the buttons of a finished queue.
    bool finishedButtonsShown() const { return view->findChild<QStackedWidget*>()->currentIndex() == 1; }
};

TEST_F(QueueViewTest, OneApplicationCountsZeroOfOneUntilItIsFinished) {
    const KeltoApplication app = fakeApplication("/Applications/Atlas.app", "Atlas");
    moves(app);
    start({app});
    auto* bar = view->findChild<QProgressBar*>("queueProgress");
    EXPECT_EQ(text("queueTitle"), "Uninstalling");
    EXPECT_EQ(text("queueCount"), "0 / 1");
    EXPECT_EQ(bar->value(), 0);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // share, so the maximum must be above 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_FALSE(finishedButtonsShown());
    EXPECT_TRUE(button("queueStop")->isEnabled());

    h.settle();
    EXPECT_EQ(text("queueTitle"), "Finished");
    // The count and the bar follow an eased number. Without running the easing to its end they
    // could still show a value on the way from 0 to 1.
    testing::finishEasing(view->shownProcessed());
    EXPECT_EQ(text("queueCount"), "1 / 1");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(finishedButtonsShown());
    EXPECT_EQ(text("queueSummary"), "1 apps · 1 items moved");

    button("queueDone")->click();
    EXPECT_TRUE(h.model->uninstallQueue().empty());
}

TEST_F(QueueViewTest, StopDisablesItselfAndTheTitleSaysStopping) {
    const KeltoApplication first = fakeApplication("/Applications/A.app", "A", "com.example.a", 1);
    const KeltoApplication second = fakeApplication("/Applications/B.app", "B", "com.example.b", 2);
    moves(first);
    moves(second);
    start({first, second});
    button("queueStop")->click();
    // A stop is a cancel of the model: canceling() is set at once, while the queue still has to
    // run to its end.
    EXPECT_TRUE(h.model->canceling());
    EXPECT_FALSE(button("queueStop")->isEnabled());
    EXPECT_EQ(text("queueTitle"), "Stopping…");
    h.settle();
    EXPECT_EQ(text("queueTitle"), "Finished");
    // The last application was not processed, and its entry says so instead of disappearing.
    EXPECT_EQ(h.model->uninstallQueue().back().phase, KeltoUninstallPhase::stopped);
}

TEST_F(QueueViewTest, OnlyEntriesWithAMessageOfferTheirResult) {
    const KeltoApplication plain = fakeApplication("/Applications/A.app", "A", "com.example.a", 1);
    const KeltoApplication changed = fakeApplication("/Applications/B.app", "B", "com.example.b", 2);
    moves(plain);
    // Handlers answer the calls in turn: the review from moves() goes to the first application,
    // this failure to the second.
    h.service->onReviewUninstall(FakeKeltoService::failing<KeltoReview>(refusal));
    start({plain, changed});
    h.settle();
    testing::settle();
    ASSERT_EQ(h.model->uninstallQueue().size(), 2U);
    // The delegate's own layout tells where the result button lies in a row; an empty rectangle
    // means the row has none.
    const KeltoQueueRowLayout done =
        KeltoQueueDelegate::layout(h.model->uninstallQueue()[0], rowRect(view->list(), 0));
    const KeltoQueueRowLayout kept =
        KeltoQueueDelegate::layout(h.model->uninstallQueue()[1], rowRect(view->list(), 1));
    EXPECT_TRUE(done.info.isEmpty());
    ASSERT_FALSE(kept.info.isEmpty());

    clickPart(view->list(), kept.info);
    testing::settle();
    ASSERT_NE(view->infoPopover(), nullptr);
    EXPECT_TRUE(view->infoPopover()->isVisible());
    EXPECT_EQ(view->infoPopover()->findChild<QLabel*>("queueResultMessage")->text(), refusal);
    EXPECT_EQ(view->info()->id(), changed.url.path());
    view->infoPopover()->close();
    testing::settle();
    // Closing the popover must also clear the entry it was open for.
    EXPECT_FALSE(view->info());
}

TEST_F(QueueViewTest, HistoryLeavesTheFinishedQueue) {
    const KeltoApplication app = fakeApplication("/Applications/Atlas.app", "Atlas");
    moves(app);
    start({app});
    h.settle();
    button("queueHistory")->click();
    // Runs the loading of the history that the click started.
    h.settle();
    EXPECT_TRUE(h.model->uninstallQueue().empty());
    EXPECT_EQ(h.model->section(), KeltoSection::history);
}

} // namespace
} // namespace ostrel
