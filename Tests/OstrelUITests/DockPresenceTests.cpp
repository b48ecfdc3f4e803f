/*
 * Checks when the application counts as regular or accessory, judged by its windows, and how the
 * quit confirmation feeds into that. Window events queue a reconciliation in DockPresence, which
 * sets the policy on a recording sink that the tests read. Most tests therefore start the
 * presence, change windows, call settle() and then compare, while a check placed before settle()
 * shows what happens at once or is still waiting. The windows are real top-level widgets owned by
 * the fixture.
 */
#include "Extras/BackgroundQuitConfirmation.hpp"
#include "OstrelUI/DockPresence.hpp"
#include "TestSupport/QtWait.hpp"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ostrel {
namespace {

using testing::waitUntil;

// The members are public because the table's arrange functions are free lambdas that reach them
// through a fixture reference.
class DockPresenceTest : public ::testing::Test {
public:
    void SetUp() override {
        // Windows other tests left behind must not count.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->hide();
        }
        // The sink is shared with the presence, so the test can read the policy and the list of
        // changes the presence made.
        sink = std::make_shared<RecordingPolicySink>();
        presence = std::make_unique<DockPresence>(sink);
    }
    void TearDown() override {
        // The presence goes first, so it does not react to the windows being deleted after it.
        presence.reset();
        windows.clear();
    }

    // Returns a window that is not shown yet. The fixture owns it, so callers keep a plain pointer
    // that is valid until windows is cleared.
    QWidget* window(Qt::WindowFlags flags = Qt::Window) {
        windows.push_back(std::make_unique<QWidget>(nullptr, flags));
        windows.back()->resize(200, 120);
        return windows.back().get();
    }
    // The Tool flag is what sets a panel apart from the titled windows above; by itself a panel
    // does not make the application regular.
    QWidget* panel() { return window(Qt::Tool | Qt::FramelessWindowHint); }

    /// Lets the queued reconciliation run.
    void settle() {
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_TRUE(waitUntil([this] { return !presence->pending(); }));
    }

    std::shared_ptr<RecordingPolicySink> sink;
    std::unique_ptr<DockPresence> presence;
    std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(DockPresenceTest, ReconcileTable) {
    struct Case {
        const char* name;
        std::function<void(DockPresenceTest&)> arrange;
        ActivationPolicy expected;
    };
    // The rows add up to one rule: regular needs a titled window that is shown, even minimised, or
    // a shown panel registered as an editor window. Dialogs, hidden windows and unregistered
    // panels do not count.
    const Case cases[] = {
        {"no window", [](DockPresenceTest&) {}, ActivationPolicy::accessory},
        {"a titled window on screen", [](DockPresenceTest& t) { t.window()->show(); },
         ActivationPolicy::regular},
        {"a titled window minimised", [](DockPresenceTest& t) { t.window()->showMinimized(); },
         ActivationPolicy::regular},
        {"a titled window hidden", [](DockPresenceTest& t) { t.window(); }, ActivationPolicy::accessory},
        {"an unregistered panel", [](DockPresenceTest& t) { t.panel()->show(); },
         ActivationPolicy::accessory},
        {"a dialog", [](DockPresenceTest& t) { t.window(Qt::Dialog)->show(); }, ActivationPolicy::accessory},
        {"a registered panel",
         [](DockPresenceTest& t) {
             QWidget* editor = t.panel();
             t.presence->registerEditorWindow(editor);
             editor->show();
         },
         ActivationPolicy::regular},
        {"a hidden registered panel",
         [](DockPresenceTest& t) { t.presence->registerEditorWindow(t.panel()); },
         ActivationPolicy::accessory},
        {"a panel beside a titled window",
         [](DockPresenceTest& t) {
             t.panel()->show();
             t.window()->show();
         },
         ActivationPolicy::regular},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each row gets a fresh presence, sink and window list, so no policy or window carries
        // over from the row before. The framework's own SetUp and TearDown still enclose the whole
        // loop.
        TearDown();
        SetUp();
        presence->start();
        entry.arrange(*this);
        settle();
        EXPECT_EQ(sink->policy(), entry.expected);
    }
}

TEST_F(DockPresenceTest, ClosingTheLastWindowMakesItAccessoryOnTheNextPassAndMinimisingDoesNot) {
    presence->start();
    QWidget* first = window();
    QWidget* second = window();
    first->show();
    second->show();
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular);

    // One titled window is left, so the policy must stay. Minimising that one must not lower it
    // either.
    first->close();
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular);
    second->showMinimized();
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular);

    second->close();
    // Closing merely queues the pass. The policy is read before the event loop runs again, so it
    // still has the old value.
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular) << "reconciles only on the next pass";
    EXPECT_TRUE(presence->pending());
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::accessory);
    // The sink starts out regular: the policy read regular above, yet no such change is in the
    // log. Showing, closing and minimising two windows thus leaves a single entry.
    EXPECT_EQ(sink->changes(), std::vector<ActivationPolicy>{ActivationPolicy::accessory})
        << "many window events fold into one change";

    // A window deleted while on screen leaves too.
    QWidget* third = window();
    third->show();
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular);
    // Deletes the widgets without closing them first, so the presence must notice destruction and
    // not depend on a close event.
    windows.clear();
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::accessory);
}

TEST_F(DockPresenceTest, HoldsKeepThePolicyAndOnlyAHeldIdReconcilesOnRelease) {
    presence->start();
    QWidget* main = window();
    main->show();
    settle();
    // The hold is taken while the policy is regular. The pass after the close still runs and ends,
    // but it must leave the policy alone.
    QUuid hold = presence->retainActivationPolicy();
    main->close();
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular);

    // A fresh random id stands for one that was never handed out. It must neither queue a pass nor
    // end the real hold.
    presence->releaseActivationPolicy(QUuid::createUuid());
    EXPECT_FALSE(presence->pending()) << "an id never held does nothing";
    presence->releaseActivationPolicy(hold);
    EXPECT_TRUE(presence->pending());
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::accessory);
}

