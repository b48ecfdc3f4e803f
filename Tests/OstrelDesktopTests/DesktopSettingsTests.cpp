/*
 * Runs DesktopSettings against a fake settings portal on a private session bus and checks the
 * colour scheme and reduced-motion values it reports. The value a portal holds is set before the
 * settings object is constructed, because construction performs the first read and waits for it up
 * to the given bound. Later changes arrive as announcements, so those tests wait until the
 * expected value appears. Silent, late and absent portals cover the cases in which that first read
 * brings nothing in time.
 */
#include "OstrelDesktop/DesktopSettings.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/SettingsPortal.hpp"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsPortal;
using testing::PrivateSessionBus;

const QString colorScheme = QStringLiteral("color-scheme");
const QString reducedMotion = QStringLiteral("reduced-motion");

/// Every test's own bus; without dbus-daemon the test is skipped, any other failure fails it.
#define OSTREL_PRIVATE_BUS(bus)                                                                              \
    PrivateSessionBus bus;                                                                                   \
    if (bus.daemonMissing()) {                                                                               \
        GTEST_SKIP() << bus.failure().toStdString();                                                         \
    }                                                                                                        \
    ASSERT_TRUE(bus.failure().isEmpty()) << bus.failure().toStdString()

TEST(DesktopSettings, ReadsTheSchemeAndReducedMotionAtStartFromEitherKindOfPortal) {
    OSTREL_PRIVATE_BUS(bus);
    struct Case {
        const char* name;
        QVariant scheme;
        QVariant motion;
        DesktopColorScheme expectedScheme;
        bool expectedMotion;
    };
    // The u suffix matters: the values are accepted as unsigned integers, so a plain 1 is another
    // type and counts as not set. For the scheme 1 is dark and 2 is light, while for motion 1
    // alone means reduced; 7 and 2 in the fourth row fall outside these and give the defaults.
    const Case cases[] = {
        {"dark", QVariant::fromValue(1u), QVariant::fromValue(1u), DesktopColorScheme::preferDark, true},
        {"light", QVariant::fromValue(2u), QVariant::fromValue(0u), DesktopColorScheme::preferLight, false},
        {"no preference", QVariant::fromValue(0u), QVariant::fromValue(0u), DesktopColorScheme::noPreference,
         false},
        {"unknown values", QVariant::fromValue(7u), QVariant::fromValue(2u), DesktopColorScheme::noPreference,
         false},
        {"another type", QVariant::fromValue(QStringLiteral("dark")), QVariant::fromValue(1),
         DesktopColorScheme::noPreference, false}, // a text, and a signed 1
        {"not set", QVariant(), QVariant(), DesktopColorScheme::noPreference, false},
    };
    for (FakeSettingsPortal::Kind kind :
         {FakeSettingsPortal::Kind::current, FakeSettingsPortal::Kind::older}) {
        // Lives for one round of the outer loop, so the portal of one kind is gone before the next
        // kind starts on the same bus.
        FakeSettingsPortal portal(bus, kind);
        ASSERT_TRUE(portal.running());
        for (const Case& c : cases) {
            // Both keys are set in every case because the portal is shared between cases; the last
            // row would otherwise still see the values of the row before it.
            portal.set(colorScheme, c.scheme);
            portal.set(reducedMotion, c.motion);
            // A new object on its own connection for each case, since this test is about the read
            // at construction and not about following changes.
            DesktopSettings settings(bus.connect(), 2s);
            const std::string label =
                std::string(c.name) + (kind == FakeSettingsPortal::Kind::older ? " (Read only)" : "");
            EXPECT_EQ(settings.colorScheme(), c.expectedScheme) << label;
            EXPECT_EQ(settings.reducedMotion(), c.expectedMotion) << label;
        }
    }
    // Another namespace's key of the same name is not the desktop's appearance.
    FakeSettingsPortal portal(bus);
    portal.set(colorScheme, QVariant::fromValue(1u), QStringLiteral("org.gnome.desktop.interface"));
    DesktopSettings settings(bus.connect(), 2s);
    EXPECT_EQ(settings.colorScheme(), DesktopColorScheme::noPreference);
}

