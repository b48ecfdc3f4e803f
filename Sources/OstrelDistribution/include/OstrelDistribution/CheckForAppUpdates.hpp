#pragma once

#include <QWidget>

class QPushButton;

namespace ostrel {

class AppUpdates;

/// The row of update buttons the application's settings show: "Check for Updates…", "Update
/// Settings…" and, while an installation waits and the product configured them, the
/// session-closure and work-action buttons. The row adds no margins or frame of its own.
class CheckForAppUpdates final : public QWidget {
    Q_OBJECT
public:
    /// `busy` changes nothing here: the controller's own busy test decides about installation.
    CheckForAppUpdates(AppUpdates& updates, bool busy, QWidget* parent = nullptr);

private:
    void refresh();

    AppUpdates& updates_;
    QPushButton* check_;
    QPushButton* settings_;
    QPushButton* closeSessions_;
    QPushButton* pendingWork_;
};

} // namespace ostrel
