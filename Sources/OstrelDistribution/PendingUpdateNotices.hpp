#pragma once

#include <QWidget>

class QPushButton;

namespace ostrel {

class AppUpdates;
class ElidedLabel;

/// A bar that tells about an update waiting for the application's work to end, with the button
/// that ends it: the configured work action, or "Close Sessions and Update…". It hides itself
/// unless an installation is pending and its action is configured.
class PendingUpdateNotice : public QWidget {
    Q_OBJECT
public:
    enum class Kind { work, sessions };

    PendingUpdateNotice(AppUpdates& updates, Kind kind, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppUpdates& updates_;
    Kind kind_;
    ElidedLabel* message_;
    QPushButton* button_;
};

/// The notice for a configured work action (padding 12).
class PendingWorkUpdateNotice final : public PendingUpdateNotice {
    Q_OBJECT
public:
    explicit PendingWorkUpdateNotice(AppUpdates& updates, QWidget* parent = nullptr)
        : PendingUpdateNotice(updates, Kind::work, parent) {}
};

/// The notice for a configured session-closure confirmation (padding 16 by 10).
class PendingTerminalUpdateNotice final : public PendingUpdateNotice {
    Q_OBJECT
public:
    explicit PendingTerminalUpdateNotice(AppUpdates& updates, QWidget* parent = nullptr)
        : PendingUpdateNotice(updates, Kind::sessions, parent) {}
};

} // namespace ostrel
