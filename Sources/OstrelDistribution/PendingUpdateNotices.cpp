/*
 * Shows a bar with the controller's message and one button while an installation waits for the
 * user. The kind, fixed at construction, selects the margins, the condition for showing the bar,
 * the button's title and the action behind it. refresh() hides or shows the whole bar on every
 * changed signal, so its owner can create it early and leave it in place.
 */
#include "PendingUpdateNotices.hpp"

#include "OstrelDistribution/AppUpdates.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/SymbolLabel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace ostrel {

PendingUpdateNotice::PendingUpdateNotice(AppUpdates& updates, Kind kind, QWidget* parent)
    : QWidget(parent), updates_(updates), kind_(kind) {
    setObjectName(kind == Kind::work ? QStringLiteral("pendingWorkUpdateNotice")
                                     : QStringLiteral("pendingTerminalUpdateNotice"));
    auto* row = new QHBoxLayout(this);
    if (kind == Kind::work) {
        row->setContentsMargins(12, 12, 12, 12);
    } else {
        row->setContentsMargins(16, 10, 16, 10);
    }
    row->setSpacing(12);
    auto* symbol = new SymbolLabel("arrow.down.circle", 18, primaryText());
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    message_ = new ElidedLabel();
    message_->setObjectName(QStringLiteral("noticeMessage"));
    message_->setFont(textFont(TextStyle::callout));
    message_->setMaxLines(4);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(message_, 1, Qt::AlignVCenter);
    button_ = new QPushButton();
    button_->setObjectName(QStringLiteral("noticeButton"));
    ostrelControlFocus(button_, AppTheme::controlAccent(), 5);
    row->addWidget(button_, 0, Qt::AlignVCenter);

    // Both actions test again whether an installation is still waiting, so a late click does
    // nothing.
    connect(button_, &QPushButton::clicked, &updates, [this] {
        if (kind_ == Kind::work) {
            updates_.resolvePendingWork();
        } else {
            updates_.closeSessionsAndInstallUpdate();
        }
    });
    connect(&updates, &AppUpdates::changed, this, &PendingUpdateNotice::refresh);
    refresh();
}

void PendingUpdateNotice::refresh() {
    // The work kind is shown when there is a pending title, the other kind when sessions can be
    // closed for the update. Both may be shown at once if both are configured.
    bool shown = kind_ == Kind::work ? updates_.pendingWorkActionTitle().has_value()
                                     : updates_.canCloseSessionsForUpdate();
    setVisible(shown);
    message_->setText(updates_.message());
    // The fallback to an empty title is used only while the bar is hidden.
    button_->setText(kind_ == Kind::work ? updates_.pendingWorkActionTitle().value_or(QString())
                                         : QStringLiteral("Close Sessions and Update…"));
}

void PendingUpdateNotice::paintEvent(QPaintEvent*) {
    // The bar material: the window colour slightly lifted, with a divider along the bottom edge.
    QPainter painter(this);
    // Resolved on every paint, so the colours follow a change between light and dark.
    painter.fillRect(rect(), ThemeColor::rgb(0xF6F6F6, 0x2A2A2C).opacity(0.94).resolve(this));
    // Drawn second, over the fill. In a bar 44 pixels high it covers row 43, the last one.
    painter.fillRect(QRect(0, height() - 1, width(), 1),
                     ThemeColor::rgb(0x000000, 0xFFFFFF).opacity(0.12).resolve(this));
}

} // namespace ostrel
