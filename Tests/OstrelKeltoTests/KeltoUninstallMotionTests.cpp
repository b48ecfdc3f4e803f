// The eased parts of the Uninstall section: the tween they share (curves, durations, a new
// target mid-way, exact ends, reduced motion), the selected fill of an application row and the
// queue's processed count. Easings are stepped by hand, never waited for.

#include "KeltoModelHarness.hpp"
#include "KeltoMotionFixtures.hpp"
#include "KeltoSectionFixtures.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelUI/RowList.hpp"
#include "Uninstall/KeltoApplicationDelegate.hpp"
#include "Uninstall/KeltoApplicationItems.hpp"
#include "Uninstall/KeltoQueueView.hpp"
#include "Uninstall/KeltoUninstallList.hpp"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace ostrel::testing;

TEST(KeltoMotion, TheCurvesAreTheStandardEaseOutAndEaseInOut) {
    struct Case {
        QEasingCurve curve;
        double at;
        double expected;
    };
    // Values of the cubic Béziers (0, 0, 0.58, 1) and (0.42, 0, 0.58, 1).
    for (const Case& c : {Case{keltoEaseOut(), 0.25, 0.3781}, Case{keltoEaseOut(), 0.5, 0.6846},
                          Case{keltoEaseInOut(), 0.25, 0.1292}, Case{keltoEaseInOut(), 0.5, 0.5}}) {
        EXPECT_NEAR(c.curve.valueForProgress(c.at), c.expected, 2e-3) << c.at;
        EXPECT_EQ(c.curve.valueForProgress(0), 0);
        EXPECT_EQ(c.curve.valueForProgress(1), 1);
    }
}

TEST(KeltoMotion, ATweenRetargetsFromWhereItIsAndEndsExactlyOnItsTarget) {
    const MotionSetting motion(false);
    KeltoTween tween(0, 180, keltoEaseInOut());
    QSignalSpy settled(&tween, &KeltoTween::settled);
    tween.setTarget(1);
    QVariantAnimation* easing = tween.animation();
    ASSERT_NE(easing, nullptr);
    EXPECT_EQ(easing->duration(), 180);
    EXPECT_EQ(easing->easingCurve(), keltoEaseInOut());
    easing->setCurrentTime(45);
    const double early = tween.value();
    EXPECT_NEAR(early, 0.1292, 2e-3);

    // A new target mid-way: from the value shown now, over the whole time again.
    tween.setTarget(0.3);
    ASSERT_NE(tween.animation(), nullptr);
    EXPECT_EQ(tween.animation()->currentTime(), 0);
    EXPECT_DOUBLE_EQ(tween.value(), early);
    EXPECT_DOUBLE_EQ(tween.animation()->startValue().toDouble(), early);
    tween.animation()->setCurrentTime(90);
    EXPECT_NEAR(tween.value(), early + (0.3 - early) / 2, 1e-9);
    EXPECT_EQ(settled.count(), 0);
    tween.animation()->setCurrentTime(180);
    EXPECT_EQ(tween.value(), 0.3);
    EXPECT_FALSE(tween.moving());
    EXPECT_EQ(settled.count(), 1);

    // With reduced motion, read when the target changes, the value is there at once.
    tween.setTarget(1);
    ASSERT_TRUE(tween.moving());
    const MotionSetting reduced(true);
    tween.setTarget(2);
    EXPECT_FALSE(tween.moving());
    EXPECT_EQ(tween.value(), 2);
}

/// The Uninstall list of three applications, shown and active.
struct RowFade : ::testing::Test {
    ModelHarness h;
    std::unique_ptr<KeltoIconCache> icons = plainIcons();
    std::unique_ptr<KeltoUninstallList> view;
    std::vector<KeltoApplication> apps = {fakeApplication("/Applications/A.app", "A", "com.example.a", 1),
                                          fakeApplication("/Applications/B.app", "B", "com.example.b", 2),
                                          fakeApplication("/Applications/C.app", "C", "com.example.c", 3)};

