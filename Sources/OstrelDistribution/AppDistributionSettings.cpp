/*
 * Builds the update settings form and the window that holds it. The constructor lays out every row
 * once, and refresh() then copies the controller's state into them, first at the end of
 * construction and again on every changed signal. Clicks go straight to the AppUpdates object,
 * which is held by reference and so has to outlive the form. The highlight colour follows a
 * separate path: palette events reach changeEvent(), which calls applyTint().
 */
#include "AppDistributionSettings.hpp"

#include "OstrelDistribution/AppUpdates.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/WindowChrome.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Shared by the form, the window and the centring sum in makeUpdateSettingsWindow(), so the three
// stay in step.
constexpr int windowWidth = 520;
constexpr int windowHeight = 540;

/// One group of the form: its rows, set in from the window's edges like the other sections.
class FormSection final : public QWidget {
public:
    explicit FormSection(QWidget* parent = nullptr) : QWidget(parent) {
        rows_ = new QVBoxLayout(this);
        rows_->setContentsMargins(0, 4, 0, 4);
        rows_->setSpacing(8);
    }
    QVBoxLayout* rows() const { return rows_; }

private:
    QVBoxLayout* rows_;
};

// Made without a parent, like the other helpers' widgets; the layout it is added to gives it one,
// and with that an owner.
QLabel* sectionHeader(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(textFont(TextStyle::headline));
    return label;
}

ElidedLabel* caption(const QString& text, const QString& name) {
    auto* label = new ElidedLabel();
    label->setObjectName(name);
    label->setFont(textFont(TextStyle::caption));
    label->setColor(secondaryText());
    label->setMaxLines(3);
    label->setText(text);
    return label;
}

QCheckBox* switchRow(QVBoxLayout* rows, const QString& title, const QString& name) {
    auto* toggle = new QCheckBox(title);
    toggle->setObjectName(name);
    rows->addWidget(toggle);
    ostrelControlFocus(toggle, AppTheme::controlAccent(), 5);
    return toggle;
}

QPushButton* button(const QString& title, const QString& name) {
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    ostrelControlFocus(button, AppTheme::controlAccent(), 5);
    return button;
}

} // namespace

AppDistributionSettings::AppDistributionSettings(AppUpdates& updates, bool busy,
                                                 const StartupFactory& makeStartup,
                                                 const SectionFactory& makeFooter, QWidget* parent)
    : QWidget(parent), updates_(updates) {
    (void)busy;
    setObjectName(QStringLiteral("appDistributionSettings"));
    setFixedSize(windowWidth, windowHeight);
    applyTint();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);

    // There are two ways to have no section: an empty factory, or a factory that returns null.
    // Both also leave out the spacing, so no gap remains.
    if (makeStartup) {
        if (QWidget* startup = makeStartup(startupDetail)) {
            startup->setObjectName(QStringLiteral("startupSection"));
            layout->addWidget(startup);
            // Comes on top of the layout's own spacing of 8, so the header below starts 18 pixels
            // under the section.
            layout->addSpacing(10);
        }
    }

    layout->addWidget(sectionHeader(QStringLiteral("Updates")));
    layout->addSpacing(-2);
    auto* section = new FormSection();
    section->setObjectName(QStringLiteral("updatesSection"));
    QVBoxLayout* rows = section->rows();
    automaticChecks_ = switchRow(rows, QStringLiteral("Automatically check for updates"),
                                 QStringLiteral("automaticChecksToggle"));
    automaticDownloads_ = switchRow(rows, QStringLiteral("Download updates automatically"),
                                    QStringLiteral("automaticDownloadsToggle"));
    check_ = button(QStringLiteral("Check for Updates…"), QStringLiteral("checkForUpdatesButton"));
    auto* checkRow = new QHBoxLayout();
    checkRow->addWidget(check_);
    checkRow->addStretch(1);
    rows->addLayout(checkRow);
    message_ = caption(updates.message(), QStringLiteral("updateMessage"));
    rows->addWidget(message_);
    closeSessions_ =
        button(QStringLiteral("Close Sessions and Update…"), QStringLiteral("closeSessionsButton"));
    // Has no title yet, because the title exists only while an installation waits; refresh() fills
    // it in and shows the button.
    pendingWork_ = button(QString(), QStringLiteral("pendingWorkButton"));
    // Each optional button gets a row of its own with a stretch behind it, which keeps it at its
    // natural width on the left, whichever of the two is shown.
    for (QPushButton* optional : {closeSessions_, pendingWork_}) {
        auto* row = new QHBoxLayout();
        row->addWidget(optional);
        row->addStretch(1);
        rows->addLayout(row);
    }
    rows->addWidget(caption(waitNote, QStringLiteral("updateNote")));
    layout->addWidget(section);

    if (makeFooter) {
        if (QWidget* footer = makeFooter()) {
            footer->setObjectName(QStringLiteral("supportFooter"));
            layout->addSpacing(10);
            layout->addWidget(footer);
        }
    }
    layout->addStretch(1);

    // Listens to clicked, which only the user causes, and not to toggled, which setChecked() in
    // refresh() would cause as well. The box has already flipped itself by now, so refresh() runs
    // at once: if the controller is absent or keeps its old value, no changed signal comes and the
    // box has to be set back here.
    connect(automaticChecks_, &QCheckBox::clicked, &updates, [this](bool on) {
        updates_.setAutomaticChecks(on);
        refresh();
    });
    connect(automaticDownloads_, &QCheckBox::clicked, &updates, [this](bool on) {
        updates_.setAutomaticDownloads(on);
        refresh();
    });
    // The buttons need no refresh() of their own, since what they alter comes back through
    // changed.
    connect(check_, &QPushButton::clicked, &updates, [this] { updates_.check(); });
    connect(closeSessions_, &QPushButton::clicked, &updates,
            [this] { updates_.closeSessionsAndInstallUpdate(); });
    connect(pendingWork_, &QPushButton::clicked, &updates, [this] { updates_.resolvePendingWork(); });
    connect(&updates, &AppUpdates::changed, this, &AppDistributionSettings::refresh);
    // The changed signal reports later changes only, so the first values are fetched here.
    refresh();
}

