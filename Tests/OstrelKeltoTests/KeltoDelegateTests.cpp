/*
 * Drives a KeltoDelegate through launch, quitting, closing and reopening its main window, and
 * changes of appearance and reduced motion, then checks its windows, its model and the callbacks
 * it made. DelegateHarness builds it over a fake service and executors that run only by hand, so
 * work stays pending until a test releases it, and a request to terminate is counted instead of
 * ending the process. DesktopHarness adds a private session bus and a played Settings portal;
 * there the order is start, set the portal's first values, launch, then announce changes. The
 * application's palette outlives a test, so every test that launches ends with light applied
 * again.
 */
#include "App/KeltoSettings.hpp"
#include "FakeKeltoService.hpp"
#include "KeltoRootHarness.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelDesktop/DesktopSettings.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelKelto/KeltoDelegate.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/DockPresence.hpp"
#include "TestSupport/Gallery.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/SettingsPortal.hpp"
#include "TestSupport/TempDir.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The delegate is the last member, so it is destroyed first, while the counters and settings it
// reaches still exist. Its callbacks capture `this`, so a harness has to stay at one address once
// built.
struct DelegateHarness {
    testing::TempDir home;
    std::shared_ptr<testing::FakeKeltoService> service = std::make_shared<testing::FakeKeltoService>();
    std::shared_ptr<ManualExecutor> actions = std::make_shared<ManualExecutor>();
    // Its path is made from `home`, so it must be declared after it: members are initialised in
    // declaration order.
    UserDefaults defaults{home / "config", "com.ostrel.kelto"};
    int terminated = 0;
    int signalsStarted = 0;
    // Empty until the delegate calls startUpdates; then it holds the delegate's own answer to
    // whether work is in progress.
    std::function<bool()> updatesBusy;
    std::unique_ptr<KeltoDelegate> delegate;

    /// `adjust` changes the parts before the delegate is made.
    explicit DelegateHarness(const std::function<void(KeltoDelegate::Parts&)>& adjust = {}) {
        KeltoDelegate::Parts parts;
        parts.model.service = service;
        parts.model.actionExecutor = actions;
        // No member keeps this executor or the Disk Map's two below, and no test here runs them,
        // so whatever is queued there stays queued. Work on `actions` is what a test can advance,
        // with runAll().
        parts.model.sizeExecutor = std::make_shared<ManualExecutor>();
        parts.model.home = Url::file(home.path());
        StorageMapModel::Dependencies map;
        map.scanExecutor = std::make_shared<ManualExecutor>();
        map.projectionExecutor = std::make_shared<ManualExecutor>();
        parts.model.diskMap = map;
        parts.root = [](KeltoModel&, std::function<void()>) { return new QLabel(QStringLiteral("root")); };
        parts.startSignals = [this] { ++signalsStarted; };
        parts.startUpdates = [this](std::function<bool()> busy) { updatesBusy = std::move(busy); };
        parts.terminate = [this] { ++terminated; };
        // Runs last so that it can replace any default above. A test that replaces startSignals or
        // startUpdates gives up signalsStarted or updatesBusy, which then stay 0 and empty.
        if (adjust) {
            adjust(parts);
        }
        delegate = std::make_unique<KeltoDelegate>(std::move(parts), defaults);
    }
    // Handling one event can post another, so the queue is drained several times; the fixed four
    // turns let this return even if something keeps posting. It does not wait for time to pass, so
    // results that come later need waitUntil.
    void deliver() {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

TEST(KeltoDelegate, LaunchStartsTheTrackerAndUpdatesAppliesDarkAndShowsTheMainWindow) {
    DelegateHarness harness;
    harness.delegate->launch();
    EXPECT_EQ(harness.signalsStarted, 1);
    // Has to be an ASSERT: the next line calls the function, and calling an empty std::function
    // throws.
    ASSERT_TRUE(harness.updatesBusy);
    EXPECT_FALSE(harness.updatesBusy());
    EXPECT_EQ(appearanceOf(QApplication::palette()), Appearance::dark); // the registered default
    QWidget* window = harness.delegate->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "ostrel Kelto");
    EXPECT_EQ(window->minimumSize(), QSize(920, 620));
    EXPECT_EQ(window->size(), QSize(1060, 720));
    applyAppearance(Appearance::light);
}

/// Notes the activation policy whenever a window named `mainWindow` is shown.
class ShowWatcher final : public QObject {
public:
    // A filter on the application object sees an event before its receiver does, so the policy is
    // read at the moment the window is being shown, not after launch has finished.
    ShowWatcher(const RecordingPolicySink& sink, std::vector<std::string>& steps)
        : sink_(sink), steps_(steps) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ShowWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("mainWindow")) {
            steps_.push_back(sink_.policy() == ActivationPolicy::regular ? "shown while regular"
                                                                         : "shown while accessory");
        }
        // False lets the event go on to its receiver. True would swallow it, and this filter sees
        // the events of the whole application.
        return false;
    }

