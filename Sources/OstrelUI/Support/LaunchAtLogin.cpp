/*
 * Lets the user turn launch at login on and off. The controller decides once whether the app
 * qualifies, mirrors the service's status and carries out one change at a time; the widget owns
 * the controller and draws its state. A click enters `setEnabled`, which announces the busy state,
 * calls the service from the event loop and ends in `finishRequest`, with `changed` redrawing the
 * widget along the way. The status is read again when the widget is shown and when the application
 * becomes active, so changes made elsewhere are picked up.
 */
#include "OstrelUI/LaunchAtLogin.hpp"

#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/UserAccount.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/BusyIndicator.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "Theme/TextColors.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

const char* reviewReason = "Launch at login is unavailable in review builds.";
// Also the answer when the app's bundle is unknown or is not an application folder.
const char* moveReason = "Move this app to Applications and reopen it to enable launch at login.";
const char* approvalText = "Approval is needed in System Settings before this app can launch at login.";

QLabel* caption(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(textFont(TextStyle::caption));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The facts are read only during construction, and the reason found here is not worked out again
// later. The status is assigned directly, without a signal, as nothing can be connected yet.
LaunchAtLoginController::LaunchAtLoginController(const AppFacts& facts,
                                                 std::shared_ptr<LoginItemService> service,
                                                 std::vector<Url> applicationFolders, QObject* parent)
    : QObject(parent), service_(std::move(service)) {
    unavailableReason_ =
        unavailableReasonFor(facts.bundleIdentifier().value_or(""), facts.hasKeyWithPrefix("OstrelReview"),
                             facts.bundleUrl(), applicationFolders);
    status_ = service_->status();
}

// The user's own folder is added only when the home folder is known: a home of /home/u adds
// /home/u/Applications.
std::vector<Url> LaunchAtLoginController::standardApplicationFolders() {
    std::vector<Url> folders{Url::file("/Applications")};
    if (std::optional<std::string> home = platform::userHomeFolder()) {
        folders.push_back(Url::file(*home).appending("Applications"));
    }
    return folders;
}

// Returns no value when launch at login may be offered, otherwise the text to show. A review build
// is turned down first, wherever it lies. The identifier "com.example.tool.review" matches by its
// ending and "com.example.tool.review.two" by its middle part, while "com.example.reviewer"
// matches neither.
std::optional<QString>
LaunchAtLoginController::unavailableReasonFor(const std::string& bundleIdentifier, bool hasReviewKey,
                                              const std::optional<Url>& bundle,
                                              const std::vector<Url>& applicationFolders) {
    if (bundleIdentifier.ends_with(".review") || hasReviewKey ||
        bundleIdentifier.find(".review.") != std::string::npos) {
        return QString::fromUtf8(reviewReason);
    }
    if (bundle) {
        // Links are resolved for the bundle and for each folder alike, so an Applications folder
        // that is itself a link still matches.
        Url resolved = platform::resolvingSymlinks(*bundle).standardized();
        if (resolved.pathExtension() == "app") {
            for (const Url& folder : applicationFolders) {
                // The closing slash keeps "/Applications2/Tool.app" from matching "/Applications".
                // An app in a subfolder, such as "/Applications/Tools/Tool.app", does match.
                std::string prefix = platform::resolvingSymlinks(folder).standardized().path() + "/";
                if (resolved.path().starts_with(prefix)) {
                    return std::nullopt;
                }
            }
        }
    }
    return QString::fromUtf8(moveReason);
}

// Signals only a real change, so the frequent reads on show and on activation cause no needless
// redraw.
void LaunchAtLoginController::setStatus(LoginItemStatus status) {
    if (status_ != status) {
        status_ = status;
        emit changed();
    }
}

void LaunchAtLoginController::refresh() {
    setStatus(service_->status());
}

// Does nothing when the app does not qualify or a change is still running.
void LaunchAtLoginController::setEnabled(bool enabled) {
    if (unavailableReason_ || isUpdating_) {
        return;
    }
    // Reads the status afresh before comparing, so no request is made if the item already has the
    // wanted state through a change made elsewhere.
    setStatus(service_->status());
    if (enabled == isRegistered()) {
        return;
    }
    // Set and announced before the work is queued, so the widget can show progress and lock the
    // checkbox; an error from an earlier attempt disappears at the same time.
    isUpdating_ = true;
    errorMessage_.reset();
    emit changed();
    // Queued, so the click handler returns before the service is called. With `this` as the
    // context, the call is dropped if the controller is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, enabled] {
            if (!enabled) {
                // Removal reports through a callback that may outlive the controller, hence the
                // guarded pointer. Here the busy state lasts until that callback arrives.
                QPointer<LaunchAtLoginController> self(this);
                service_->unregisterItem([self](std::optional<std::string> failure) {
                    if (self) {
                        self->finishRequest(failure ? QString::fromStdString(*failure) : QString());
                    }
                });
                return;
            }
            QString failure;
            // Registration reports failure by throwing, removal by an optional text. Both are
            // turned into one string for `finishRequest`, where an empty string means success.
            try {
                service_->registerItem();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            finishRequest(failure);
        },
        Qt::QueuedConnection);
}

