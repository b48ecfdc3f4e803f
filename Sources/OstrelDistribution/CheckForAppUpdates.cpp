/*
 * Puts the update actions in one row of buttons for use inside another view. Clicks call the
 * AppUpdates object directly, and its changed signal leads to refresh(), which decides what is
 * enabled and shown. The object is held by reference and must outlive the row.
 */
#include "OstrelDistribution/CheckForAppUpdates.hpp"

#include "OstrelDistribution/AppUpdates.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/KitStyle.hpp"

#include <QHBoxLayout>
#include <QPushButton>

namespace ostrel {

namespace {

// The row's layout gives the button its parent, so the caller keeps only a plain pointer.
QPushButton* rowButton(QHBoxLayout* row, const QString& title, const QString& name) {
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    ostrelControlFocus(button, AppTheme::controlAccent(), 5);
    row->addWidget(button);
    return button;
}

} // namespace

CheckForAppUpdates::CheckForAppUpdates(AppUpdates& updates, bool busy, QWidget* parent)
    : QWidget(parent), updates_(updates) {
    (void)busy;
    setObjectName(QStringLiteral("checkForAppUpdates"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    check_ = rowButton(row, QStringLiteral("Check for Updates…"), QStringLiteral("checkForUpdatesButton"));
    settings_ = rowButton(row, QStringLiteral("Update Settings…"), QStringLiteral("updateSettingsButton"));
    closeSessions_ =
        rowButton(row, QStringLiteral("Close Sessions and Update…"), QStringLiteral("closeSessionsButton"));
    // Stays untitled until refresh() finds a title, which exists only while an installation waits.
    pendingWork_ = rowButton(row, QString(), QStringLiteral("pendingWorkButton"));
    row->addStretch(1);

    connect(check_, &QPushButton::clicked, &updates, [this] { updates_.check(); });
    connect(settings_, &QPushButton::clicked, &updates, [this] { updates_.showPreferences(); });
    connect(closeSessions_, &QPushButton::clicked, &updates,
            [this] { updates_.closeSessionsAndInstallUpdate(); });
    connect(pendingWork_, &QPushButton::clicked, &updates, [this] { updates_.resolvePendingWork(); });
    connect(&updates, &AppUpdates::changed, this, &CheckForAppUpdates::refresh);
    // Sets the first state, since changed reports only what happens later.
    refresh();
}

void CheckForAppUpdates::refresh() {
    // Needs both: an updater that has started and one that can check right now.
    check_->setEnabled(updates_.available() && updates_.canCheck());
    closeSessions_->setVisible(updates_.canCloseSessionsForUpdate());
    auto workTitle = updates_.pendingWorkActionTitle();
    pendingWork_->setVisible(workTitle.has_value());
    pendingWork_->setText(workTitle.value_or(QString()));
}

} // namespace ostrel
