#include "History/KeltoHistoryMotion.hpp"

#include <QSignalBlocker>
#include <QVariantAnimation>
#include <algorithm>

namespace ostrel {

KeltoHistoryMotion::KeltoHistoryMotion(QObject* parent) : QObject(parent) {}

KeltoHistoryMotion::~KeltoHistoryMotion() {
    for (Moving& row : moving_) {
        row.animation->disconnect(this);
    }
}

std::vector<KeltoHistoryMotion::Moving>::iterator KeltoHistoryMotion::find(const Uuid& id) {
    return std::find_if(moving_.begin(), moving_.end(), [&](const Moving& row) { return row.id == id; });
}

std::vector<KeltoHistoryMotion::Moving>::const_iterator KeltoHistoryMotion::find(const Uuid& id) const {
    return std::find_if(moving_.begin(), moving_.end(), [&](const Moving& row) { return row.id == id; });
}

void KeltoHistoryMotion::move(const Uuid& id, double from, bool open, bool animated) {
    const double target = open ? 1.0 : 0.0;
    auto row = find(id);
    const double start = row != moving_.end() ? row->openness : from;
    if (!animated || start == target) {
        if (row != moving_.end()) {
            settle(id);
        }
        return;
    }
    if (row == moving_.end()) {
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(durationMs);
        animation->setEasingCurve(curve);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, id](const QVariant& value) {
            auto moving = find(id);
            if (moving != moving_.end()) {
                moving->openness = value.toDouble();
                emit moved(id);
            }
        });
        // The end is the row's expanded state itself, not the last eased value.
        connect(animation, &QVariantAnimation::finished, this, [this, id] { settle(id); });
        moving_.push_back({id, animation, start});
        row = moving_.end() - 1;
    }
    // Turning back mid-way: the same curve and length again, from where the row is now.
    QVariantAnimation* animation = row->animation;
    {
        // Setting the ends of a stopped animation reports values of its old time: not the row's.
        const QSignalBlocker quiet(animation);
        animation->stop();
        animation->setStartValue(start);
        animation->setEndValue(target);
    }
    animation->start();
}

std::optional<double> KeltoHistoryMotion::openness(const Uuid& id) const {
    auto row = find(id);
    if (row == moving_.end()) {
        return std::nullopt;
    }
    return row->openness;
}

void KeltoHistoryMotion::keepOnly(const std::function<bool(const Uuid&)>& keep) {
    std::vector<Uuid> gone;
    for (const Moving& row : moving_) {
        if (!keep(row.id)) {
            gone.push_back(row.id);
        }
    }
    for (const Uuid& id : gone) {
        settle(id);
    }
}

QVariantAnimation* KeltoHistoryMotion::animation(const Uuid& id) const {
    auto row = find(id);
    return row != moving_.end() ? row->animation : nullptr;
}

void KeltoHistoryMotion::settle(const Uuid& id) {
    auto row = find(id);
    if (row == moving_.end()) {
        return;
    }
    QVariantAnimation* animation = row->animation;
    moving_.erase(row);
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater(); // it may be the sender of the signal that brought us here
    emit moved(id);
}

} // namespace ostrel
