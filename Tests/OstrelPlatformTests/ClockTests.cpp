/*
 * Checks that the process start time lies between the machine's boot, as the kernel reports it,
 * and the present, and that repeated calls agree.
 */
#include "OstrelPlatform/Clock.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <time.h>

namespace platform = ostrel::platform;

TEST(Clock, TheProcessStartedAfterTheMachineAndBeforeNow) {
    const platform::Timespec start = platform::processStartTime();
    timespec now{};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
    EXPECT_TRUE(start.seconds < now.tv_sec ||
                (start.seconds == now.tv_sec && start.nanoseconds <= now.tv_nsec));
    EXPECT_GE(start.nanoseconds, 0);
    EXPECT_LT(start.nanoseconds, 1'000'000'000);

    std::ifstream stat("/proc/stat");
    std::string key;
    long long booted = 0;
    while (stat >> key) {
        if (key == "btime") {
            stat >> booted;
            break;
        }
    }
    ASSERT_GT(booted, 0);
    // The boot time is given in whole seconds, so one second of slack allows for rounding.
    EXPECT_GE(start.seconds, booted - 1);
    EXPECT_EQ(platform::processStartTime(), start) << "taken once";
}
