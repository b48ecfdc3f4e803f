/*
 * Checks the onboarding view through its named child widgets, not its internals. The Onboarding
 * helper builds a view from a State and counts calls to its two callbacks, so a test can click a
 * button and read which action ran. One test walks a table of four states and renders each of them
 * to the gallery. The others change the state of a live view, follow the clicks, and measure the
 * layout at a large and a narrow size.
 */
#include "Controls/KitButton.hpp"
#include "Extras/ParakeetOnboarding.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/Symbols.hpp"
#include "TestSupport/Gallery.hpp"

#include <QLabel>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using State = ParakeetOnboarding::State;
using testing::renderBothToGallery;

// The view's callbacks capture this and write to the counters, so the helper must stay where it
// was built while the view can still be clicked.
struct Onboarding {
    explicit Onboarding(State state)
        : view(
              std::move(state), {AppTheme::canvas(), AppTheme::accent(), AppTheme::controlAccent()},
              [this] { ++installs; }, [this] { ++continues; }) {}

    QLabel* text(const char* name) const { return view.findChild<QLabel*>(QString::fromLatin1(name)); }
    KitButton* button(const char* name) const {
        return view.findChild<KitButton*>(QString::fromLatin1(name));
    }
    /// Shown within the view (the view itself need not be on screen).
    bool shown(const char* name) const {
        // isVisibleTo answers whether the widget would show if the view did, which is why no
        // window is needed. A name that matches nothing also reads as not shown, so an expected
        // false doesn't prove that the widget exists.
        QWidget* widget = view.findChild<QWidget*>(QString::fromLatin1(name));
        return widget != nullptr && widget->isVisibleTo(&view);
    }

    // Declared before the view, so both counters are set to zero before the view receives
    // callbacks that write to them, and they outlive it on destruction.
    int installs = 0;
    int continues = 0;
    ParakeetOnboarding view;
};