    void SetUp() override {
        h.showUninstall(apps);
        view = std::make_unique<KeltoUninstallList>(*h.model, icons.get());
        view->resize(900, 500);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void toggle(int row) {
        h.model->toggleAppURL(apps[static_cast<std::size_t>(row)].url);
        ModelHarness::deliver();
    }
    KeltoTween* fade(int row) const { return view->fades().fade(apps[static_cast<std::size_t>(row)].id()); }
    /// The colour of a row's card just inside its leading edge, as the list paints it now.
    QColor fill(int row) const {
        const QRect rect = view->list()->visualRect(view->items().index(row));
        const QRectF card = KeltoApplicationDelegate::applicationLayout(rect).card;
        return view->list()->viewport()->grab().toImage().pixelColor(
            QPoint(static_cast<int>(card.left()) + 6, static_cast<int>(card.center().y())));
    }
};

TEST_F(RowFade, TheSelectedFillEasesOutAndADeselectionMidWayTurnsItBack) {
    const MotionSetting motion(false);
    const QColor unselected = fill(0);
    {
        const MotionSetting reduced(true); // a row selected with reduced motion: no fade at all
        toggle(1);
        EXPECT_EQ(fade(1), nullptr);
    }
    const QColor selected = fill(1);
    ASSERT_NE(selected, unselected);

    toggle(0);
    KeltoTween* tween = fade(0);
    ASSERT_NE(tween, nullptr);
    ASSERT_NE(tween->animation(), nullptr);
    EXPECT_EQ(tween->animation()->duration(), KeltoSelectionFades::durationMs);
    EXPECT_EQ(KeltoSelectionFades::durationMs, 140);
    EXPECT_EQ(tween->animation()->easingCurve(), keltoEaseOut());
    EXPECT_EQ(fill(0), unselected); // starts where it was
    tween->animation()->setCurrentTime(70);
    EXPECT_NEAR(tween->value(), 0.6846, 2e-3);
    const QColor between = fill(0);
    EXPECT_NE(between, unselected);
    EXPECT_NE(between, selected);

    // Deselected mid-way: the same fade turns back from where it is.
    toggle(0);
    ASSERT_EQ(fade(0), tween);
    EXPECT_EQ(tween->target(), 0);
    EXPECT_NEAR(tween->value(), 0.6846, 2e-3);
    EXPECT_EQ(fill(0), between);
    tween->animation()->setCurrentTime(140);
    EXPECT_EQ(fade(0), nullptr);
    EXPECT_EQ(view->fades().progress(apps[0].id(), false), 0);
    EXPECT_EQ(fill(0), unselected);

    // Selected to the end: the colour of a row that is simply selected.
    toggle(0);
    fade(0)->animation()->setCurrentTime(140);
    EXPECT_EQ(fill(0), selected);
}

TEST(QueueCount, AResultArrivingMidWayRetargetsAndTheCountEndsExact) {
    const MotionSetting motion(false);
    ModelHarness h;
    const std::unique_ptr<KeltoIconCache> icons = plainIcons();
    const std::vector<KeltoApplication> apps = {
        fakeApplication("/Applications/A.app", "A", "com.example.a", 1),
        fakeApplication("/Applications/B.app", "B", "com.example.b", 2),
        fakeApplication("/Applications/C.app", "C", "com.example.c", 3)};
    h.showUninstall(apps);
    for (const KeltoApplication& app : apps) {
        h.model->toggleAppURL(app.url);
    }
    h.model->startUninstallQueue(true); // its run waits in the executor: results come from the test
    ModelHarness::deliver();
    KeltoQueueView view(*h.model, icons.get());
    view.show();
    auto* count = view.findChild<QLabel*>("queueCount");
    auto* bar = view.findChild<QProgressBar*>("queueProgress");
    auto result = [&](std::size_t index) {
        h.model->applyQueueResult(index, {fakeRecord(fakeBundleItem(apps[index]), KeltoRecordState::trashed)},
                                  {}, false, false);
        ModelHarness::deliver();
    };
    ASSERT_EQ(count->text(), "0 / 3");

    result(0);
    KeltoTween& shown = view.shownProcessed();
    ASSERT_NE(shown.animation(), nullptr);
    EXPECT_EQ(shown.animation()->duration(), KeltoQueueView::countDurationMs);
    EXPECT_EQ(KeltoQueueView::countDurationMs, 180);
    EXPECT_EQ(shown.animation()->easingCurve(), keltoEaseInOut());
    shown.animation()->setCurrentTime(45);
    EXPECT_EQ(count->text(), "0 / 3");
    EXPECT_NEAR(static_cast<double>(bar->value()) / bar->maximum(), 0.1292 / 3, 1e-3);

    result(1); // mid-way: on from here to the newest count
    ASSERT_NE(shown.animation(), nullptr);
    EXPECT_EQ(shown.target(), 2);
    EXPECT_NEAR(shown.animation()->startValue().toDouble(), 0.1292, 2e-3);
    shown.animation()->setCurrentTime(180);
    EXPECT_EQ(count->text(), "2 / 3");
    EXPECT_EQ(bar->value() * 3, bar->maximum() * 2);

    const MotionSetting reduced(true);
    result(2);
    EXPECT_FALSE(shown.moving());
    EXPECT_EQ(count->text(), "3 / 3");
    EXPECT_EQ(bar->value(), bar->maximum());
}

} // namespace
} // namespace ostrel
