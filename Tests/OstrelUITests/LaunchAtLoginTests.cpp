/*
 * Drives the launch at login section through its real widgets, with a fake login item service in
 * place of the system. A click on the switch goes to the controller, which calls the service in a
 * later event loop turn and then shows the status that the service reports. The fixture's make()
 * builds section and controller over one shared fake, so tests set its fields first and read its
 * counters later. After a request they wait until isUpdating() is false before judging the
 * outcome. One test uses an AutostartEntry instead and looks at the file it writes.
 */
#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelUI/LaunchAtLogin.hpp"
#include "TestSupport/Gallery.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Answers straight from its public fields. Tests set current to imitate a change made elsewhere
// and use the counters to see which calls arrived.
class FakeLoginItems final : public LoginItemService {
public:
    LoginItemStatus status() override { return current; }
    void registerItem() override {
        ++registers;
        // The attempt is already counted, but current stays as it was. A failed registration
        // therefore still reports notRegistered, which is why the switch goes back to off in the
        // failure test.
        if (failure) {
            throw Error(*failure);
        }
        current = LoginItemStatus::enabled;
    }
    void unregisterItem(std::function<void(std::optional<std::string>)> done) override {
        ++unregisters;
        current = LoginItemStatus::notRegistered;
        // Runs before unregisterItem() returns, with nullopt for "no error". The status is set
        // first, so a callback that reads it sees notRegistered.
        done(std::nullopt);
    }
    void openSettings() override { ++settingsOpened; }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    // While set, each registration throws this text. Throwing does not clear it; a test must reset
    // it before a retry can succeed.
    std::optional<std::string> failure;
    int registers = 0;
    int unregisters = 0;
    int settingsOpened = 0;
};

const QString detail = "Kelto opens with your session.";

// The bundle path is only a name here: no test creates Kelto.app on disk.
AppFacts bundleFacts(const std::string& bundle, const std::string& identifier = "com.example.kelto") {
    platform::PropertyDictionary info;
    info.set("CFBundleIdentifier", identifier);
    return AppFacts(info, Url::file(bundle));
}

// The member order matters: folders is initialized from home, so home must come first. Destruction
// runs backwards, so the section goes before the fake and the temporary directory.
struct Startup : ::testing::Test {
    testing::TempDir home;
    std::vector<Url> folders{Url::file(home.mkdir("Applications"))};
    std::shared_ptr<FakeLoginItems> items = std::make_shared<FakeLoginItems>();
    std::unique_ptr<LaunchAtLoginSettings> section;

    // The returned reference belongs to section and ends with the next make() or any other
    // replacement of section.
    LaunchAtLoginController& make(const AppFacts& facts) {
        section = std::make_unique<LaunchAtLoginSettings>(
            detail, std::make_unique<LaunchAtLoginController>(facts, items, folders));
        section->resize(420, 120);
        // isVisible() is true for a child only when its window is shown, so the visibility checks
        // need this.
        section->show();
        return section->controller();
    }
    LaunchAtLoginController& make() { return make(bundleFacts(home / "Applications/Kelto.app")); }
    // The helpers find widgets by object name; these strings must match the names that the section
    // gives its children.
    QCheckBox* toggle() const { return section->findChild<QCheckBox*>("launchAtLogin"); }
    QString caption() const { return section->findChild<QLabel*>("startupCaption")->text(); }
    QPushButton* openSettings() const { return section->findChild<QPushButton*>("openLoginItems"); }
};

