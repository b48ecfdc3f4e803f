/*
 * Checks the widgets that show AppUpdates: the settings page, the row with its buttons, the
 * settings window and the two notices. Widgets are looked up by object name and clicked, and the
 * effect is read from the fake controller or from other widgets. State travels from the fake
 * through AppUpdates to the views by way of the event loop, so settle() comes between a change
 * made outside the views and the checks on them. The last test renders the same widgets as
 * pictures.
 */
#include "AppDistributionSettings.hpp"
#include "OstrelDesktop/AutostartEntry.hpp"
#include "OstrelDesktop/BrowserOpener.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelDistribution/CheckForAppUpdates.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/LaunchAtLogin.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "OstrelUI/SupportSettingsFooter.hpp"
#include "OstrelUI/Symbols.hpp"
#include "PendingUpdateNotices.hpp"
#include "TestSupport/Gallery.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"
#include "UpdatesFixture.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

using testing::UpdatesFixture;

// Searches the whole tree below parent for a widget with both this object name and type T. A miss
// is recorded under the name and null is returned; ASSERT_NE is no option here, because it needs a
// function that returns void.
template <typename T> T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class UpdateViews : public UpdatesFixture {
protected:
    // Runs after every test of this class, so a view that asks for a symbol the application does
    // not know fails the test that built it.
    void TearDown() override { EXPECT_TRUE(unknownSymbolRequests().empty()); }
};

TEST_F(UpdateViews, UnpublishedBuildDisablesEverySwitchAndSaysWhy) {
    AppUpdates& u = make();
    AppDistributionSettings settings(u, false);
    CheckForAppUpdates row(u, false);
    EXPECT_FALSE(child<QCheckBox>(&settings, "automaticChecksToggle")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(&settings, "automaticDownloadsToggle")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&settings, "checkForUpdatesButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&row, "checkForUpdatesButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&row, "updateSettingsButton")->isEnabled());
    EXPECT_EQ(child<ElidedLabel>(&settings, "updateMessage")->text(), AppUpdates::defaultMessage);
    EXPECT_EQ(child<ElidedLabel>(&settings, "updateNote")->text(), AppDistributionSettings::waitNote);

    facts = std::make_unique<AppFacts>([] {
        auto info = testing::publishingInfo();
        info.set("CFBundleIdentifier", "com.ostrel.kelto.review");
        return info;
    }());
    AppUpdates& review = make();
    review.start([] { return false; });
    AppDistributionSettings reviewSettings(review, false);
    EXPECT_EQ(child<ElidedLabel>(&reviewSettings, "updateMessage")->text(), AppUpdates::reviewBuildMessage);
    EXPECT_FALSE(child<QCheckBox>(&reviewSettings, "automaticChecksToggle")->isEnabled());
}

