#pragma once

// What view tests use around the eased parts of the views: the reduced-motion setting for a
// while, and an easing run to its end at once.

#include "Look/KeltoMotion.hpp"
#include "Look/KeltoPalette.hpp"

#include <QVariantAnimation>

namespace ostrel::testing {

/// Motion reduced (or not) while the guard lives, then the setting as it was.
class MotionSetting {
public:
    explicit MotionSetting(bool reduce) : before_(KeltoAccessibility::reduceMotion()) {
        KeltoAccessibility::setReduceMotion(reduce);
    }
    ~MotionSetting() { KeltoAccessibility::setReduceMotion(before_); }
    MotionSetting(const MotionSetting&) = delete;
    MotionSetting& operator=(const MotionSetting&) = delete;

private:
    bool before_;
};

/// Steps the tween's easing, if one is under way, to its last moment.
inline void finishEasing(KeltoTween& tween) {
    if (QVariantAnimation* animation = tween.animation()) {
        animation->setCurrentTime(animation->duration());
    }
}

} // namespace ostrel::testing
