/*
 * Plays the part of the update framework towards AppUpdates: the tests call its updater callbacks
 * directly, then check the message, the tracked events and whether an installation is waiting. A
 * test takes its object from make(), which leaves it unstarted, or from started(), which uses the
 * fixture's busy flag as the busy test. A deferred installation is taken up by repeated busy tests
 * and change notices arrive through the event loop, so such results are read after waitUntil or
 * settle.
 */
#include "TestSupport/QtWait.hpp"
#include "UpdatesFixture.hpp"

#include <QAction>
#include <QSignalSpy>

namespace ostrel {
namespace {

using testing::UpdatesFixture;

UpdateError frameworkError(int code) {
    return UpdateError{std::string(updateErrorDomain), code, "x"};
}

TEST_F(UpdatesFixture, InitialStateOffersNothingAndTreatsTheApplicationAsBusy) {
    AppUpdates& u = make();
    EXPECT_FALSE(u.available());
    EXPECT_FALSE(u.canCheck());
    EXPECT_EQ(u.message(), AppUpdates::defaultMessage);
    EXPECT_FALSE(u.hasPendingInstallation());
    EXPECT_EQ(u.recheckIntervalMs(), 10);
    // Before start the busy test answers busy, so an installation would wait.
    EXPECT_TRUE(u.updaterShouldPostponeRelaunch({}, [] {}));
    EXPECT_EQ(AppUpdates::Dependencies{}.recheckIntervalMs, 1000);
}

// One way to spoil a build. The change is applied to the complete dictionary from
// publishingInfo(), which would otherwise be accepted, so the refusal comes from what the row
// alters.
struct GateCase {
    const char* name;
    std::function<void(platform::PropertyDictionary&)> change;
    QString message;
};

void PrintTo(const GateCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateGates : public UpdatesFixture, public ::testing::WithParamInterface<GateCase> {};

TEST_P(UpdateGates, RefusedBuildLeavesUpdatesOffWithoutAFramework) {
    platform::PropertyDictionary info = testing::publishingInfo();
    GetParam().change(info);
    facts = std::make_unique<AppFacts>(info);
    AppUpdates& u = make();
    u.start([] { return false; });
    EXPECT_FALSE(u.available());
    EXPECT_EQ(u.message(), GetParam().message);
    // The refusal comes before the controller factory is called, so framework is still null here
    // and must not be used. It also leaves no tracked event, unlike a framework that was made and
    // failed to start.
    EXPECT_EQ(controllersMade, 0);
    EXPECT_TRUE(events.empty());
}

// A review identifier or an OstrelReviewLibrary entry, whether text or number, gives the review
// message; an unusable feed address or key gives the default one. The scheme is compared as
// written, since capital HTTPS is refused. The names become part of the test names, so they must
// be unique and hold only letters, digits or underscores.
const GateCase gateCases[] = {
    {"ReviewIdentifier", [](auto& i) { i.set("CFBundleIdentifier", "com.ostrel.kelto.review"); },
     AppUpdates::reviewBuildMessage},
    {"ReviewLibraryEmpty", [](auto& i) { i.set("OstrelReviewLibrary", ""); }, AppUpdates::reviewBuildMessage},
    {"ReviewLibraryNumber", [](auto& i) { i.set("OstrelReviewLibrary", 0); }, AppUpdates::reviewBuildMessage},
    {"FeedMissing",
     [](auto& i) {
         // The dictionary is rebuilt with a valid key alone. The feed is therefore missing, and so
         // are the bundle identifier and version, yet the default message is still expected.
         i = [] {
             platform::PropertyDictionary d;
             d.set("OstrelUpdatePublicKey", testing::keyOfLength(32));
             return d;
         }();
     },
     AppUpdates::defaultMessage},
    {"FeedNotText", [](auto& i) { i.set("OstrelUpdateFeedURL", 443); }, AppUpdates::defaultMessage},
    {"FeedHttp", [](auto& i) { i.set("OstrelUpdateFeedURL", "http://updates.example.com/feed"); },
     AppUpdates::defaultMessage},
    {"FeedUpperCaseScheme", [](auto& i) { i.set("OstrelUpdateFeedURL", "HTTPS://updates.example.com/feed"); },
     AppUpdates::defaultMessage},
    {"FeedWithoutHost", [](auto& i) { i.set("OstrelUpdateFeedURL", "https:///feed.json"); },
     AppUpdates::defaultMessage},
    {"FeedNotAUrl", [](auto& i) { i.set("OstrelUpdateFeedURL", "https://exa mple.com/"); },
     AppUpdates::defaultMessage},
    {"Key31Bytes", [](auto& i) { i.set("OstrelUpdatePublicKey", testing::keyOfLength(31)); },
     AppUpdates::defaultMessage},
    {"Key33Bytes", [](auto& i) { i.set("OstrelUpdatePublicKey", testing::keyOfLength(33)); },
     AppUpdates::defaultMessage},
    {"KeyWithLineBreak", [](auto& i) { i.set("OstrelUpdatePublicKey", testing::keyOfLength(32) + "\n"); },
     AppUpdates::defaultMessage},
    {"KeyNotBase64", [](auto& i) { i.set("OstrelUpdatePublicKey", std::string(44, '*')); },
     AppUpdates::defaultMessage},
};

INSTANTIATE_TEST_SUITE_P(Build, UpdateGates, ::testing::ValuesIn(gateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdatesFixture, ValidBuildStartsTheFrameworkAndMirrorsItsSettings) {
    AppUpdates& u = started();
    ASSERT_EQ(controllersMade, 1);
    EXPECT_TRUE(framework->started);
    EXPECT_FALSE(framework->sendsSystemProfile);
    EXPECT_TRUE(u.available());
    EXPECT_TRUE(u.canCheck());
    EXPECT_EQ(u.message(), AppUpdates::startedMessage);

    // Attached after start, so the spy counts just the three changes that follow. The getters give
    // the new values at once, but the notice is held back until the event loop runs and is then
    // sent once for all three.
    QSignalSpy changes(&u, &AppUpdates::changed);
    framework->reportCanCheck(false);
    u.setAutomaticChecks(true);
    u.setAutomaticDownloads(true);
    EXPECT_FALSE(u.canCheck());
    EXPECT_TRUE(u.automaticChecks());
    EXPECT_TRUE(u.automaticDownloads());
    settle();
    EXPECT_EQ(changes.count(), 1);

    u.check();
    EXPECT_EQ(framework->checks, 0);
    framework->reportCanCheck(true);
    u.check();
    EXPECT_EQ(framework->checks, 1);
}

TEST_F(UpdatesFixture, SecondStartOnlyReplacesTheBusyTest) {
    AppUpdates& u = started();
    u.start([] { return true; });
    EXPECT_EQ(controllersMade, 1);
    EXPECT_TRUE(u.updaterShouldPostponeRelaunch({}, [] {}));
}

TEST_F(UpdatesFixture, FrameworkThatCannotStartSaysWhyAndIsTracked) {
    // Must be set before started(), because the factory copies it into the fake when it makes it.
    startError = "The application’s folder “/usr/lib/kelto” is not yours to change.";
    AppUpdates& u = started();
    EXPECT_FALSE(u.available());
    EXPECT_EQ(u.message(),
              QStringLiteral("Updates could not start: The application’s folder “/usr/lib/kelto” is "
                             "not yours to change."));
    EXPECT_EQ(events, std::vector<OstrelEvent>{OstrelEvent::updateFailed});
    // The fake still says canCheck is true, so it is the failed start that keeps this call from
    // reaching it.
    u.check();
    EXPECT_EQ(framework->checks, 0);
    QAction* item = u.menuItem(&u);
    EXPECT_FALSE(item->isEnabled());
    delete item;
}

TEST_F(UpdatesFixture, CycleEventsAndAbortMessages) {
    AppUpdates& u = started();
    UpdateRelease release{"6", "1.6", "https://x/6.tar", 1, {}};
    u.updaterDidFindValidUpdate(release);
    u.updaterDidDownloadUpdate(release);
    u.updaterWillInstallUpdate(release);
    EXPECT_EQ(events, (std::vector<OstrelEvent>{OstrelEvent::updateFound, OstrelEvent::updateDownloaded}));
    EXPECT_EQ(recorded, std::vector<std::string>{"6"});

    struct Case {
        UpdateError error;
        QString message;
        bool tracked;
    };
    // The domain counts as well as the code: 1001 in the updater's domain means up to date and is
    // not tracked, while 1001 in NSURLErrorDomain is an ordinary failure and is. Codes 4007 and
    // 4008 are postponements, not failures.
    const Case cases[] = {
        {frameworkError(1001), AppUpdates::upToDateMessage, false},
        {frameworkError(4007), AppUpdates::postponedMessage, false},
        {frameworkError(4008), AppUpdates::postponedMessage, false},
        {frameworkError(3001), AppUpdates::notInstalledMessage, true},
        {UpdateError{"NSURLErrorDomain", 1001, "timed out"}, AppUpdates::notInstalledMessage, true},
    };
    for (const auto& c : cases) {
        events.clear();
        // clears keeps growing through the loop, so each pass compares with its own starting
        // count: an abort clears the record exactly once, whatever the error.
        int clearsBefore = clears;
        u.updaterDidAbort(c.error);
        EXPECT_EQ(u.message(), c.message) << c.error.code;
        EXPECT_EQ(events.size(), c.tracked ? 1u : 0u) << c.error.code;
        EXPECT_EQ(clears, clearsBefore + 1) << "the pending update record is removed";
    }
    EXPECT_EQ(AppUpdates::upToDateMessage, QStringLiteral("You're up to date."));
}

TEST_F(UpdatesFixture, IdleApplicationInstallsAtOnce) {
    AppUpdates& u = started();
    EXPECT_FALSE(u.updaterShouldPostponeRelaunch({}, [] { FAIL() << "the framework installs by itself"; }));
    EXPECT_FALSE(u.hasPendingInstallation());
}

TEST_F(UpdatesFixture, BusyApplicationDefersUntilIdle) {
    AppUpdates& u = started();
    busy = true;
    int installs = 0;
    int busyLooks = 0;
    // A second start swaps in a busy test that counts its calls. Four calls show that the question
    // is asked again while the installation waits, not just when it is deferred.
    u.start([&] {
        ++busyLooks;
        return busy;
    });
    ASSERT_TRUE(u.updaterShouldPostponeRelaunch({}, [&] { ++installs; }));
    EXPECT_TRUE(u.hasPendingInstallation());
    EXPECT_EQ(u.message(), AppUpdates::waitingMessage);
    ASSERT_TRUE(testing::waitUntil([&] { return busyLooks >= 4; }));
    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(u.hasPendingInstallation());

    busy = false;
    ASSERT_TRUE(testing::waitUntil([&] { return installs == 1; }));
    EXPECT_EQ(u.message(), AppUpdates::installingMessage);
    EXPECT_FALSE(u.hasPendingInstallation());
    settle();
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdatesFixture, NewerDeferralOrCycleEndReplacesTheWaitingOne) {
    AppUpdates& u = started();
    busy = true;
    int first = 0;
    int second = 0;
    u.updaterShouldPostponeRelaunch({}, [&] { ++first; });
    // The second deferral overwrites the first handler, so only this one runs when the application
    // goes idle.
    u.updaterShouldPostponeRelaunch({}, [&] { ++second; });
    busy = false;
    ASSERT_TRUE(testing::waitUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 0);

    busy = true;
    u.updaterShouldPostponeRelaunch({}, [&] { ++first; });
    u.updaterDidFinishUpdateCycle(std::nullopt);
    EXPECT_FALSE(u.hasPendingInstallation());
    EXPECT_EQ(u.message(), AppUpdates::postponedMessage);

    u.updaterShouldPostponeRelaunch({}, [&] { ++first; });
    // An abort drops the waiting handler too. busy is cleared only afterwards, so a handler still
    // held would be free to run and raise first.
    u.updaterDidAbort(frameworkError(2002));
    busy = false;
    settle();
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(u.hasPendingInstallation());
}

TEST_F(UpdatesFixture, NothingConfiguredOffersNoWayAroundTheWait) {
    AppUpdates& u = started();
    busy = true;
    u.updaterShouldPostponeRelaunch({}, [] {});
    EXPECT_EQ(u.message(), AppUpdates::waitingMessage);
    EXPECT_EQ(u.pendingWorkMenuItem(&u), nullptr);
    EXPECT_FALSE(u.canCloseSessionsForUpdate());
    EXPECT_EQ(u.pendingWorkActionTitle(), std::nullopt);
    u.closeSessionsAndInstallUpdate();
    u.resolvePendingWork();
    EXPECT_TRUE(u.hasPendingInstallation());
}

TEST_F(UpdatesFixture, SessionClosureAsksOnlyWhileBusy) {
    AppUpdates& u = started();
    int asked = 0;
    bool answer = false;
    u.configureSessionClosureConfirmation([&] {
        ++asked;
        return answer;
    });
    int installs = 0;

    // Idle: installs without asking; nothing to consume.
    busy = true;
    u.updaterShouldPostponeRelaunch({}, [&] { ++installs; });
    EXPECT_EQ(u.message(), AppUpdates::sessionWaitingMessage);
    EXPECT_TRUE(u.canCloseSessionsForUpdate());
    busy = false;
    // The event loop has not run since busy was cleared, so the repeated busy test cannot have
    // installed first. This call tests busy itself, finds the application idle and installs before
    // it returns.
    u.closeSessionsAndInstallUpdate();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(u.consumeSessionClosureApproval());

    // Busy, declined: still waiting, message unchanged.
    busy = true;
    u.updaterShouldPostponeRelaunch({}, [&] { ++installs; });
    u.closeSessionsAndInstallUpdate();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(u.hasPendingInstallation());
    EXPECT_EQ(u.message(), AppUpdates::sessionWaitingMessage);

    // Busy, approved: installs, and the approval is consumed once.
    answer = true;
    // busy is still true, so the approval alone lets the installation through. It is kept until
    // consumeSessionClosureApproval() reads it, and that read clears it.
    u.closeSessionsAndInstallUpdate();
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(u.message(), AppUpdates::installingMessage);
    EXPECT_TRUE(u.consumeSessionClosureApproval());
    EXPECT_FALSE(u.consumeSessionClosureApproval());
}

TEST_F(UpdatesFixture, WorkActionThatLeavesWorkRunningKeepsWaiting) {
    AppUpdates& u = started();
    bool stopWorkOnAction = false;
    u.configurePendingWorkAction(QStringLiteral("Stop Recording"),
                                 QStringLiteral("Update ready after recording."),
                                 [&] { busy = !stopWorkOnAction; });
    QAction* item = u.pendingWorkMenuItem(&u);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isVisible());

    busy = true;
    int installs = 0;
    u.updaterShouldPostponeRelaunch({}, [&] { ++installs; });
    EXPECT_EQ(u.message(), QStringLiteral("Update ready after recording."));
    EXPECT_EQ(u.pendingWorkActionTitle(), QStringLiteral("Stop Recording"));
    // The menu item follows the change notice, so it needs a turn of the event loop; the message
    // and title are already right.
    settle();
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());

    // Running the action is not taken as proof that the work ended: busy is still true, so nothing
    // is installed. The deferral stays and is met later by the repeated test.
    u.resolvePendingWork();
    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(u.hasPendingInstallation());
    busy = false;
    ASSERT_TRUE(testing::waitUntil([&] { return installs == 1; }));

    busy = true;
    stopWorkOnAction = true;
    u.updaterShouldPostponeRelaunch({}, [&] { ++installs; });
    settle();
    // This time the action clears busy and the installation follows within trigger() itself:
    // installs is 2 before the event loop runs.
    item->trigger();
    EXPECT_EQ(installs, 2);
    settle();
    EXPECT_FALSE(item->isVisible());

    // A session-closure confirmation's sentence takes precedence over the work message.
    u.configureSessionClosureConfirmation([] { return false; });
    busy = true;
    u.updaterShouldPostponeRelaunch({}, [] {});
    EXPECT_EQ(u.message(), AppUpdates::sessionWaitingMessage);
}

} // namespace
} // namespace ostrel