private:
    // Both are references to the test's locals, which must be declared before the watcher so that
    // they outlive it.
    const RecordingPolicySink& sink_;
    std::vector<std::string>& steps_;
};

TEST(KeltoDelegate, LaunchMakesTheApplicationRegularAfterTheAppearanceAndBeforeTheWindowShows) {
    auto sink = std::make_shared<RecordingPolicySink>();
    sink->setPolicy(ActivationPolicy::accessory); // as if nothing had made it regular yet
    DockPresence presence(sink);
    std::vector<std::string> steps;
    // The lambdas write to `steps` and `presence` by reference, so both are declared before the
    // harness. They take the place of the harness's own callbacks, and each adds its name to one
    // shared list, which is what makes the order visible.
    DelegateHarness harness([&](KeltoDelegate::Parts& parts) {
        parts.startSignals = [&] { steps.push_back("signals"); };
        parts.startUpdates = [&](std::function<bool()>) { steps.push_back("updates"); };
        parts.becomeRegular = [&] {
            // The palette is read when the callback runs, so the entry tells whether dark had
            // already been applied by then.
            steps.push_back(appearanceOf(QApplication::palette()) == Appearance::dark
                                ? "regular after dark"
                                : "regular after light");
            presence.prepareToShow();
        };
    });
    ShowWatcher watcher(*sink, steps);
    harness.delegate->launch();
    // Comparing the whole vector checks number as well as order: a callback made twice, or a
    // second Show of the main window, would add a fifth entry and fail.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"signals", "updates", "regular after dark", "shown while regular"}));
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular);
    applyAppearance(Appearance::light);
}

TEST(KeltoDelegate, QuitWhileWorkingCancelsOnceAndEndsWhenTheModelIsIdle) {
    DelegateHarness harness;
    harness.delegate->launch();
    int cancelsSeen = 0;
    // This body runs only when runAll() releases the queued action, which is after requestQuit().
    // The token must therefore already be cancelled on entry, giving 1; had the quit not reached
    // it, the value would stay 0.
    harness.service->onReviewCleanup([&](const StorageCancellation& token) -> KeltoReview {
        cancelsSeen = token.isCancelled() ? 1 : 0;
        throw CancellationError();
    });
    harness.delegate->model().analyzeCaches();
    // The analysis is only queued on `actions`, yet the model already counts as working. That
    // holds the delegate in the state where a quit must wait.
    ASSERT_TRUE(harness.delegate->model().working());
    EXPECT_TRUE(harness.updatesBusy());
    harness.delegate->requestQuit();
    EXPECT_TRUE(harness.delegate->quitPending());
    EXPECT_TRUE(harness.delegate->model().canceling());
    harness.delegate->requestQuit(); // a second request changes nothing
    // Gives a premature terminate the chance to show up before the count is checked; without it, 0
    // would say little about posted calls.
    harness.deliver();
    EXPECT_EQ(harness.terminated, 0);
    harness.actions->runAll();
    ASSERT_TRUE(testing::waitUntil([&] { return harness.terminated == 1; }));
    EXPECT_EQ(cancelsSeen, 1);
    EXPECT_FALSE(harness.delegate->model().working());
    // waitUntil returns as soon as the count is 1. This extra delivery would expose a second
    // terminate caused by the repeated request.
    harness.deliver();
    EXPECT_EQ(harness.terminated, 1);
    applyAppearance(Appearance::light);
}

