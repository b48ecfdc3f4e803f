// The History row's motion when its original location opens or closes: its length and curve, a
// change mid-way, a record that changes or goes while its row moves, and reduced motion.

#include "KeltoHistoryFixture.hpp"
#include "Look/KeltoMotion.hpp"
#include "Look/KeltoPalette.hpp"
#include "TestSupport/QtWait.hpp"

namespace ostrel {
namespace {

using testing::HistoryViewTest;
using testing::journalRecord;
using testing::rowRect;

/// Motion is reduced while one lives.
struct ReducedMotion {
    ReducedMotion() { KeltoAccessibility::setReduceMotion(true); }
    ~ReducedMotion() { KeltoAccessibility::setReduceMotion(false); }
};

struct HistoryMotionTest : HistoryViewTest {
    int height(int row) const { return rowRect(view->list(), row).height(); }
    /// The height of a row at rest, as its record and openness make it at the list's width.
    int restingHeight(const KeltoRecord& record, bool open) const {
        return KeltoHistoryDelegate::layout(record, open, rowRect(view->list(), 0)).height;
    }
    double openness(const KeltoRecord& record) const { return view->items().openness(record.id); }
    bool idle() const { return view->items().motion().idle(); }
};

TEST_F(HistoryMotionTest, ARowOpensWithAnEaseOutOf120MillisecondsAndEndsExactlyOpen) {
    const KeltoRecord record = journalRecord("folder", KeltoRecordState::trashed);
    load({record, journalRecord("other", KeltoRecordState::trashed)});
    const int closed = height(0);
    const int open = restingHeight(record, true);
    ASSERT_GT(open, closed);

    view->setExpanded(record.id, true);
    QVariantAnimation* motion = motionOf(record);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->duration(), 120);
    EXPECT_EQ(motion->easingCurve(), keltoEaseOut());
    EXPECT_EQ(motionOf(*view->items().record(1)), nullptr); // only the row that changes moves
    motion->pause();
    int before = closed;
    for (int ms : {20, 50, 100}) {
        motion->setCurrentTime(ms);
        testing::settle();
        EXPECT_DOUBLE_EQ(openness(record), keltoEaseOut().valueForProgress(ms / 120.0));
        EXPECT_GE(height(0), before) << ms;
        EXPECT_LE(height(0), open) << ms;
        before = height(0);
    }
    // Most of the way at less than half the time.
    motion->setCurrentTime(50);
    testing::settle();
    EXPECT_GT(height(0) - closed, (open - closed) / 2);
    EXPECT_LT(height(0), open);
    motion->setCurrentTime(120);
    testing::settle();
    EXPECT_TRUE(idle());
    EXPECT_EQ(openness(record), 1.0);
    EXPECT_EQ(height(0), open);
    EXPECT_EQ(height(1), closed);
}

TEST_F(HistoryMotionTest, ARowClosedWhileItOpensTurnsBackFromWhereItIsAndEndsExactlyClosed) {
    const KeltoRecord record = journalRecord("folder", KeltoRecordState::trashed);
    load({record});
    const int closed = height(0);
    view->setExpanded(record.id, true);
    motionOf(record)->pause();
    motionOf(record)->setCurrentTime(60);
    testing::settle();
    const double midway = openness(record);
    const int midHeight = height(0);
    ASSERT_GT(midway, 0.5); // an ease-out is past half-way at half its time

    std::vector<double> seen; // every openness the row reports from here on
    QObject::connect(&view->items(), &KeltoHistoryItems::rowResized, view.get(),
                     [&] { seen.push_back(openness(record)); });
    view->setExpanded(record.id, false);
    QVariantAnimation* back = motionOf(record);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->startValue().toDouble(), midway);
    EXPECT_EQ(back->endValue().toDouble(), 0.0);
    EXPECT_EQ(back->duration(), 120);
    testing::settle();
    EXPECT_LE(height(0), midHeight); // no jump back to open or closed

    // Played by the clock this time.
    ASSERT_TRUE(testing::waitUntil([&] { return idle(); }, 2000));
    testing::settle();
    ASSERT_FALSE(seen.empty());
    for (double value : seen) {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, midway);
    }
    EXPECT_EQ(openness(record), 0.0);
    EXPECT_EQ(height(0), closed);
    EXPECT_TRUE(view->expandedRecords().empty());
}

TEST_F(HistoryMotionTest, WithReducedMotionARowShowsItsEndAtOnceEvenWhenItWasMoving) {
    const KeltoRecord record = journalRecord("folder", KeltoRecordState::trashed);
    load({record});
    const int closed = height(0);
    {
        ReducedMotion reduced;
        view->setExpanded(record.id, true);
        EXPECT_EQ(motionOf(record), nullptr);
        EXPECT_EQ(openness(record), 1.0);
        testing::settle();
        EXPECT_EQ(height(0), restingHeight(record, true));
        view->setExpanded(record.id, false);
        testing::settle();
        EXPECT_EQ(height(0), closed);
    }
    // Motion is read when a change starts: a row moving when it becomes reduced stops at its end.
    view->setExpanded(record.id, true);
    motionOf(record)->pause();
    motionOf(record)->setCurrentTime(40);
    ReducedMotion reduced;
    view->setExpanded(record.id, false);
    EXPECT_TRUE(idle());
    testing::settle();
    EXPECT_EQ(height(0), closed);
}

TEST_F(HistoryMotionTest, ARecordThatChangesOrGoesWhileItsRowMovesLeavesNothingBehind) {
    KeltoRecord staged =
        journalRecord("staged", KeltoRecordState::staged, 2'000'000,
                      "The item stays in staging; restore it or move it to the Trash yourself.");
    const KeltoRecord other = journalRecord("other", KeltoRecordState::trashed);
    load({staged, other});
    view->setExpanded(staged.id, true);
    motionOf(staged)->pause();
    motionOf(staged)->setCurrentTime(60);

    // Restored meanwhile: its message and Restore go, and the row goes on opening at its new size.
    staged.state = KeltoRecordState::restored;
    load({staged, other});
    ASSERT_NE(motionOf(staged), nullptr);
    finishMotion();
    EXPECT_EQ(height(0), restingHeight(staged, true));
    EXPECT_TRUE(parts(0).restore.isEmpty());

    // Gone from a new journal while it closes: its motion goes with it, and the rows that stay
    // are exactly as they rest.
    view->setExpanded(other.id, true);
    finishMotion();
    view->setExpanded(other.id, false);
    motionOf(other)->pause();
    motionOf(other)->setCurrentTime(30);
    const KeltoRecord newer = journalRecord("newer", KeltoRecordState::trashed);
    load({newer, staged});
    EXPECT_TRUE(idle());
    EXPECT_EQ(height(0), restingHeight(newer, false));
    EXPECT_EQ(height(1), restingHeight(staged, true));
}

} // namespace
} // namespace ostrel
