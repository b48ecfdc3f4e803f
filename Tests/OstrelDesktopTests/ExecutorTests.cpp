/*
 * Pushes bursts of input through a job worker, a newest-value slot and a change coalescer, then
 * checks what comes out and in what order. The vectors and counters that the callbacks fill have
 * no lock, so the tests depend on where and when those callbacks run. The slot and the coalescer
 * are observed through waitUntil, as their callbacks come after the call that caused them.
 */
#include "OstrelDesktop/Executor.hpp"
#include "OstrelDesktop/MainThread.hpp"
#include "TestSupport/QtWait.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <vector>

namespace ostrel {
namespace {

TEST(SerialWorker, RunsJobsInOrderAndFinishesThemBeforeItGoes) {
    std::vector<int> order;
    {
        // Leaving this scope destroys the worker. The checks below need its destructor to have run
        // every job, including those still queued.
        SerialWorker worker;
        for (int i = 0; i < 100; ++i) {
            worker.submit([&order, i] { order.push_back(i); });
        }
        // Sits between entries 99 and 100, so finding 100 at the end shows that the queue went on
        // after the exception.
        worker.submit([] { throw std::runtime_error("a job that fails does not end the worker"); });
        worker.submit([&order] { order.push_back(100); });
    }
    ASSERT_EQ(order.size(), 101U);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(LatestValue, AFloodOfReportsArrivesAsTheNewestOnly) {
    std::vector<int> delivered;
    LatestValue<int> slot([&delivered](int value) { delivered.push_back(value); });
    std::latch sent(1);
    std::thread sender([&] {
        for (int i = 1; i <= 10000; ++i) {
            slot.store(i);
        }
        sent.count_down();
    });
    sent.wait();
    sender.join();
    // Waits for the last value and not for a count, because how many earlier values get through
    // depends on timing.
    ASSERT_TRUE(testing::waitUntil([&] { return !delivered.empty() && delivered.back() == 10000; }));
    EXPECT_LT(delivered.size(), 10000U);
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
}

TEST(ChangeCoalescer, ManyMarksInOneTurnNotifyOnce) {
    QObject owner;
    int notified = 0;
    ChangeCoalescer coalescer(&owner, [&notified] { ++notified; });
    for (int i = 0; i < 50; ++i) {
        coalescer.mark();
    }
    // Still 0 straight after the marks: mark() must not call back from within itself.
    EXPECT_EQ(notified, 0);
    ASSERT_TRUE(testing::waitUntil([&] { return notified == 1; }));
    // Another turn of the loop would bring out a second, late notification.
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, 1);
    coalescer.mark();
    ASSERT_TRUE(testing::waitUntil([&] { return notified == 2; }));
}

} // namespace
} // namespace ostrel