TEST(KeltoDelegate, QuitWhenIdleEndsAtOnceAndClosesTheDiskMap) {
    DelegateHarness harness;
    harness.delegate->launch();
    harness.delegate->requestQuit();
    // No events are delivered in between, so an idle quit has to call terminate from within
    // requestQuit() itself.
    EXPECT_EQ(harness.terminated, 1);
    EXPECT_FALSE(harness.delegate->model().diskMap().isOpen());
    applyAppearance(Appearance::light);
}

TEST(KeltoDelegate, ClosingTheMainWindowOnlyHidesItAndShowBringsTheSameOneBack) {
    DelegateHarness harness;
    harness.delegate->launch();
    QWidget* window = harness.delegate->mainWindow();
    // The Disk Map section is chosen first because closing must shut the map while leaving the
    // section selected; showMain() then has a reason to open it again.
    harness.delegate->model().show(KeltoSection::diskMap);
    harness.deliver();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(harness.delegate->model().diskMap().isOpen());
    EXPECT_EQ(harness.terminated, 0);
    harness.delegate->showMain();
    // The same pointer shows that close() hid the window and did not replace it, so the section
    // and other state live on.
    EXPECT_EQ(harness.delegate->mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(harness.delegate->model().diskMap().isOpen()); // reopened for the Disk Map section
    EXPECT_EQ(harness.delegate->model().section(), KeltoSection::diskMap);
    applyAppearance(Appearance::light);
}

TEST(KeltoDelegate, TheAppearancePreferenceReachesEveryWindowAtOnce) {
    DelegateHarness harness;
    harness.delegate->launch();
    harness.delegate->showSettings();
    QWidget* settings = harness.delegate->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle().toStdString(), "Ostrel Kelto Settings");
    auto* picker = settings->findChild<KeltoSettings*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->appearance().toStdString(), "dark");
    picker->choose(QStringLiteral("light"));
    harness.deliver();
    // The choice goes through the stored setting, not just from the picker to the windows, so it
    // is checked there as well.
    EXPECT_EQ(harness.defaults.stringValue("appearance"), "light");
    for (QWidget* window : {harness.delegate->mainWindow(), settings}) {
        EXPECT_EQ(appearanceOf(window->palette()), Appearance::light);
    }
    // Written past the picker, so both the picker and the windows have to learn of it from the
    // change in the defaults.
    harness.defaults.set("appearance", DefaultsValue(std::string("dark"))); // changed elsewhere
    harness.deliver();
    EXPECT_EQ(picker->appearance().toStdString(), "dark");
    for (QWidget* window : {harness.delegate->mainWindow(), settings}) {
        EXPECT_EQ(appearanceOf(window->palette()), Appearance::dark);
    }
    harness.defaults.set("appearance", DefaultsValue(std::string("purple"))); // behaves like "system"
    harness.deliver();
    EXPECT_EQ(picker->appearance().toStdString(), "system");
    applyAppearance(Appearance::light);
}

/// Launches the delegate over a desktop whose Settings portal the test plays, on a bus of its own,
/// and puts the kit's system appearance and reduced motion back afterwards.
struct DesktopHarness {
    // Declared first so that it is destroyed last, after the portal and the desktop settings that
    // were made from it.
    testing::PrivateSessionBus bus;
    std::unique_ptr<testing::FakeSettingsPortal> portal;
    std::unique_ptr<DesktopSettings> desktop;
    std::unique_ptr<DelegateHarness> app;

