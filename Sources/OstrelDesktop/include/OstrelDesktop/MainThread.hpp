#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ostrel {

/// Runs `job` on the GUI thread in a later turn of its event loop, from any thread. Jobs posted
/// from one thread run in the order they were posted. Results that belong to an object capture a
/// `QPointer` to it (the weak hold) and find it gone when it was destroyed in between.
inline void postToMainThread(std::function<void()> job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

/// The latest of a stream of values sent from a worker, read on the GUI thread at most once per
/// event-loop turn: a flood of progress reports never floods the event queue.
template <class T> class LatestValue {
public:
    using Deliver = std::function<void(T)>;

    /// `deliver` runs on the GUI thread with the newest value; it is called at most once for each
    /// post that found the slot empty.
    explicit LatestValue(Deliver deliver) : state_(std::make_shared<State>()) {
        state_->deliver = std::move(deliver);
    }

    /// Stores the value; posts one delivery when none is pending. Safe from any thread.
    void store(T value) const {
        std::shared_ptr<State> state = state_;
        bool post = false;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            state->value = std::move(value);
            if (!state->pending) {
                state->pending = true;
                post = true;
            }
        }
        if (post) {
            postToMainThread([state] {
                std::optional<T> taken;
                {
                    std::lock_guard<std::mutex> hold(state->lock);
                    taken.swap(state->value);
                    state->pending = false;
                }
                if (taken && state->deliver) {
                    state->deliver(std::move(*taken));
                }
            });
        }
    }

private:
    struct State {
        std::mutex lock;
        std::optional<T> value; // guarded by lock
        bool pending = false;   // guarded by lock
        Deliver deliver;        // set once, before any store
    };
    std::shared_ptr<State> state_;
};

/// Folds many change notifications of one object into one call per event-loop turn.
class ChangeCoalescer {
public:
    /// `notify` runs on the owner's thread, once after any number of `mark()` calls in one turn.
    ChangeCoalescer(QObject* owner, std::function<void()> notify)
        : owner_(owner), notify_(std::move(notify)) {}

    void mark() {
        if (pending_) {
            return;
        }
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                pending_ = false;
                notify_();
            },
            Qt::QueuedConnection);
    }
    bool pending() const { return pending_; }

private:
    QObject* owner_;
    std::function<void()> notify_;
    bool pending_ = false;
};

} // namespace ostrel
