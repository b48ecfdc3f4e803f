/*
 * Switches the application between the regular and accessory activation policy according to
 * whether one of its windows is on screen. An event filter on the application watches windows
 * open, close and activate, and most changes queue a single reconcile for the next turn of the
 * event loop. Reconcile compares the visible windows with the lists of registered editors and
 * background windows, then tells the sink if the policy must change. Nothing is watched until
 * start is called.
 */
#include "OstrelUI/DockPresence.hpp"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <algorithm>

namespace ostrel {
namespace {

bool contains(const std::vector<QPointer<QWidget>>& windows, const QWidget* window) {
    return std::any_of(windows.begin(), windows.end(),
                       [window](const QPointer<QWidget>& entry) { return entry.data() == window; });
}

// Entries turn null when their window is deleted; dropping them keeps the lists from growing.
void prune(std::vector<QPointer<QWidget>>& windows) {
    std::erase_if(windows, [](const QPointer<QWidget>& entry) { return entry.isNull(); });
}

} // namespace

DockPresence::DockPresence(std::shared_ptr<ActivationPolicySink> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {}

DockPresence::~DockPresence() {
    // The application object may already be gone when this runs, and then there is no filter to
    // remove.
    if (started_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

namespace {
// A local static is created on first use, so it doesn't depend on the order in which globals are
// initialised.
std::shared_ptr<ActivationPolicySink>& sharedSink() {
    static std::shared_ptr<ActivationPolicySink> sink;
    return sink;
}
} // namespace

void DockPresence::setSharedSink(std::shared_ptr<ActivationPolicySink> sink) {
    sharedSink() = std::move(sink);
}

// The sink is read when the instance is created, so setSharedSink has to come before the first
// call. The application owns the instance; the QPointer notices when it is deleted, and the next
// call makes a new one.
DockPresence& DockPresence::shared() {
    static QPointer<DockPresence> instance;
    if (instance.isNull()) {
        std::shared_ptr<ActivationPolicySink> sink = sharedSink();
        if (!sink) {
            sink = std::make_shared<RecordingPolicySink>();
        }
        instance = new DockPresence(std::move(sink), QCoreApplication::instance());
    }
    return *instance;
}

void DockPresence::start() {
    if (started_) {
        return;
    }
    started_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    // Windows may already be open by now, and their events were not seen.
    schedule();
}

void DockPresence::registerEditorWindow(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    prune(registeredEditors_);
    if (!contains(registeredEditors_, window)) {
        registeredEditors_.emplace_back(window);
    }
    schedule();
}

// While a hold exists, reconcile changes nothing. prepareToShow and windowBecameKey still switch
// to regular.
QUuid DockPresence::retainActivationPolicy() {
    QUuid hold = QUuid::createUuid();
    activationHolds_.insert(hold);
    return hold;
}

void DockPresence::releaseActivationPolicy(const QUuid& hold) {
    // Releasing an unknown hold, or the same one twice, has no effect. With other holds left, the
    // queued reconcile returns early.
    if (activationHolds_.erase(hold) > 0) {
        schedule();
    }
}

void DockPresence::prepareToShow() {
    if (sink_->policy() != ActivationPolicy::regular) {
        sink_->setPolicy(ActivationPolicy::regular);
    }
}

// Marks the present application windows as background, so that they no longer count even while
// visible. Windows opened later do count.
void DockPresence::didChooseBackground() {
    if (!started_) {
        return;
    }
    prune(backgroundWindows_);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (isApplicationWindow(window) && !contains(backgroundWindows_, window)) {
            backgroundWindows_.emplace_back(window);
        }
    }
    reconcile();
}

bool DockPresence::isTitledWindow(const QWidget* window) {
    // The window type must be exactly Qt::Window, which leaves out dialogs, tools and popups.
    return window != nullptr && window->isWindow() && window->windowType() == Qt::Window &&
           !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool DockPresence::isApplicationWindow(const QWidget* window) const {
    // Registration lets an editor window count even if it is frameless.
    return contains(registeredEditors_, window) || isTitledWindow(window);
}

bool DockPresence::isBackground(const QWidget* window) const {
    return contains(backgroundWindows_, window);
}

// Merges bursts of events: a close followed by a hide queues one reconcile, which runs after both
// have been handled and sees the final state.
void DockPresence::schedule() {
    if (pending_) {
        return;
    }
    pending_ = true;
    QPointer<DockPresence> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self.isNull()) {
                return;
            }
            // Cleared before reconciling, so a change caused by the sink can queue another run.
            self->pending_ = false;
            self->reconcile();
        },
        Qt::QueuedConnection);
}

void DockPresence::reconcile() {
    // A hold or a hidden application freezes the policy as it is.
    if (!activationHolds_.empty() || sink_->applicationHidden()) {
        return;
    }
    // Accessory unless one visible application window outside the background list is found.
    ActivationPolicy wanted = ActivationPolicy::accessory;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!isApplicationWindow(window) || isBackground(window)) {
            continue;
        }
        // A minimised window counts as visible to Qt; a closed one keeps its minimised state, so
        // that state alone says nothing.
        if (window->isVisible()) {
            wanted = ActivationPolicy::regular;
            break;
        }
    }
    if (sink_->policy() != wanted) {
        sink_->setPolicy(wanted);
    }
}

// Activating a window brings it back from the background and switches to regular at once, without
// waiting for the queue.
void DockPresence::windowBecameKey(QWidget* window) {
    if (isApplicationWindow(window)) {
        std::erase_if(backgroundWindows_, [window](const QPointer<QWidget>& entry) {
            return entry.isNull() || entry.data() == window;
        });
        if (sink_->policy() != ActivationPolicy::regular) {
            sink_->setPolicy(ActivationPolicy::regular);
        }
    }
    schedule();
}

void DockPresence::windowDestroyed() {
    schedule();
}

bool DockPresence::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Close:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
        break;
    case QEvent::ApplicationStateChange:
        schedule();
        return false;
    default:
        return false;
    }
    // The filter sees events of all objects in the application; this check makes the cast below
    // valid.
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) {
        return false;
    }
    if (event->type() == QEvent::Show) {
        // A window deleted while on screen leaves without a close; its end reconciles too.
        connect(window, &QObject::destroyed, this, &DockPresence::windowDestroyed, Qt::UniqueConnection);
    }
    if (event->type() == QEvent::WindowActivate) {
        windowBecameKey(window);
    } else {
        schedule();
    }
    // Returning false lets the event reach its receiver; the filter only observes.
    return false;
}

} // namespace ostrel