    /// Starts the bus and the portal; false when the test cannot run.
    bool start() {
        if (!bus.failure().isEmpty()) {
            return false;
        }
        portal = std::make_unique<testing::FakeSettingsPortal>(bus);
        return portal->running();
    }
    /// Reads the desktop and launches with "appearance" stored as `appearance`.
    void launch(const char* appearance, const std::function<void(KeltoDelegate::Parts&)>& adjust = {}) {
        // Made before the application, which receives a plain pointer to it. Values the first
        // launch should see must be set on the portal before this point.
        desktop = std::make_unique<DesktopSettings>(bus.connect(), std::chrono::seconds(2));
        app = std::make_unique<DelegateHarness>([&](KeltoDelegate::Parts& parts) {
            parts.desktop = desktop.get();
            if (adjust) {
                adjust(parts);
            }
        });
        // Stored after the delegate is made but before launch(), so the launch itself applies the
        // choice.
        app->defaults.set("appearance", DefaultsValue(std::string(appearance)));
        app->delegate->launch();
        // windows() reads the palette of the Settings window too, so that window has to exist
        // before it is called.
        app->delegate->showSettings();
        app->deliver();
    }
    /// The desktop announces a colour scheme; returns once the application has heard it.
    bool announce(unsigned scheme) {
        // Both sides of the wait go through colorSchemeOf, so an unknown number can be awaited
        // too. If the desktop already has that scheme, the wait ends at once and proves no change.
        portal->change(QStringLiteral("color-scheme"), QVariant::fromValue(scheme));
        return testing::waitUntil(
            [&] { return desktop->colorScheme() == DesktopSettings::colorSchemeOf(scheme); });
    }
    /// The appearance of both windows, or nothing when they differ.
    std::optional<Appearance> windows() const {
        const Appearance main = appearanceOf(app->delegate->mainWindow()->palette());
        const Appearance settings = appearanceOf(app->delegate->settingsWindow()->palette());
        return main == settings ? std::optional<Appearance>(main) : std::nullopt;
    }
    // The application goes first, so no delegate is left to react while the process-wide values
    // are put back; they would otherwise carry over into the next test. When start() failed or was
    // never reached, `app` is empty and reset() does nothing.
    ~DesktopHarness() {
        app.reset();
        setSystemAppearance(Appearance::light);
        applyAppearance(Appearance::light);
        KeltoAccessibility::setReduceMotion(false);
    }
};

// A macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in: in a helper
// they would leave only the helper, and the test would go on. A missing bus daemon skips the test;
// any other failure to start fails it.
#define OSTREL_DESKTOP_HARNESS(h)                                                                            \
    DesktopHarness h;                                                                                        \
    if (h.bus.daemonMissing()) {                                                                             \
        GTEST_SKIP() << h.bus.failure().toStdString();                                                       \
    }                                                                                                        \
    ASSERT_TRUE(h.start()) << h.bus.failure().toStdString()

