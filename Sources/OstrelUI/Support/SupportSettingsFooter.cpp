/*
 * Builds a settings strip with two feedback buttons, two check boxes for usage sharing and an info
 * button that opens a popover about privacy. The tracker holds the choices: a click is passed to
 * it, and refresh() reads its state back into the boxes, also when the tracker reports a change
 * made elsewhere. The popover is built at its first opening and then reused, so popover_ and
 * policyLink_ stay null until then. Colours are worked out from this widget's palette and set
 * again whenever that palette changes.
 */
#include "OstrelUI/SupportSettingsFooter.hpp"

#include "OstrelDesktop/BrowserOpener.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/BetaSupport.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/Symbols.hpp"
#include "Theme/TextColors.hpp"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

// The small control size of the settings windows.
constexpr int smallControlPixels = 11;

QLabel* paragraph(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The button takes its label from the action once, at creation, and hands each click to trigger().
// What a click does is therefore decided by whoever handles the action, and a disabled action
// ignores the click. The name is the object name under which the button can be found.
QPushButton* feedbackButton(QAction* action, const char* name, QWidget* parent) {
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(systemFont(smallControlPixels));
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

} // namespace

// The tracker is held by reference and must outlive this widget, since clicks and refresh() use it
// directly. The layouts and boxes are created first, because applyColors() and refresh() at the
// end dereference both boxes.
SupportSettingsFooter::SupportSettingsFooter(OstrelSignals& tracker, QUrl privacyPolicy,
                                             std::shared_ptr<BrowserOpener> browser, QWidget* parent)
    : QWidget(parent), tracker_(tracker), privacyPolicy_(std::move(privacyPolicy)),
      browser_(std::move(browser)) {
    setObjectName(QStringLiteral("supportSettingsFooter"));
    setFont(systemFont(12));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(feedbackButton(FeedbackMenuItems::sendFeedback(tracker_, this), "sendFeedback", this));
    buttons->addWidget(feedbackButton(FeedbackMenuItems::reportBug(tracker_, this), "reportBug", this));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* choicesRow = new QHBoxLayout();
    choicesRow->setSpacing(0);
    auto* choices = new QVBoxLayout();
    choices->setSpacing(6);
    usage_ = new QCheckBox(QStringLiteral("Share usage statistics"), this);
    usage_->setObjectName(QStringLiteral("shareUsage"));
    city_ = new QCheckBox(QStringLiteral("Include approximate city"), this);
    city_->setObjectName(QStringLiteral("includeCity"));
    for (QCheckBox* box : {usage_, city_}) {
        box->setFont(systemFont(smallControlPixels));
        ostrelControlFocus(box, AppTheme::controlAccent(), 4);
        choices->addWidget(box);
    }
    // The choices go through the tracker, which stores them and tells the client; the boxes then
    // show what the tracker publishes.
    connect(usage_, &QCheckBox::clicked, this, [this](bool on) {
        tracker_.setEnabled(on);
        // The click has already flipped the box by now. Reading back makes it show what the
        // tracker really holds, and also greys out or frees the city box, which depends on this
        // choice.
        refresh();
    });
    connect(city_, &QCheckBox::clicked, this, [this](bool on) {
        tracker_.setLocationEnabled(on);
        refresh();
    });
    choicesRow->addLayout(choices);
    choicesRow->addSpacing(8);
    // The stretch takes the spare width, so the info button sits at the right edge.
    choicesRow->addStretch(1);

    info_ = new QToolButton(this);
    info_->setObjectName(QStringLiteral("privacyInfo"));
    info_->setIcon(symbolIcon("info.circle", secondaryText()));
    info_->setAutoRaise(true);
    info_->setAccessibleName(QStringLiteral("About usage statistics and privacy"));
    info_->setToolTip(QStringLiteral("Usage statistics and privacy"));
    connect(info_, &QToolButton::clicked, this, &SupportSettingsFooter::showPrivacyDetails);
    // Aligned to the top, the button stays level with the first check box instead of being centred
    // against both.
    choicesRow->addWidget(info_, 0, Qt::AlignTop);
    layout->addLayout(choicesRow);

    // Covers changes that do not start with a click here, such as a choice made through another
    // view of the same tracker.
    connect(&tracker_, &OstrelSignals::changed, this, &SupportSettingsFooter::refresh);
    applyColors();
    refresh();
}

// The popover pointer is null until the first opening; afterwards the popover may exist but be
// hidden, so both are checked.
bool SupportSettingsFooter::privacyDetailsShown() const {
    return popover_ != nullptr && popover_->isVisible();
}

void SupportSettingsFooter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The label colours were resolved against the old palette and would stay as they were after a
    // switch between light and dark.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

// Runs both before and after the popover exists, hence the null check on the link. A new text in
// this widget with its own colour has to be added here, or it will miss palette changes.
void SupportSettingsFooter::applyColors() {
    applyTextColor(usage_, secondaryText(), palette());
    applyTextColor(city_, secondaryText(), palette());
    if (policyLink_ != nullptr) {
        // The accent, not the control accent: as text the darker control accent stays under 4.5:1
        // on the dark popover.
        applyTextColor(policyLink_, AppTheme::accent(), palette());
    }
}

void SupportSettingsFooter::refresh() {
    // setChecked() emits toggled but not clicked, and the handlers listen to clicked, so filling
    // the boxes here does not write back to the tracker.
    usage_->setChecked(tracker_.enabled());
    city_->setChecked(tracker_.locationEnabled());
    usage_->setEnabled(tracker_.configured());
    // The city choice can be changed only while usage is shared. With the tracker configured and
    // usage off, the box is greyed but still shows the stored city choice.
    city_->setEnabled(tracker_.configured() && tracker_.enabled());
}

// Builds the content at the first call and only shows it at later ones. The texts and the link's
// enabled state are thus fixed at the first opening, while colours still follow the palette
// through applyColors().
void SupportSettingsFooter::showPrivacyDetails() {
    if (popover_ == nullptr) {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("privacyDetails"));
        content->setFixedWidth(330);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(18, 18, 18, 18);
        layout->setSpacing(10);
        QFont font = systemFont(12);
        layout->addWidget(
            paragraph(QStringLiteral("Usage & privacy"), textFont(TextStyle::headline), content));
        layout->addWidget(
            paragraph(QStringLiteral("Usage statistics and approximate city are enabled by default. "
                                     "Your choices are saved independently in each app and preserved "
                                     "across updates."),
                      font, content));
        layout->addWidget(paragraph(
            QStringLiteral(
                "Usage includes feature names, app and macOS versions, architecture, memory class and a "
                "random installation identifier. No account, files, audio, text, clipboard or terminal "
                "content is collected. Turning it off clears pending events and resets the identifier."),
            font, content));
        layout->addWidget(paragraph(
            QStringLiteral(
                "City and country are estimated from the network connection, without GPS. Reports are "
                "sent only when you choose Send and do not include the installation identifier or city."),
            font, content));
        policyLink_ = new QPushButton(QStringLiteral("Privacy policy"), content);
        policyLink_->setObjectName(QStringLiteral("privacyPolicyLink"));
        policyLink_->setFlat(true);
        policyLink_->setCursor(Qt::PointingHandCursor);
        policyLink_->setFont(font);
        policyLink_->setStyleSheet(
            QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        // An address that is not a web page leaves the link visible but disabled, so open() is not
        // reached with it from here.
        policyLink_->setEnabled(BrowserOpener::isWebPage(privacyPolicy_));
        connect(policyLink_, &QPushButton::clicked, this, [this] {
            // The browser opener may be null; the click then does nothing.
            if (browser_) {
                browser_->open(privacyPolicy_);
            }
        });
        layout->addWidget(policyLink_, 0, Qt::AlignLeft);
        popover_ = new Popover(content, this);
        // The link did not exist at earlier calls, so it gets its colour here for the first time.
        applyColors();
    }
    popover_->showFor(info_);
}

} // namespace ostrel
