/*
 * Drives the real feedback window through its widgets, found by object name, and checks texts,
 * enabled states and what reaches the client. The fixture's open() builds the tracker around a
 * recording client on first use, then shows the window the tracker keeps. That client stores a
 * report's callback until the test calls answer(), so the state between a click on send and its
 * outcome can be inspected without timing.
 */
#include "FakeTallixClient.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelUI/BetaSupport.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "OstrelUI/SegmentedControl.hpp"
#include "OstrelUI/Symbols.hpp"
#include "TestSupport/Gallery.hpp"
#include "TestSupport/TempDir.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Declaration order matters: defaults is built from home's path, and tracker, being last, is
// destroyed before the defaults it was given. The client pointer owns nothing; the object belongs
// to tracker and is null until open() has run.
struct FeedbackWindow : ::testing::Test {
    testing::TempDir home;
    UserDefaults defaults{home.path(), "com.example.kelto"};
    testing::FakeTallixClient* client = nullptr;
    std::unique_ptr<OstrelSignals> tracker;

    // The configured flag counts only on the first call in a test. Later calls reuse the tracker
    // and change nothing but the report type.
    QWidget* open(bool bug, bool configured = true) {
        if (!tracker) {
            auto fake = std::make_unique<testing::FakeTallixClient>();
            // The raw pointer must be taken before the move below, which leaves fake empty.
            client = fake.get();
            tracker =
                std::make_unique<OstrelSignals>(testing::testFacts(configured), defaults, std::move(fake));
        }
        tracker->showSupport(bug);
        return tracker->supportWindow();
    }
    // A missing widget is recorded as a failure with its name. An ASSERT cannot be used here
    // because it needs a function that returns void.
    template <class T> T* find(const char* name) const {
        T* found = tracker->supportWindow()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPlainTextEdit* editor() const { return find<QPlainTextEdit>("message"); }
    QPushButton* send() const { return find<QPushButton>("sendReport"); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
};

TEST_F(FeedbackWindow, TheMenuItemsChooseTheReportTypeOfTheOneWindowAndKeepTheMessage) {
    QMenu menu;
    // The comma expression runs open(true) first, so tracker exists by the time it is
    // dereferenced.
    FeedbackMenuItems::addTo(&menu, *(open(true), tracker));
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Send feedback…");
    EXPECT_EQ(menu.actions()[1]->text(), "Report a bug…");
    EXPECT_TRUE(menu.actions()[0]->shortcut().isEmpty());

    QWidget* window = tracker->supportWindow();
    EXPECT_EQ(window->windowTitle(), "Feedback");
    EXPECT_EQ(label("prompt")->text(), "What happened, and what did you expect?");
    editor()->setPlainText("Draft");
    window->close();
    EXPECT_FALSE(window->isVisible());

    // The window was last opened for a bug, so the first item has to show it again and also switch
    // type, picker and prompt, while the draft survives.
    menu.actions()[0]->trigger();
    EXPECT_EQ(tracker->supportWindow(), window) << "closing only hides the window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(tracker->feedbackIsBug());
    EXPECT_EQ(find<SegmentedControl>("reportType")->current(), 0);
    EXPECT_EQ(label("prompt")->text(), "What would make this app better?");
    EXPECT_EQ(editor()->toPlainText(), "Draft");

    // The reverse direction: the picker has to update the tracker, with segment 0 for feedback and
    // segment 1 for a bug.
    find<SegmentedControl>("reportType")->segment(1)->click();
    EXPECT_TRUE(tracker->feedbackIsBug()) << "the picker writes the tracker's report type";
}

TEST_F(FeedbackWindow, SendIsEnabledOnlyForAMessageWithinTheLimitAsTyped) {
    open(false);
    struct Case {
        QString message;
        bool enabled;
        const char* counter;
    };
    // Length is counted in UTF-16 units on the untrimmed text, so the emoji, a surrogate pair,
    // counts as 2. Whitespace alone is counted (6) but cannot be sent. The last row has 1999
    // letters plus two spaces: trimming would bring it under the limit, but 2001 as typed is too
    // long.
    const Case cases[] = {
        {"", false, "0/2000 characters"},
        {" \n\n  \t", false, "6/2000 characters"},
        {"Hello", true, "5/2000 characters"},
        {QString::fromUtf8("😀"), true, "2/2000 characters"},
        {QString(2000, 'x'), true, "2000/2000 characters"},
        {QString(1999, 'x') + "  ", false, "2001/2000 characters"},
    };
    for (const Case& c : cases) {
        editor()->setPlainText(c.message);
        EXPECT_EQ(send()->isEnabled(), c.enabled) << c.counter;
        EXPECT_EQ(label("counter")->text(), c.counter);
    }
}

TEST_F(FeedbackWindow, AnUnconfiguredBuildCanOnlyCopyTheReport) {
    open(false, false);
    editor()->setPlainText("Hello");
    EXPECT_FALSE(send()->isEnabled());
    EXPECT_TRUE(label("notConfigured")->isVisible());
    EXPECT_EQ(label("notConfigured")->text(),
              "Online reporting is not configured in this build. You can copy your report.");
    // Copying needs no message. With an empty editor the clipboard text still starts with the two
    // line breaks that separate message and metadata.
    editor()->clear();
    find<QPushButton>("copyReport")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "\n\n" + tracker->reviewedMetadata());
    EXPECT_EQ(label("result")->text(), "Copied.");
    EXPECT_TRUE(label("result")->isVisible());
}

TEST_F(FeedbackWindow, SendingShowsItsStateAndTheOutcomeDecidesWhetherTheMessageStays) {
    open(true);
    editor()->setPlainText("  It crashed.  ");
    send()->click();
    // The client logs "bug " followed by the message, so the message's own two leading spaces make
    // three in a row.
    ASSERT_EQ(client->calls, (std::vector<std::string>{"bug   It crashed.  "}))
        << "the message goes as typed";
    EXPECT_EQ(send()->text(), "Sending…");
    EXPECT_FALSE(send()->isEnabled());
    EXPECT_FALSE(editor()->isEnabled());
    EXPECT_FALSE(find<SegmentedControl>("reportType")->isEnabled());

    // The stored callback runs inside this call, so the checks below need no waiting.
    client->answer(false);
    EXPECT_EQ(label("result")->text(),
              "Delivery could not be confirmed. Your message is preserved; retrying may duplicate a report.");
    EXPECT_EQ(editor()->toPlainText(), "  It crashed.  ");
    EXPECT_EQ(send()->text(), "Send report");

    // This click works because failure kept the message and enabled the button again; click() on a
    // disabled button does nothing.
    send()->click();
    EXPECT_TRUE(label("result")->isVisible()) << "the earlier outcome stays while sending";
    client->answer(true);
    EXPECT_EQ(label("result")->text(), "Report sent. Thank you.");
    EXPECT_TRUE(editor()->toPlainText().isEmpty());
    // Success empties the editor, and an empty message disables sending again.
    EXPECT_FALSE(send()->isEnabled());
}

TEST_F(FeedbackWindow, ItsHeightFollowsTheScreen) {
    // A screen height of 560 gives 460, which is 100 less. At 400 the same subtraction would leave
    // 300, but the result stays at 360, and at 1100 it stops at 520. With no known screen the
    // largest height is used.
    EXPECT_EQ(feedbackContentHeight(400), 360);
    EXPECT_EQ(feedbackContentHeight(560), 460);
    EXPECT_EQ(feedbackContentHeight(1100), 520);
    EXPECT_EQ(feedbackContentHeight(std::nullopt), 520);
    QWidget* window = open(false);
    EXPECT_EQ(window->size(), QSize(520, 520));
}

TEST_F(FeedbackWindow, Gallery) {
    QWidget* window = open(true);
    editor()->setPlainText("The disk map stopped at 40 %.");
    find<QAbstractButton>("appDetailsToggle")->click();
    testing::renderBothToGallery(window, "feedback-window", window->size());
    // Asked after the rendering, so that symbols requested while painting are covered too.
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

} // namespace
} // namespace ostrel
