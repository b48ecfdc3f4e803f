/*
 * Eases numbers toward a target and passes each step on as a signal. A tween owns one animation:
 * setting a target starts it, its ticks become the shown value, and its end sets the exact target
 * and reports that it settled. The selection fades keep such tweens by row key, turn their ticks
 * into repaint requests for the row, and drop a tween once it settles. A row that is painted asks
 * for its progress, which comes from the tween or, without a matching one, from the row's own
 * state.
 */
#include "Look/KeltoMotion.hpp"

#include "Look/KeltoPalette.hpp"

#include <QVariantAnimation>

namespace ostrel {
namespace {

QEasingCurve bezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

} // namespace

QEasingCurve keltoEaseOut() {
    return bezier(QPointF(0, 0), QPointF(0.58, 1));
}

QEasingCurve keltoEaseInOut() {
    return bezier(QPointF(0.42, 0), QPointF(0.58, 1));
}

// MARK: - Tween

KeltoTween::KeltoTween(double value, int durationMs, const QEasingCurve& curve, QObject* parent)
    : QObject(parent), animation_(new QVariantAnimation(this)), value_(value), target_(value) {
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (animation_->state() == QAbstractAnimation::Stopped) {
            return; // the start value set before a start, or the last one after a stop
        }
        value_ = value.toDouble();
        emit valueChanged(value_);
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        value_ = target_; // exact, whatever the interpolation's rounding
        emit valueChanged(value_);
        emit settled();
    });
}

bool KeltoTween::moving() const {
    return animation_->state() != QAbstractAnimation::Stopped; // a paused easing still moves
}

QVariantAnimation* KeltoTween::animation() const {
    return moving() ? animation_ : nullptr;
}

void KeltoTween::setTarget(double target) {
    // The same target again emits nothing, not even settled, and leaves a running easing
    // undisturbed.
    if (target == target_) {
        return;
    }
    target_ = target;
    // Stopping mid-way does not emit finished, so settled is not reported for the abandoned
    // target.
    animation_->stop();
    // Without a distance to cover it settles at once, as when a target goes from 0 to 1 and back
    // before the first step.
    if (KeltoAccessibility::reduceMotion() || value_ == target) {
        value_ = target;
        emit valueChanged(value_);
        emit settled();
        return;
    }
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

// Emits valueChanged only if the value differs, and does not emit settled even when it cuts an
// easing short.
void KeltoTween::jumpTo(double value) {
    animation_->stop();
    const bool changed = value != value_;
    value_ = value;
    target_ = value;
    if (changed) {
        emit valueChanged(value_);
    }
}

// MARK: - Selection fades

KeltoSelectionFades::KeltoSelectionFades(QObject* parent) : QObject(parent) {}

void KeltoSelectionFades::change(const std::string& key, bool selected) {
    const double target = selected ? 1 : 0;
    auto found = fades_.find(key);
    if (found == fades_.end()) {
        if (KeltoAccessibility::reduceMotion()) {
            emit repaint(key);
            return;
        }
        // Starts at the opposite state: for a newly selected row the tween begins at 0, so
        // setTarget(1) below sees a new target and moves.
        auto* fade = new KeltoTween(1 - target, durationMs, keltoEaseOut(), this);
        found = fades_.emplace(key, fade).first;
        connect(fade, &KeltoTween::valueChanged, this, [this, key] { emit repaint(key); });
        connect(fade, &KeltoTween::settled, this, [this, key, fade] {
            auto entry = fades_.find(key);
            if (entry != fades_.end() && entry->second == fade) {
                fades_.erase(entry);
                fade->deleteLater();
            }
        });
    }
    // May settle at once and erase the entry, so `found` must not be used after this call.
    found->second->setTarget(target);
}

double KeltoSelectionFades::progress(const std::string& key, bool selected) const {
    const double own = selected ? 1 : 0;
    auto found = fades_.find(key);
    // A selected row whose fade still heads for 0 reads 1 here, not the fade's value.
    if (found == fades_.end() || found->second->target() != own) {
        return own;
    }
    return found->second->value();
}

KeltoTween* KeltoSelectionFades::fade(const std::string& key) const {
    auto found = fades_.find(key);
    return found != fades_.end() ? found->second : nullptr;
}

} // namespace ostrel
