#pragma once

#include "OstrelKelto/KeltoModel.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace ostrel {

class DesktopSettings;
class UserDefaults;

/// The application's delegate: it owns the one model, runs the launch sequence, keeps the main and
/// settings windows, applies the appearance preference to every window at once and holds back
/// the end of the process while work runs.
class KeltoDelegate final : public QObject {
    Q_OBJECT
public:
    /// What the delegate puts together; the application passes the real pieces, tests their own.
    struct Parts {
        KeltoModel::Dependencies model;
        /// The main window's content over the model; `showSettings` opens the settings window.
        std::function<QWidget*(KeltoModel& model, std::function<void()> showSettings)> root;
        /// Paints the settings window's background (the application's canvas); the main window's
        /// root paints its own.
        std::function<void(QPainter&, const QRect&, const QWidget&)> canvas;
        /// The settings window's update row, given the busy state when it is built; none without
        /// updates.
        std::function<QWidget*(bool busy)> updateRow;
        /// The settings window's support footer.
        std::function<QWidget*()> footer;
        /// Starts the usage tracker (launch step 1).
        std::function<void()> startSignals;
        /// Starts the update controller with the busy test (launch step 2).
        std::function<void(std::function<bool()> isBusy)> startUpdates;
        /// Adds the feedback items after the Help menu's own.
        std::function<void(QMenu& help)> addHelpItems;
        /// Makes the application a regular one (launch step 6).
        std::function<void()> becomeRegular;
        /// The desktop's own settings, followed from launch on: its colour scheme is what "system"
        /// stands for, and its reduced motion reaches the views. None reads as a desktop without
        /// preferences. Not owned; it outlives the delegate.
        DesktopSettings* desktop = nullptr;
        /// Ends the process's event loop; `QCoreApplication::quit` by default.
        std::function<void()> terminate;
    };

    KeltoDelegate(Parts parts, UserDefaults& defaults, QObject* parent = nullptr);
    ~KeltoDelegate() override;

    static constexpr int mainWidth = 1060;
    static constexpr int mainHeight = 720;
    static constexpr int minimumWidth = 920;
    static constexpr int minimumHeight = 620;

    KeltoModel& model() { return *model_; }
    /// The busy test of the update controller and the settings: the model works, or the disk map
    /// scans or projects.
    bool busy() const;

    /// The launch sequence, in its order.
    void launch();
    /// Shows the main window, made on first use and kept; reopens the disk map when its section
    /// is shown.
    void showMain();
    void showSettings();
    /// Reads "appearance" and gives every window its palette.
    void applyAppearance();
    /// A request to end the application (the menu, SIGTERM, SIGINT, the end of the session):
    /// at once when idle; otherwise the work is canceled once and the end waits until the model is
    /// idle, checked every 50 ms with no time limit. A second request while waiting changes nothing.
    void requestQuit();
    bool quitPending() const { return quitPending_; }

    QWidget* mainWindow() const { return mainWindow_; }
    QWidget* settingsWindow() const { return settingsWindow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followDesktop();
    void finishTermination();
    QWidget* makeMainWindow();
    QWidget* makeSettingsWindow();

    Parts parts_;
    UserDefaults& defaults_;
    std::unique_ptr<KeltoModel> model_;
    bool quitPending_ = false;
    bool terminated_ = false;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> settingsWindow_;
    QMetaObject::Connection appearanceObserver_;
    QTimer quitPoll_;
};

} // namespace ostrel
