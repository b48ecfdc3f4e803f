/*
 * Clicks through the support footer and checks what it stores, what it sends and what it opens. A
 * fake client logs the consent calls and a recording browser keeps the addresses, so no test
 * reaches a network or a real browser. Each test first writes the stored choices it needs, then
 * calls make, which builds the tracker and a window with the footer. Sending may finish later than
 * the click, so the client's log is read only after settle.
 */
#include "FakeTallixClient.hpp"
#include "OstrelDesktop/BrowserOpener.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/SupportSettingsFooter.hpp"
#include "OstrelUI/Symbols.hpp"
#include "TestSupport/Gallery.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

class RecordingBrowser final : public BrowserOpener {
public:
    // Reports success without opening anything, so a test can read which pages were asked for.
    bool open(const QUrl& page) override {
        opened.push_back(page);
        return true;
    }
    std::vector<QUrl> opened;
};

// Members are destroyed in reverse order: the window and its footer go before the tracker the
// footer was given, and the tracker before the defaults and the temporary directory.
struct Footer : ::testing::Test {
    testing::TempDir home;
    UserDefaults defaults{home.path(), "com.example.kelto"};
    testing::FakeTallixClient* client = nullptr;
    std::unique_ptr<OstrelSignals> tracker;
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::unique_ptr<QWidget> window;
    SupportSettingsFooter* footer = nullptr;

    // Not part of SetUp, so a test can store its choices before the tracker and the footer are
    // built. Call it once per test: a second call would replace the tracker while the old footer
    // still exists.
    void make(bool configured = true, QUrl policy = QUrl("https://example.com/privacy")) {
        auto fake = std::make_unique<testing::FakeTallixClient>();
        // The tracker takes ownership of the fake; this pointer is kept for reading its calls and
        // is good only while the fake lives.
        client = fake.get();
        tracker = std::make_unique<OstrelSignals>(testing::testFacts(configured), defaults, std::move(fake));
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(20, 20, 20, 20);
        footer = new SupportSettingsFooter(*tracker, policy, browser, window.get());
        layout->addWidget(footer);
        layout->addStretch(1);
        window->resize(480, 160);
        window->show();
    }
    QCheckBox* box(const char* name) const {
        return footer->findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    void settle() {
        // Waits for the tracker's pending operations to finish; a wait that runs out fails the
        // test but doesn't stop it.
        EXPECT_TRUE(testing::waitUntil([&] { return !tracker->hasPendingOperations(); }));
    }
};

TEST_F(Footer, UntickingUsageDisablesTheCityWithoutChangingItsTick) {
    make();
    // Nothing was stored beforehand, so both boxes start ticked.
    ASSERT_TRUE(box("shareUsage")->isChecked());
    ASSERT_TRUE(box("includeCity")->isChecked());
    box("shareUsage")->click();
    EXPECT_FALSE(box("shareUsage")->isChecked());
    // The city's tick is kept while the box is disabled, so the choice isn't lost when usage is
    // turned off.
    EXPECT_TRUE(box("includeCity")->isChecked());
    EXPECT_FALSE(box("includeCity")->isEnabled());
    EXPECT_EQ(defaults.boolValue("ostrel.usageConsent.v1"), false);
    settle();
    EXPECT_EQ(client->calls, (std::vector<std::string>{"consent off"}));
}

TEST_F(Footer, TickingTheCityStoresItAndResendsConsentWithoutAnEvent) {
    defaults.set("ostrel.cityConsent.v1", false);
    make();
    EXPECT_FALSE(box("includeCity")->isChecked());
    box("includeCity")->click();
    EXPECT_EQ(defaults.boolValue("ostrel.cityConsent.v1"), true);
    settle();
    std::string id = *defaults.stringValue(OstrelSignals::installationKey);
    // Consent is withdrawn and then given again with the installation id and the city. Comparing
    // the whole list also proves that no event was logged.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"consent off", "consent on " + id + " city"}));
}

TEST_F(Footer, UnconfiguredTheChoicesAreDisabledButTheDetailsAndFeedbackStillWork) {
    defaults.set("ostrel.usageConsent.v1", false);
    make(false);
    EXPECT_FALSE(box("shareUsage")->isEnabled());
    EXPECT_FALSE(box("includeCity")->isEnabled());
    EXPECT_FALSE(box("shareUsage")->isChecked()) << "the stored choice is shown";

    auto* info = footer->findChild<QToolButton*>("privacyInfo");
    EXPECT_EQ(info->accessibleName(), "About usage statistics and privacy");
    EXPECT_EQ(info->toolTip(), "Usage statistics and privacy");
    info->click();
    ASSERT_TRUE(footer->privacyDetailsShown());
    QStringList texts;
    // Labels are read by their place among the children, so adding one before the fourth shifts
    // the index checked below. value() gives an empty string past the end, which fails the check
    // instead of crashing.
    for (QLabel* label : footer->privacyDetails()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_EQ(texts.value(0), "Usage & privacy");
    EXPECT_TRUE(texts.value(3).startsWith("City and country are estimated from the network connection"));
    footer->privacyDetails()->findChild<QPushButton*>("privacyPolicyLink")->click();
    EXPECT_EQ(browser->opened, (std::vector<QUrl>{QUrl("https://example.com/privacy")}));

    footer->findChild<QPushButton*>("reportBug")->click();
    ASSERT_NE(tracker->supportWindow(), nullptr);
    EXPECT_TRUE(tracker->feedbackIsBug());
}

TEST_F(Footer, APrivacyAddressThatIsNotAWebPageLeavesTheLinkDisabled) {
    // An empty address keeps the details reachable, but their link must be disabled.
    make(true, QUrl());
    footer->findChild<QToolButton*>("privacyInfo")->click();
    EXPECT_FALSE(footer->privacyDetails()->findChild<QPushButton*>("privacyPolicyLink")->isEnabled());
    // A well-formed address isn't enough: the file and javascript schemes are refused, https is
    // accepted.
    EXPECT_FALSE(BrowserOpener::isWebPage(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(BrowserOpener::isWebPage(QUrl("javascript:alert(1)")));
    EXPECT_TRUE(BrowserOpener::isWebPage(QUrl("https://example.com/privacy")));
}

TEST_F(Footer, Gallery) {
    make();
    testing::renderBothToGallery(window.get(), "support-footer", QSize(480, 140));
    // The details are opened first so that there is something to render, and are then drawn at the
    // size they ask for.
    footer->findChild<QToolButton*>("privacyInfo")->click();
    testing::renderBothToGallery(footer->privacyDetails(), "support-footer-privacy",
                                 footer->privacyDetails()->sizeHint());
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

} // namespace
} // namespace ostrel