// Reads everything again and not just what changed, so it may be called at any time and any number
// of times.
void AppDistributionSettings::refresh() {
    {
        // Keeps the two setChecked() calls silent, so that showing a value is not taken for a
        // choice by the user.
        QSignalBlocker blockChecks(automaticChecks_);
        QSignalBlocker blockDownloads(automaticDownloads_);
        automaticChecks_->setChecked(updates_.automaticChecks());
        automaticDownloads_->setChecked(updates_.automaticDownloads());
    }
    automaticChecks_->setEnabled(updates_.available());
    // Downloads depend on checks: with checks off this box is greyed but still shows its stored
    // value, which applies again when checks are turned on.
    automaticDownloads_->setEnabled(updates_.available() && updates_.automaticChecks());
    check_->setEnabled(updates_.available() && updates_.canCheck());
    message_->setText(updates_.message());
    closeSessions_->setVisible(updates_.canCloseSessionsForUpdate());
    auto workTitle = updates_.pendingWorkActionTitle();
    pendingWork_->setVisible(workTitle.has_value());
    pendingWork_->setText(workTitle.value_or(QString()));
}

// The caller gets a window that is not yet shown. It refers to `updates` for its whole life, so it
// must be deleted before that object, as the AppUpdates destructor does.
QWidget* makeUpdateSettingsWindow(AppUpdates& updates,
                                  const AppDistributionSettings::StartupFactory& makeStartup,
                                  const AppDistributionSettings::SectionFactory& makeFooter) {
    auto* content = new AppDistributionSettings(updates, false, makeStartup, makeFooter);
    WindowCanvas* window =
        ostrelWindowCanvas(content, [](QPainter& painter, const QRect& area, const QWidget& widget) {
            painter.fillRect(area, AppTheme::canvas().resolve(&widget));
        });
    window->setObjectName(QStringLiteral("updateSettingsWindow"));
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    // Closing only hides the window, so showPreferences() can show the same one again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QStringLiteral("Update Settings"));
    OstrelWindowChrome::apply(window);
    window->setFixedSize(windowWidth, windowHeight);
    // Without a screen the window system picks the place. An available area of 1920 by 1040 at the
    // origin has its centre at (959, 519), which puts the window at (699, 249).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(windowWidth / 2, windowHeight / 2));
    }
    return window;
}

void AppDistributionSettings::applyTint() {
    // Only the highlight is the window's own; every other role follows the application's palette.
    const QColor tint = AppTheme::controlAccent().resolve(appearanceOf(QApplication::palette()));
    // setPalette() sends a PaletteChange event, which leads back here through changeEvent(); this
    // return ends that loop. The mask test makes sure the colour is set on the form itself at
    // least once, even if the inherited highlight happens to match.
    if (palette().resolveMask() != 0 && palette().color(QPalette::Highlight) == tint) {
        return;
    }
    // Starts from an empty palette, not a copy of the current one, so only Highlight counts as set
    // here and the other roles go on being inherited.
    QPalette tinted;
    tinted.setColor(QPalette::Highlight, tint);
    setPalette(tinted);
}

void AppDistributionSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        applyTint();
    }
}

} // namespace ostrel
