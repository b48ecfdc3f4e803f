#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelTelemetry/TelemetryPreferences.hpp"
#include "OstrelTelemetry/TelemetrySession.hpp"
#include "TestSupport/TempDir.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

struct StoredChoices : ::testing::Test {
    testing::TempDir home;
    UserDefaults defaults{home.path(), "com.example.kelto"};
};

TEST_F(StoredChoices, AnAbsentChoiceIsOnAndAStoredValueOtherThanABooleanIsOff) {
    EXPECT_EQ(TelemetryPreferences::load(defaults), TelemetryPreferences(true, true));
    defaults.set(TelemetryPreferences::usageKey, "false");
    defaults.set(TelemetryPreferences::cityKey, 1);
    EXPECT_EQ(TelemetryPreferences::load(defaults), TelemetryPreferences(false, false));
    defaults.set(TelemetryPreferences::usageKey, true);
    defaults.set(TelemetryPreferences::cityKey, false);

    UserDefaults reopened(home.path(), "com.example.kelto");
    TelemetryPreferences loaded = TelemetryPreferences::load(reopened);
    EXPECT_TRUE(loaded.usage);
    EXPECT_FALSE(loaded.city);
    EXPECT_FALSE(TelemetryPreferences(false, true).effectiveCity());
    EXPECT_TRUE(TelemetryPreferences(std::nullopt, std::nullopt).effectiveCity());
}

TEST_F(StoredChoices, TheMarkerRevealsAnUnfinishedSessionOncePerProcess) {
    {
        TelemetrySession first(defaults, "app");
        EXPECT_FALSE(first.start(true)) << "no marker: first run";
        EXPECT_FALSE(first.start(true)) << "a second start changes nothing";
        EXPECT_EQ(defaults.boolValue("ostrel.session.active.v1.app"), true);
    }
    TelemetrySession crashed(defaults, "app");
    EXPECT_TRUE(crashed.start(true));
    crashed.finish();
    EXPECT_FALSE(defaults.value(crashed.markerKey()));

    defaults.set(crashed.markerKey(), "true");
    EXPECT_FALSE(TelemetrySession(defaults, "app").start(true)) << "a marker of another type is not true";

    TelemetrySession early(defaults, "other");
    early.setEnabled(true);
    EXPECT_FALSE(defaults.value(early.markerKey())) << "switching on before the start sets no marker";
    early.finish();
}

TEST_F(StoredChoices, ADisabledSessionRemovesItsMarkerAndRecord) {
    defaults.set("ostrel.session.active.v1.app", true);
    defaults.set("ostrel.update.pending.v1.app", "12");
    TelemetrySession session(defaults, "app");
    EXPECT_FALSE(session.start(false));
    EXPECT_FALSE(defaults.value(session.markerKey()));
    EXPECT_FALSE(defaults.value(session.updateKey()));

    session.setEnabled(true);
    EXPECT_EQ(defaults.boolValue(session.markerKey()), true);
    session.recordUpdateInstallation("13");
    session.setEnabled(false);
    EXPECT_FALSE(defaults.value(session.markerKey()));
    EXPECT_FALSE(defaults.value(session.updateKey()));
    session.recordUpdateInstallation("14");
    EXPECT_FALSE(defaults.value(session.updateKey())) << "nothing is recorded while disabled";
}

TEST_F(StoredChoices, OnlyDottedNumbersAreRecordedAsPendingUpdates) {
    const std::pair<std::string, bool> versions[] = {
        {"27", true},
        {"1.2.3", true},
        {"1.2a", false},
        {".1", false},
        {"1.", false},
        {"1..2", false},
        {"", false},
        {" 1", false},
        {std::string(64, '1'), true},
        {std::string(65, '1'), false},
    };
    TelemetrySession session(defaults, "app");
    session.start(true);
    for (const auto& [version, valid] : versions) {
        session.clearUpdateInstallation();
        session.recordUpdateInstallation(version);
        EXPECT_EQ(defaults.stringValue(session.updateKey()).has_value(), valid) << version;
    }
}

TEST_F(StoredChoices, ConsumingTheRecordAlwaysRemovesIt) {
    TelemetrySession session(defaults, "app");
    session.start(true);
    session.recordUpdateInstallation("1.2");
    EXPECT_FALSE(session.consumeUpdateInstallation("1.2.0")) << "compared as text";
    EXPECT_FALSE(defaults.value(session.updateKey()));

    session.recordUpdateInstallation("1.2");
    EXPECT_FALSE(session.consumeUpdateInstallation("beta"));
    EXPECT_FALSE(defaults.value(session.updateKey()));

    session.recordUpdateInstallation("1.2");
    EXPECT_TRUE(session.consumeUpdateInstallation("1.2"));
    EXPECT_FALSE(session.consumeUpdateInstallation("1.2"));

    defaults.set(session.updateKey(), "9");
    TelemetrySession disabled(defaults, "app");
    disabled.start(false);
    defaults.set(session.updateKey(), "9");
    EXPECT_FALSE(disabled.consumeUpdateInstallation("9"));
    EXPECT_FALSE(defaults.value(session.updateKey()));
}

} // namespace
} // namespace ostrel