TEST_F(Startup, TheSwitchIsAvailableOnlyInsideAnApplicationsFolderAndOutsideReviewBuilds) {
    // A second path to the same folder, to show that links are resolved before a bundle is
    // compared with the allowed folders.
    std::filesystem::create_directory_symlink(home / "Applications", home / "Linked");
    const QString move = "Move this app to Applications and reopen it to enable launch at login.";
    const QString review = "Launch at login is unavailable in review builds.";
    struct Case {
        std::string identifier;
        bool reviewKey;
        std::optional<std::string> bundle;
        std::optional<QString> reason;
    };
    // Subfolders count as inside, but ApplicationsOld does not, although its path starts with the
    // same text. The bundle must also end in .app. "review" has to be a whole part between dots:
    // com.example.review.kelto is refused, com.example.reviewer is not. The key alone is enough to
    // refuse, even with an ordinary identifier.
    const Case cases[] = {
        {"com.example.kelto", false, home / "Applications/Kelto.app", std::nullopt},
        {"com.example.kelto", false, home / "Applications/Tools/Kelto.app", std::nullopt},
        {"com.example.kelto", false, home / "Linked/Kelto.app", std::nullopt},
        {"com.example.kelto", false, home / "ApplicationsOld/Kelto.app", move},
        {"com.example.kelto", false, home / "Applications/Kelto", move},
        {"com.example.kelto", false, std::nullopt, move},
        {"com.example.kelto.review", false, home / "Applications/Kelto.app", review},
        {"com.example.review.kelto", false, home / "Applications/Kelto.app", review},
        {"com.example.kelto", true, home / "Applications/Kelto.app", review},
        {"com.example.reviewer", false, home / "Applications/Kelto.app", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Url> bundle = c.bundle ? std::optional<Url>(Url::file(*c.bundle)) : std::nullopt;
        EXPECT_EQ(LaunchAtLoginController::unavailableReasonFor(c.identifier, c.reviewKey, bundle, folders),
                  c.reason)
            << c.identifier << " " << c.bundle.value_or("-");
    }

    // The same rule through the whole section: identifier and folder are fine, so only the key can
    // disable the switch.
    platform::PropertyDictionary info;
    info.set("CFBundleIdentifier", "com.example.kelto");
    info.set("OstrelReviewLibrary", true);
    make(AppFacts(info, Url::file(home / "Applications/Kelto.app")));
    EXPECT_FALSE(toggle()->isEnabled());
    EXPECT_EQ(caption(), review);
    toggle()->click();
    EXPECT_EQ(items->registers, 0);
}

TEST_F(Startup, EachStatusShowsItsSwitchAndCaption) {
    struct Case {
        LoginItemStatus status;
        bool on;
        QString caption;
        bool settingsButton;
    };
    // requiresApproval counts as on, because the item is registered and merely waits for the user.
    // It is the one status here that offers the settings button. notFound looks just like
    // notRegistered.
    const Case cases[] = {
        {LoginItemStatus::notRegistered, false, detail, false},
        {LoginItemStatus::enabled, true, detail, false},
        {LoginItemStatus::requiresApproval, true,
         "Approval is needed in System Settings before this app can launch at login.", true},
        {LoginItemStatus::notFound, false, detail, false},
    };
    make();
    for (const Case& c : cases) {
        items->current = c.status;
        // The fake sends no notice when current changes, so the section has to be told to read it
        // again.
        section->controller().refresh();
        EXPECT_EQ(toggle()->isChecked(), c.on) << static_cast<int>(c.status);
        EXPECT_EQ(caption(), c.caption);
        EXPECT_EQ(openSettings()->isVisible(), c.settingsButton);
    }
    items->current = LoginItemStatus::requiresApproval;
    section->controller().refresh();
    openSettings()->click();
    EXPECT_EQ(items->settingsOpened, 1);
}

TEST_F(Startup, ARequestRunsLaterOnceAndOnlyWhenTheFreshStatusDiffers) {
    LaunchAtLoginController& controller = make();
    // The controller still holds notRegistered from make(). Asked to enable, it reads the status
    // afresh, finds it enabled already and starts no request; registers is still 0 at the end.
    items->current = LoginItemStatus::enabled; // changed by the user elsewhere
    controller.setEnabled(true);
    EXPECT_FALSE(controller.isUpdating());
    EXPECT_TRUE(toggle()->isChecked()) << "the fresh status is shown";

    toggle()->click(); // off
    // The fake answers at once, so this can only hold because the request waits for a later event
    // loop turn.
    EXPECT_TRUE(controller.isUpdating());
    EXPECT_FALSE(toggle()->isEnabled());
    EXPECT_TRUE(section->findChild<QWidget*>("startupProgress")->isVisible());
    // If this were queued instead of ignored, registers would become 1 and the switch would end up
    // on.
    controller.setEnabled(true); // ignored while updating
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.isUpdating(); }));
    EXPECT_EQ(items->unregisters, 1);
    EXPECT_EQ(items->registers, 0);
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_TRUE(toggle()->isEnabled());
}

TEST_F(Startup, AFailedRequestShowsTheSystemsSentenceUntilTheNextRequest) {
    LaunchAtLoginController& controller = make();
    items->failure = "The startup entry could not be saved.";
    toggle()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.isUpdating(); }));
    auto* error = section->findChild<QLabel*>("startupError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Could not change launch at login: The startup entry could not be saved.");
    EXPECT_FALSE(toggle()->isChecked()) << "the switch shows what the system reports";

    items->failure.reset();
    toggle()->click();
    // Checked before waiting, so it is the start of the new request that hides the error, not its
    // success.
    EXPECT_FALSE(error->isVisible()) << "a new request clears the failure";
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.isUpdating(); }));
    EXPECT_TRUE(toggle()->isChecked());
}

TEST_F(Startup, TheSwitchWritesAndRemovesTheAutostartEntry) {
    // The entry's config directory lies under home, so nothing is written outside the temporary
    // directory. It gets the executable inside the bundle, while the facts get the bundle itself.
    auto entry = std::make_shared<AutostartEntry>(
        home / "config", "com.example.kelto", home / "Applications/Kelto.app/Contents/MacOS/kelto", "Kelto");
    section = std::make_unique<LaunchAtLoginSettings>(
        detail, std::make_unique<LaunchAtLoginController>(bundleFacts(home / "Applications/Kelto.app"), entry,
                                                          folders));
    section->show();
    LaunchAtLoginController& controller = section->controller();
    toggle()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.isUpdating(); }));
    EXPECT_EQ(controller.status(), LoginItemStatus::enabled);
    // Status and file must agree after each click; otherwise the switch could show on with nothing
    // to start.
    EXPECT_TRUE(std::filesystem::exists(entry->path()));
    toggle()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.isUpdating(); }));
    EXPECT_EQ(controller.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(std::filesystem::exists(entry->path()));
}

TEST_F(Startup, Gallery) {
    // Set before make() so that the section starts in this state, the one with the approval
    // caption and the extra button. The test has no expectations of its own; its result is the
    // rendered pictures.
    items->current = LoginItemStatus::requiresApproval;
    make();
    testing::renderBothToGallery(section.get(), "launch-at-login-approval", QSize(420, 120));
}

} // namespace
} // namespace ostrel