TEST(DesktopSettings, FollowsChangesWhileRunning) {
    OSTREL_PRIVATE_BUS(bus);
    FakeSettingsPortal portal(bus);
    portal.set(colorScheme, QVariant::fromValue(2u));
    DesktopSettings settings(bus.connect(), 2s);
    ASSERT_EQ(settings.colorScheme(), DesktopColorScheme::preferLight);
    // The spies are attached after the first read, so the counts below cover changes alone and not
    // the initial light scheme.
    QSignalSpy schemes(&settings, &DesktopSettings::colorSchemeChanged);
    QSignalSpy motions(&settings, &DesktopSettings::reducedMotionChanged);

    portal.change(colorScheme, QVariant::fromValue(1u));
    ASSERT_TRUE(testing::waitUntil([&] { return settings.colorScheme() == DesktopColorScheme::preferDark; }));
    portal.change(reducedMotion, QVariant::fromValue(1u));
    ASSERT_TRUE(testing::waitUntil([&] { return settings.reducedMotion(); }));
    // Another namespace's change, and a value that is the same as before, change nothing.
    portal.change(colorScheme, QVariant::fromValue(2u), QStringLiteral("org.gnome.desktop.interface"));
    portal.change(reducedMotion, QVariant::fromValue(1u));
    // Sent last so that it marks the end: messages from one sender arrive in order, so once this
    // change shows, the two before it have been handled. Had the foreign one been taken, the
    // scheme would have gone dark, light, none and the count would be 3 instead of 2.
    portal.change(colorScheme, QVariant::fromValue(9u)); // unknown: no preference
    ASSERT_TRUE(
        testing::waitUntil([&] { return settings.colorScheme() == DesktopColorScheme::noPreference; }));
    EXPECT_EQ(schemes.count(), 2);
    EXPECT_EQ(motions.count(), 1);
    EXPECT_EQ(schemes.at(0).at(0).value<DesktopColorScheme>(), DesktopColorScheme::preferDark);
}

TEST(DesktopSettings, NoPortalOrNoBusIsNoPreferenceAndALaterPortalIsFollowed) {
    OSTREL_PRIVATE_BUS(bus);
    DesktopSettings withoutPortal(bus.connect(), 2s);
    EXPECT_EQ(withoutPortal.colorScheme(), DesktopColorScheme::noPreference);
    EXPECT_FALSE(withoutPortal.reducedMotion());

    FakeSettingsPortal portal(bus); // the desktop's portal comes up afterwards
    ASSERT_TRUE(portal.running());
    // The settings object was built before this portal existed, so the new value can reach it only
    // if it kept listening after its first read failed.
    portal.change(colorScheme, QVariant::fromValue(1u));
    EXPECT_TRUE(
        testing::waitUntil([&] { return withoutPortal.colorScheme() == DesktopColorScheme::preferDark; }));

    // No connection is registered under this name, so Qt hands back one that is not connected.
    DesktopSettings withoutBus(QDBusConnection(QStringLiteral("not connected")), 2s);
    EXPECT_EQ(withoutBus.colorScheme(), DesktopColorScheme::noPreference);
    EXPECT_FALSE(withoutBus.reducedMotion());
}

TEST(DesktopSettings, APortalThatNeverAnswersHoldsTheStartOnlyUntilTheBound) {
    OSTREL_PRIVATE_BUS(bus);
    FakeSettingsPortal portal(bus, FakeSettingsPortal::Kind::silent);
    // A real preference is stored, so a result of no preference shows that the read went
    // unanswered and not that there was nothing to read.
    portal.set(colorScheme, QVariant::fromValue(1u));
    QElapsedTimer elapsed;
    elapsed.start();
    DesktopSettings settings(bus.connect(), 300ms);
    // Taken directly after construction, so that the checks below do not add to the measured time.
    const qint64 waited = elapsed.elapsed();
    EXPECT_EQ(settings.colorScheme(), DesktopColorScheme::noPreference);
    EXPECT_EQ(portal.reads(), 2); // both keys asked at once, within the one bound
    // It waited for the bound, once, and not for the bus's own reply timeout of 25 seconds.
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 5000);
}

TEST(DesktopSettings, APortalThatAnswersAfterTheBoundIsTakenWhenItAnswersUnlessItAnnouncedAChange) {
    OSTREL_PRIVATE_BUS(bus);
    FakeSettingsPortal portal(bus, FakeSettingsPortal::Kind::late);
    portal.set(colorScheme, QVariant::fromValue(1u));
    portal.set(reducedMotion, QVariant::fromValue(1u));
    DesktopSettings settings(bus.connect(), 100ms);
    // The portal's answers are still on their way here, so the constructor must have returned with
    // the defaults.
    EXPECT_EQ(settings.colorScheme(), DesktopColorScheme::noPreference);
    EXPECT_FALSE(settings.reducedMotion());
    // The desktop turns reduced motion off before its late answers arrive: the announcement wins.
    portal.change(reducedMotion, QVariant::fromValue(0u));
    QSignalSpy schemes(&settings, &DesktopSettings::colorSchemeChanged);
    // No announcement was made for the scheme, so its late answer is taken, and it is signalled as
    // a change like any other.
    ASSERT_TRUE(testing::waitUntil([&] { return settings.colorScheme() == DesktopColorScheme::preferDark; }));
    EXPECT_EQ(schemes.count(), 1);
    // That something does not happen cannot be waited for with a condition, so the test lets the
    // portal's full delay pass, plus a margin, before looking again.
    QTest::qWait(FakeSettingsPortal::lateBy + 200);
    EXPECT_FALSE(settings.reducedMotion());
}

} // namespace
} // namespace ostrel