TEST_F(DockPresenceTest, AHiddenApplicationKeepsItsPolicy) {
    presence->start();
    window()->show();
    settle();
    // While the application is hidden, losing its last window must not change the policy, even
    // though a pass runs.
    sink->setApplicationHidden(true);
    windows.clear();
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular);
    sink->setApplicationHidden(false);
    // The panel is never shown, so it does not count as a window; registering it serves to queue
    // the pass that applies the overdue change.
    presence->registerEditorWindow(panel()); // any later change reconciles
    settle();
    EXPECT_EQ(sink->policy(), ActivationPolicy::accessory);
}

TEST_F(DockPresenceTest, BackgroundWindowsStopCountingUntilTheyBecomeActive) {
    QWidget* main = window();
    main->show();
    // The presence exists but has not been started, so this call must leave the sink untouched.
    presence->didChooseBackground();
    EXPECT_TRUE(sink->changes().empty()) << "before start nothing changes";

    presence->start();
    settle();
    presence->didChooseBackground();
    // The main window is still visible here. It has stopped counting because it was on screen when
    // the background was chosen, and no settle() is needed.
    EXPECT_EQ(sink->policy(), ActivationPolicy::accessory) << "reconciled at once";

    // Sending the event directly makes the result independent of whether the platform really
    // activates the window.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(main, &activate);
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular) << "set at once when it becomes key";
    settle();
    // The queued pass counts windows afresh. Were the window still marked as a background one,
    // this pass would turn the policy back to accessory.
    EXPECT_EQ(sink->policy(), ActivationPolicy::regular) << "and no longer a background window";

    presence->prepareToShow();
    // The two entries are accessory from didChooseBackground() and regular from the activation.
    // Preparing to show adds no third one, since the policy is already regular.
    EXPECT_EQ(sink->changes().size(), 2U) << "already regular";
}

// Finds the confirmation among the top-level widgets, as request() hands back no pointer to it. A
// hidden alert is skipped, so null means that none is on screen, which the tests wait for after an
// answer.
QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(BackgroundQuitConfirmation::objectName) &&
            widget->isVisible()) {
            return qobject_cast<QMessageBox*>(widget);
        }
    }
    return nullptr;
}

TEST_F(DockPresenceTest, QuitConfirmationTextsAndAnswers) {
    presence->start();
    QWidget* main = window();
    main->show();
    settle();
    int terminated = 0;
    // Quitting is replaced by a counter, so the test process survives the quit button and can tell
    // how often it was used.
    BackgroundQuitActions actions{presence.get(), [&terminated] { ++terminated; }};

    // Busy: the second sentence, no quitting, Escape cancels.
    BackgroundQuitConfirmation::request(QStringLiteral("Ostrel Brisa"), true, actions);
    // The request returns while the alert is still open; that is why the test can look it up and
    // answer it here.
    QMessageBox* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Keep Ostrel Brisa running?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Keep running in background closes the window. The menu bar icon and enabled "
                             "shortcuts stay available. Your current task will continue. Finish or cancel it "
                             "before quitting the app."));
    auto* quit = alert->findChild<QPushButton*>(QStringLiteral("quitAppButton"));
    auto* keep = alert->findChild<QPushButton*>(QStringLiteral("keepRunningButton"));
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(keep, nullptr);
    EXPECT_FALSE(quit->isEnabled());
    // The default button is the one Return presses, so a quick Return keeps the application
    // running and does not quit it.
    EXPECT_EQ(alert->defaultButton(), keep);
    EXPECT_EQ(alert->buttons().size(), 3);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape goes straight to the alert, whichever widget has the focus. Afterwards the window
    // must still be there and nothing may have quit.
    QApplication::sendEvent(alert, &escape);
    ASSERT_TRUE(waitUntil([] { return openAlert() == nullptr; }));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(terminated, 0);

    // Not busy: one sentence; quitting is available.
    BackgroundQuitConfirmation::request(QStringLiteral("Ostrel Brisa"), false, actions);
    alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Keep running in background closes the window. The menu "
                             "bar icon and enabled shortcuts stay available."));
    quit = alert->findChild<QPushButton*>(QStringLiteral("quitAppButton"));
    // Has to be an ASSERT: a click on a disabled button is ignored, and the count below would then
    // fail for a less obvious reason.
    ASSERT_TRUE(quit->isEnabled());
    quit->click();
    EXPECT_EQ(terminated, 1);
    ASSERT_TRUE(waitUntil([] { return openAlert() == nullptr; }));

    // Keep running: the windows go, the application goes to the background.
    QWidget* tool = panel();
    tool->show();
    BackgroundQuitConfirmation::request(QStringLiteral("Ostrel Brisa"), false, actions);
    alert = openAlert();
    ASSERT_NE(alert, nullptr);
    alert->findChild<QPushButton*>(QStringLiteral("keepRunningButton"))->click();
    // Checked without settle(): by the time the click returns, the titled window is hidden and the
    // policy has changed.
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(tool->isVisible()) << "panels stay";
    EXPECT_EQ(sink->policy(), ActivationPolicy::accessory);
    // Still the one quit from the earlier part, so keeping the application running did not call
    // the quit action.
    EXPECT_EQ(terminated, 1);
    ASSERT_TRUE(waitUntil([] { return openAlert() == nullptr; }));
}

} // namespace
} // namespace ostrel
