/*
 * Tests when the usage tracker calls its client and what it keeps in the user defaults. start(),
 * track() and the consent switches only queue client operations; settle() lets them run and
 * returns the fake client's calls as text. An event shows up as two calls, the consent and then
 * the event. Consent, installation identifier, session mark and pending update live in the
 * defaults, so tests seed them first or read them afterwards.
 */
#include "FakeTallixClient.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Calls = std::vector<std::string>;

// defaults is built from home, so home must be declared before it. client points into the tracker,
// which owns the fake; both are replaced by the next make().
struct Tracker : ::testing::Test {
    testing::TempDir home;
    UserDefaults defaults{home.path(), "com.example.kelto"};
    testing::FakeTallixClient* client = nullptr;
    std::unique_ptr<OstrelSignals> tracker;

    void make(bool configured = true) {
        auto fake = std::make_unique<testing::FakeTallixClient>();
        client = fake.get();
        tracker = std::make_unique<OstrelSignals>(testing::testFacts(configured), defaults, std::move(fake));
    }
    /// Runs every scheduled client operation.
    const Calls& settle() {
        // The list returned is the client's own and keeps growing, so tests that call this twice
        // clear it in between.
        EXPECT_TRUE(testing::waitUntil([&] { return !tracker->hasPendingOperations(); }));
        return client->calls;
    }
    // Dereferences the stored value, so it may be called only while an identifier is stored.
    std::string id() const { return *defaults.stringValue(OstrelSignals::installationKey); }
};

TEST_F(Tracker, StartSendsOpenedUncleanExitAndInstalledUpdateInThatOrderOnce) {
    // A session mark still present at start means that the last run did not end properly, hence
    // app.uncleanexit. The pending 27 matches the build in the test facts, hence update.installed.
    defaults.set("ostrel.session.active.v1.com.example.kelto", true);
    defaults.set("ostrel.update.pending.v1.com.example.kelto", "27");
    make();
    tracker->start();
    tracker->start();
    EXPECT_TRUE(client->calls.empty()) << "operations run in a later turn";
    std::string on = "consent on " + id() + " city";
    EXPECT_EQ(settle(),
              (Calls{on, "event app.opened", on, "event app.uncleanexit", on, "event update.installed"}));
    // The mark is set again for this run, while the pending update is used up. Only a proper
    // termination removes the mark, so the next start reports no unclean exit.
    EXPECT_EQ(defaults.boolValue("ostrel.session.active.v1.com.example.kelto"), true);
    EXPECT_FALSE(defaults.value("ostrel.update.pending.v1.com.example.kelto"));

    tracker->applicationWillTerminate();
    EXPECT_FALSE(defaults.value("ostrel.session.active.v1.com.example.kelto"));
}

TEST_F(Tracker, WithUsageOffOrUnconfiguredNothingIsSentAndTheRecordsAreRemoved) {
    for (bool configured : {true, false}) {
        // Each round has one cause only: first usage is off in a configured app, then usage is on
        // in an unconfigured one.
        defaults.set("ostrel.usageConsent.v1", configured ? DefaultsValue(false) : DefaultsValue(true));
        defaults.set("ostrel.session.active.v1.com.example.kelto", true);
        defaults.set("ostrel.update.pending.v1.com.example.kelto", "27");
        make(configured);
        tracker->start();
        tracker->track(OstrelEvent::updateFound);
        tracker->recordUpdateInstallation("28");
        EXPECT_TRUE(settle().empty()) << configured;
        EXPECT_FALSE(defaults.value("ostrel.session.active.v1.com.example.kelto")) << configured;
        EXPECT_FALSE(defaults.value("ostrel.update.pending.v1.com.example.kelto")) << configured;
    }
}

TEST_F(Tracker, TurningUsageOffAndOnGivesANewIdentifierAndOneOpenedEvent) {
    make();
    tracker->start();
    settle();
    std::string first = id();
    tracker->setEnabled(false);
    EXPECT_FALSE(defaults.value(OstrelSignals::installationKey));
    EXPECT_EQ(defaults.boolValue("ostrel.usageConsent.v1"), false);
    tracker->track(OstrelEvent::updateFound); // ignored while off
    tracker->setEnabled(true);
    std::string second = id();
    EXPECT_NE(first, second);
    // Nothing queued has run yet, so this drops only the calls of the first settle() and keeps the
    // withdrawal for the list below.
    client->calls.clear();
    EXPECT_EQ(settle(), (Calls{"consent off", "consent on " + second + " city", "event app.opened"}));
    EXPECT_TRUE(tracker->enabled());
    EXPECT_EQ(defaults.boolValue("ostrel.session.active.v1.com.example.kelto"), true);
}

TEST_F(Tracker, AChoiceChangedAgainBeforeItRunsIsNotAppliedLate) {
    defaults.set("ostrel.usageConsent.v1", false);
    make();
    tracker->setEnabled(true);
    tracker->setEnabled(false);
    // The queued grant finds the choice changed when its turn comes and does nothing; only the
    // withdrawal reaches the client.
    EXPECT_EQ(settle(), (Calls{"consent off"})) << "consent is never granted";

    tracker->setEnabled(true);
    settle();
    client->calls.clear();
    tracker->track(OstrelEvent::updateDownloaded);
    tracker->setLocationEnabled(false);
    EXPECT_EQ(defaults.boolValue("ostrel.cityConsent.v1"), false);
    // A city change withdraws consent and then grants it anew, with "-" in place of "city".
    EXPECT_EQ(settle(), (Calls{"consent off", "consent on " + id() + " -"}))
        << "the event tracked before the change is dropped, and the city switch sends none of its own";
}

TEST_F(Tracker, TheCitySwitchWhileUsageIsOffWithdrawsConsentTwice) {
    defaults.set("ostrel.usageConsent.v1", false);
    make();
    tracker->setLocationEnabled(false);
    // The same two steps as for a city change with usage on, but the second applies the current
    // choice, which is off, and so withdraws again.
    EXPECT_EQ(settle(), (Calls{"consent off", "consent off"}));
    EXPECT_FALSE(tracker->locationEnabled());
}

TEST_F(Tracker, AStoredIdentifierIsKeptOnlyWhenItIsAUuid) {
    make();
    defaults.set(OstrelSignals::installationKey, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    EXPECT_EQ(tracker->installation(), "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    defaults.set(OstrelSignals::installationKey, "not-a-uuid");
    std::string made = tracker->installation();
    EXPECT_NE(made, "not-a-uuid");
    // A UUID in text form has 32 hex digits and 4 hyphens. The new one is also stored, so later
    // calls return the same identifier.
    EXPECT_EQ(made.size(), 36U);
    EXPECT_EQ(id(), made);
}

TEST_F(Tracker, ChangesArePublishedAndTheMetadataDescribesTheApp) {
    make();
    int changes = 0;
    QObject::connect(tracker.get(), &OstrelSignals::changed, [&changes] { ++changes; });
    tracker->setEnabled(false);
    tracker->setLocationEnabled(false);
    tracker->setFeedbackIsBug(true);
    EXPECT_EQ(changes, 3);
    // System, architecture and memory class depend on the machine running the test, so they are
    // taken from the context; the app and release lines are fixed by the test facts.
    const AppSignalContext& c = tracker->context();
    EXPECT_EQ(tracker->reviewedMetadata().toStdString(),
              "App: com.example.kelto\nRelease: 1.4+27\nmacOS: " + c.os +
                  "\nArchitecture: " + c.architecture + "\nMemory class: " + c.memoryClass);
}

} // namespace
} // namespace ostrel