TEST_F(UpdateViews, SwitchesFollowTheFrameworkAndWriteThroughTheController) {
    AppUpdates& u = make();
    AppDistributionSettings settings(u, false);
    CheckForAppUpdates row(u, false);
    u.start([] { return false; });
    // Called on the fake itself, as if the framework had changed its stored setting. The views
    // were built before start, so they can know of it only by following the notices.
    framework->setAutomaticallyDownloadsUpdates(true);
    settle();

    auto* checks = child<QCheckBox>(&settings, "automaticChecksToggle");
    auto* downloads = child<QCheckBox>(&settings, "automaticDownloadsToggle");
    EXPECT_TRUE(checks->isEnabled());
    EXPECT_FALSE(checks->isChecked());
    // Automatic checks off: the download switch is disabled but still shows the stored setting.
    EXPECT_FALSE(downloads->isEnabled());
    EXPECT_TRUE(downloads->isChecked());

    // The click has to travel through AppUpdates to the framework. It also unlocks the download
    // switch at once, without a turn of the event loop.
    checks->click();
    EXPECT_TRUE(framework->automaticChecks);
    EXPECT_TRUE(downloads->isEnabled());
    EXPECT_TRUE(hasControlFocusOff(checks));

    framework->reportCanCheck(false);
    settle();
    EXPECT_FALSE(child<QPushButton>(&settings, "checkForUpdatesButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&row, "checkForUpdatesButton")->isEnabled());
    framework->reportCanCheck(true);
    settle();
    child<QPushButton>(&row, "checkForUpdatesButton")->click();
    child<QPushButton>(&settings, "checkForUpdatesButton")->click();
    EXPECT_EQ(framework->checks, 2);
}

TEST_F(UpdateViews, OptionalButtonsAndNoticesAppearOnlyWhenConfiguredAndPending) {
    AppUpdates& u = started();
    AppDistributionSettings settings(u, false);
    CheckForAppUpdates row(u, false);
    PendingWorkUpdateNotice work(u);
    PendingTerminalUpdateNotice terminal(u);
    busy = true;
    u.updaterShouldPostponeRelaunch({}, [] {});
    settle();
    // isHidden() asks whether the widget itself was hidden. isVisible() would be false for all of
    // them, since their parents are never shown.
    for (QWidget* view : std::initializer_list<QWidget*>{&settings, &row}) {
        EXPECT_TRUE(child<QPushButton>(view, "closeSessionsButton")->isHidden());
        EXPECT_TRUE(child<QPushButton>(view, "pendingWorkButton")->isHidden());
    }
    EXPECT_TRUE(work.isHidden());
    EXPECT_TRUE(terminal.isHidden());
    EXPECT_EQ(child<ElidedLabel>(&settings, "updateMessage")->text(), AppUpdates::waitingMessage);

    int resolved = 0;
    // Configured while an installation is already waiting, so the views must pick it up late. The
    // action only counts and leaves busy true; the wait therefore goes on after the first click
    // and the second click counts too, which makes 2.
    u.configurePendingWorkAction(QStringLiteral("Finish Export"),
                                 QStringLiteral("Update waits for the export."), [&] { ++resolved; });
    u.configureSessionClosureConfirmation([] { return false; });
    settle();
    EXPECT_FALSE(work.isHidden());
    EXPECT_FALSE(terminal.isHidden());
    EXPECT_EQ(child<QPushButton>(&work, "noticeButton")->text(), QStringLiteral("Finish Export"));
    EXPECT_FALSE(child<QPushButton>(&row, "pendingWorkButton")->isHidden());
    EXPECT_FALSE(child<QPushButton>(&settings, "closeSessionsButton")->isHidden());
    child<QPushButton>(&work, "noticeButton")->click();
    child<QPushButton>(&row, "pendingWorkButton")->click();
    EXPECT_EQ(resolved, 2);

    // The work action stays configured; it is the end of the deferral that hides the notice and
    // the button.
    u.updaterDidAbort(UpdateError::of(UpdateErrorCode::downloadFailed, "x"));
    settle();
    EXPECT_TRUE(work.isHidden());
    EXPECT_TRUE(child<QPushButton>(&settings, "pendingWorkButton")->isHidden());
}

TEST_F(UpdateViews, UpdateSettingsOpensTheSameWindowEachTime) {
    AppUpdates& u = started();
    CheckForAppUpdates row(u, false);
    EXPECT_EQ(u.settingsWindow(), nullptr);
    child<QPushButton>(&row, "updateSettingsButton")->click();
    QWidget* window = u.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Update Settings"));
    EXPECT_EQ(window->size(), QSize(520, 540));
    // Closing only hides the window, so the pointer stays valid and the next click shows the same
    // object. The setting is changed while it is closed to prove that it still follows.
    window->close();
    framework->setAutomaticallyChecksForUpdates(true);
    child<QPushButton>(&row, "updateSettingsButton")->click();
    EXPECT_EQ(u.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    settle();
    EXPECT_TRUE(child<QCheckBox>(window, "automaticChecksToggle")->isChecked());
    u.showPreferences();
    EXPECT_EQ(u.settingsWindow(), window);
}

TEST_F(UpdateViews, TheSettingsFollowAChangeOfAppearanceWhileOpen) {
    AppUpdates& u = started();
    applyAppearance(Appearance::light);
    AppDistributionSettings settings(u, false);
    settings.show();
    const QColor lightText = settings.palette().color(QPalette::WindowText);
    EXPECT_EQ(settings.palette().color(QPalette::Highlight),
              AppTheme::controlAccent().resolve(Appearance::light));
    applyAppearance(Appearance::dark);
    settle();
    // The tint and every other colour are the dark appearance's, not the ones shown when it opened.
    EXPECT_EQ(settings.palette().color(QPalette::Highlight),
              AppTheme::controlAccent().resolve(Appearance::dark));
    EXPECT_EQ(settings.palette().color(QPalette::WindowText), darkPalette().color(QPalette::WindowText));
    EXPECT_NE(settings.palette().color(QPalette::WindowText), lightText);
    // The appearance belongs to the application and outlives this test, so light is put back for
    // the tests that run after it.
    applyAppearance(Appearance::light);
}

/// A login item that is never registered.
class StillLoginItems final : public LoginItemService {
public:
    LoginItemStatus status() override { return LoginItemStatus::notRegistered; }
    void registerItem() override {}
    // Answers at once with no value, so a caller that waits for done is not left hanging.
    void unregisterItem(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
    void openSettings() override {}
};

/// A browser that opens nothing.
class NoBrowser final : public BrowserOpener {
public:
    bool open(const QUrl&) override { return false; }
};

TEST_F(UpdateViews, Gallery) {
    // The window with the application's own "Startup" section and support footer, over a login
    // item and a statistics client that reach nothing.
    testing::TempDir home;
    // Kept in the temporary folder, so the rendering neither reads nor writes the settings of the
    // person who runs the tests.
    UserDefaults defaults{home.path(), "com.ostrel.kelto"};
    OstrelSignals tracker(*facts, defaults, std::make_unique<TallixClient>(std::nullopt, AppSignalContext{}));
    std::vector<Url> folders{Url::file(home.path())};
    // The factories hand back a bare pointer, and the settings widget takes over its controller
    // through the unique_ptr. They capture home, folders and tracker by reference, so those must
    // outlive the window.
    AppDistributionSettings::StartupFactory startup = [&](const QString& detail) -> QWidget* {
        auto controller =
            std::make_unique<LaunchAtLoginController>(*facts, std::make_shared<StillLoginItems>(), folders);
        return new LaunchAtLoginSettings(detail, std::move(controller));
    };
    AppDistributionSettings::SectionFactory footer = [&]() -> QWidget* {
        return new SupportSettingsFooter(tracker, QUrl("https://example.com/privacy"),
                                         std::make_shared<NoBrowser>());
    };
    AppUpdates& u = make();
    u.start([this] { return busy; });
    // Has to follow start(): the fake is made there, and framework is null until then.
    framework->setAutomaticallyChecksForUpdates(true);
    QWidget* window = makeUpdateSettingsWindow(u, startup, footer);
    testing::renderBothToGallery(window, QStringLiteral("update-settings"), QSize(520, 540));

    busy = true;
    u.updaterShouldPostponeRelaunch({}, [] {});
    testing::renderBothToGallery(window, QStringLiteral("update-settings-waiting"), QSize(520, 540));
    // The first window goes while tracker and the defaults its footer refers to still exist.
    delete window;

    u.configurePendingWorkAction(QStringLiteral("Stop Recording"),
                                 QStringLiteral("Update ready. It installs when the recording stops."),
                                 [] {});
    u.configureSessionClosureConfirmation([] { return true; });
    // Deferred again after the configuration, because both notices stay hidden unless there is
    // something configured and an installation waiting.
    u.updaterShouldPostponeRelaunch({}, [] {});
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout gives the added widgets to host as their parent, so they are destroyed with it
    // and need no delete.
    layout->addWidget(new PendingWorkUpdateNotice(u));
    layout->addWidget(new PendingTerminalUpdateNotice(u));
    auto* rowHolder = new QWidget();
    auto* rowLayout = new QVBoxLayout(rowHolder);
    rowLayout->setContentsMargins(20, 20, 20, 20);
    rowLayout->addWidget(new CheckForAppUpdates(u, false));
    layout->addWidget(rowHolder);
    layout->addStretch(1);
    testing::renderBothToGallery(&host, QStringLiteral("update-notices"), QSize(920, 300));
}

} // namespace
} // namespace ostrel