void LaunchAtLoginController::finishRequest(const QString& failure) {
    if (!failure.isEmpty()) {
        errorMessage_ = QStringLiteral("Could not change launch at login: ") + failure;
    }
    // The service is asked for the outcome instead of assuming the wanted state. The field is set
    // directly, not through `setStatus`, so that `changed` is emitted exactly once, even when only
    // the busy flag or the error is different.
    status_ = service_->status();
    isUpdating_ = false;
    emit changed();
}

void LaunchAtLoginController::openLoginItemsSettings() {
    service_->openSettings();
}

LaunchAtLoginSettings::LaunchAtLoginSettings(const QString& detail,
                                             std::unique_ptr<LaunchAtLoginController> controller,
                                             QWidget* parent)
    : QWidget(parent), detail_(detail), controller_(std::move(controller)) {
    setObjectName(QStringLiteral("launchAtLoginSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* heading = new QLabel(QStringLiteral("Startup"), this);
    heading->setObjectName(QStringLiteral("startupHeading"));
    heading->setFont(textFont(TextStyle::headline));
    layout->addWidget(heading);

    toggle_ = new QCheckBox(QStringLiteral("Launch at login"), this);
    toggle_->setObjectName(QStringLiteral("launchAtLogin"));
    toggle_->setAccessibleDescription(
        QStringLiteral("Open this app automatically when you log in to your Mac"));
    ostrelControlFocus(toggle_, AppTheme::controlAccent(), 4);
    // `clicked` comes from the user only; the `setChecked` in `refresh` does not trigger it, so a
    // redraw starts no request.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) {
        controller_->setEnabled(on);
        // The checkbox has already flipped itself, and `setEnabled` may return without a signal.
        // This puts it back to the actual registration.
        refresh();
    });
    layout->addWidget(toggle_);

    caption_ = caption(this, "startupCaption");
    layout->addWidget(caption_);
    openSettings_ = new QPushButton(QStringLiteral("Open Login Items Settings"), this);
    openSettings_->setObjectName(QStringLiteral("openLoginItems"));
    ostrelControlFocus(openSettings_, AppTheme::controlAccent(), 6);
    connect(openSettings_, &QPushButton::clicked, this, [this] { controller_->openLoginItemsSettings(); });
    layout->addWidget(openSettings_, 0, Qt::AlignLeft);

    // The indicator and its label share one widget, so a single `setVisible` shows or hides both.
    progress_ = new QWidget(this);
    progress_->setObjectName(QStringLiteral("startupProgress"));
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    busy_ = new BusyIndicator(12, progress_);
    progressRow->addWidget(busy_);
    auto* progressLabel = caption(progress_, "startupProgressLabel");
    progressLabel->setText(QStringLiteral("Updating startup preference…"));
    progressRow->addWidget(progressLabel, 1);
    layout->addWidget(progress_);

    error_ = caption(this, "startupError");
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(error_);

    connect(controller_.get(), &LaunchAtLoginController::changed, this, &LaunchAtLoginSettings::refresh);
    // The user may have given approval in the system's settings meanwhile, so the status is read
    // again on return to the app.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            controller_->refresh();
        }
    });
    refresh();
}

// Gathers the running app's facts for the autostart entry. An unknown configuration folder is
// replaced by a path under /nonexistent and an unknown executable by an empty path, so the widget
// is built either way.
LaunchAtLoginSettings* LaunchAtLoginSettings::forRunningApplication(const QString& detail, QWidget* parent) {
    const AppFacts& facts = AppFacts::main();
    auto entry = std::make_shared<AutostartEntry>(
        UserDefaults::configurationFolder().value_or("/nonexistent/.config"), facts.appIdentifier(),
        platform::runningExecutable().value_or(""), facts.displayName(), systemFileViewer());
    return new LaunchAtLoginSettings(detail,
                                     std::make_unique<LaunchAtLoginController>(
                                         facts, entry, LaunchAtLoginController::standardApplicationFolders()),
                                     parent);
}

void LaunchAtLoginSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->refresh();
}

// `refresh` also sets the text colours from the palette, so a new palette needs a full redraw.
void LaunchAtLoginSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

void LaunchAtLoginSettings::refresh() {
    const LaunchAtLoginController& c = *controller_;
    toggle_->setChecked(c.isRegistered());
    toggle_->setEnabled(!c.unavailableReason() && !c.isUpdating());
    // Approval is asked for only when the app qualifies; the reason for not qualifying takes
    // precedence in the caption, and the widget's own detail text comes last.
    bool approval = !c.unavailableReason() && c.status() == LoginItemStatus::requiresApproval;
    caption_->setText(c.unavailableReason() ? *c.unavailableReason()
                      : approval            ? QString::fromUtf8(approvalText)
                                            : detail_);
    openSettings_->setVisible(approval);
    progress_->setVisible(c.isUpdating());
    error_->setVisible(c.errorMessage().has_value());
    error_->setText(c.errorMessage().value_or(QString()));
    applyTextColor(caption_, secondaryText(), palette());
    applyTextColor(error_, ThemeColor::rgb(0xFF3B30, 0xFF453A), palette());
}

} // namespace ostrel
