// Proof that nothing is lost: every system call of a run of moves fails in turn, or ends the
// process, and afterwards every item is in exactly one place that its journal record names.
#include "KeltoMoveFixtures.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

/// One home with its service over a fault injector, reviewed and ready to run.
struct SweptRun {
    MovingHome home;
    FaultInjector faults{quickDisk()};
    std::unique_ptr<KeltoService> kelto = movingService(home.platform, home.place.scope(), faults.calls());
    KeltoReview review = home.review(*kelto);

    /// Runs every item of the review; whether the run threw.
    bool execute(std::string* error = nullptr) {
        try {
            kelto->execute(review.id, MovingHome::everything(review), false, StorageCancellation::never());
        } catch (const std::exception& failure) {
            if (error != nullptr) {
                *error = failure.what();
            }
            return true;
        }
        return false;
    }
};

} // namespace

TEST(KeltoFaultSweep, AGreenRunMovesEveryItemToTheTrash) {
    SweptRun run;
    run.faults.reset();
    auto records = run.kelto->execute(run.review.id, MovingHome::everything(run.review), false,
                                      StorageCancellation::never());
    ASSERT_EQ(records.size(), 3U);
    for (const KeltoRecord& record : records) {
        EXPECT_EQ(record.state, KeltoRecordState::trashed) << record.originalURL.path() << ": " << record.message;
    }
    EXPECT_EQ(joined(run.home.broken(false)), "");
    run.faults.reset();
    run.kelto->history();
    EXPECT_EQ(joined(run.home.broken(true)), "");
    EXPECT_FALSE(run.kelto->review());
    EXPECT_FALSE(run.kelto->changing());
}

TEST(KeltoFaultSweep, EveryFailedCallLeavesEveryItemInOnePlaceItsRecordNames) {
    std::vector<RecordedCall> green;
    {
        SweptRun run;
        run.faults.reset();
        ASSERT_FALSE(run.execute());
        green = run.faults.log();
        ASSERT_EQ(joined(run.home.broken(false)), "");
    }
    ASSERT_GT(green.size(), 100U);

    struct Fault {
        std::size_t call;
        int error;
    };
    std::vector<Fault> plan;
    for (std::size_t k = 1; k <= green.size(); ++k) {
        for (int error : sweepErrors(green[k - 1].operation)) {
            plan.push_back({k, error});
        }
    }
    // What went wrong in one faulty run, in words; empty when every promise held.
    struct Outcome {
        std::string problems;
        std::size_t lost = 0;
    };
    std::vector<Outcome> outcomes(plan.size());
    auto sweep = [&](const Fault& fault, Outcome& outcome) {
        SweptRun run;
        run.faults.reset();
        run.faults.failCall(fault.call, fault.error);
        std::string thrown;
        const bool threw = run.execute(&thrown);
        std::vector<std::string> problems;
        const auto log = run.faults.log();
        if (log.size() < fault.call || log[fault.call - 1].operation != green[fault.call - 1].operation) {
            problems.push_back("the run took another path before the fault");
        }
        // A run that throws leaves the service idle with its review; one that returns clears it.
        if (run.kelto->changing()) {
            problems.push_back("still changing");
        }
        const auto pending = run.kelto->review();
        if (threw && (!pending || pending->id != run.review.id)) {
            problems.push_back("threw (" + thrown + ") without keeping its review");
        }
        if (!threw && pending) {
            problems.push_back("returned with the review still pending");
        }
        problems.push_back(""); // separates the state after the run from the state after history
        for (const std::string& problem : run.home.broken(false)) {
            problems.push_back(problem);
        }
        run.faults.reset();
        try {
            run.kelto->history();
        } catch (const std::exception& error) {
            problems.push_back(std::string("history failed: ") + error.what());
        }
        for (const std::string& problem : run.home.broken(true)) {
            problems.push_back("after history: " + problem);
        }
        for (const auto& item : run.home.items) {
            if (locate(run.home.place, item.path, item.identity).count == 0) {
                ++outcome.lost;
            }
        }
        if (problems.size() > 1 || !problems.front().empty()) {
            outcome.problems = (threw ? "threw: " + thrown : std::string("returned")) + "\n" + joined(problems);
        }
    };

    // Each run has a home of its own; they wait mostly for the disk, so several run at once.
    const auto started = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < plan.size(); i = next++) {
                sweep(plan[i], outcomes[i]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::size_t lost = 0;
    std::map<std::string, std::size_t> byOperation;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const RecordedCall& call = green[plan[i].call - 1];
        ++byOperation[call.operation];
        lost += outcomes[i].lost;
        EXPECT_EQ(outcomes[i].problems, "") << "call " << plan[i].call << " " << call.operation << " "
                                            << call.argument << " failed with " << plan[i].error;
    }
    std::string summary;
    for (const auto& [operation, count] : byOperation) {
        summary += " " + operation + "=" + std::to_string(count);
    }
    std::printf("[ sweep    ] %zu calls swept, %zu faults injected (%s), %zu items lost, %.1f s\n", green.size(),
                plan.size(), summary.c_str() + 1, lost, seconds);
    EXPECT_EQ(lost, 0U);
}

TEST(KeltoFaultSweep, AfterTheProcessEndsAtAnyCallAFreshServiceSettlesEveryRecordTruly) {
    GTEST_FLAG_SET(death_test_style, "fast");
    std::size_t calls = 0;
    {
        SweptRun run;
        run.faults.reset();
        ASSERT_FALSE(run.execute());
        calls = run.faults.callCount();
    }
    std::size_t restored = 0;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE("the process ends before call " + std::to_string(k));
        SweptRun run;
        run.faults.reset();
        run.faults.exitAtCall(k);
        EXPECT_EXIT(
            {
                run.execute();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(86), "");

        // A new process: a fresh service over the same folders lists the history.
        auto fresh = movingService(run.home.platform, run.home.place.scope(), quickDisk());
        std::vector<KeltoRecord> records;
        ASSERT_NO_THROW(records = fresh->history());
        EXPECT_EQ(joined(run.home.broken(true)), "");
        // What a settled record offers to restore comes back to its original folder.
        for (const KeltoRecord& record : records) {
            if (!record.canRestore()) {
                continue;
            }
            EXPECT_NO_THROW(fresh->restore(record.id)) << record.originalURL.path() << ": " << record.message;
            ++restored;
        }
        for (const auto& item : run.home.items) {
            if (std::any_of(records.begin(), records.end(),
                            [&](const KeltoRecord& r) { return r.canRestore() && r.originalURL.path() == item.path; })) {
                EXPECT_EQ(placeName(locate(run.home.place, item.path, item.identity).place), std::string("original"))
                    << item.path;
            }
        }
        EXPECT_EQ(joined(run.home.broken(true)), "") << "after restoring";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ crashes  ] %zu calls, the process ended before each; %zu settled items restored, %.1f s\n", calls,
                restored, seconds);
}