TEST(ParakeetOnboarding, EveryStateInTheGallery) {
    // One row of the table: the state to build and what the view must show for it. Here later,
    // progress, error and note are visibility, while whether the buttons are enabled is worked out
    // from state.busy.
    struct Case {
        const char* name;
        State state;
        const char* headline;
        const char* primary;
        bool later;
        bool progress;
        bool error;
        bool note;
    };
    const Case cases[] = {
        {"offer",
         {"Brisa", false, false, "", std::nullopt},
         "Set up private transcription.",
         "Download Parakeet",
         true,
         false,
         false,
         true},
        {"busy",
         {"Brisa", false, true, "", std::nullopt},
         "Set up private transcription.",
         "Download Parakeet",
         true,
         true,
         false,
         true},
        {"failed",
         {"Dovel", false, false, "", QStringLiteral("The download stopped because the connection was lost.")},
         "Set up private transcription.",
         "Try download again",
         true,
         false,
         true,
         true},
        {"installed",
         {"Dovel", true, false, "", std::nullopt},
         "Parakeet is already on this Mac.",
         "Continue",
         false,
         false,
         false,
         false},
    };
    for (const Case& entry : cases) {
        // Adds the row's name to a failure, since the same expectations run for each of the four
        // states.
        SCOPED_TRACE(entry.name);
        Onboarding onboarding(entry.state);
        EXPECT_EQ(onboarding.text("title")->text(),
                  QStringLiteral("Welcome to Ostrel ") + entry.state.product);
        EXPECT_EQ(onboarding.text("headline")->text(), QString::fromUtf8(entry.headline));
        EXPECT_EQ(onboarding.button("primaryButton")->text(), QString::fromUtf8(entry.primary));
        EXPECT_EQ(onboarding.shown("laterButton"), entry.later);
        EXPECT_EQ(onboarding.shown("progressRow"), entry.progress);
        EXPECT_EQ(onboarding.shown("errorText"), entry.error);
        EXPECT_EQ(onboarding.shown("internetNote"), entry.note);
        // Busy disables both buttons but hides neither: the "busy" row still expects the later
        // button to be shown.
        EXPECT_EQ(onboarding.button("primaryButton")->isEnabled(), !entry.state.busy);
        EXPECT_EQ(onboarding.button("laterButton")->isEnabled(), !entry.state.busy);
        renderBothToGallery(&onboarding.view, QStringLiteral("parakeet-onboarding-%1").arg(entry.name),
                            testing::galleryMinimum);
        // The symbol follows the product: "Brisa" gives waveform and the other product in the
        // table, "Dovel", gives mic.fill.
        EXPECT_EQ(
            onboarding.view.findChild<QWidget*>(QStringLiteral("symbol"))->property("symbolName").toString(),
            entry.state.product == QStringLiteral("Brisa") ? QStringLiteral("waveform")
                                                           : QStringLiteral("mic.fill"));
    }
    // Read after the loop, when all four states have been rendered and have asked for their
    // symbols.
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

TEST(ParakeetOnboarding, BusyShowsTheHostsMessageOrItsOwn) {
    Onboarding onboarding({"Brisa", false, true, "", std::nullopt});
    EXPECT_EQ(onboarding.text("progressMessage")->text(), QStringLiteral("Preparing Parakeet…"));
    // The same view is updated in place: an empty message gave its own text, a message from the
    // host replaces it.
    onboarding.view.setState({"Brisa", false, true, "Downloading 40%…", std::nullopt});
    EXPECT_EQ(onboarding.text("progressMessage")->text(), QStringLiteral("Downloading 40%…"));
    // click() on a disabled button does nothing. The counters only ever go up, so a sum of zero
    // proves that neither callback ran.
    onboarding.button("primaryButton")->click();
    onboarding.button("laterButton")->click();
    EXPECT_EQ(onboarding.installs + onboarding.continues, 0) << "disabled while busy";
}

TEST(ParakeetOnboarding, ButtonsCallTheHostsActions) {
    // Not installed and with an error: the primary button still installs, and the later button is
    // the one that continues.
    Onboarding onboarding({"Brisa", false, false, "", QStringLiteral("No connection.")});
    EXPECT_TRUE(onboarding.text("errorText")->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    onboarding.button("primaryButton")->click();
    EXPECT_EQ(onboarding.installs, 1);
    onboarding.button("laterButton")->click();
    EXPECT_EQ(onboarding.continues, 1);

    // Once installed, the same primary button changes its action: installs stays at 1 and
    // continues goes from 1 to 2. The error goes too, as the new state has none.
    onboarding.view.setState({"Brisa", true, false, "", std::nullopt});
    EXPECT_FALSE(onboarding.shown("errorText"));
    onboarding.button("primaryButton")->click();
    EXPECT_EQ(onboarding.installs, 1);
    EXPECT_EQ(onboarding.continues, 2) << "Continue leaves the onboarding";
}

TEST(ParakeetOnboarding, ContentIsCentredAtMost540WideAndWrapsInsteadOfCutting) {
    Onboarding onboarding({"Brisa", false, false, "", QStringLiteral("The download stopped.")});
    onboarding.view.resize(testing::galleryLarge);
    onboarding.view.show();
    // Geometry is read only after the view is shown and settled, so that the layout has been
    // applied.
    testing::settle();
    QWidget* content = onboarding.view.findChild<QWidget*>(QStringLiteral("onboardingContent"));
    // The content is 620 wide: 540 for the text and 80 for the sides, 40 of it before the
    // description.
    EXPECT_EQ(content->width(), 540 + 80);
    // One pixel of slack for integer rounding: content 620 wide in a view 1000 wide spans 190 to
    // 809, so its centre is 499 while half the view is 500.
    EXPECT_NEAR(content->geometry().center().x(), onboarding.view.width() / 2, 1);
    EXPECT_NEAR(content->geometry().center().y(), onboarding.view.height() / 2, 1);
    QLabel* description = onboarding.text("description");
    EXPECT_LE(description->width(), 540);
    EXPECT_EQ(description->x(), 40) << "aligned leading";

    // Narrow: the description wraps over more lines and keeps its whole height.
    const int wide = description->height();
    renderBothToGallery(&onboarding.view, QStringLiteral("parakeet-onboarding-narrow"), QSize(420, 640));
    EXPECT_GT(description->height(), wide);
    // heightForWidth is the height the wrapped text needs at this width; a smaller label would cut
    // its last lines.
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
}

} // namespace
} // namespace ostrel
