#pragma once

// The eased changes of the sections' painted parts: one number eased toward the value
// it should show, and such numbers for many rows by key, only while they move.

#include <QEasingCurve>
#include <QObject>
#include <string>
#include <unordered_map>

class QVariantAnimation;

namespace ostrel {

/// The standard ease-out and ease-in-out timing curves: cubic Béziers through (0, 0), (0.58, 1)
/// and (0.42, 0), (0.58, 1).
QEasingCurve keltoEaseOut();
QEasingCurve keltoEaseInOut();

/// A value eased toward its target over a fixed time. A new target mid-way starts from the value
/// shown at that moment and takes the whole time again; with reduced motion, read when the target
/// changes, the value is the target at once. When the easing ends the value is the target exactly.
class KeltoTween final : public QObject {
    Q_OBJECT
public:
    KeltoTween(double value, int durationMs, const QEasingCurve& curve, QObject* parent = nullptr);

    double value() const { return value_; }
    double target() const { return target_; }
    bool moving() const;
    void setTarget(double target);
    /// Shows `value` at once, as the target, without easing.
    void jumpTo(double value);
    /// The easing under way, for a test to step through (`setCurrentTime`); null when none is.
    QVariantAnimation* animation() const;

signals:
    void valueChanged(double value);
    /// The value reached its target, by easing or at once.
    void settled();

private:
    QVariantAnimation* animation_;
    double value_;
    double target_;
};

/// The selected fill of application rows: 1 for a selected row, 0 for one that is not, eased
/// for the rows whose state changed a moment ago. Only those rows have a tween; the rest read
/// their state.
class KeltoSelectionFades final : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 140;

    explicit KeltoSelectionFades(QObject* parent = nullptr);

    /// The row of `key` changed to `selected`.
    void change(const std::string& key, bool selected);
    /// What the row of `key`, now `selected`, shows. A fade toward another state than the row's
    /// own (one that missed a change) is passed over.
    double progress(const std::string& key, bool selected) const;
    /// The fade of a row while it moves, for tests.
    KeltoTween* fade(const std::string& key) const;

signals:
    /// The row of `key` shows another value.
    void repaint(const std::string& key);

private:
    std::unordered_map<std::string, KeltoTween*> fades_;
};

} // namespace ostrel
