#pragma once

#include "OstrelDesktop/ActivationPolicy.hpp"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <set>
#include <vector>

namespace ostrel {

/// Keeps the application regular (dock entry and application menu) exactly while one of its own
/// windows is on screen or minimised, and accessory otherwise, for applications that live in the
/// tray and open windows only now and then. Windows are followed through an event filter on the
/// application. GUI thread only.
///
/// An application window is a registered editor window, or a top-level window with a title bar
/// that is not a panel (dialogs, tool windows, pop-ups and frameless windows are panels here).
class DockPresence final : public QObject {
    Q_OBJECT
public:
    explicit DockPresence(std::shared_ptr<ActivationPolicySink> sink, QObject* parent = nullptr);
    ~DockPresence() override;

    /// The one instance of the process, created on first use over a recording sink; it lives as
    /// long as the application object.
    static DockPresence& shared();
    /// The sink the shared instance is created over; effective only before its first use.
    static void setSharedSink(std::shared_ptr<ActivationPolicySink> sink);

    /// Begins observing the application's windows and reconciles on the next pass of the event
    /// loop. A second call does nothing.
    void start();
    /// Declares a window as one of the application's own, whatever its kind.
    void registerEditorWindow(QWidget* window);
    /// Takes a hold: while any exists the policy is left alone.
    QUuid retainActivationPolicy();
    /// Gives a hold back; an id that was not held changes nothing.
    void releaseActivationPolicy(const QUuid& hold);
    /// Makes the application regular before the host shows a window.
    void prepareToShow();
    /// The user sent the application to the background: its current windows no longer keep it
    /// regular (until one becomes active again). Nothing happens before `start()`.
    void didChooseBackground();

    bool isApplicationWindow(const QWidget* window) const;
    bool started() const { return started_; }
    bool pending() const { return pending_; }
    ActivationPolicySink& sink() const { return *sink_; }

    /// A top-level window with a title bar that is not a panel.
    static bool isTitledWindow(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void reconcile();
    void windowBecameKey(QWidget* window);
    void windowDestroyed();
    bool isBackground(const QWidget* window) const;

    std::shared_ptr<ActivationPolicySink> sink_;
    bool started_ = false;
    bool pending_ = false;
    std::set<QUuid> activationHolds_;
    std::vector<QPointer<QWidget>> backgroundWindows_;
    std::vector<QPointer<QWidget>> registeredEditors_;
};

} // namespace ostrel
