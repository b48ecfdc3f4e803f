/*
 * Runs one tween for each row that is opening or closing and forgets it when the row comes to
 * rest. move() starts or redirects a tween, its value changes go out as moved(), and each ending
 * passes through settle(). An id without an entry in moving_ is at rest, and callers then go by
 * the expanded state.
 */
#include "History/KeltoHistoryMotion.hpp"

#include "Look/KeltoMotion.hpp"

#include <algorithm>

namespace ostrel {

KeltoHistoryMotion::KeltoHistoryMotion(QObject* parent) : QObject(parent) {}

KeltoHistoryMotion::~KeltoHistoryMotion() {
    // The tweens may outlive moving_; cut off here, none of their signals can run settle() on a
    // list that is gone.
    for (const auto& [id, tween] : moving_) {
        tween->disconnect(this);
    }
}

KeltoTween* KeltoHistoryMotion::tween(const Uuid& id) const {
    auto row =
        std::find_if(moving_.begin(), moving_.end(), [&](const auto& entry) { return entry.first == id; });
    return row != moving_.end() ? row->second : nullptr;
}

void KeltoHistoryMotion::move(const Uuid& id, double from, bool open, bool animated) {
    const double target = open ? 1.0 : 0.0;
    KeltoTween* row = tween(id);
    // A row closed while it stands at 0.4 starts from 0.4 and not from the caller's value.
    const double start = row != nullptr ? row->value() : from;
    if (!animated || start == target) {
        settle(id);
        return;
    }
    if (row == nullptr) {
        row = new KeltoTween(start, durationMs, keltoEaseOut(), this);
        connect(row, &KeltoTween::valueChanged, this, [this, id] { emit moved(id); });
        // The end is the row's expanded state itself, not the last eased value.
        connect(row, &KeltoTween::settled, this, [this, id] { settle(id); });
        // Listed before setTarget(), so that a signal sent from there already finds the row in
        // motion.
        moving_.emplace_back(id, row);
    }
    // Turning back mid-way: the same curve and length again, from where the row is now.
    row->setTarget(target);
}

std::optional<double> KeltoHistoryMotion::openness(const Uuid& id) const {
    if (KeltoTween* row = tween(id)) {
        return row->value();
    }
    return std::nullopt;
}

void KeltoHistoryMotion::keepOnly(const std::function<bool(const Uuid&)>& keep) {
    // The ids are gathered first because settle() erases from moving_, which would invalidate the
    // loop over it.
    std::vector<Uuid> gone;
    for (const auto& [id, tween] : moving_) {
        if (!keep(id)) {
            gone.push_back(id);
        }
    }
    for (const Uuid& id : gone) {
        settle(id);
    }
}

QVariantAnimation* KeltoHistoryMotion::animation(const Uuid& id) const {
    KeltoTween* row = tween(id);
    return row != nullptr ? row->animation() : nullptr;
}

void KeltoHistoryMotion::settle(const Uuid& id) {
    auto row =
        std::find_if(moving_.begin(), moving_.end(), [&](const auto& entry) { return entry.first == id; });
    if (row == moving_.end()) {
        return;
    }
    KeltoTween* tween = row->second;
    // The entry goes before moved() is emitted, so a listener asking for the openness gets the
    // resting state. The disconnect comes before jumpTo(), whose signals could otherwise lead back
    // into settle().
    moving_.erase(row);
    tween->disconnect(this);
    tween->jumpTo(tween->target());
    tween->deleteLater(); // it may be the sender of the signal that brought us here
    emit moved(id);
}

} // namespace ostrel
