// Proof that nothing is lost: every system call of a run of moves fails in turn, or ends the
// process, and afterwards every item is in exactly one place that its journal record names.
#include "KeltoMoveFixtures.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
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
        EXPECT_EQ(record.state, KeltoRecordState::trashed)
            << record.originalURL.path() << ": " << record.message;
    }
    EXPECT_EQ(joined(run.home.broken(false)), "");
    run.faults.reset();
    run.kelto->history();
    EXPECT_EQ(joined(run.home.broken(true)), "");
    EXPECT_FALSE(run.kelto->review());
    EXPECT_FALSE(run.kelto->changing());
}

namespace {

/// The figures of one sweep.
struct SweepReport {
    std::size_t calls = 0;  // calls of the run that were failed in turn
    std::size_t faults = 0; // runs, one per error injected at one call
    std::size_t lost = 0;   // items found in no place after a run
    std::map<std::string, std::size_t> byOperation;
    double seconds = 0;

    std::string describe(const char* name) const {
        std::string operations;
        for (const auto& [operation, count] : byOperation) {
            operations += (operations.empty() ? "" : " ") + operation + "=" + std::to_string(count);
        }
        char line[512];
        std::snprintf(line, sizeof line,
                      "[ sweep    ] %s: %zu calls swept, %zu faults injected (%s), %zu items lost, %.1f s",
                      name, calls, faults, operations.c_str(), lost, seconds);
        return line;
    }
};

/// Fails, in a run of its own each, every call from `first` on of the run that `base` arranges,
/// with every error `sweepErrors` gives for it, and checks every promise after each run and again
/// after `history()`. With `settleThrown`, a run that threw (its journal failed while it handled
/// a failure) may leave prepared and staged records behind until `history()` settles them.
SweepReport sweep(const std::function<void(FaultInjector&)>& base, std::size_t first,
                  bool settleThrown = false) {
    std::vector<RecordedCall> green;
    {
        SweptRun run;
        run.faults.reset();
        base(run.faults);
        run.execute();
        green = run.faults.log();
        EXPECT_EQ(joined(run.home.broken(false)), "") << "the run before faults";
    }
    EXPECT_GT(green.size(), first);

    struct Fault {
        std::size_t call;
        int error;
    };
    std::vector<Fault> plan;
    for (std::size_t k = first; k <= green.size(); ++k) {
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
    auto once = [&](const Fault& fault, Outcome& outcome) {
        SweptRun run;
        run.faults.reset();
        base(run.faults);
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
        for (const std::string& problem : run.home.broken(false, threw && settleThrown)) {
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
        if (!problems.empty()) {
            outcome.problems =
                (threw ? "threw: " + thrown : std::string("returned")) + "\n" + joined(problems);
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
                once(plan[i], outcomes[i]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    SweepReport report;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.calls = green.size() + 1 - first;
    report.faults = plan.size();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const RecordedCall& call = green[plan[i].call - 1];
        ++report.byOperation[call.operation];
        report.lost += outcomes[i].lost;
        EXPECT_EQ(outcomes[i].problems, "") << "call " << plan[i].call << " " << call.operation << " "
                                            << call.argument << " failed with " << plan[i].error;
    }
    return report;
}

} // namespace

TEST(KeltoFaultSweep, EveryFailedCallLeavesEveryItemInOnePlaceItsRecordNames) {
    const SweepReport report = sweep([](FaultInjector&) {}, 1);
    std::printf("%s\n", report.describe("a green run").c_str());
    EXPECT_GT(report.calls, 100U);
    EXPECT_EQ(report.lost, 0U);
}

TEST(KeltoFaultSweep, EveryFailedCallWhileAnItemIsMovedBackKeepsItsRecordTrue) {
    // The Trash refuses the first item, which then goes back to its folder; every call from that
    // refusal on fails in turn, the move back's included.
    auto refuseFirstTrash = [](FaultInjector& faults) { faults.failCall("renameat2", 2, EIO); };
    std::size_t refusal = 0;
    {
        SweptRun run;
        run.faults.reset();
        refuseFirstTrash(run.faults);
        run.execute();
        refusal = run.faults.find("renameat2", "", run.faults.find("renameat2").value_or(0) + 1).value_or(0);
        ASSERT_GT(refusal, 0U);
        const auto records = journalOnDisk(run.home.place);
        ASSERT_EQ(records.size(), 3U);
        EXPECT_EQ(records[0].state, KeltoRecordState::failed);
        EXPECT_EQ(records[0].message, "The operation couldn’t be completed. Input/output error.");
    }
    // With two faults a journal save can fail after the item went back; the record on disk is then
    // behind until history settles it.
    const SweepReport report = sweep(refuseFirstTrash, refusal + 1, true);
    std::printf("%s\n", report.describe("after a refused Trash").c_str());
    EXPECT_EQ(report.lost, 0U);
}

namespace {

/// Ends the process (a death test) before every call from `first` on of the run that `base`
/// arranges, then lists the history with a fresh service over the same folders: every item is in
/// one place, every settled record says which, and what they offer to restore comes back.
/// Returns the number of calls and of restored items.
std::pair<std::size_t, std::size_t> crashEverywhere(const std::function<void(FaultInjector&)>& base,
                                                    std::size_t first) {
    GTEST_FLAG_SET(death_test_style, "fast");
    std::size_t calls = 0;
    {
        SweptRun run;
        run.faults.reset();
        base(run.faults);
        run.execute();
        calls = run.faults.callCount();
    }
    std::size_t restored = 0;
    for (std::size_t k = first; k <= calls; ++k) {
        SCOPED_TRACE("the process ends before call " + std::to_string(k));
        SweptRun run;
        run.faults.reset();
        base(run.faults);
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
        EXPECT_NO_THROW(records = fresh->history());
        EXPECT_EQ(joined(run.home.broken(true)), "");
        // An item that reached the Trash is restorable, wherever the run ended after its move.
        for (const auto& item : run.home.items) {
            if (locate(run.home.place, item.path, item.identity).place != Place::trash) {
                continue;
            }
            const auto last = std::find_if(records.begin(), records.end(), [&](const KeltoRecord& record) {
                return record.originalURL.path() == item.path;
            });
            if (last == records.end()) {
                ADD_FAILURE() << item.path << " is in the Trash without a record";
                continue;
            }
            EXPECT_EQ(last->state, KeltoRecordState::trashed) << item.path << ": " << last->message;
        }
        // What a settled record offers to restore comes back to its original folder.
        for (const KeltoRecord& record : records) {
            if (!record.canRestore()) {
                continue;
            }
            EXPECT_NO_THROW(fresh->restore(record.id)) << record.originalURL.path() << ": " << record.message;
            const auto item = std::find_if(run.home.items.begin(), run.home.items.end(), [&](const auto& i) {
                return i.path == record.originalURL.path();
            });
            EXPECT_EQ(placeName(locate(run.home.place, item->path, item->identity).place),
                      std::string("original"))
                << item->path;
            ++restored;
        }
        EXPECT_EQ(joined(run.home.broken(true)), "") << "after restoring";
    }
    return {calls + 1 - first, restored};
}

} // namespace

TEST(KeltoFaultSweep, AfterTheProcessEndsAtAnyCallAFreshServiceSettlesEveryRecordTruly) {
    const auto started = std::chrono::steady_clock::now();
    const auto [calls, restored] = crashEverywhere([](FaultInjector&) {}, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "[ crashes  ] a green run: the process ended before each of %zu calls; %zu settled items restored, "
        "%.1f s\n",
        calls, restored, seconds);
}

TEST(KeltoFaultSweep, AfterTheProcessEndsWhileAnItemIsMovedBackEveryRecordIsSettledTruly) {
    auto refuseFirstTrash = [](FaultInjector& faults) { faults.failCall("renameat2", 2, EIO); };
    std::size_t refusal = 0;
    {
        SweptRun run;
        run.faults.reset();
        refuseFirstTrash(run.faults);
        run.execute();
        refusal = run.faults.find("renameat2", "", run.faults.find("renameat2").value_or(0) + 1).value_or(0);
    }
    ASSERT_GT(refusal, 0U);
    const auto started = std::chrono::steady_clock::now();
    const auto [calls, restored] = crashEverywhere(refuseFirstTrash, refusal + 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "[ crashes  ] after a refused Trash: the process ended before each of %zu calls; %zu settled items "
        "restored, %.1f s\n",
        calls, restored, seconds);
}

namespace {

/// A run that moved every item to the Trash, ready to restore them.
struct SweptRestore : SweptRun {
    std::vector<KeltoRecord> moved;

    SweptRestore() {
        faults.reset();
        moved =
            kelto->execute(review.id, MovingHome::everything(review), false, StorageCancellation::never());
        EXPECT_EQ(moved.size(), 3U);
        faults.reset();
    }

    /// Restores every moved item in turn; the failures are the sweep's own.
    void restoreAll() {
        for (const KeltoRecord& record : moved) {
            try {
                kelto->restore(record.id);
            } catch (const std::exception&) {
            }
        }
    }
};

/// What the home breaks after a fresh look at the history, and again after restoring what the
/// settled records still offer.
std::string brokenAfterHistory(SweptRestore& run, KeltoService& kelto) {
    std::vector<std::string> problems;
    std::vector<KeltoRecord> records;
    try {
        records = kelto.history();
    } catch (const std::exception& error) {
        problems.push_back(std::string("history failed: ") + error.what());
    }
    for (const std::string& problem : run.home.broken(true)) {
        problems.push_back("after history: " + problem);
    }
    for (const KeltoRecord& record : records) {
        if (record.canRestore()) {
            try {
                kelto.restore(record.id);
            } catch (const std::exception& error) {
                problems.push_back(record.originalURL.path() + " does not restore: " + error.what());
            }
        }
    }
    for (const std::string& problem : run.home.broken(true)) {
        problems.push_back("after restoring: " + problem);
    }
    for (const auto& item : run.home.items) {
        if (placeName(locate(run.home.place, item.path, item.identity).place) != std::string("original")) {
            problems.push_back(item.path + " is not back");
        }
    }
    return joined(problems);
}

} // namespace

TEST(KeltoFaultSweep, ARestoreThatFailsOrEndsAtAnyCallLeavesRecordsThatHistoryMakesTrue) {
    GTEST_FLAG_SET(death_test_style, "fast");
    std::vector<RecordedCall> green;
    {
        SweptRestore run;
        run.restoreAll();
        green = run.faults.log();
        EXPECT_EQ(joined(run.home.broken(true)), "") << "the restores before faults";
    }
    ASSERT_GT(green.size(), 10U);
    std::size_t faults = 0;
    for (std::size_t k = 1; k <= green.size(); ++k) {
        for (int error : sweepErrors(green[k - 1].operation)) {
            SCOPED_TRACE("call " + std::to_string(k) + " " + green[k - 1].operation + " " +
                         green[k - 1].argument + " fails with " + std::to_string(error));
            SweptRestore run;
            run.faults.failCall(k, error);
            run.restoreAll();
            EXPECT_FALSE(run.kelto->changing());
            run.faults.reset();
            EXPECT_EQ(brokenAfterHistory(run, *run.kelto), "");
            ++faults;
        }
        SCOPED_TRACE("the process ends before call " + std::to_string(k));
        SweptRestore run;
        run.faults.exitAtCall(k);
        EXPECT_EXIT(
            {
                run.restoreAll();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(86), "");
        auto fresh = movingService(run.home.platform, run.home.place.scope(), quickDisk());
        EXPECT_EQ(brokenAfterHistory(run, *fresh), "");
    }
    std::printf("[ sweep    ] restore: %zu calls swept, %zu faults injected, %zu crashes\n", green.size(),
                faults, green.size());
}