TEST(KeltoDelegate, SystemFollowsTheDesktopsSchemeInEveryWindowAtOnce) {
    OSTREL_DESKTOP_HARNESS(h);
    h.portal->set(QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    h.launch("system");
    EXPECT_EQ(h.app->delegate->settingsWindow()->findChild<KeltoSettings*>()->appearance().toStdString(),
              "system");
    EXPECT_EQ(h.windows(), Appearance::dark);
    ASSERT_TRUE(h.announce(2));
    EXPECT_EQ(h.windows(), Appearance::light);
    ASSERT_TRUE(h.announce(1));
    EXPECT_EQ(h.windows(), Appearance::dark);
    ASSERT_TRUE(h.announce(0)); // no preference: light
    EXPECT_EQ(h.windows(), Appearance::light);
    // Goes back to dark first. 0 and 5 both mean no preference, so announcing 5 right after 0
    // would be met at once, and the light windows would be left over from before.
    ASSERT_TRUE(h.announce(1));
    ASSERT_TRUE(h.announce(5)); // an unknown value counts as no preference
    EXPECT_EQ(h.windows(), Appearance::light);
}

TEST(KeltoDelegate, AChoiceOfLightOrDarkWinsOverTheDesktop) {
    OSTREL_DESKTOP_HARNESS(h);
    h.portal->set(QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    h.launch("light");
    EXPECT_EQ(h.windows(), Appearance::light);
    auto* picker = h.app->delegate->settingsWindow()->findChild<KeltoSettings*>();
    picker->choose(QStringLiteral("dark"));
    h.app->deliver();
    // The desktop turns light while dark is chosen: the settings object hears it, but the windows
    // must stay dark.
    ASSERT_TRUE(h.announce(2));
    EXPECT_EQ(h.windows(), Appearance::dark);
    picker->choose(QStringLiteral("system")); // and back to the desktop's
    h.app->deliver();
    // No new announcement is made, so the light must come from the scheme 2 that was heard while
    // the explicit choice still overrode it.
    EXPECT_EQ(h.windows(), Appearance::light);
}

TEST(KeltoDelegate, ReducedMotionFollowsTheDesktopIntoTheViews) {
    OSTREL_DESKTOP_HARNESS(h);
    h.portal->set(QStringLiteral("reduced-motion"), QVariant::fromValue(1u));
    h.launch("dark");
    EXPECT_TRUE(KeltoAccessibility::reduceMotion());
    // Sends the hover directly and reads the progress before any time is given to an animation: an
    // immediate change reads 1.0, an animated one is still below it.
    auto hover = [](QPushButton& card) {
        KeltoButtonPainter* painter = KeltoButtonPainter::of(&card);
        QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
        QCoreApplication::sendEvent(&card, &enter);
        return painter->hoverProgress();
    };
    QPushButton still;
    KeltoCardStyle::apply(&still);
    EXPECT_EQ(hover(still), 1.0); // no animation: the fill changes at once

    h.portal->change(QStringLiteral("reduced-motion"), QVariant::fromValue(0u));
    ASSERT_TRUE(testing::waitUntil([] { return !KeltoAccessibility::reduceMotion(); }));
    // A new button is needed, since `still` has already reached 1.0 and could not show a change in
    // progress.
    QPushButton moving;
    KeltoCardStyle::apply(&moving);
    EXPECT_LT(hover(moving), 1.0); // animated again
}

TEST(KeltoDelegateGallery, SettingsAndMainWindowWithSystemOnADarkAndALightDesktop) {
    OSTREL_DESKTOP_HARNESS(h);
    h.portal->set(QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    h.launch("system", [](KeltoDelegate::Parts& parts) {
        // The real root and canvas, as the application puts them together.
        parts.root = [](KeltoModel& model, std::function<void()> showSettings) -> QWidget* {
            KeltoRoot::Options options;
            options.showSettings = std::move(showSettings);
            options.fileViewer = std::make_shared<testing::RecordingFileViewer>();
            return new KeltoRoot(&model, options);
        };
        parts.canvas = keltoPaintCanvas;
    });
    // The portal starts at 1, so the first round confirms the state from launch and the second
    // switches the same windows to light.
    for (unsigned scheme : {1u, 2u}) {
        ASSERT_TRUE(h.announce(scheme));
        const QString desktop = scheme == 1u ? QStringLiteral("dark") : QStringLiteral("light");
        testing::saveToGallery(h.app->delegate->settingsWindow(),
                               QStringLiteral("kelto-settings-system-desktop-") + desktop);
        testing::saveToGallery(h.app->delegate->mainWindow(),
                               QStringLiteral("kelto-main-system-desktop-") + desktop);
    }
}

} // namespace
} // namespace ostrel
