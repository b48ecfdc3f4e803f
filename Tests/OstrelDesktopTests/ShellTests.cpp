/*
 * Covers three pieces of the desktop shell: fitting a window frame to a screen, letting one
 * instance per folder and name be the primary, and turning process signals into Qt signals. The
 * last two report through the event loop, so their tests attach a QSignalSpy first, cause the
 * event and then wait.
 */
#include "OstrelDesktop/SingleInstance.hpp"
#include "OstrelDesktop/TerminationSignals.hpp"
#include "OstrelDesktop/WindowPlacement.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ostrel {
namespace {

TEST(WindowPlacement, FramesAreShrunkAndMovedIntoTheVisibleArea) {
    struct Case {
        QRect frame;
        std::optional<QRect> visible;
        QRect expected;
    };
    // Size is limited first, then position. In the fourth row 1500 + 1060 passes the right edge at
    // 1920, so x becomes 1920 - 1060 = 860, and y becomes 1080 - 720 = 360. On the second screen
    // the right edge is 1920 + 1280 = 3200, which gives x = 2400.
    const Case cases[] = {
        {{100, 100, 1060, 720}, QRect(0, 0, 1920, 1080), {100, 100, 1060, 720}},  // fits
        {{0, 0, 1060, 720}, QRect(0, 0, 1024, 600), {0, 0, 1024, 600}},           // small screen: shrunk
        {{-50, -30, 1060, 720}, QRect(0, 25, 1920, 1055), {0, 25, 1060, 720}},    // above and left: moved in
        {{1500, 900, 1060, 720}, QRect(0, 0, 1920, 1080), {860, 360, 1060, 720}}, // below and right
        {{3000, 0, 800, 600}, QRect(1920, 0, 1280, 1024), {2400, 0, 800, 600}},   // a second screen
        {{10, 10, 1060, 720}, std::nullopt, {10, 10, 1060, 720}},                 // no screen: unchanged
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(clampedFrame(entry.frame, entry.visible), entry.expected);
    }
}

TEST(SingleInstance, TheSecondClaimAsksTheFirstToShowItself) {
    testing::TempDir home;
    QString folder = QString::fromStdString(home / "state");
    // Has to stay alive while the second one claims, with the same folder and name. Both live in
    // this one process, so the claim must exclude a rival inside a process too.
    SingleInstance first(folder, QStringLiteral("kelto"));
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    SingleInstance second(folder, QStringLiteral("kelto"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    EXPECT_TRUE(testing::waitUntil([&] { return shown.count() == 1; }));
    struct stat status {};
    ASSERT_EQ(::stat((home / "state").c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0700U); // made private, as the engine makes its folder
}

TEST(SingleInstance, ALinkedLockIsRefused) {
    testing::TempDir home;
    home.mkdir("state");
    home.write("elsewhere", "x");
    // The lock's file name is formed from the instance name. The link points at a file that
    // exists, so opening through it would work; the claim must fail because it is a link.
    ASSERT_EQ(::symlink((home / "elsewhere").c_str(), (home / "state/.kelto.lock").c_str()), 0);
    SingleInstance instance(QString::fromStdString(home / "state"), QStringLiteral("kelto"));
    EXPECT_EQ(instance.claim(), SingleInstance::Role::failed);
    EXPECT_FALSE(instance.failure().isEmpty());
}

TEST(TerminationSignals, SigtermArrivesAsASignalOnTheEventLoop) {
    // Must exist before the raise below, as the default action of SIGTERM would end the test
    // process.
    TerminationSignals termination;
    QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
    ::raise(SIGTERM);
    ASSERT_TRUE(testing::waitUntil([&] { return requested.count() == 1; }));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(testing::waitUntil([&] { return requested.count() == 2; }));
}

} // namespace
} // namespace ostrel
